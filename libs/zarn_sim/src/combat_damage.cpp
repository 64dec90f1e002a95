#include <algorithm>
#include <cmath>
#include <variant>

#include "combat_internal.hpp"
#include "zarn_sim/combat.hpp"
#include "zarn_sim/damage.hpp"
#include "zarn_sim/hit_geometry.hpp"

namespace zarn_sim::combat {

namespace {

using events::SimEvent;
using sim::shield::BubbleCover;

constexpr Fx kOne = Fx::from_int(1);
constexpr std::uint64_t kLongestStun = 1800;
constexpr std::int32_t kRenderLaser = 5;

bool submerged(const sim::Sim& sim, const unit::Unit& unit) {
  return sim.submerged_at(unit.type_index, unit.position);
}

// Where the path from `start` by `delta` leaves the map, if it does.
std::optional<Fx> edge_crossing(Fx start, Fx end, Fx far) {
  if (start < Fx() || start > far) return Fx();
  if (end > far) return (far - start) / (end - start);
  if (end < Fx()) return start / (start - end);
  return std::nullopt;
}

std::optional<Fx> earlier(std::optional<Fx> a, std::optional<Fx> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// The target of the unit's head order when it is an attack or manual fire order.
std::optional<unit::Target> ordered_target(const unit::Unit& unit) {
  if (unit.orders.empty()) return std::nullopt;
  if (const auto* attack = std::get_if<unit::Order::Attack>(&unit.orders.front())) return attack->target;
  if (const auto* manual = std::get_if<unit::Order::ManualFire>(&unit.orders.front())) return manual->target;
  return std::nullopt;
}

// Whether weapon slot `slot` of the victim turns on the attacker.
bool answers(const sim::Sim& sim, const unit::Unit& victim, std::size_t slot, const unit::Unit& attacker) {
  const defs::WeaponType* weapon = detail::slot_weapon(sim, victim, slot);
  if (weapon == nullptr || weapon->command_fire || weapon->def.stockpile || weapon->def.interceptor) return false;
  if (!weapon->def.fire_submersed && submerged(sim, victim)) return false;
  if (!(detail::flying(sim, attacker) ? weapon->hits_air : weapon->hits_surface)) return false;
  if (!weapon->water_weapon && submerged(sim, attacker)) return false;
  if (weapon->underwater_only && !in_water(sim, attacker)) return false;
  const unit::Target as_target = unit::Target::Unit{attacker.id()};
  if (!only_allows(sim, detail::type_of(sim, victim), slot, *weapon, as_target)) return false;
  const std::optional<unit::Target>& current = victim.weapons[slot].target;
  if (!current) return true;
  const std::optional<unit::UnitId> held = detail::unit_of(*current);
  if (!held || *held == attacker.id()) return false;
  if (const auto ordered = ordered_target(victim); ordered && detail::unit_of(*ordered) == held) return false;
  if (const unit::Unit* kept = sim.unit(*held)) {
    const defs::UnitType& kept_type = detail::type_of(sim, *kept);
    if (unit::Unit::armed(kept->boost ? &kept->boost->weapons : nullptr, kept_type)) return false;
  }
  const Fx reach = weapon->range + detail::type_of(sim, attacker).radius;
  return detail::distance_xz(victim.position, attacker.position) <= reach;
}

}  // namespace

bool projectile_hits_unit(const sim::Sim& sim, const Projectile& projectile, const defs::WeaponType& weapon,
                          const unit::Unit& target) {
  if (weapon.def.interceptor || target.dead || detail::held(target) || target.id() == projectile.shooter) return false;
  if (std::find(projectile.struck.begin(), projectile.struck.end(), target.id()) != projectile.struck.end()) {
    return false;
  }
  const bool mate = sim.allies(projectile.owner, target.owner);
  if (weapon.def.render_type == kRenderLaser) {
    if (mate) return false;
  } else if (mate && weapon.trajectory == defs::Trajectory::Straight && !weapon.no_explode) {
    return false;
  }
  if (detail::flying(sim, target) && (!weapon.hits_air || mate)) return false;
  if (!weapon.water_weapon && submerged(sim, target)) return false;
  return !weapon.underwater_only || in_water(sim, target);
}

Impact projectile_impact(const sim::Sim& sim, const Projectile& projectile, const defs::WeaponType& weapon,
                         std::vector<std::uint32_t>& scratch) {
  const FxVec3& start = projectile.previous;
  const FxVec3& end = projectile.position;
  const Fx sea = sim.world.sea_level();

  // 1. Units.
  std::optional<Fx> unit_t;
  unit::UnitId struck_unit;
  if (!weapon.no_explode && !weapon.def.interceptor) {
    const Fx reach = projectile.velocity.length() + sim.unit_types->body_reach;
    detail::near_units(sim, end, reach, scratch);
    for (const std::uint32_t slot : scratch) {
      const unit::Unit* other = detail::slot_unit(sim, slot);
      if (other == nullptr || !projectile_hits_unit(sim, projectile, weapon, *other)) continue;
      Sphere sphere = hit_sphere(detail::type_of(sim, *other), *other);
      const bool wet = in_water(sim, *other);
      if (weapon.underwater_only && sphere.centre.y > sea && wet) sphere.centre.y = sea;
      if (!weapon.underwater_only && !weapon.water_weapon && sphere.centre.y < sea && wet) sphere.centre.y = sea;
      const std::optional<Fx> t = segment_entry(start, end, sphere.centre, sphere.radius);
      if (t && (!unit_t || *t < *unit_t)) {
        unit_t = t;
        struck_unit = other->id();
      }
    }
  }

  // 2. and 3. Water and ground.
  const bool old_enough = projectile.age >= 3;
  std::optional<Fx> water;
  if (old_enough && !weapon.no_explode && !weapon.water_weapon && end.y < sea) {
    if (weapon.def.fire_submersed && start.y < sea) {
      if (end.y <= start.y) water = Fx();
    } else if (start.y <= sea) {
      water = Fx();
    } else {
      water = (start.y - sea) / (start.y - end.y);
    }
  }
  std::optional<Fx> ground;
  if (old_enough && !weapon.no_explode) ground = ground_entry(sim.world, start, end);
  const bool ground_first = ground && (!water || *ground <= *water);
  const std::optional<Fx> surface = ground_first ? ground : water;

  // 4. The map's edge.
  const Fx width = Fx::from_int(std::int64_t{sim.world.width()} * 16);
  const Fx depth = Fx::from_int(std::int64_t{sim.world.height()} * 16);
  const std::optional<Fx> edge = earlier(edge_crossing(start.x, end.x, width), edge_crossing(start.z, end.z, depth));
  const std::optional<Fx> terminal = earlier(surface, edge);
  const bool on_surface = surface && terminal && *surface <= *terminal;

  Impact impact;
  const auto point_at = [&](Fx t) {
    const FxVec3 d = end - start;
    return FxVec3{start.x + d.x * t, start.y + d.y * t, start.z + d.z * t};
  };

  // 5. Shield bubbles.
  const sim::shield::BubbleHit bubble = sim::shield::bubble_entry(sim, projectile, weapon);
  if (bubble.found && (!terminal || bubble.t <= *terminal) && (!unit_t || bubble.t <= *unit_t)) {
    impact.kind = 1;
    impact.t = bubble.t;
    impact.pos = point_at(bubble.t);
    impact.bubble = bubble.unit;
    return impact;
  }

  // 6. and 7. The strike.
  bool surface_strike = false;
  if (unit_t && (!terminal || *unit_t <= *terminal)) {
    impact.t = *unit_t;
    impact.hit_unit = true;
    impact.unit = struck_unit;
  } else if (terminal) {
    impact.t = *terminal;
    surface_strike = on_surface;
  } else if (projectile.age >= projectile.lifetime) {
    impact.t = kOne;
  } else {
    return impact;
  }
  impact.kind = 0;
  impact.pos = point_at(impact.t);
  if (surface_strike) impact.pos.y = ground_first ? sim.world.height_at(impact.pos.x, impact.pos.z) : sea;
  impact.in_water = impact.pos.y <= sea && sim.world.height_at(impact.pos.x, impact.pos.z) < sea;
  return impact;
}

void blast_excluding(sim::Sim& sim, const defs::WeaponType& weapon, const FxVec3& centre, unit::UnitId shooter,
                     bool owned, std::uint8_t owner, std::optional<unit::UnitId> direct, const BlastFlags& flags,
                     Fx sub_tick, const sim::shield::StruckBubble& struck, std::span<const unit::UnitId> excluded,
                     bool exclude_shooter) {
  sim.events.emplace_back(SimEvent::Blast{static_cast<std::uint8_t>(flags.in_water), static_cast<std::uint8_t>(owned),
                                          owner, weapon.index, centre, sub_tick, std::nullopt});
  const Fx radius = weapon.blast_radius;
  const std::optional<std::vector<BubbleCover>> covers =
      sim::shield::blast_on_bubbles(sim, weapon, centre, radius, shooter, owned, owner, struck);

  std::vector<std::uint32_t> found = std::move(sim.query_scratch);
  detail::near_units(sim, centre, radius + sim.unit_types->body_reach, found);
  const bool truce = owned && detail::ceasefire(sim);
  std::vector<std::pair<unit::UnitId, Fx>> doses;
  for (const std::uint32_t slot : found) {
    const unit::Unit* other = detail::slot_unit(sim, slot);
    if (other == nullptr || other->dead || detail::held(*other)) continue;
    const unit::UnitId id = other->id();
    if (exclude_shooter && id == shooter) continue;
    if (std::find(excluded.begin(), excluded.end(), id) != excluded.end()) continue;
    if (!weapon.water_weapon && submerged(sim, *other)) continue;
    if (flags.spare_flying_aircraft && detail::flying(sim, *other)) continue;
    if (flags.enemies_only && sim.allies(other->owner, flags.enemy_of)) continue;
    if (truce && !sim.allies(other->owner, owner)) continue;

    const Fx full = weapon.damage_to(other->type_index);
    if (direct && *direct == id) {
      doses.emplace_back(id, full);
      continue;
    }
    const Sphere sphere = hit_sphere(detail::type_of(sim, *other), *other);
    const Fx d = std::max((sphere.centre - centre).length() - sphere.radius, Fx());
    if (d >= radius) continue;
    Fx amount = full * detail::falloff(radius, d, weapon.edge_effect);
    if (covers) {
      std::optional<Fx> pass;
      for (const BubbleCover& cover : *covers) {
        const sim::shield::Bubble& b = cover.bubble;
        const Fx dy = sphere.centre.y - b.centre.y;
        const Fx scaled = b.height == Fx() ? Fx() : (dy * b.radius) / b.height;
        const bool inside = detail::squared_raw(other->position.x - b.centre.x, scaled, other->position.z - b.centre.z) <=
                            detail::squared_raw(b.radius, Fx(), Fx());
        if (inside) pass = pass ? std::min(*pass, cover.pass) : cover.pass;
      }
      if (pass) {
        if (pass->raw() < 1) continue;
        amount = amount * *pass;
      }
    }
    doses.emplace_back(id, amount);
  }
  sim.query_scratch = std::move(found);

  if (weapon.paralyzer) {
    const unit::Unit* from = sim.unit(shooter);
    for (const auto& [id, amount] : doses) {
      unit::Unit* victim = sim.unit(id);
      if (from != nullptr && victim != nullptr && detail::ceasefire(sim) && !sim.allies(from->owner, victim->owner)) {
        continue;
      }
      const std::int64_t stun = std::max<std::int64_t>(amount.raw() / 2, 0) >> fixed::kFxFractionBits;
      if (stun == 0 || victim == nullptr || victim->dead) continue;
      const defs::UnitType& type = detail::type_of(sim, *victim);
      if (type.def.immune_to_paralyzer || type.kind == defs::move_kind::kAircraft) continue;
      const std::uint64_t most = sim.frame + kLongestStun;
      victim->start_frame = std::min(most, std::max(victim->start_frame, sim.frame + static_cast<std::uint64_t>(stun)));
      victim->last_attacker = shooter;
      victim->last_hit = sim.frame;
    }
    return;
  }

  for (const auto& [id, amount] : doses) {
    const unit::Unit* victim = sim.unit(id);
    const FxVec3 direction = victim != nullptr ? victim->position - centre : FxVec3{};
    if (sim.seam) {
      sim.seam->damage_unit(sim, id, amount, shooter, direction);
    } else {
      damage_unit(sim, id, amount, shooter, direction);
    }
  }

  const Fx reach = std::max(radius, Fx::from_int(12)) + Fx::from_int(8);
  std::vector<std::uint32_t> near;
  sim.feature_grid.near(centre, reach, near);
  near.erase(std::unique(near.begin(), near.end()), near.end());
  const double chance_real = std::isnan(weapon.def.fire_starter) ? 0.0 : std::clamp(weapon.def.fire_starter, 0.0, 100.0);
  const auto chance = static_cast<std::uint32_t>(chance_real);
  const unsigned __int128 reach2 = detail::squared(reach);
  for (const std::uint32_t index : near) {
    if (index >= sim.features.size() || !sim.features[index].present) continue;
    if (sim::detail::squared_xz(sim.features[index].position, centre) > reach2) continue;
    hit_feature(sim, index, weapon.default_damage, chance);
  }
  if (weapon.stun && !weapon.stun->on_fire && sim.seam) {
    sim.seam->stun_round(sim, weapon.index, centre, shooter, owned, owner, direct);
  }
}

void damage_unit(sim::Sim& sim, unit::UnitId target, Fx amount, unit::UnitId attacker, const FxVec3& direction) {
  if (amount <= Fx()) return;
  unit::Unit* victim = sim.unit(target);
  if (victim == nullptr) return;  // nothing that follows reaches a unit that is gone
  const unit::Unit* from = sim.unit(attacker);
  amount = detail::dose_rules(sim, attacker, target, victim->owner, amount);
  if (from != nullptr && detail::ceasefire(sim) && !sim.allies(from->owner, victim->owner)) return;
  if (victim->dead) return;
  const defs::UnitType& type = detail::type_of(sim, *victim);
  if (victim->armoured) amount = amount * Fx::from_real(type.def.damage_modifier);
  const Fx sum = victim->experience + Fx::from_int(3);
  if (sum != Fx()) {
    const Fx q = victim->experience / sum;
    amount = amount * (kOne + Fx::from_raw((q * 3).raw() / -10));
  }
  const bool own_doing = attacker == target;
  sim::shield::Absorbed shielded{amount, Fx(), 2};
  if (!own_doing) shielded = sim::shield::absorb(*victim, type, amount, sim.frame);

  victim->health = victim->health - shielded.rest;
  victim->last_attacker = attacker;
  victim->last_hit = sim.frame;
  victim->last_damage = shielded.rest;
  if (victim->health.raw() < 1) {
    victim->dead = true;
    victim->death_record = {1, attacker.slot, attacker.generation};
  }
  if (shielded.outcome != 2) {
    sim.events.emplace_back(SimEvent::ShieldHit{target, victim->position, shielded.absorbed});
    if (shielded.outcome == 1) sim.events.emplace_back(SimEvent::Shield{0, 1, target});
  }
  if (!(from != nullptr && sim.allies(from->owner, victim->owner))) {
    detail::under_attack(sim, victim->owner, target, victim->position);
  }

  if (!victim->dead && victim->script) {
    const FxVec3 local = fixed::rotate_y(direction, static_cast<std::uint32_t>(-victim->heading));
    const Fx length = FxVec3{local.x, Fx(), local.z}.length();
    std::int32_t a = 0;
    std::int32_t b = 0;
    if (length != Fx()) {
      const auto whole = [](Fx v) { return static_cast<std::int32_t>(v.raw() / fixed::kFxOneRaw); };
      a = whole(local.z * 500 / length);
      b = whole(local.x * 500 / length);
    }
    sim.start_script(target.slot, target.generation, "HitByWeapon", {a, b});
    victim = sim.unit(target);
    from = sim.unit(attacker);
    if (victim == nullptr) return;
  }

  // Return fire.
  if (from == nullptr || from->dead || sim.allies(from->owner, victim->owner) || victim->dead) return;
  std::array<bool, unit::kWeaponSlots> turning{};
  for (std::size_t slot = 0; slot < unit::kWeaponSlots; ++slot) turning[slot] = answers(sim, *victim, slot, *from);
  if (victim->fire_state == 0 || own_doing || victim->build_progress < kOne) return;
  for (std::size_t slot = 0; slot < unit::kWeaponSlots; ++slot) {
    if (turning[slot]) victim->retarget(slot, unit::Target::Unit{attacker});
  }
}

void hit_feature(sim::Sim& sim, std::size_t index, Fx amount, std::uint32_t fire_chance) {
  if (index >= sim.features.size() || !sim.data) return;
  sim::Feature& feature = sim.features[index];
  if (feature.kind >= sim.data->features.size()) return;
  const zarn_data::feature::FeatureDef& def = sim.data->features[feature.kind];
  if (def.indestructible || feature.burn_end != 0) return;
  if (fire_chance > 0 && def.flamable && sim.draw() % 100 < fire_chance) {
    ignite(sim, index);
    return;
  }
  const Fx before = feature.health;
  feature.health = before - amount;
  if (before <= amount) replace_feature(sim, index, def.feature_dead);
}

void replace_feature(sim::Sim& sim, std::size_t index, std::string_view name) {
  if (index >= sim.features.size()) return;
  sim.features[index].burn_end = 0;
  sim.take_off_map(index);
  if (!sim.data) return;
  const std::optional<std::size_t> kind = sim.data->feature_id(name);
  if (name.empty() || !kind || *kind >= sim.data->features.size()) return;
  const zarn_data::feature::FeatureDef& def = sim.data->features[*kind];
  const sim::Feature& old = sim.features[index];
  sim::Feature feature;
  feature.kind = *kind;
  feature.cell = old.cell;
  feature.position = old.position;
  feature.health = sim::detail::feature_health(def.damage);
  feature.heading = old.heading;
  const std::size_t added = sim.features.size();
  sim.features.push_back(feature);
  if (def.blocking) {
    sim.world.occupy(world::OccupantKind::Feature, static_cast<std::uint32_t>(added), feature.cell.x, feature.cell.z,
                     sim::detail::side(def.footprint_x), sim::detail::side(def.footprint_z));
  }
  sim.feature_grid.add(added, sim.features);
  sim.events.emplace_back(SimEvent::FeatureAdded{std::nullopt, added});
}

void ignite(sim::Sim& sim, std::size_t index) {
  if (index >= sim.features.size() || !sim.data) return;
  sim::Feature& feature = sim.features[index];
  if (feature.kind >= sim.data->features.size()) return;
  const zarn_data::feature::FeatureDef& def = sim.data->features[feature.kind];
  // Seconds as whole numbers, kept within a day so that ticks cannot overflow.
  const auto whole = [](double seconds) {
    return std::isnan(seconds) ? std::uint64_t{1} : static_cast<std::uint64_t>(std::clamp(seconds, 1.0, 86400.0));
  };
  const std::uint64_t lo = whole(def.burn_min);
  const std::uint64_t hi = std::max(whole(def.burn_max), lo);
  std::uint64_t seconds = lo;
  if (hi > lo) seconds = lo + sim.draw() % (hi - lo + 1);
  feature.burn_end = sim.frame + seconds * 30;
  feature.next_spark = sim.frame + whole(def.spark_time) * 30;
  sim.burning.push_back(index);
  sim.events.emplace_back(SimEvent::FeatureIgnited{index, feature.position});
}

std::uint32_t ignite_around(sim::Sim& sim, const FxVec3& centre, Fx radius) {
  std::vector<std::uint32_t> near;
  sim.feature_grid.near(centre, radius, near);
  std::sort(near.begin(), near.end());
  near.erase(std::unique(near.begin(), near.end()), near.end());
  const unsigned __int128 reach2 = detail::squared(radius);
  std::uint32_t lit = 0;
  for (const std::uint32_t index : near) {
    if (index >= sim.features.size() || !sim.data) continue;
    const sim::Feature& feature = sim.features[index];
    if (!feature.present || feature.burn_end != 0 || feature.kind >= sim.data->features.size()) continue;
    if (!sim.data->features[feature.kind].flamable) continue;
    if (sim::detail::squared_xz(feature.position, centre) > reach2) continue;
    ignite(sim, index);
    ++lit;
  }
  return lit;
}

}  // namespace zarn_sim::combat
