// Extractors and deposits: the extractor chooser, the extractor's footprint on a deposit, the count
// of deposits only roaming constructors can take, and the marks of those deposits.
#include <algorithm>
#include <tuple>

#include "economy_shared.hpp"
#include "shared.hpp"
#include "zarn_ai/checked.hpp"
#include "zarn_ai/economy.hpp"
#include "zarn_ai/sight.hpp"

namespace zarn_ai::economy {

namespace {

using info::Domain;
using info::Role;
using info::UnitInfo;
using shared::ground_distance2;
using shared::within;
using zarn_sim::defs::UnitType;
using zarn_sim::world::Cell;

constexpr std::size_t kLooks = 8;

bool under_water(const Sim& sim, const FxVec3& pos) noexcept {
  return sim.world.height_at(pos.x, pos.z) < sim.world.sea_level();
}

bool plain_extractor(const SkirmishAi& ai, const Sim& sim, std::uint64_t t) {
  return checked(ai.info, t, "unit info").role == Role::Extractor &&
         !checked(sim.unit_types->types, t, "unit type").needs_geo;
}

// The best extractor type among the options for land (or water) ground: highest extraction, then
// lower cost, then smaller index.
std::optional<std::uint64_t> best_extractor(const SkirmishAi& ai, const Sim& sim, std::span<const std::uint64_t> options,
                                            bool land) {
  std::optional<std::uint64_t> best;
  const auto key = [&](std::uint64_t t) {
    return std::tuple{-checked(sim.unit_types->types, t, "unit type").extraction.raw(),
                      checked(ai.info, t, "unit info").cost, t};
  };
  for (const std::uint64_t t : options) {
    if (!plain_extractor(ai, sim, t) || checked(ai.info, t, "unit info").land_placeable != land) continue;
    if (!best || key(t) < key(*best)) best = t;
  }
  return best;
}

// The reach radius in squares of a builder for a type: (larger footprint side + 1) / 2 + build
// distance / 16 + 1.
std::int32_t reach_squares(const UnitType& built, const UnitType& builder) noexcept {
  const std::int64_t distance = std::max<std::int64_t>(builder.build_range.raw() >> 16, 0);
  const std::int64_t r = (std::int64_t{std::max(built.footprint[0], built.footprint[1])} + 1) / 2 + distance / 16 + 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(r, 0x7fffffff));
}

FxVec3 footprint_centre(const Sim& sim, Cell corner, std::uint32_t fx, std::uint32_t fz) {
  return FxVec3{Fx::from_int(std::int64_t{corner.x} * 16 + std::int64_t{fx} * 8),
                sim.world.footprint_top(corner.x, corner.z, static_cast<std::int32_t>(fx),
                                        static_cast<std::int32_t>(fz)),
                Fx::from_int(std::int64_t{corner.z} * 16 + std::int64_t{fz} * 8)};
}

std::uint64_t metal_under(const Sim& sim, Cell corner, std::uint32_t fx, std::uint32_t fz) {
  const auto& world = sim.world;
  std::uint64_t sum = 0;
  for (std::int64_t z = corner.z; z < std::int64_t{corner.z} + fz; ++z) {
    for (std::int64_t x = corner.x; x < std::int64_t{corner.x} + fx; ++x) {
      if (!world.in_map(x, z)) continue;
      const std::size_t i = world.index(x, z);
      if (i < world.ore.size()) sum += world.ore[i];
    }
  }
  return sum;
}

}  // namespace

std::int64_t whole_ground_distance(const FxVec3& a, const FxVec3& b) noexcept {
  return static_cast<std::int64_t>(zarn_sim::fixed::isqrt(ground_distance2(a, b)) >> 16);
}

bool past_enemy_reach(const SkirmishAi& ai, const FxVec3& site) {
  const auto base = ai.nearest_enemy_base(site);
  if (!base) return false;
  const std::int64_t from_home = whole_ground_distance(ai.home, site);
  if (from_home <= 700) return false;
  return static_cast<__int128>(from_home) * 100 >
         static_cast<__int128>(whole_ground_distance(*base, site)) * static_cast<std::int64_t>(ai.tuning.reach_pct);
}

std::optional<FxVec3> extractor_site(const SkirmishAi&, const Sim& sim, std::uint64_t type, Fx x, Fx z) {
  const UnitType& t = checked(sim.unit_types->types, type, "unit type");
  const auto [fx, fz] = t.footprint;
  const Cell centre = zarn_sim::sim::footprint_cell(x, z, fx, fz);
  const auto rule = sim.placement_rule(type);
  const std::int32_t slope = sim.slope_limit(type);
  std::optional<std::tuple<std::uint64_t, std::int32_t, Cell>> best;  // metal, -(|dx| + |dz|), corner
  for (std::int32_t dz = -1; dz <= 1; ++dz) {
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      const std::int64_t cx = std::int64_t{centre.x} + dx;
      const std::int64_t cz = std::int64_t{centre.z} + dz;
      if (cx < 0 || cz < 0 || cx > 0x7fffffff || cz > 0x7fffffff) continue;
      const Cell corner{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz)};
      if (sim.world.placement_error(rule, slope, corner)) continue;
      const std::uint64_t metal = metal_under(sim, corner, fx, fz);
      const std::int32_t near = -(std::abs(dx) + std::abs(dz));
      if (!best || std::tuple{metal, near} > std::tuple{std::get<0>(*best), std::get<1>(*best)}) {
        best = std::tuple{metal, near, corner};
      }
    }
  }
  if (!best) return std::nullopt;
  return footprint_centre(sim, std::get<2>(*best), fx, fz);
}

std::optional<Task> extractor_task(SkirmishAi& ai, const Sim& sim, std::uint64_t tick, const Unit& constructor,
                                   std::span<const std::uint64_t> options, bool opening, std::int64_t reach,
                                   std::span<const ClaimedSite> claimed, const SiteOf& site_of) {
  const auto land = best_extractor(ai, sim, options, true);
  const auto water = best_extractor(ai, sim, options, false);
  if (!land && !water) return std::nullopt;
  const UnitInfo& me = checked(ai.info, constructor.type_index, "unit info");
  const UnitType& my_type = checked(sim.unit_types->types, constructor.type_index, "unit type");
  const bool roamer = me.role == Role::Constructor && me.builds_extractors && !me.commander &&
                      (me.domain == Domain::Amphibious || me.domain == Domain::Air);
  const bool land_bound = !roamer && !me.commander && me.domain == Domain::Land;
  const std::uint32_t region = me.move_key ? map::region_at(sim, *me.move_key, constructor.position) : 0;
  const bool can_reclaim = my_type.def.can_reclamate;
  const bool look = ai.on_duty && sim.fog;

  struct Candidate {
    std::int64_t score;
    std::size_t index;
    std::uint64_t type;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < ai.deposits.size(); ++i) {
    const map::Deposit& d = ai.deposits[i];
    const auto type = under_water(sim, d.pos) ? water : land;
    if (!type) continue;
    if (d.occupied || tick < d.avoid_until) continue;
    const std::int64_t size = checked(sim.unit_types->types, *type, "unit type").radius.floor();
    const bool claimed_near = std::any_of(claimed.begin(), claimed.end(), [&](const ClaimedSite& c) {
      return ground_distance2(c.site, d.pos) <= shared::square_of(c.radius + Fx::from_int(size + 8));
    });
    if (claimed_near) continue;
    if (land_bound && d.far) continue;
    if (look && (sight::team_bits(sim, ai.player, d.pos) & (sight::kInSight | sight::kExplored)) == 0) continue;
    if (d.blocking_feature) {
      const std::uint64_t f = *d.blocking_feature;
      if (!can_reclaim || f >= sim.features.size() || !sim.features[f].present) continue;
      const auto kind = sim.features[f].kind;
      if (!sim.data || kind >= sim.data->features.size() || !sim.data->features[kind].reclaimable) continue;
      if (std::any_of(ai.feature_bans.begin(), ai.feature_bans.end(),
                      [&](const FeatureUntil& b) { return b.feature == f; })) {
        continue;
      }
    }
    const std::int64_t from_home = whole_ground_distance(ai.home, d.pos);
    if (opening && from_home > reach) continue;
    if (past_enemy_reach(ai, d.pos)) continue;
    if (ai.ground_threat.at(d.pos) > 0) continue;
    std::int64_t score = whole_ground_distance(constructor.position, d.pos) + from_home / 2 - d.metal / 8;
    if (roamer && !d.far) score += 20000;
    const bool ally_near =
        std::any_of(ai.ally_commanders.begin(), ai.ally_commanders.end(),
                    [&](const FxVec3& c) { return within(c, d.pos, 900); }) ||
        ai.allied_structures.around(d.pos, 400) >= 1;
    if (ally_near) score += 30000;
    candidates.push_back({score, i, *type});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return std::tie(a.score, a.index) < std::tie(b.score, b.index); });

  const std::size_t looks = std::min(candidates.size(), kLooks);
  for (std::size_t k = 0; k < looks; ++k) {
    const Candidate& c = candidates[k];
    map::Deposit& d = ai.deposits[c.index];
    const UnitType& t = checked(sim.unit_types->types, c.type, "unit type");
    if (me.move_key &&
        !map::reachable_cached(d.reach_cache, sim, *me.move_key, d.pos, region, reach_squares(t, my_type))) {
      continue;
    }
    if (d.blocking_feature) {
      const auto [fx, fz] = t.footprint;
      const auto corner_of = [](Fx v, std::uint32_t side) {
        return static_cast<std::int32_t>((v - Fx::from_int(std::int64_t{side} * 8) + Fx::from_raw(1 << 15)).raw() >>
                                         20);
      };
      const Cell corner{corner_of(d.pos.x, fx), corner_of(d.pos.z, fz)};
      return Task{Task::ReclaimBuild{*d.blocking_feature, c.type, footprint_centre(sim, corner, fx, fz)}};
    }
    const auto site = site_of(ai, sim, c.type, d.pos.x, d.pos.z);
    if (!site) continue;
    const bool failed = std::any_of(ai.failed_sites.begin(), ai.failed_sites.end(), [&](const FailedSite& f) {
      return f.type == c.type && within(f.position, *site, 24);
    });
    if (failed) continue;
    return Task{Task::Build{c.type, *site}};
  }
  return std::nullopt;
}

std::uint64_t far_deposits(const SkirmishAi& ai, std::uint64_t tick) {
  return static_cast<std::uint64_t>(std::count_if(ai.deposits.begin(), ai.deposits.end(), [&](const map::Deposit& d) {
    return d.far && !d.occupied && d.avoid_until <= tick && ai.ground_threat.at(d.pos) == 0 &&
           !past_enemy_reach(ai, d.pos);
  }));
}

void mark_far_deposits(SkirmishAi& ai, const Sim& sim, std::span<const UnitId> builders) {
  struct Key {
    zarn_sim::world::MoveSpec spec;
    std::uint32_t region;
    std::int32_t radius;
    bool operator==(const Key&) const = default;
  };
  std::vector<Key> keys;
  for (const UnitId& id : builders) {
    const Unit* b = shared::live(sim, id);
    if (b == nullptr) continue;
    const UnitInfo& i = checked(ai.info, b->type_index, "unit info");
    if (i.commander || !i.builds_extractors || i.domain != Domain::Land || !i.move_key) continue;
    const UnitType& bt = checked(sim.unit_types->types, b->type_index, "unit type");
    const auto option = std::find_if(bt.builds.begin(), bt.builds.end(), [&](std::uint64_t t) {
      return plain_extractor(ai, sim, t) && checked(ai.info, t, "unit info").land_placeable;
    });
    if (option == bt.builds.end()) continue;
    const Key key{*i.move_key, map::region_at(sim, *i.move_key, b->position),
                  reach_squares(checked(sim.unit_types->types, *option, "unit type"), bt)};
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  for (map::Deposit& d : ai.deposits) {
    d.far = !keys.empty() && !under_water(sim, d.pos) && std::none_of(keys.begin(), keys.end(), [&](const Key& k) {
      return map::reachable_cached(d.reach_cache, sim, k.spec, d.pos, k.region, k.radius);
    });
  }
}

}  // namespace zarn_ai::economy
