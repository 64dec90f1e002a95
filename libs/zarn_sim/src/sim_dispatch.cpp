// The order dispatcher: one tick of a unit's order machine. It keeps the remote view, teleport and
// self work in step with the head order, runs the head order through the dispatch table (the
// simple orders here, the others handed on through the seam), and lets an idle unit act on its
// own: builders repair, assist and reclaim around them, armed aircraft engage what their weapons
// found, other units answer fire.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "sim_internal.hpp"
#include "zarn_base/text.hpp"
#include "zarn_sim/combat.hpp"
#include "zarn_sim/order_queue.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using unit::Order;
using unit::Unit;
using unit::UnitId;

constexpr std::uint64_t kPatrolSearchTicks = 15;
constexpr std::uint64_t kAnswerFireTicks = 10;
constexpr std::uint64_t kReclaimedTicks = 30;
constexpr std::uint64_t kAttackerMemoryTicks = 30;
constexpr std::int64_t kPatrolQueryMargin = 192;  // world units beyond the reach
constexpr std::int64_t kChaseLeash = 420;        // world units a maneuvering unit strays
constexpr std::int64_t kReturnSlack = 48;        // world units from the return point that count as back

bool complete(const Unit& walker) { return walker.build_progress >= Fx::from_int(1); }

Fx max_health(const Unit& walker, const defs::UnitType& type) {
  return walker.boost ? walker.boost->max_health : type.max_health;
}

const defs::WeaponSlots& weapons_of(const Unit& walker, const defs::UnitType& type) {
  return walker.boost ? walker.boost->weapons : type.weapons;
}

void pop(Unit& walker) {
  walker.orders.pop_front();
  walker.wait_since.reset();
}

void stop(Unit& walker) {
  walker.route.end.reset();
  walker.route.destination.reset();
  walker.route.waypoints.clear();
}

using detail::squared_xz;

// ---- The head orders this module carries out ---------------------------------------------------

using Handler = void (*)(Sim&, UnitId, const defs::UnitType&, const Order&);

// Orders whose modules carry them out: fight, patrol, guard, transport, attacks,
// repair, reclaim, resurrect, capture, upgrades, enhancements, remote view and teleport.
void hand_on(Sim& sim, UnitId id, const defs::UnitType&, const Order& order) {
  if (sim.seam) sim.seam->run_order(sim, id, order);
}

void run_build(Sim& sim, UnitId id, const defs::UnitType& type, const Order& order) {
  const auto& build = std::get<Order::Build>(order);
  sim.update_build_order(id.slot, id.generation, type, build.type_id, build.pos);
}

void run_move(Sim& sim, UnitId id, const defs::UnitType& type, const Order& order) {
  const FxVec3 point = std::get<Order::Move>(order).pos;
  Unit* walker = sim.unit(id);
  if (type.kind == defs::move_kind::kStructure) {
    pop(*walker);
    return;
  }
  const auto [goal, held] = sim.seam ? sim.seam->formation_goal(sim, id, point) : std::pair{point, false};
  if ((walker = sim.unit(id)) == nullptr) return;
  if (walker->route.destination && *walker->route.destination == goal) {
    if (!walker->route.end && walker->route.waypoints.empty() && !held) {
      pop(*walker);
      walker->route.destination.reset();
      if (sim.seam) sim.seam->arrived(sim, id, point);
    }
    return;
  }
  if (sim.seam) sim.seam->move_goal(sim, id, goal, 0);
}

void run_wait(Sim& sim, UnitId id, const defs::UnitType&, const Order& order) {
  Unit& walker = *sim.unit(id);
  const std::uint32_t ticks = std::get<Order::Wait>(order).ticks;
  if (ticks <= 1) {
    pop(walker);
    return;
  }
  walker.orders.front() = Order{Order::Wait{ticks - 1}};
}

// Only hits from the tick the order first ran on count: a unit hit long before still carries its
// last attacker, which would otherwise end the wait at once.
void run_wait_attacked(Sim& sim, UnitId id, const defs::UnitType&, const Order& order) {
  Unit& walker = *sim.unit(id);
  if (!walker.wait_since) walker.wait_since = sim.frame;
  const std::uint64_t since = *walker.wait_since;
  const auto hit = [since](const Unit& watched) { return watched.last_attacker && watched.last_hit >= since; };
  const std::optional<UnitId>& watched_id = std::get<Order::WaitAttacked>(order).unit;
  const Unit* watched = watched_id ? sim.unit(*watched_id) : &walker;
  if (watched == nullptr || watched->dead || hit(*watched)) pop(walker);
}

void run_attack_type(Sim& sim, UnitId id, const defs::UnitType&, const Order& order) {
  Unit& walker = *sim.unit(id);
  const std::uint64_t wanted = std::get<Order::AttackType>(order).type_id;
  std::optional<UnitId> nearest;
  unsigned __int128 best = 0;
  for (const auto& held : sim.slots.units) {
    if (!held || held->dead || held->type_index != wanted || sim.allies(held->owner, walker.owner)) continue;
    const unsigned __int128 distance = squared_xz(held->position, walker.position);
    if (!nearest || distance < best) {
      nearest = held->id();
      best = distance;
    }
  }
  if (!nearest) {
    pop(walker);
    return;
  }
  walker.orders.front() = Order{Order::Attack{unit::Target{unit::Target::Unit{*nearest}}}};
}

void run_set_states(Sim& sim, UnitId id, const defs::UnitType&, const Order& order) {
  Unit& walker = *sim.unit(id);
  const auto& states = std::get<Order::SetStates>(order);
  walker.fire_state = std::min<std::uint8_t>(states.fire, 2);
  walker.move_state = std::min<std::uint8_t>(states.movement, 2);
  pop(walker);
}

void run_attack(Sim& sim, UnitId id, const defs::UnitType&, const Order& order) {
  if (const auto* attack = std::get_if<Order::Attack>(&order)) {
    combat::attack_step(sim, id, attack->target, false);
  } else {
    combat::attack_step(sim, id, std::get<Order::ManualFire>(order).target, true);
  }
}

void run_stop(Sim& sim, UnitId id, const defs::UnitType&, const Order&) {
  Unit& walker = *sim.unit(id);
  stop(walker);
  pop(walker);
}

// One handler per order variant, in the variants' order.
constexpr std::array<Handler, std::variant_size_v<Order::Variant>> kHandlers = {
    run_move,          // Move
    run_attack,        // Attack
    hand_on,           // Fight
    hand_on,           // Reclaim
    hand_on,           // Resurrect
    hand_on,           // ReclaimUnit
    run_attack,        // ManualFire
    run_build,         // Build
    hand_on,           // Repair
    hand_on,           // Patrol
    hand_on,           // Guard
    hand_on,           // Capture
    run_wait,          // Wait
    run_wait_attacked, // WaitAttacked
    run_attack_type,   // AttackType
    run_set_states,    // SetStates
    hand_on,           // Load
    hand_on,           // Unload
    run_stop,          // Stop
    hand_on,           // Upgrade
    hand_on,           // Enhance
    hand_on,           // RemoteView
    hand_on,           // Teleport
};
static_assert(unit::kOrderIndex<Order::Stop> == 18 && unit::kOrderIndex<Order::Teleport> + 1 == kHandlers.size());

// ---- Idle behaviour ----------------------------------------------------------------------------

enum class Patrol : std::uint8_t { None, Repair, Assist };

Patrol patrol_of(const defs::UnitType& type) {
  if (!type.builder) return Patrol::None;
  if (zarn_base::ascii_iequals(type.def.default_mission_type, "RepairPatrol")) return Patrol::Repair;
  if (zarn_base::ascii_iequals(type.def.default_mission_type, "AssistPatrol")) return Patrol::Assist;
  return Patrol::None;
}

// The least candidate by (priority, distance, slot).
struct Pick {
  std::uint8_t priority = 0;
  Fx distance;
  std::uint64_t index = 0;
  friend auto operator<=>(const Pick&, const Pick&) = default;
};

// The repair and assist patrols of an idle builder: the damaged unit, unit to help or (assisting)
// feature to reclaim that is best by priority, distance and index within reach.
std::optional<Order> patrol_target(Sim& sim, const Unit& walker, const defs::UnitType& type, Patrol patrol) {
  const Fx reach = type.radius + type.build_range;
  std::vector<std::uint32_t> near = std::move(sim.query_scratch);
  near.clear();
  if (sim.seam) sim.seam->query_units(sim, walker.position, reach + Fx::from_int(kPatrolQueryMargin), near);
  std::optional<Pick> best;
  for (const std::uint32_t slot : near) {
    if (slot >= sim.slots.units.size() || !sim.slots.units[slot]) continue;
    const Unit& other = *sim.slots.units[slot];
    if (other.id() == walker.id() || other.dead || other.carrier || !sim.allies(other.owner, walker.owner)) continue;
    const defs::UnitType& other_type = sim.unit_types->types[other.type_index];
    const bool damaged = complete(other) && other.health < max_health(other, other_type);
    std::uint8_t priority = 1;
    if (patrol == Patrol::Repair) {
      if (!damaged) continue;
    } else {
      const bool reclaimed = other.completed && !complete(other) && other.reclaimed_at &&
                             sim.frame < *other.reclaimed_at + kReclaimedTicks;
      const bool own = other.owner == walker.owner;
      const bool helps = own && (!complete(other) || other.self_work);
      if (reclaimed || (!helps && !damaged)) continue;
      priority = helps ? 0 : 1;
    }
    const Fx distance = detail::reach_distance(walker.position, other.position, other_type.footprint[0],
                                               other_type.footprint[1]);
    if (distance > reach) continue;
    const Pick pick{priority, distance, slot};
    if (!best || pick < *best) best = pick;
  }
  sim.query_scratch = std::move(near);
  if (best) {
    const Unit& chosen = *sim.slots.units[best->index];
    return Order{Order::Repair{chosen.id()}};
  }
  if (patrol != Patrol::Assist || !type.def.can_reclamate || !sim.data) return std::nullopt;

  std::vector<std::uint32_t> features;
  sim.feature_grid.near(walker.position, reach, features);
  std::optional<Pick> feature_best;
  for (const std::uint32_t index : features) {
    if (index >= sim.features.size() || !sim.features[index].present) continue;
    const Feature& feature = sim.features[index];
    if (feature.kind >= sim.data->features.size()) continue;
    const zarn_data::feature::FeatureDef& def = sim.data->features[feature.kind];
    const bool enabled = feature.kind < sim.wreck_kinds.size() && sim.wreck_kinds[feature.kind];
    if (!def.reclaimable || !enabled || Fx::from_real(std::max(def.metal, 0.0)) <= Fx()) continue;
    const Fx distance = detail::reach_distance(walker.position, feature.position, def.footprint_x, def.footprint_z);
    if (distance > reach) continue;
    const Pick pick{0, distance, index};
    if (!feature_best || pick < *feature_best) feature_best = pick;
  }
  if (!feature_best) return std::nullopt;
  return Order{Order::Reclaim{feature_best->index}};
}

// Whether an idle unit would answer fire from `attacker`: an enemy that is not dying, not of a
// kind it does not chase, and that one of its weapons can engage.
bool worth_answering(const Sim& sim, const Unit& walker, const defs::UnitType& type, const Unit& attacker) {
  if (attacker.dead || sim.allies(attacker.owner, walker.owner)) return false;
  const defs::UnitType& attacker_type = sim.unit_types->types[attacker.type_index];
  if (attacker_type.categories.intersects(type.no_chase)) return false;
  const bool flying = attacker_type.kind == defs::move_kind::kAircraft;
  const bool submerged = sim.submerged_at(attacker.type_index, attacker.position);
  const bool in_water = sim.world.height_at(attacker.position.x, attacker.position.z) < sim.world.sea_level();
  const defs::WeaponSlots& weapons = weapons_of(walker, type);
  for (std::size_t slot = 0; slot < weapons.size(); ++slot) {
    if (!weapons[slot] || *weapons[slot] >= sim.weapon_types->types.size()) continue;
    const defs::WeaponType& weapon = sim.weapon_types->types[*weapons[slot]];
    if (weapon.command_fire) continue;
    if (!weapon.water_weapon && submerged) continue;
    if (weapon.underwater_only && !in_water) continue;
    if (attacker.landed) {
      if (!weapon.hits_surface) continue;
      if (sim.seam && sim.seam->bad_target(sim, walker.id(), slot, attacker.id())) continue;
      return true;
    }
    if (!(flying ? weapon.hits_air : weapon.hits_surface)) continue;
    if (type.weapon_bad_targets[slot].intersects(attacker_type.categories)) continue;
    return true;
  }
  return false;
}

// The point `anchor` moved toward `target` by exactly `leash` over their distance `distance`, at
// the anchor's height.
FxVec3 toward(const FxVec3& anchor, const FxVec3& target, Fx distance, Fx leash) {
  const auto step = [&](Fx from, Fx to) {
    const __int128 moved = static_cast<__int128>((to - from).raw()) * leash.raw() / distance.raw();
    return from + Fx::from_raw(fixed::detail::clamp_raw(moved));
  };
  return {step(anchor.x, target.x), anchor.y, step(anchor.z, target.z)};
}

void answer_fire(Sim& sim, Unit& walker, const defs::UnitType& type) {
  Fx range;
  bool armed = false;
  for (const defs::WeaponSlot& slot : weapons_of(walker, type)) {
    if (!slot || *slot >= sim.weapon_types->types.size()) continue;
    const defs::WeaponType& weapon = sim.weapon_types->types[*slot];
    if (weapon.command_fire) continue;
    range = armed ? std::max(range, weapon.range) : weapon.range;
    armed = true;
  }
  if (!armed) return;
  const Unit* attacker = nullptr;
  if (walker.last_attacker && sim.frame <= walker.last_hit + kAttackerMemoryTicks) {
    attacker = sim.unit(*walker.last_attacker);
    if (attacker != nullptr && !worth_answering(sim, walker, type, *attacker)) attacker = nullptr;
  }
  if (attacker != nullptr && FxVec3::distance_xz(walker.position, attacker->position) > range) {
    const FxVec3 anchor = walker.order_point.value_or(walker.position);
    FxVec3 chase = attacker->position;
    if (walker.move_state == 1) {
      const Fx leash = Fx::from_int(kChaseLeash);
      const Fx distance = FxVec3::distance_xz(anchor, attacker->position);
      if (distance > range + leash) return;
      if (distance > leash) chase = toward(anchor, attacker->position, distance, leash);
    }
    walker.order_point = anchor;
    walker.orders.push_back(Order{Order::Fight{chase}});
    return;
  }
  if (!walker.order_point) return;
  const FxVec3 back = *walker.order_point;
  walker.order_point.reset();
  const std::int64_t slack = Fx::from_int(kReturnSlack).raw();
  if (walker.move_state == 1 &&
      squared_xz(walker.position, back) > static_cast<unsigned __int128>(slack) * static_cast<unsigned __int128>(slack)) {
    walker.orders.push_back(Order{Order::Move{back}});
  }
}

bool self_work_matches(const unit::SelfWork& work, const Order* head) {
  if (head == nullptr) return false;
  if (const auto* upgrade = std::get_if<std::uint64_t>(&work.job)) {
    const auto* order = std::get_if<Order::Upgrade>(head);
    return order != nullptr && order->type_id == *upgrade;
  }
  const auto* order = std::get_if<Order::Enhance>(head);
  return order != nullptr && order->index == std::get<std::uint16_t>(work.job) && !order->remove;
}

}  // namespace

void Sim::update_orders(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type) {
  const UnitId id{slot, generation};
  Unit* walker = unit(id);
  if (walker == nullptr || walker->dead) return;

  const auto head = [&walker]() -> const Order* { return walker->orders.empty() ? nullptr : &walker->orders.front(); };
  if (walker->remote_viewing && (head() == nullptr || !std::holds_alternative<Order::RemoteView>(*head()))) {
    walker->remote_viewing.reset();
  }
  if (walker->teleport_job) {
    const auto* teleport = head() != nullptr ? std::get_if<Order::Teleport>(head()) : nullptr;
    if (teleport == nullptr || teleport->pos != walker->teleport_job->destination) walker->teleport_job.reset();
  }
  if (walker->self_work && !self_work_matches(*walker->self_work, head())) {
    if (seam) seam->cancel_self_work(*this, id);
    if ((walker = unit(id)) == nullptr || walker->dead) return;
  }

  if (!walker->orders.empty()) {
    if (!std::holds_alternative<Order::WaitAttacked>(walker->orders.front())) walker->wait_since.reset();
    const Order order = walker->orders.front();
    kHandlers[order.index()](*this, id, type, order);
    return;
  }
  walker->wait_since.reset();

  const bool beat = (frame + slot) % kPatrolSearchTicks == 0;
  if (const Patrol patrol = patrol_of(type); patrol != Patrol::None && beat && complete(*walker)) {
    if (auto found = patrol_target(*this, *walker, type, patrol); found && (walker = unit(id)) != nullptr) {
      walker->orders.push_front(std::move(*found));
      walker->quiet_order = true;
      return;
    }
  }
  if (type.kind == defs::move_kind::kStructure) return;

  if (type.kind == defs::move_kind::kAircraft && !type.hover_attack &&
      unit::Unit::armed(walker->boost ? &walker->boost->weapons : nullptr, type)) {
    if (walker->fire_state == 0 || walker->move_state == 0) return;
    for (std::size_t weapon = 0; weapon < walker->weapons.size(); ++weapon) {
      const auto& target = walker->weapons[weapon].target;
      if (!target || !std::holds_alternative<unit::Target::Unit>(*target)) continue;
      if (!seam || !seam->keeps_target(*this, id, weapon)) continue;
      if ((walker = unit(id)) == nullptr) return;
      walker->orders.push_back(Order{Order::Fight{walker->position}});
      return;
    }
    return;
  }

  if ((frame + slot) % kAnswerFireTicks != 0 || walker->move_state == 0 || walker->fire_state == 0 ||
      walker->route.end) {
    return;
  }
  answer_fire(*this, *walker, type);
}

}  // namespace zarn_sim::sim
