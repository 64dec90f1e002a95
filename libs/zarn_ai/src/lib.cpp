#include "zarn_ai/lib.hpp"

#include <algorithm>

#include "zarn_ai/checked.hpp"

namespace zarn_ai {

namespace {

namespace move_kind = zarn_sim::defs::move_kind;
using zarn_sim::defs::UnitType;
using zarn_sim::unit::Unit;

constexpr std::uint8_t kUnknownOwner = 255;
constexpr unsigned __int128 kPlaceSpacing2 =
    static_cast<unsigned __int128>(std::int64_t{100} << 16) * static_cast<unsigned __int128>(std::int64_t{100} << 16);

// The squared ground distance (x and z) of two points, exactly.
unsigned __int128 ground_distance2(const FxVec3& a, const FxVec3& b) noexcept {
  const auto square = [](std::int64_t from, std::int64_t to) {
    const __int128 d = static_cast<__int128>(to) - from;
    return static_cast<unsigned __int128>(d * d);
  };
  return square(a.x.raw(), b.x.raw()) + square(a.z.raw(), b.z.raw());
}

// Players on one team: both inside the player table with equal team bytes.
bool same_team(const Sim& sim, std::size_t a, std::size_t b) noexcept {
  return a < sim.players.size() && b < sim.players.size() && sim.players[a].team == sim.players[b].team;
}

const UnitType& type_of(const Sim& sim, const Unit& unit) noexcept {
  return checked(sim.unit_types->types, unit.type_index, "unit type");
}

// Sums positions with saturating addition and divides each sum by the count, rounding toward zero;
// height 0.
class Average {
 public:
  void add(const FxVec3& position) noexcept {
    x_ = x_ + position.x;
    z_ = z_ + position.z;
    ++count_;
  }
  std::optional<FxVec3> value() const noexcept {
    if (count_ == 0) return std::nullopt;
    const auto n = static_cast<std::int64_t>(count_);
    return FxVec3{Fx::from_raw(x_.raw() / n), Fx(), Fx::from_raw(z_.raw() / n)};
  }

 private:
  Fx x_;
  Fx z_;
  std::uint64_t count_ = 0;
};

template <class F>
void for_each_live(const Sim& sim, F&& visit) {
  for (const auto& slot : sim.slots.units) {
    if (slot.has_value() && !slot->dead) visit(*slot);
  }
}

FxVec3 find_home(const Sim& sim, std::uint8_t player) {
  std::optional<FxVec3> commander;
  Average structures;
  Average all;
  for_each_live(sim, [&](const Unit& unit) {
    if (unit.owner != player) return;
    const UnitType& type = type_of(sim, unit);
    if (!commander && type.def.commander) commander = unit.position;
    if (type.kind == move_kind::kStructure) structures.add(unit.position);
    all.add(unit.position);
  });
  if (commander) return *commander;
  if (auto average = structures.value()) return *average;
  if (auto average = all.value()) return *average;
  return FxVec3{};
}

// Whether a place may join the enemy base places: farther than 100 from home, and not within 100 of
// an allied Commander or of a place already taken.
bool fresh_place(const SkirmishAi& ai, const FxVec3& place) {
  if (ground_distance2(place, ai.home) <= kPlaceSpacing2) return false;
  const auto near = [&](const FxVec3& other) { return ground_distance2(place, other) <= kPlaceSpacing2; };
  return std::none_of(ai.ally_commanders.begin(), ai.ally_commanders.end(), near) &&
         std::none_of(ai.enemy_starts.begin(), ai.enemy_starts.end(), near);
}

void find_allies_and_enemies(SkirmishAi& ai, const Sim& sim) {
  const std::uint8_t p = ai.player;
  for_each_live(sim, [&](const Unit& unit) {
    if (unit.owner != p && same_team(sim, unit.owner, p) && type_of(sim, unit).def.commander) {
      ai.ally_players.push_back(unit.owner);
      ai.ally_commanders.push_back(unit.position);
    }
  });
  const auto take = [&](const FxVec3& place) {
    if (fresh_place(ai, place)) ai.enemy_starts.push_back(place);
  };
  for (const FxVec3& start : sim.start_positions) take(start);
  for (std::size_t other = 0; other < sim.players.size(); ++other) {
    if (other == p || same_team(sim, other, p)) continue;
    const FxVec3& start = sim.players[other].start;
    if (start != FxVec3{}) take(start);
  }
  if (ai.enemy_starts.empty()) {
    Average structures;
    Average all;
    for_each_live(sim, [&](const Unit& unit) {
      if (unit.owner == p || same_team(sim, unit.owner, p)) return;
      if (type_of(sim, unit).kind == move_kind::kStructure) structures.add(unit.position);
      all.add(unit.position);
    });
    if (auto average = structures.value()) {
      ai.enemy_starts.push_back(*average);
    } else if (auto units = all.value()) {
      ai.enemy_starts.push_back(*units);
    }
  }
  ai.start_marks.assign(ai.enemy_starts.size(), kUnknownOwner);
  ai.start_seen.assign(ai.enemy_starts.size(), false);
}

}  // namespace

SkirmishAi SkirmishAi::with_persona(std::uint8_t player, const Sim& sim, Difficulty difficulty, Persona persona) {
  SkirmishAi ai;
  ai.player = player;
  ai.difficulty = difficulty;
  ai.persona = persona == Persona::Random ? draw_persona(sim.seed, player) : persona;
  ai.home = find_home(sim, player);
  find_allies_and_enemies(ai, sim);

  const std::size_t types = sim.unit_types->types.size();
  // Until the reach maps say otherwise every type counts as reaching the enemy.
  ai.reaches_enemy.assign(types, true);
  ai.type_reach.assign(types, 2);
  ai.no_land_route = false;

  ai.tuning = tuning_for(difficulty, ai.persona);
  ai.ground_threat = map::Grid::sized(sim.world);
  ai.air_threat = ai.ground_threat;
  ai.own_structures = ai.ground_threat;
  ai.allied_structures = ai.ground_threat;
  ai.air_cover = ai.ground_threat;

  const std::uint64_t s = (sim.seed * 0x9e3779b97f4a7c15ULL) ^ ((std::uint64_t{player} << 32) | 0xA1);
  ai.rng = zarn_sim::sim::Pcg32::from_stream(s);

  ai.rally_point = ai.home;
  ai.wind = sim.wind_speed;
  return ai;
}

bool SkirmishAi::tweak(std::string_view key, std::int64_t value) noexcept {
  const std::uint64_t v = static_cast<std::uint64_t>(value);
  const std::uint64_t positive = value > 0 ? v : 0;
  const std::uint64_t percent = std::min<std::uint64_t>(positive, 100);
  const bool flag = value != 0;
  Tuning& t = tuning;
  const std::pair<std::string_view, bool*> flags[] = {
      {"micro", &t.micro},           {"towers", &t.towers},           {"efficient", &t.efficient},
      {"air_doctrine", &t.air_doctrine}, {"choose_best", &t.choose_best}, {"clear_way", &t.clear_way},
  };
  const std::pair<std::string_view, std::uint64_t*> counts[] = {
      {"silos", &t.silos},
      {"army_cap", &t.army_cap},
      {"upgrades", &t.upgrades},
      {"tactical", &t.tactical},
      {"expanders", &t.expanders},
      {"tower_cap", &t.tower_cap},
      {"long_guns", &t.long_guns},
      {"max_makers", &t.max_makers},
      {"anti_nukes", &t.anti_nukes},
      {"transports", &t.transports},
      {"tech_minute", &t.tech_minute},
      {"nuke_minute", &t.nuke_minute},
      {"anti_minute", &t.anti_minute},
      {"strike_group", &t.strike_group},
      {"builders_cap", &t.builders_cap},
      {"power_plants", &t.power_plants},
      {"extra_towers", &t.extra_towers},
      {"heavy_towers", &t.heavy_towers},
      {"heavy_minute", &t.heavy_minute},
      {"max_factories", &t.max_factories},
      {"experimentals", &t.experimentals},
      {"long_gun_minute", &t.long_gun_minute},
      {"tactical_minute", &t.tactical_minute},
      {"tactical_covers", &t.tactical_covers},
      {"mex_upgrade_minute", &t.mex_upgrade_minute},
      {"experimental_minute", &t.experimental_minute},
  };
  const std::pair<std::string_view, std::uint64_t*> percents[] = {{"top_tier", &t.top_tier},
                                                                   {"save_share", &t.save_share}};
  const std::pair<std::string_view, std::uint64_t*> raw[] = {{"wave_base", &t.wave_base},
                                                             {"reach_pct", &t.reach_pct},
                                                             {"army_ratio", &t.army_ratio},
                                                             {"wave_growth", &t.wave_growth}};
  for (const auto& [name, field] : flags) {
    if (key == name) return *field = flag, true;
  }
  for (const auto& [name, field] : counts) {
    if (key == name) return *field = positive, true;
  }
  for (const auto& [name, field] : percents) {
    if (key == name) return *field = percent, true;
  }
  for (const auto& [name, field] : raw) {
    if (key == name) return *field = v, true;
  }
  if (key == "wave_cooldown") {
    // Given in seconds; a value too large for the tick count stays the largest one.
    t.wave_cooldown = positive > kNever / 30 ? kNever : positive * 30;
    return true;
  }
  return false;
}

void SkirmishAi::replan(const Sim& /*sim*/) {
  // Without a guessed enemy base place there is no nearest enemy base: nothing changes.
  if (enemy_starts.empty()) return;
  std::fill(type_reach.begin(), type_reach.end(), std::uint8_t{2});
  naval_reaches.clear();
  // The naval planner answers whether a planned yard reaches the enemy; it reaches nothing yet.
  if (yard_plan) yard_plan->reaches_enemy = false;
}

Survey SkirmishAi::survey(const Sim& sim) const {
  Survey survey;
  survey.tick = sim.frame;
  survey.minute = sim.frame / kTicksPerMinute;
  const std::uint64_t peace_end = std::uint64_t{sim.mutators.no_rush_minutes} * kTicksPerMinute;
  survey.peace = peace_end > survey.tick && peace_end - survey.tick > 1350;
  for_each_live(sim, [&](const Unit& unit) {
    if (unit.owner != player) return;
    survey.own.push_back(unit.id());
    if (type_of(sim, unit).def.commander && unit.build_progress >= Fx::from_int(1)) survey.commander = unit.id();
  });
  return survey;
}

std::vector<Command> SkirmishAi::think(const Sim& sim) { return turn(sim, nullptr); }

std::vector<Command> SkirmishAi::think(const Sim& sim, std::vector<Phase>& trace) { return turn(sim, &trace); }

std::vector<Command> SkirmishAi::turn(const Sim& sim, std::vector<Phase>* trace) {
  const std::uint64_t tick = sim.frame;
  const std::uint64_t n = sim.players.size();
  const std::uint64_t p = player;
  const std::uint64_t offset = kTurnTicks * p / std::max<std::uint64_t>(n, 1);
  if ((tick + offset) % kTurnTicks != 0 || p >= n || sim.players[p].out) return {};

  const auto note = [trace](Phase phase) {
    if (trace != nullptr) trace->push_back(phase);
  };
  std::vector<Command> commands;
  note(Phase::Survey);
  const Survey census = survey(sim);
  if (census.own.empty()) return commands;

  note(Phase::Memory);
  note(Phase::AlliedSignals);
  answer_allies(sim, census, commands);
  if (on_period(tick, 1800)) note(Phase::GatheringPoints);
  if (on_period(tick, 300)) note(Phase::FarDeposits);
  note(Phase::AirCover);
  plan_air_cover(sim, census, commands);
  note(Phase::EnergySwitches);
  if (census.commander) note(Phase::CommanderSafety);
  if (!yard_plan && yard_plan_tries < 3 && census.minute >= 1 && tick - std::min(tick, yard_plan_tick) >= 1800) {
    note(Phase::ShipyardPlanning);
  }
  if (tuning.clear_way) {
    note(Phase::BlockedWays);
    if (on_period(tick, 60) && tick >= clear_pause_until) note(Phase::BlockedWaySearch);
  }
  note(Phase::KeepClear);
  if (!census.advanced_factory && !tech_site && on_period(tick, 300)) note(Phase::TechSite);
  note(Phase::Clutter);
  if (on_period(tick, 600)) note(Phase::ClutterSearch);
  if (tech_site) note(Phase::TechSiteKeepClear);
  note(Phase::Constructors);
  note(Phase::Upgrades);
  if (census.commander) note(Phase::Enhancements);
  if (on_period(tick, 60)) note(Phase::Toggles);
  note(Phase::Factories);
  if (on_period(tick, 90) && !census.peace) note(Phase::MobileProducers);
  note(Phase::BaseScouting);
  note(Phase::Army);
  run_army(sim, census, commands);
  if (tuning.clear_way) note(Phase::BlockedWaysFire);
  note(Phase::Transports);
  run_transports(sim, census, commands);
  note(Phase::Fleet);
  const std::uint64_t stagger = (tick / kTurnTicks) ^ p;
  if (stagger % 4 == 0) note(Phase::FleetEngage);
  if (stagger % 8 == 0) note(Phase::FleetReview);
  if (stagger % 16 == 0) note(Phase::FleetGathering);
  if (air_strike) note(Phase::AirStrikeReview);
  if (!census.peace && tuning.air_doctrine && no_land_route) note(Phase::ScoutRound);
  if (!census.peace) note(Phase::AirStrikes);
  if (!air_strike && tick - std::min(tick, last_sweep) >= 1800) note(Phase::Sweep);
  if (!census.peace) note(Phase::Missiles);
  if (!census.peace && on_period(tick, 300)) note(Phase::LongGuns);
  return commands;
}

}  // namespace zarn_ai
