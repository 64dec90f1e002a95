// How orders reach a unit's queue: the checks of a player's order, an immobile factory's rally
// orders, replacing versus appending, and the memory of abandoned work targets.
#include <algorithm>
#include <variant>

#include "zarn_sim/order_queue.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

bool complete(const unit::Unit& walker) { return walker.build_progress >= Fx::from_int(1); }

// Whether `type_id` is among what the unit can build: its type's list and, while enhanced, what
// its installed enhancements add.
bool builds(const unit::Unit& builder, const defs::UnitType& type, std::uint64_t type_id) {
  if (std::find(type.builds.begin(), type.builds.end(), type_id) != type.builds.end()) return true;
  if (!builder.boost) return false;
  return std::any_of(builder.enhancements.begin(), builder.enhancements.end(), [&](std::uint16_t index) {
    if (index >= type.enhancements.size()) return false;
    const std::vector<std::uint64_t>& added = type.enhancements[index].builds;
    return std::find(added.begin(), added.end(), type_id) != added.end();
  });
}

bool rally_kind(const unit::Order& order) {
  return std::holds_alternative<unit::Order::Move>(order) || std::holds_alternative<unit::Order::Fight>(order) ||
         std::holds_alternative<unit::Order::Patrol>(order) || std::holds_alternative<unit::Order::Guard>(order);
}

}  // namespace

bool Sim::can_build(const unit::Unit& builder, const defs::UnitType& type, std::uint64_t type_id) const {
  if (!type.builder || type_id >= unit_types->types.size()) return false;
  if (allowed_types && (type_id >= allowed_types->size() || !(*allowed_types)[type_id])) return false;
  return builds(builder, type, type_id);
}

void Sim::order_unit(std::uint8_t player, unit::UnitId id, const unit::Order& order, bool queue) {
  if (const unit::Unit* steered = unit(id); steered != nullptr && !steered->dead && steered->direct_control) return;
  // Checked before the unit is looked up, so that a far point never reaches any rule.
  if (!unit::points_in_range(order)) return;
  unit::Unit* walker = unit(id);
  if (walker == nullptr || walker->owner != player || !complete(*walker) || walker->dead) return;
  if (!queue) walker->attack_side = 0;
  const defs::UnitType& type = unit_types->types[walker->type_index];

  if (const auto* build = std::get_if<unit::Order::Build>(&order)) {
    if (!can_build(*walker, type, build->type_id)) return;
    if (seam && seam->ceasefire_bars(*this, player, build->pos)) {
      events.push_back(events::SimEvent::CannotComply{id, events::reasons::kCeasefireNearBase});
      return;
    }
  } else if (const auto* guard = std::get_if<unit::Order::Guard>(&order)) {
    const unit::Unit* guarded = unit(guard->unit);
    if (guarded == nullptr || guarded->dead || guard->unit == id || !allies(guarded->owner, player)) return;
  } else if (const auto* upgrade = std::get_if<unit::Order::Upgrade>(&order)) {
    if (!seam || !seam->can_upgrade_into(*this, id, upgrade->type_id)) return;
  } else if (const auto* enhance = std::get_if<unit::Order::Enhance>(&order)) {
    if (enhance->index >= type.enhancements.size()) return;
  } else if (std::holds_alternative<unit::Order::RemoteView>(order)) {
    if (!seam || !seam->can_view_afar(*this, id)) return;
  } else if (std::holds_alternative<unit::Order::Teleport>(order)) {
    if (!seam || !seam->can_teleport(*this, id)) return;
  }
  // The answers above may come from modules that change the state: look the unit up again.
  if ((walker = unit(id)) == nullptr) return;
  FxVec3 from = walker->position;

  if (type.factory && type.kind == defs::move_kind::kStructure) {
    const bool attack = std::holds_alternative<unit::Order::Attack>(order);
    if (rally_kind(order)) {
      if (queue && walker->rally_orders.size() >= unit::kMaxRallyOrders) return;
      if (!queue) walker->rally_orders.clear();
      walker->rally_orders.push_back(order);
    } else if (attack || std::holds_alternative<unit::Order::ManualFire>(order)) {
      if (!seam || !seam->may_attack(*this, id, !attack) || (walker = unit(id)) == nullptr) return;
      if (!queue) walker->orders.clear();
      unit::queue_order(walker->orders, order, queue, from);
    } else if (std::holds_alternative<unit::Order::Upgrade>(order) ||
               std::holds_alternative<unit::Order::Enhance>(order)) {
      if (!queue) walker->orders.clear();
      unit::queue_order(walker->orders, order, queue, from);
    } else if (std::holds_alternative<unit::Order::Stop>(order)) {
      walker->rally_orders.clear();
      walker->orders.clear();
      if (!walker->factory_queue.empty()) {
        walker->factory_queue.clear();
        if (seam) seam->cancel_production(*this, id);
      }
    }
    return;
  }

  if (!queue || (walker->quiet_order && walker->orders.size() < 2)) {
    walker->quiet_order = false;
    walker->order_point.reset();
    walker->route.destination.reset();
    walker->route.waypoints.clear();
    walker->route.end.reset();
    walker->formation_places.clear();
    walker->arrival_heading.reset();
    walker->pending_transfer.reset();
    walker->orders.clear();
    walker->wait_since.reset();
    if (walker->parked) {
      walker->parked = false;
      if (!walker->landed) walker->air_pad.reset();
    }
    if (walker->work_target) {
      // A mobile factory's product on its own back keeps being built.
      if (!built_on(slots, id, *walker->work_target) && seam) seam->finish_build_job(*this, id);
      if ((walker = unit(id)) == nullptr) return;
    }
    unit::queue_order(walker->orders, order, false, from);
    return;
  }
  walker->quiet_order = false;
  if (!unit::has_order_room(walker->orders, order.index())) return;
  walker->order_point.reset();
  if (walker->orders.empty()) {
    walker->route.destination.reset();
    walker->wait_since.reset();
  }
  unit::queue_order(walker->orders, order, true, from);
}

void Sim::give_up(unit::UnitId id, std::uint64_t target) {
  unit::Unit* walker = unit(id);
  if (walker == nullptr || walker->dead) return;
  bool quiet = false;
  if (walker->orders.size() == 1) {
    quiet = walker->quiet_order;
  } else if (walker->orders.size() >= 2) {
    const unit::Order& next = walker->orders[1];
    quiet = std::holds_alternative<unit::Order::Patrol>(next) || std::holds_alternative<unit::Order::Guard>(next);
  }
  if (walker->given_up.size() >= unit::kMaxGivenUp) walker->given_up.erase(walker->given_up.begin());
  walker->given_up.push_back(target);
  if (!quiet) events.push_back(events::SimEvent::CannotComply{id, events::reasons::kUnreachable});
}

}  // namespace zarn_sim::sim
