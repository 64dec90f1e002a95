// The AI's memory: what it learns each turn of its own side and of the enemy, what it forgets, and
// the queries that read it.
#include <algorithm>
#include <limits>
#include <unordered_set>

#include "zarn_ai/checked.hpp"
#include "zarn_ai/lib.hpp"
#include "zarn_ai/sight.hpp"
#include "shared.hpp"
#include "zarn_base/log.hpp"

namespace zarn_ai {

namespace {

namespace move_kind = zarn_sim::defs::move_kind;
using info::Domain;
using info::Role;
using info::UnitInfo;
using zarn_sim::unit::Unit;
using shared::live;
using shared::same_team;
using shared::within;


struct IdHash {
  std::size_t operator()(const UnitId& id) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{id.slot} << 32) | id.generation);
  }
};
using IdSet = std::unordered_set<UnitId, IdHash>;





bool player_out(const Sim& sim, std::size_t player) noexcept {
  return player < sim.players.size() && sim.players[player].out;
}

std::uint8_t kind_of(const Sim& sim, std::uint64_t type) {
  return checked(sim.unit_types->types, type, "unit type").kind;
}

// x += (target - x) / n, rounding toward zero, saturating.
Fx smooth(Fx value, Fx target, std::int64_t n) noexcept { return value + Fx::from_raw((target - value).raw() / n); }

// a / b as a fixed-point share clamped to 0 ... 1.0; 0 when b is not above 0.
Fx fill_share(Fx stored, Fx storage) noexcept {
  if (storage.raw() <= 0) return Fx();
  return std::clamp(stored / storage, Fx(), Fx::from_int(1));
}

void merge_danger(std::vector<PlaceTick>& spots, const FxVec3& p, std::uint64_t now) {
  for (PlaceTick& spot : spots) {
    if (within(spot.position, p, 200)) {
      spot = {p, now};
      return;
    }
  }
  spots.push_back({p, now});
}

template <class T, class Pred>
void drop_if(std::vector<T>& list, Pred pred) {
  list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
}

// The threat disc of a unit that hits ground.
void add_ground_threat(map::Grid& grid, const UnitInfo& i, const FxVec3& at) {
  const std::int64_t radius =
      i.ground_range <= 150 ? 214 : static_cast<std::int64_t>(std::min<std::uint64_t>(i.ground_range, 1ULL << 40)) + 64;
  grid.add_disc(at, radius, i.strength);
}

// Keeps the enemy base places whose entry of `keep` is set, with their marks.
void keep_starts(SkirmishAi& ai, const std::vector<bool>& keep) {
  std::vector<FxVec3> starts;
  std::vector<std::uint8_t> marks;
  std::vector<bool> seen_places;
  for (std::size_t j = 0; j < ai.enemy_starts.size(); ++j) {
    if (!keep[j]) continue;
    starts.push_back(ai.enemy_starts[j]);
    marks.push_back(ai.start_marks[j]);
    seen_places.push_back(ai.start_seen[j]);
  }
  ai.enemy_starts = std::move(starts);
  ai.start_marks = std::move(marks);
  ai.start_seen = std::move(seen_places);
}

// Keeps in `unfinished_structures` only the ids still in `known_structures`.
void prune_unfinished(SkirmishAi& ai) {
  for (auto it = ai.unfinished_structures.begin(); it != ai.unfinished_structures.end();) {
    const bool kept = std::any_of(ai.known_structures.begin(), ai.known_structures.end(),
                                  [&](const EnemyStructure& e) { return e.unit == *it; });
    it = kept ? std::next(it) : ai.unfinished_structures.erase(it);
  }
}

}  // namespace

void SkirmishAi::remember(const Sim& sim, const Survey& survey) {
  const std::uint64_t now = survey.tick;
  const auto logger = zarn_base::log::logger("zarn_ai");
  const auto& economy = checked(sim.players, player, "player").economy;

  // 1. Economy trends.
  energy_fill = smooth(energy_fill, fill_share(economy.energy, economy.energy_storage), 6);
  metal_fill = smooth(metal_fill, fill_share(economy.metal, economy.metal_storage), 6);
  wind = smooth(wind, sim.wind_speed, 40);
  const bool full = static_cast<__int128>(economy.energy.raw()) * 100 >= static_cast<__int128>(economy.energy_storage.raw()) * 97;
  energy_full = smooth(energy_full, full ? Fx::from_int(1) : Fx(), 60);
  energy_surplus =
      smooth(energy_surplus, economy.energy_income - economy.energy_expense + survey.makers_on_use, 30);

  // 2. Losses of own structures.
  std::vector<UnitPlace> snapshot;
  for (const UnitId& id : survey.own) {
    const Unit& unit = *live(sim, id);
    if (kind_of(sim, unit.type_index) == move_kind::kStructure) snapshot.push_back({id, unit.position});
  }
  const auto gone = [&](const UnitId& id) {
    const Unit* unit = live(sim, id);
    return unit == nullptr || unit->owner != player;
  };
  for (const UnitPlace& old : structure_snapshot) {
    if (!gone(old.unit)) continue;
    if (std::any_of(upgrade_jobs.begin(), upgrade_jobs.end(), [&](const UpgradeJob& j) { return j.old_structure == old.unit; })) continue;
    if (std::any_of(snapshot.begin(), snapshot.end(), [&](const UnitPlace& n) { return within(n.position, old.position, 16); })) continue;
    losses.push_back({old.position, now});
    merge_danger(danger_spots, old.position, now);
    for (map::Deposit& deposit : deposits) {
      if (!within(deposit.pos, old.position, 48)) continue;
      ++deposit.losses;
      deposit.avoid_until = std::max(deposit.avoid_until, now + std::min<std::uint64_t>(deposit.losses, 4) * 2250);
    }
    for (map::Vent& vent : vents) {
      if (within(vent.pos, old.position, 64)) vent.avoid_until = std::max(vent.avoid_until, now + 4500);
    }
  }
  structure_snapshot = std::move(snapshot);
  drop_if(losses, [&](const PlaceTick& l) { return l.tick + 7200 <= now; });

  // 3.
  drop_if(failed_sites, [&](const FailedSite& f) { return f.tick + 5400 <= now; });

  // 4. Losses in factory yards.
  std::vector<YardUnit> yard;
  for (const UnitId& id : survey.own) {
    const Unit& unit = *live(sim, id);
    if (unit.build_progress < Fx::from_int(1) && unit.built_by) yard.push_back({id, *unit.built_by});
  }
  for (const YardUnit& old : in_yard) {
    if (live(sim, old.unit) != nullptr) continue;
    const Unit* factory = live(sim, old.factory);
    if (factory == nullptr || factory->owner != player) continue;
    yard_losses.push_back({old.factory, now});
    merge_danger(danger_spots, factory->position, now);
  }
  in_yard = std::move(yard);
  drop_if(yard_losses, [&](const UnitTick& y) { return y.tick + 1800 <= now; });

  // 5. Damage.
  std::vector<FxVec3> hurt;
  std::vector<UnitHealth> health;
  for (const UnitId& id : survey.own) {
    const Unit& unit = *live(sim, id);
    const auto found = std::lower_bound(last_health.begin(), last_health.end(), id,
                                        [](const UnitHealth& h, const UnitId& key) { return h.unit < key; });
    if (found != last_health.end() && found->unit == id && unit.health + Fx::from_int(1) < found->health) {
      merge_danger(danger_spots, unit.position, now);
      hurt.push_back(unit.position);
      if (checked(info, unit.type_index, "unit info").commander) commander_hit_at = now;
    }
    health.push_back({id, unit.health});
  }
  std::sort(health.begin(), health.end(), [](const UnitHealth& a, const UnitHealth& b) { return a.unit < b.unit; });
  last_health = std::move(health);

  // 6.
  drop_if(danger_spots, [&](const PlaceTick& d) { return d.tick + 900 <= now; });

  // 7-8. Seen enemy units.
  ground_threat.clear();
  air_threat.clear();
  IdSet seen;
  std::vector<FxVec3> bombers;
  for (const UnitId& id : survey.enemies) {
    const Unit& u = *live(sim, id);
    seen.insert(id);
    const UnitInfo& i = checked(info, u.type_index, "unit info");
    const std::uint8_t k = kind_of(sim, u.type_index);
    const bool complete = u.build_progress >= Fx::from_int(1);
    const bool hits_ground = i.ground_rate > 0;
    const bool hits_air = i.air_rate > 0;
    if (complete) {
      if (k != move_kind::kAircraft) {
        if (hits_ground) add_ground_threat(ground_threat, i, u.position);
        if (hits_air) air_threat.add_disc(u.position, 500, i.strength);
      } else if (hits_ground) {
        bombers.push_back(u.position);
      }
    }
    if (i.role == Role::Silo) {
      if ((i.silo_kind & 1u) != 0) {
        strategic_seen = true;
      } else if (!tactical_seen) {
        tactical_seen = now;
      }
    }
    if (k == move_kind::kStructure) {
      const auto known = std::find_if(known_structures.begin(), known_structures.end(),
                                      [&](const EnemyStructure& e) { return e.unit == id; });
      if (known != known_structures.end()) {
        known->owner = u.owner;
      } else {
        known_structures.push_back({id, u.position, u.type_index, u.owner});
      }
      if (complete) {
        unfinished_structures.erase(id);
      } else {
        unfinished_structures.insert(id);
      }
    }
    if (k != move_kind::kStructure && complete && (hits_ground || hits_air)) {
      const auto known = std::find_if(known_threats.begin(), known_threats.end(),
                                      [&](const KnownThreat& t) { return t.unit == id; });
      if (known != known_threats.end()) {
        known->seen = now;
        known->owner = u.owner;
      } else {
        known_threats.push_back({id, static_cast<std::int64_t>(std::min<std::uint64_t>(i.strength, std::numeric_limits<std::int64_t>::max())),
                                 now, k == move_kind::kNaval, u.owner});
      }
    }
    if (i.commander) {
      commander_seen = CommanderSighting{id, u.position, now, u.owner};
      commander_seen_type = u.type_index;
    }
  }

  // 9. Radar blips.
  for (const FxVec3& blip : survey.blips) ground_threat.add_disc(blip, 300, 150);

  // 10. Bombers.
  if (!bombers.empty()) {
    const std::uint64_t b = bombers.size();
    bombers_seen = now;
    const std::uint64_t e = bomber_count_at > now ? 0 : (now - bomber_count_at) / 900;
    if (b >= (bomber_count > e ? bomber_count - e : 0)) {
      bomber_count = b;
      bomber_count_at = now;
    }
  }

  // 11. Air raids.
  for (const FxVec3& p : hurt) {
    if (std::none_of(bombers.begin(), bombers.end(), [&](const FxVec3& b) { return within(b, p, 600); })) continue;
    const auto raid = std::find_if(air_raids.begin(), air_raids.end(), [&](const PlaceTick& r) { return within(r.position, p, 300); });
    if (raid != air_raids.end()) {
      raid->tick = now;
    } else {
      air_raids.push_back({p, now});
    }
  }
  drop_if(air_raids, [&](const PlaceTick& r) { return r.tick + 5400 <= now; });

  // 12. Forget structures.
  IdSet friendly;
  for (const UnitId& id : survey.own) friendly.insert(id);
  for (const UnitId& id : survey.allies) friendly.insert(id);
  drop_if(known_structures, [&](const EnemyStructure& e) {
    if (seen.contains(e.unit)) return false;
    if (friendly.contains(e.unit)) return true;
    return !sim.fog || sight::team_sees(sim, player, e.position);
  });
  prune_unfinished(*this);
  peak_structures = std::max<std::uint64_t>(peak_structures, known_structures.size());
  enemy_air_plant = std::any_of(known_structures.begin(), known_structures.end(), [&](const EnemyStructure& e) {
    const UnitInfo& i = checked(info, e.type, "unit info");
    return i.role == Role::Factory && i.domain == Domain::Air;
  });

  // 13. Remembered structures out of sight.
  for (const EnemyStructure& e : known_structures) {
    if (seen.contains(e.unit) || unfinished_structures.contains(e.unit)) continue;
    const UnitInfo& i = checked(info, e.type, "unit info");
    if (on_duty && i.ground_rate > 0) add_ground_threat(ground_threat, i, e.position);
    if (i.air_rate > 0) air_threat.add_disc(e.position, 500, i.strength);
  }

  // 14. Forget threats.
  drop_if(known_threats, [&](const KnownThreat& t) { return friendly.contains(t.unit) || t.seen + 5400 <= now; });

  // 15. The Commander's sighting.
  if (commander_seen) {
    const CommanderSighting& c = *commander_seen;
    const bool keep = !friendly.contains(c.unit) && c.tick + 9000 > now &&
                      (seen.contains(c.unit) || (sim.fog && !sight::team_sees(sim, player, c.position)));
    if (!keep) commander_seen.reset();
  }

  // 16. Confirm enemy base places.
  bool changed = false;
  for (std::size_t j = 0; j < enemy_starts.size(); ++j) {
    const Unit* nearest = nullptr;
    __int128 best = 0;
    for (const UnitId& id : survey.enemies) {
      const Unit& u = *live(sim, id);
      if (kind_of(sim, u.type_index) != move_kind::kStructure || !within(u.position, enemy_starts[j], 900)) continue;
      const __int128 dx = static_cast<__int128>(u.position.x.raw() >> 16) - (enemy_starts[j].x.raw() >> 16);
      const __int128 dz = static_cast<__int128>(u.position.z.raw() >> 16) - (enemy_starts[j].z.raw() >> 16);
      const __int128 d = dx * dx + dz * dz;
      if (nearest == nullptr || d < best || (d == best && u.slot < nearest->slot)) {
        nearest = &u;
        best = d;
      }
    }
    if (nearest == nullptr || (start_seen[j] && start_marks[j] == nearest->owner)) continue;
    logger->debug("{} min: P{} finds P{}'s base at ({}, {})", survey.minute, player, nearest->owner,
                  enemy_starts[j].x.raw() >> 16, enemy_starts[j].z.raw() >> 16);
    start_seen[j] = true;
    start_marks[j] = nearest->owner;
    changed = true;
  }
  const auto keep_places = [&](const std::vector<bool>& keep) { keep_starts(*this, keep); };

  // 17. Drop empty places.
  {
    std::vector<bool> keep(enemy_starts.size(), true);
    std::size_t dropped = 0;
    for (std::size_t j = 0; j < enemy_starts.size(); ++j) {
      const bool looked = !sim.fog || sight::team_sees(sim, player, enemy_starts[j]);
      const bool structures = std::any_of(known_structures.begin(), known_structures.end(),
                                          [&](const EnemyStructure& e) { return within(e.position, enemy_starts[j], 900); });
      if (looked && !structures) {
        keep[j] = false;
        ++dropped;
      }
    }
    if (dropped == enemy_starts.size() && dropped > 0) {
      std::size_t best = 0;
      for (std::size_t j = 1; j < enemy_starts.size(); ++j) {
        if (start_seen[j] && !start_seen[best]) best = j;
      }
      keep[best] = true;
      --dropped;
    }
    if (dropped > 0) {
      logger->debug("{} min: P{} finds {} of the enemy's places empty", survey.minute, player, dropped);
      keep_places(keep);
      changed = true;
    }
  }

  // 18. Every enemy found.
  {
    bool any_enemy = false;
    bool all_marked = true;
    for (std::size_t p = 0; p < sim.players.size(); ++p) {
      if (p == player || same_team(sim, p, player) || sim.players[p].out) continue;
      any_enemy = true;
      bool marked = false;
      for (std::size_t j = 0; j < enemy_starts.size(); ++j) marked = marked || (start_seen[j] && start_marks[j] == p);
      all_marked = all_marked && marked;
    }
    const bool unconfirmed = std::find(start_seen.begin(), start_seen.end(), false) != start_seen.end();
    if (any_enemy && all_marked && unconfirmed) {
      logger->debug("{} min: P{} has found every enemy", survey.minute, player);
      keep_places(start_seen);
      changed = true;
    }
  }

  // 19. New places from enemy factories.
  for (const UnitId& id : survey.enemies) {
    const Unit& u = *live(sim, id);
    if (checked(info, u.type_index, "unit info").role != Role::Factory) continue;
    if (std::any_of(enemy_starts.begin(), enemy_starts.end(), [&](const FxVec3& s) { return within(s, u.position, 1500); })) continue;
    logger->debug("{} min: P{} finds a base of P{}'s at ({}, {})", survey.minute, player, u.owner,
                  u.position.x.raw() >> 16, u.position.z.raw() >> 16);
    enemy_starts.push_back(u.position);
    start_marks.push_back(u.owner);
    start_seen.push_back(true);
    changed = true;
  }

  // 20.
  if (changed) replan(sim);

  // 21.
  drop_if(searched_spots, [&](const PlaceTick& s) { return s.tick <= now; });

  // 22. Structure grids.
  own_structures.clear();
  for (const UnitId& id : survey.own) {
    const Unit& u = *live(sim, id);
    if (kind_of(sim, u.type_index) == move_kind::kStructure) own_structures.add(u.position, 1);
  }
  allied_structures.clear();
  for (const UnitId& id : survey.allies) {
    const Unit* u = live(sim, id);
    if (u != nullptr && kind_of(sim, u->type_index) == move_kind::kStructure) allied_structures.add(u->position, 1);
  }

  // 23. Deposit marks.
  for (map::Deposit& d : deposits) {
    const bool enemy_held = d.occupied && d.occupier != player && !same_team(sim, d.occupier, player) && sim.fog &&
                            !sight::team_sees(sim, player, d.pos);
    if (!enemy_held) d.occupied = false;
    d.own_extractor.reset();
    d.blocking_feature.reset();
  }
  for (const auto* list : {&survey.own, &survey.allies, &survey.enemies}) {
    for (const UnitId& id : *list) {
      const Unit* u = live(sim, id);
      if (u == nullptr || checked(info, u->type_index, "unit info").role != Role::Extractor) continue;
      const auto deposit = std::find_if(deposits.begin(), deposits.end(),
                                        [&](const map::Deposit& d) { return within(d.pos, u->position, 40); });
      if (deposit == deposits.end()) continue;
      deposit->occupied = true;
      deposit->occupier = u->owner;
      if (u->owner == player) deposit->own_extractor = std::pair{id, u->type_index};
    }
  }
  const auto& world = sim.world;
  const auto occupants = world.occupants();
  for (map::Deposit& d : deposits) {
    if (d.occupied) continue;
    const std::int64_t c = d.pos.x.raw() >> 20;
    const std::int64_t r = d.pos.z.raw() >> 20;
    for (std::int64_t z = r - 1; z <= r + 1 && !d.blocking_feature; ++z) {
      for (std::int64_t x = c - 1; x <= c + 1; ++x) {
        if (!world.in_map(x, z) || world.index(x, z) >= occupants.size()) continue;
        const auto& o = occupants[world.index(x, z)];
        if (o.kind == zarn_sim::world::OccupantKind::Feature) {
          d.blocking_feature = o.id;
          break;
        }
      }
    }
  }
}

void SkirmishAi::forget_defeated(const Sim& sim) {
  const std::size_t structures = known_structures.size();
  drop_if(known_structures, [&](const EnemyStructure& e) { return player_out(sim, e.owner); });
  if (known_structures.size() != structures) prune_unfinished(*this);
  drop_if(known_threats, [&](const KnownThreat& t) { return player_out(sim, t.owner); });
  if (commander_seen && player_out(sim, commander_seen->owner)) commander_seen.reset();
  for (map::Deposit& d : deposits) {
    if (d.occupied && player_out(sim, d.occupier)) d.occupied = false;
  }
  if (std::any_of(start_marks.begin(), start_marks.end(), [&](std::uint8_t m) { return player_out(sim, m); })) {
    std::vector<bool> keep;
    for (const std::uint8_t mark : start_marks) keep.push_back(!player_out(sim, mark));
    keep_starts(*this, keep);
    replan(sim);
  }
  for (std::size_t j = 0; j < ally_players.size();) {
    if (player_out(sim, ally_players[j])) {
      ally_players.erase(ally_players.begin() + static_cast<std::ptrdiff_t>(j));
      if (j < ally_commanders.size()) ally_commanders.erase(ally_commanders.begin() + static_cast<std::ptrdiff_t>(j));
    } else {
      ++j;
    }
  }
}

std::int64_t SkirmishAi::enemies_near(const std::vector<info::UnitInfo>& info, const Sim& sim, const Survey& survey,
                                      const FxVec3& point, std::int64_t radius) {
  if (radius < 0) return 0;
  __int128 sum = 0;
  for (const UnitId& id : survey.enemies) {
    const Unit* u = live(sim, id);
    if (u == nullptr || u->build_progress < Fx::from_int(1)) continue;
    const UnitInfo& i = checked(info, u->type_index, "unit info");
    if (i.ground_rate == 0 || i.domain == Domain::Air || !within(u->position, point, radius)) continue;
    sum += i.strength;
  }
  for (const FxVec3& blip : survey.blips) {
    if (within(blip, point, radius)) sum += 150;
  }
  return static_cast<std::int64_t>(std::min<__int128>(sum, std::numeric_limits<std::int64_t>::max()));
}

bool SkirmishAi::dominant(std::uint64_t minute, std::int64_t strength) const {
  if (difficulty == Difficulty::Easy || minute < 10) return false;
  if (std::find(start_seen.begin(), start_seen.end(), true) == start_seen.end()) return false;
  __int128 threats = 0;
  for (const KnownThreat& t : known_threats) threats += t.strength;
  return static_cast<__int128>(strength) >= threats * 5 / 2 + 1500;
}

FxVec3 SkirmishAi::zone_point(std::uint32_t width, std::uint32_t height, std::uint8_t zone, std::int64_t distance) {
  Fx dx;
  Fx dz = Fx::from_int(1);
  if (const auto base = nearest_enemy_base(home); base && !within(*base, home, 32)) {
    const FxVec3 direction = FxVec3{base->x - home.x, Fx(), base->z - home.z}.normalize();
    dx = direction.x;
    dz = direction.z;
  }
  const auto a = static_cast<std::uint32_t>(static_cast<std::uint16_t>(zarn_sim::fixed::atan2(dx, dz)));
  const std::uint32_t g1 = rng.next_u32();
  const std::uint32_t g2 = rng.next_u32();
  std::uint32_t h = 32767;
  std::uint32_t centre = 0;
  if (zone == 0) {
    h = 13000;
    centre = a + 32768;
  } else if (zone == 1) {
    h = 7000;
    centre = a;
  }
  const auto angle = static_cast<std::uint16_t>(centre - h + g1 % (2 * h + 1));
  const Fx reach = Fx::from_int(distance) + Fx::from_int(g2 % 91);
  FxVec3 point{home.x + reach * zarn_sim::fixed::sin(angle), Fx(), home.z + reach * zarn_sim::fixed::cos(angle)};
  const auto clamp_axis = [](Fx v, std::uint32_t squares) {
    const std::int64_t margin = std::min<std::int64_t>(std::int64_t{squares} * 8, 48);
    const std::int64_t top = std::max<std::int64_t>(std::int64_t{squares} * 16 - margin, margin);
    return std::clamp(v, Fx::from_int(margin), Fx::from_int(top));
  };
  point.x = clamp_axis(point.x, width);
  point.z = clamp_axis(point.z, height);
  return point;
}

}  // namespace zarn_ai
