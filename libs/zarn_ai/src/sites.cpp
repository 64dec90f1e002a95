// Build sites: the spiral search with the fixed tests every AI building passes, the common search
// by zone, the search for a site within reach of the enemy base, and the point tests against enemy
// shields and segments.
#include <algorithm>
#include <limits>

#include "shared.hpp"
#include "zarn_ai/checked.hpp"
#include "zarn_ai/lib.hpp"
#include "zarn_ai/log.hpp"
#include "zarn_ai/sight.hpp"

namespace zarn_ai {

namespace {

using info::Role;
using shared::ground_distance2;
using shared::within;
using zarn_sim::defs::UnitType;
using zarn_sim::unit::Unit;
using zarn_sim::world::Cell;
using zarn_sim::world::OccupantKind;

constexpr std::uint64_t kPlacePause = 450;
constexpr std::uint64_t kReachPause = 900;

std::int64_t whole(Fx v) noexcept { return v.raw() >> 16; }

using shared::square_of;
// Strict overlap of two rectangles (touching is no overlap).
bool overlaps(const Rect& a, const Rect& b) noexcept { return a.x0 < b.x1 && a.x1 > b.x0 && a.z0 < b.z1 && a.z1 > b.z0; }

Rect square_around(const FxVec3& p, std::int64_t half) noexcept {
  return {whole(p.x) - half, whole(p.z) - half, whole(p.x) + half, whole(p.z) + half};
}

// Whether some square of the band `width` squares wide around the footprint lies off the map or
// holds a structure.
bool band_blocked(const Sim& sim, Cell corner, std::uint32_t fx, std::uint32_t fz, std::int64_t width) {
  const auto& world = sim.world;
  const auto occupants = world.occupants();
  const std::int64_t x0 = std::int64_t{corner.x} - width;
  const std::int64_t z0 = std::int64_t{corner.z} - width;
  const std::int64_t x1 = std::int64_t{corner.x} + fx + width;  // exclusive
  const std::int64_t z1 = std::int64_t{corner.z} + fz + width;
  if (!world.in_map(x0, z0) || !world.in_map(x1 - 1, z1 - 1)) return true;
  for (std::int64_t z = z0; z < z1; ++z) {
    const bool inner_row = z >= corner.z && z < std::int64_t{corner.z} + fz;
    for (std::int64_t x = x0; x < x1; ++x) {
      if (inner_row && x >= corner.x && x < std::int64_t{corner.x} + fx) {
        x = std::int64_t{corner.x} + fx - 1;
        continue;
      }
      const auto& occupant = occupants[world.index(x, z)];
      if (occupant.kind != OccupantKind::Unit || occupant.id >= sim.slots.units.size()) continue;
      const auto& slot = sim.slots.units[occupant.id];
      if (slot && checked(sim.unit_types->types, slot->type_index, "unit type").kind ==
                      zarn_sim::defs::move_kind::kStructure) {
        return true;
      }
    }
  }
  return false;
}

// The largest build option of a factory that moves on the ground: greatest footprint area, then
// greatest slope, then greatest depth; the later option on a full tie.
const info::UnitInfo* largest_walker(const SkirmishAi& ai, const UnitType& factory) {
  const info::UnitInfo* best = nullptr;
  for (const std::uint64_t option : factory.builds) {
    const info::UnitInfo& i = checked(ai.info, option, "unit info");
    if (!i.move_key) continue;
    if (best == nullptr) {
      best = &i;
      continue;
    }
    const auto key = [](const zarn_sim::world::MoveSpec& s) {
      return std::tuple{std::uint64_t{s.footprint_x} * s.footprint_z, s.max_slope, s.max_depth};
    };
    if (key(*i.move_key) >= key(*best->move_key)) best = &i;
  }
  return best;
}

}  // namespace

bool SkirmishAi::site_paused(std::uint64_t type, std::uint64_t tick) const noexcept {
  return std::any_of(site_cooldowns.begin(), site_cooldowns.end(),
                     [&](const TypeUntil& e) { return e.type == type && e.until > tick; });
}

bool SkirmishAi::near_failed_site(std::uint64_t type, const FxVec3& site) const {
  return std::any_of(failed_sites.begin(), failed_sites.end(),
                     [&](const FailedSite& f) { return f.type == type && within(f.position, site, 32); });
}

bool SkirmishAi::clear_of_claims(const Plan& plan, const FxVec3& site, Fx clearance) {
  return std::all_of(plan.claimed_sites.begin(), plan.claimed_sites.end(), [&](const ClaimedSite& claim) {
    return ground_distance2(claim.site, site) > square_of(clearance + claim.radius);
  });
}

std::optional<FxVec3> SkirmishAi::find_site(const Sim& sim, std::uint64_t type, Fx x, Fx z, std::uint32_t rings,
                                            const SiteTest& accept) const {
  const UnitType& t = checked(sim.unit_types->types, type, "unit type");
  const info::UnitInfo& i = checked(info, type, "unit info");
  const auto [fx, fz] = t.footprint;
  const Cell centre = zarn_sim::sim::footprint_cell(x, z, fx, fz);
  const bool spaced = i.role != Role::Extractor && !t.needs_geo;
  const bool factory = i.role == Role::Factory;
  const bool look = on_duty && sim.fog;
  const std::int64_t half = 8 * std::int64_t{std::max(fx, fz)};
  const auto spacing2 = square_of(Fx::from_int(half + 40));
  const auto rule = sim.placement_rule(type);
  const std::int32_t slope = sim.slope_limit(type);
  const info::UnitInfo* walker = factory ? largest_walker(*this, t) : nullptr;

  const auto passes = [&](Cell corner) -> std::optional<FxVec3> {
    const std::int64_t cx = std::int64_t{corner.x} * 16 + std::int64_t{fx} * 8;
    const std::int64_t cz = std::int64_t{corner.z} * 16 + std::int64_t{fz} * 8;
    const FxVec3 site{Fx::from_int(cx), sim.world.footprint_top(corner.x, corner.z, static_cast<std::int32_t>(fx),
                                                                 static_cast<std::int32_t>(fz)),
                      Fx::from_int(cz)};
    if (look && (sight::team_bits(sim, player, site) & (sight::kInSight | sight::kExplored)) == 0) return {};
    if (sim.world.placement_error(rule, slope, corner)) return {};
    if (spaced) {
      if (band_blocked(sim, corner, fx, fz, 3)) return {};
      const auto near = [&](const FxVec3& p) { return ground_distance2(p, site) <= spacing2; };
      for (const auto& d : deposits) {
        if (d.from_feature && near(d.pos)) return {};
      }
      for (const auto& v : vents) {
        if (near(v.pos)) return {};
      }
      const Rect body{cx - std::int64_t{fx} * 8, cz - std::int64_t{fz} * 8, cx + std::int64_t{fx} * 8,
                      cz + std::int64_t{fz} * 8};
      for (const Rect& r : keep_clear) {
        if (overlaps(body, r)) return {};
      }
    }
    if (factory) {
      const Rect lane{cx - (half + 16), cz + half - (half + 16) / 2, cx + half + 16, cz + half + 150 + (half + 16) / 2};
      for (const auto& d : deposits) {
        if (d.from_feature && overlaps(square_around(d.pos, 24), lane)) return {};
      }
      for (const auto& v : vents) {
        if (overlaps(square_around(v.pos, 24), lane)) return {};
      }
      if (walker != nullptr) {
        const std::int64_t column = std::int64_t{corner.x} + fx / 2;
        const std::int64_t row = std::int64_t{corner.z} + fz + walker->move_key->footprint_z / 2;
        for (std::int64_t r = row; r < row + 4; ++r) {
          for (std::int64_t c = column - 1; c <= column + 1; ++c) {
            const Cell square{static_cast<std::int32_t>(c), static_cast<std::int32_t>(r)};
            if (!sim.world.passable(*walker->move_key, square)) return {};
          }
        }
      }
    }
    if (near_failed_site(type, site)) return {};
    if (!accept(site)) return {};
    return site;
  };

  const std::int64_t n = rings;
  for (std::int64_t r = 0; r <= n; ++r) {
    for (std::int64_t dz = -r; dz <= r; ++dz) {
      const bool edge_row = dz == -r || dz == r;
      for (std::int64_t dx = -r; dx <= r; dx += edge_row ? 1 : 2 * std::max<std::int64_t>(r, 1)) {
        const Cell corner{static_cast<std::int32_t>(std::clamp<std::int64_t>(centre.x + dx, INT32_MIN, INT32_MAX)),
                          static_cast<std::int32_t>(std::clamp<std::int64_t>(centre.z + dz, INT32_MIN, INT32_MAX))};
        if (auto site = passes(corner)) return site;
      }
    }
  }
  return std::nullopt;
}

std::optional<FxVec3> SkirmishAi::place(const Sim& sim, const Unit& builder, std::uint64_t type, std::uint8_t zone,
                                        std::uint64_t distance, const Plan& plan) {
  const std::uint64_t tick = sim.frame;
  if (site_paused(type, tick)) return std::nullopt;
  const std::uint32_t w = sim.world.width();
  const std::uint32_t h = sim.world.height();
  const auto far = static_cast<std::int64_t>(std::min<std::uint64_t>(distance, std::numeric_limits<std::int64_t>::max() - 90));
  const FxVec3 p1 = zone_point(w, h, zone, far);
  const FxVec3 p2 = zone_point(w, h, zone, far + 90);
  const Fx clearance = shared::clearance(sim, type);
  const SiteTest test = [&](const FxVec3& c) {
    if (!clear_of_claims(plan, c, clearance) || near_failed_site(type, c) || ground_threat.at(c) != 0) return false;
    const bool lost = std::any_of(losses.begin(), losses.end(), [&](const PlaceTick& loss) {
      return loss.tick + 1800 > tick && within(loss.position, c, 96);
    });
    return !lost && builder_reaches(sim, builder, c, type);
  };
  for (const auto& [point, rings] : {std::pair{p1, 20u}, std::pair{p2, 20u}, std::pair{home, 64u}}) {
    if (auto site = find_site(sim, type, point.x, point.z, rings, test)) return site;
  }
  log::player_line("zarn_ai", player, "found no site for {} ({} zone)", sim.unit_types->types[type].name, zone);
  std::erase_if(site_cooldowns, [&](const TypeUntil& e) { return e.type == type; });
  site_cooldowns.push_back({type, tick + kPlacePause});
  return std::nullopt;
}

std::optional<FxVec3> SkirmishAi::site_in_reach(const Sim& sim, const Unit& builder, std::uint64_t type,
                                                std::int64_t range, const Plan& plan) {
  std::optional<FxVec3> target;
  std::int64_t best = 0;
  for (std::size_t j = 0; j < enemy_starts.size() && j < start_seen.size(); ++j) {
    if (!start_seen[j]) continue;
    const FxVec3& place = enemy_starts[j];
    const std::int64_t d = whole(FxVec3::distance_xz(home, place));
    if (!target || d < best || (d == best && (place.x < target->x || (place.x == target->x && place.z < target->z)))) {
      target = place;
      best = d;
    }
  }
  if (!target) return std::nullopt;
  const std::uint64_t tick = sim.frame;
  if (site_paused(type, tick)) return std::nullopt;
  const std::int64_t d = best;
  const FxVec3 u = FxVec3{target->x - home.x, Fx(), target->z - home.z}.normalize();
  const std::int64_t reach = static_cast<std::int64_t>(static_cast<__int128>(std::max<std::int64_t>(range, 0)) * 92 / 100);
  const std::int64_t s = std::min<std::int64_t>(d * 55 / 100, std::max<std::int64_t>(d - reach, 200));
  const auto clamp_axis = [](Fx v, std::uint32_t squares) {
    const std::int64_t m = std::min<std::int64_t>(std::int64_t{squares} * 8, 48);
    const std::int64_t side = std::int64_t{squares} * 16;
    return std::clamp(v, Fx::from_int(m), Fx::from_int(std::max(m, side - m)));
  };
  const Fx px = clamp_axis(home.x + u.x * s, sim.world.width());
  const Fx pz = clamp_axis(home.z + u.z * s, sim.world.height());
  const std::int64_t min_range = static_cast<std::int64_t>(std::min<std::uint64_t>(
      checked(info, type, "unit info").min_range, std::numeric_limits<std::int64_t>::max() - 64));
  const FxVec3 goal = *target;
  const Fx clearance = shared::clearance(sim, type);
  const SiteTest test = [&](const FxVec3& c) {
    if (!within(c, goal, reach)) return false;
    if (min_range > 0 && within(c, goal, min_range + 64)) return false;
    return clear_of_claims(plan, c, clearance) && ground_threat.at(c) == 0 && builder_reaches(sim, builder, c, type);
  };
  if (auto site = find_site(sim, type, px, pz, 24, test)) return site;
  site_cooldowns.push_back({type, tick + kReachPause});
  return std::nullopt;
}

bool SkirmishAi::shield_site(const Sim& sim, const Unit& builder, std::uint64_t type, const FxVec3& covered,
                             std::int64_t cover, const Plan& plan, const FxVec3& site) const {
  return within(site, covered, cover) && clear_of_claims(plan, site, shared::clearance(sim, type)) && ground_threat.at(site) == 0 &&
         builder_reaches(sim, builder, site, type);
}

bool SkirmishAi::under_enemy_dome(const FxVec3& pos) const {
  for (const EnemyStructure& s : known_structures) {
    const std::uint64_t r = checked(info, s.type, "unit info").shield_radius;
    if (r < 1 || unfinished_structures.contains(s.unit)) continue;
    const auto reach = static_cast<std::int64_t>(std::min<std::uint64_t>(r * 9 / 10, std::numeric_limits<std::int64_t>::max()));
    if (within(pos, s.position, reach)) return true;
  }
  return false;
}

bool SkirmishAi::segment_near(const FxVec3& a, const FxVec3& b, const FxVec3& p, Fx radius) noexcept {
  const FxVec3 d{b.x - a.x, Fx(), b.z - a.z};
  const Fx length2 = d.x * d.x + d.z * d.z;
  FxVec3 q = a;
  if (length2 > Fx()) {
    const Fx t = std::clamp(((p.x - a.x) * d.x + (p.z - a.z) * d.z) / length2, Fx(), Fx::from_int(1));
    q = FxVec3{a.x + d.x * t, Fx(), a.z + d.z * t};
  }
  const Fx dx = p.x - q.x;
  const Fx dz = p.z - q.z;
  return dx * dx + dz * dz <= radius * radius;
}

}  // namespace zarn_ai
