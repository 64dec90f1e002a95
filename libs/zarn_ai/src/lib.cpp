#include "zarn_ai/lib.hpp"

#include <algorithm>
#include <deque>

#include "fmt/ranges.h"
#include "zarn_base/log.hpp"

#include "shared.hpp"
#include "zarn_ai/checked.hpp"
#include "zarn_ai/economy.hpp"
#include "zarn_ai/factories.hpp"

namespace zarn_ai {

namespace {

namespace move_kind = zarn_sim::defs::move_kind;
using zarn_sim::defs::UnitType;
using zarn_sim::unit::Unit;
using shared::ground_distance2;
using shared::same_team;

constexpr std::uint8_t kUnknownOwner = 255;
constexpr unsigned __int128 kPlaceSpacing2 =
    static_cast<unsigned __int128>(std::int64_t{100} << 16) * static_cast<unsigned __int128>(std::int64_t{100} << 16);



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

// Whether the battle allows the type (every type without a list).
bool allowed(const Sim& sim, std::uint64_t type) noexcept {
  return type < sim.unit_types->types.size() &&
         (!sim.allowed_types || (type < sim.allowed_types->size() && (*sim.allowed_types)[type]));
}

// The tech tree: every type the AI's starting builders lead to, breadth first; whether an
// experimental or a project lies within five steps of them.
void walk_tech_tree(SkirmishAi& ai, const Sim& sim, std::vector<bool>& reached) {
  const auto& types = sim.unit_types->types;
  reached.assign(types.size(), false);
  std::vector<bool> expanded(types.size(), false);
  std::vector<std::uint64_t> round;
  for_each_live(sim, [&](const Unit& unit) {
    if (unit.owner == ai.player && type_of(sim, unit).builder) round.push_back(unit.type_index);
  });
  for (const std::uint64_t t : round) reached[t] = true;
  for (std::uint32_t depth = 0; !round.empty(); ++depth) {
    std::vector<std::uint64_t> next;
    for (const std::uint64_t t : round) {
      if (expanded[t]) continue;
      expanded[t] = true;
      const info::UnitInfo& i = checked(ai.info, t, "unit info");
      if (depth < 6 && (i.experimental || i.project)) ai.experimental_near = true;
      const auto visit = [&](std::uint64_t option) {
        if (!allowed(sim, option)) return;
        reached[option] = true;
        next.push_back(option);
      };
      for (const std::uint64_t option : types[t].builds) visit(option);
      if (types[t].upgrades_to) visit(*types[t].upgrades_to);
    }
    round = std::move(next);
  }
}

void weigh_energy_per_metal(SkirmishAi& ai, const Sim& sim, const std::vector<bool>& reached) {
  std::array<std::uint64_t, 4> metal{};
  std::array<std::uint64_t, 4> energy{};
  const auto& types = sim.unit_types->types;
  for (std::size_t t = 0; t < types.size(); ++t) {
    const info::UnitInfo& i = ai.info[t];
    if (!reached[t] || i.role != info::Role::Combat || i.commander || i.experimental) continue;
    const std::size_t tier = std::clamp<std::size_t>(i.tier, 1, 3);
    const auto whole = [](Fx v) { return v.raw() < 0 ? 0 : static_cast<std::uint64_t>(v.raw() >> 16); };
    metal[tier] += whole(types[t].metal_cost);
    energy[tier] += whole(types[t].energy_cost);
  }
  ai.energy_per_metal = {};
  for (std::size_t tier = 1; tier <= 3; ++tier) {
    if (metal[tier] >= 1) {
      ai.energy_per_metal[tier] = energy[tier] / metal[tier];
    } else if (tier > 1) {
      ai.energy_per_metal[tier] = ai.energy_per_metal[tier - 1];
    }
  }
  zarn_base::log::logger("zarn_ai")->debug("P{}: energy per metal of our army by tier {}", ai.player,
                                           ai.energy_per_metal);
}

// The place of `places` nearest to `from`; ties to the smaller x, then z.
std::optional<FxVec3> nearest_place(const std::vector<FxVec3>& places, const FxVec3& from) {
  std::optional<FxVec3> best;
  for (const FxVec3& place : places) {
    if (!best) {
      best = place;
      continue;
    }
    const auto d = ground_distance2(place, from);
    const auto b = ground_distance2(*best, from);
    if (d < b || (d == b && (place.x < best->x || (place.x == best->x && place.z < best->z)))) best = place;
  }
  return best;
}

// Step 7 and 8 of the record's construction, toward `target`.
void reach_enemy(SkirmishAi& ai, const Sim& sim, const std::optional<FxVec3>& target) {
  const std::size_t types = ai.info.size();
  ai.reaches_enemy.assign(types, true);
  if (!target) {
    ai.no_land_route = false;
    return;
  }
  std::vector<std::pair<zarn_sim::world::MoveSpec, bool>> answers;
  for (std::size_t t = 0; t < types; ++t) {
    const info::UnitInfo& i = ai.info[t];
    if (!i.move_key || i.domain == info::Domain::Sea) continue;
    const auto known = std::find_if(answers.begin(), answers.end(), [&](const auto& a) { return a.first == *i.move_key; });
    if (known != answers.end()) {
      ai.reaches_enemy[t] = known->second;
      continue;
    }
    const bool answer = map::can_reach(sim, *i.move_key, ai.home, *target, 8);
    answers.emplace_back(*i.move_key, answer);
    ai.reaches_enemy[t] = answer;
  }
  ai.no_land_route = true;
  for (std::size_t t = 0; t < types; ++t) {
    const info::UnitInfo& i = ai.info[t];
    if (i.role == info::Role::Combat && i.domain == info::Domain::Land && i.tier == 1 && ai.reaches_enemy[t]) {
      ai.no_land_route = false;
    }
  }
}

void find_sites(SkirmishAi& ai, const Sim& sim) {
  ai.deposits = map::find_deposits(sim);
  std::optional<std::array<std::uint32_t, 2>> smallest;
  for (std::size_t t = 0; t < ai.info.size(); ++t) {
    const info::UnitInfo& i = ai.info[t];
    const auto& type = sim.unit_types->types[t];
    if (i.role != info::Role::Extractor || !i.land_placeable || type.needs_geo) continue;
    if (!smallest || type.footprint < *smallest) smallest = type.footprint;
  }
  if (smallest) {
    auto spots = map::find_metal_spots(sim, ai.deposits, (*smallest)[0], (*smallest)[1], ai.home);
    ai.deposits.insert(ai.deposits.end(), std::make_move_iterator(spots.begin()), std::make_move_iterator(spots.end()));
  }
  ai.vents = map::find_vents(sim);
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
  ai.info = info::classify(sim);
  info::mark_constructors(sim, ai.info);
  info::mark_experimental_tree(sim, ai.info);
  std::vector<bool> reached;
  walk_tech_tree(ai, sim, reached);
  weigh_energy_per_metal(ai, sim, reached);
  reach_enemy(ai, sim, nearest_place(ai.enemy_starts, ai.home));
  ai.type_reach.assign(types, 2);
  find_sites(ai, sim);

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

void SkirmishAi::replan(const Sim& sim) {
  const std::optional<FxVec3> base = nearest_enemy_base(home);
  if (!base) return;
  reach_enemy(*this, sim, base);
  std::fill(type_reach.begin(), type_reach.end(), std::uint8_t{2});
  naval_reaches.clear();
  // The naval planner answers whether a planned yard reaches the enemy; it reaches nothing yet.
  if (yard_plan) yard_plan->reaches_enemy = false;
}

std::optional<FxVec3> SkirmishAi::nearest_enemy_base(const FxVec3& position) const {
  std::vector<FxVec3> confirmed;
  for (std::size_t j = 0; j < enemy_starts.size() && j < start_seen.size(); ++j) {
    if (start_seen[j]) confirmed.push_back(enemy_starts[j]);
  }
  return nearest_place(confirmed.empty() ? enemy_starts : confirmed, position);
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
  remember(sim, census);
  forget_defeated(sim);
  note(Phase::AlliedSignals);
  answer_allies(sim, census, commands);
  if (on_period(tick, 1800)) note(Phase::GatheringPoints);
  if (on_period(tick, 300)) {
    note(Phase::FarDeposits);
    economy::mark_far_deposits(*this, sim, census.builders);
  }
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
  economy::keep_clear(*this, sim, census);
  if (!census.has_advanced_factory && !tech_site && on_period(tick, 300)) note(Phase::TechSite);
  economy::reserve_tech_site(*this, sim, census);
  note(Phase::Clutter);
  if (on_period(tick, 600)) note(Phase::ClutterSearch);
  economy::keep_clutter(*this, sim, census);
  if (tech_site) note(Phase::TechSiteKeepClear);
  economy::keep_tech_site_clear(*this, sim);
  note(Phase::Constructors);
  economy::construct(*this, sim, census, commands);
  note(Phase::Upgrades);
  if (census.commander) note(Phase::Enhancements);
  if (on_period(tick, 60)) note(Phase::Toggles);
  note(Phase::Factories);
  economy::run_factories(*this, sim, census, commands);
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
