// Factories: the production cycle (opening, the build stance, a clear pad, the new unit on the
// piece the script names, paying for it with build power, the release through the chosen exit with
// a move out and the rally orders, repeat production), the unfinished unit held on its pad, mobile
// factories that carry their product on a build piece and set it down behind themselves, and
// stopping the unit a factory is building with the refund of what it cost so far.
#include <algorithm>
#include <tuple>
#include <variant>
#include <vector>

#include "sim_internal.hpp"
#include "zarn_sim/order_queue.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using unit::Order;
using unit::Unit;
using unit::UnitId;

constexpr std::int64_t kCellUnits = 16;
constexpr std::int64_t kFrontMargin = 48;  // world units between a factory's footprint and its front point
constexpr std::int64_t kDropMargin = 16;   // world units between a mobile factory and its released product

bool complete(const Unit& walker) { return walker.build_progress >= Fx::from_int(1); }
bool follows_way(const Unit& walker) { return walker.route.end.has_value() || !walker.route.waypoints.empty(); }
bool ground_kind(std::uint8_t kind) { return kind >= defs::move_kind::kGround && kind <= defs::move_kind::kNaval; }

std::uint32_t angle(std::int32_t value) { return static_cast<std::uint32_t>(value) & 0xFFFF; }
std::int32_t add_angles(std::int32_t a, std::int32_t b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(angle(a) + angle(b)));
}

// A factory pauses production while it upgrades itself or installs an enhancement.
bool works_on_itself(const Unit& factory) {
  if (factory.orders.empty()) return false;
  const Order& head = factory.orders.front();
  if (std::holds_alternative<Order::Upgrade>(head)) return true;
  const auto* enhance = std::get_if<Order::Enhance>(&head);
  return enhance != nullptr && !enhance->remove;
}

// Where a ramp out of a factory ends.
FxVec3 way_end(const unit::Way& way) { return way.origin + way.direction; }

// A point `reach` ahead of (or, negative, behind) `position` along `heading`.
FxVec3 along(const FxVec3& position, std::int32_t heading, Fx reach) {
  const std::uint32_t turn = angle(heading);
  return {position.x + fixed::sin(turn) * reach, position.y, position.z + fixed::cos(turn) * reach};
}

std::int32_t half(std::uint32_t cells) { return static_cast<std::int32_t>(cells / 2); }

void take_finished_entry(Unit& factory, std::uint64_t type_index) {
  if (factory.factory_queue.empty() || factory.factory_queue.front() != type_index) return;
  factory.factory_queue.pop_front();
  if (factory.repeat) factory.factory_queue.push_back(type_index);
}

}  // namespace

FxVec3 build_piece_place(const Slots& units, UnitId factory, const defs::UnitType& type) {
  const Unit* maker = units.get(factory);
  if (maker == nullptr) return FxVec3{};
  if (!type.build_piece) return maker->position;
  return unit::piece_world_position(*maker, type, maker->script ? &*maker->script : nullptr, *type.build_piece);
}

bool built_on(const Slots& units, UnitId factory, UnitId product) {
  const Unit* held = units.get(product);
  return held != nullptr && !held->dead && held->built_by == factory && held->carrier == factory;
}

void Sim::update_factory(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type) {
  const UnitId id{slot, generation};
  Unit* factory = unit(id);
  if (factory == nullptr) return;
  const std::shared_ptr<const defs::UnitTypes> types = unit_types;  // kept alive across script calls

  // ---- A mobile factory --------------------------------------------------------------------
  if (type.mobile_factory) {
    if (works_on_itself(*factory)) return;
    if (!factory->work_target) {
      for (const auto& entry : slots.units) {
        if (!entry || !built_on(slots, id, entry->id())) continue;
        const UnitId held = entry->id();
        if (factory->script) start_script(slot, generation, "StartBuilding", {});
        factory->work_target = held;
        factory->work_target_flag = 1;
        events.push_back(events::SimEvent::WorkStarted{id, held});
        return;
      }
      if (factory->factory_queue.empty()) return;
      const std::uint64_t made_type = factory->factory_queue.front();
      if (made_type >= types->types.size()) return;
      if (types->types[made_type].kind == defs::move_kind::kStructure) {
        factory->factory_queue.pop_front();
        return;
      }
      const std::uint8_t owner = factory->owner;
      if (owner >= players.size() || players[owner].unit_count >= unit_limit) return;
      const FxVec3 place = build_piece_place(slots, id, type);
      const auto heading = static_cast<std::int16_t>(factory->heading);
      if (factory->script) start_script(slot, generation, "StartBuilding", {});
      FxVec3 at = place;
      const std::optional<UnitId> made = spawn_unit_inner(made_type, owner, at, heading, false, 0);
      if (!made) return;
      if (Unit* product = unit(*made)) {
        product->built_by = id;
        product->carrier = id;
        product->attached_piece = type.build_piece;
        product->position = place;
      }
      if ((factory = unit(id)) == nullptr) return;
      factory->work_target = *made;
      factory->work_target_flag = 1;
      events.push_back(events::SimEvent::WorkStarted{id, *made});
      return;
    }
    const UnitId target = *factory->work_target;
    const Unit* product = unit(target);
    if (product == nullptr || product->dead) {
      finish_build_job(slot, generation);
    } else if (product->built_by != id) {
      return;
    } else if (!complete(*product)) {
      apply_build_power(slot, generation, static_cast<std::uint64_t>(std::max(type.work_rate, Fx()).raw()),
                        type.builder, target);
    } else {
      release_product(slot, generation, type, target);
    }
    return;
  }

  // ---- A factory on the ground -------------------------------------------------------------
  const FxVec3 ahead = along(factory->position, factory->heading,
                             Fx::from_int(std::int64_t{type.footprint[1]} * 8 + kFrontMargin));
  const FxVec3 front{ahead.x, world.height_at(ahead.x, ahead.z), ahead.z};

  // Products still on the yard keep the pad busy while they move out; the others are let go.
  bool busy = false;
  if (!factory->products.empty()) {
    const std::uint32_t fx = type.footprint[0];
    const std::uint32_t fz = type.footprint[1];
    world::Cell yard;
    if (factory->placement) {
      yard = {factory->placement->first, factory->placement->second};
    } else {
      const world::Cell anchor = world::World::pos_to_anchor(factory->position, fx, fz);
      yard = {anchor.x - half(fx), anchor.z - half(fz)};
    }
    const auto overlaps = [&](world::Cell corner, std::uint32_t wx, std::uint32_t wz) {
      return std::int64_t{corner.x} < std::int64_t{yard.x} + fx && std::int64_t{yard.x} < std::int64_t{corner.x} + wx &&
             std::int64_t{corner.z} < std::int64_t{yard.z} + fz && std::int64_t{yard.z} < std::int64_t{corner.z} + wz;
    };
    std::vector<UnitId> kept;
    for (const UnitId& made : factory->products) {
      Unit* product = unit(made);
      if (product == nullptr) continue;
      const defs::UnitType& product_type = types->types[product->type_index];
      bool keep = !product->dead && product->owner == factory->owner && !product->carrier;
      if (keep && complete(*product)) {
        const std::uint32_t px = product_type.footprint[0];
        const std::uint32_t pz = product_type.footprint[1];
        keep = product_type.kind != defs::move_kind::kStructure &&
               overlaps(footprint_cell(product->position.x, product->position.z, px, pz), px, pz);
      }
      if (keep) {
        kept.push_back(made);
        if (complete(*product)) {
          const FxVec3 out = product->factory_exit && product->factory_exit->ramp
                                 ? way_end(*product->factory_exit->ramp)
                                 : front;
          const Order::Move* head = product->orders.empty() ? nullptr : std::get_if<Order::Move>(&product->orders.front());
          if (follows_way(*product) || (head != nullptr && head->pos == out)) busy = true;
        }
      } else if (product->built_by == id) {
        product->built_by.reset();
        product->factory_exit.reset();
      }
    }
    factory->products = std::move(kept);
  }

  if (works_on_itself(*factory)) return;

  if (!factory->work_target) {
    if (factory->factory_queue.empty()) {
      if (!busy && factory->active && type.is_plant()) set_active(id);
      return;
    }
    if (!factory->active) {
      factory->active = true;
      if (factory->script) start_script(slot, generation, "Activate", {});
      return;
    }
    if (busy || !factory->in_build_stance) return;
    const std::uint64_t made_type = factory->factory_queue.front();
    if (made_type >= types->types.size()) return;
    const defs::UnitType& product_type = types->types[made_type];
    const std::uint8_t owner = factory->owner;
    if (owner >= players.size() || players[owner].unit_count >= unit_limit) return;

    std::optional<std::int32_t> piece;
    if (const auto answer = call_script(slot, generation, "QueryBuildInfo", {0}); answer && !answer->values.empty()) {
      piece = answer->values[0];
    }
    if ((factory = unit(id)) == nullptr) return;
    std::optional<std::uint64_t> exit;
    if (!type.exits.empty() && product_type.kind != defs::move_kind::kStructure) {
      exit = choose_exit(slot, generation, type, made_type);
    }
    std::optional<FxVec3> spot;
    std::optional<std::int32_t> turned;
    if (piece) {
      spot = cob_piece_position(*factory, type, *piece);
      turned = cob_piece_heading(*factory, type, *piece);
    }
    FxVec3 at = spot ? *spot : factory->position;
    std::int32_t heading = turned ? *turned : factory->heading;
    if (exit) {
      heading = add_angles(heading, product_type.build_heading ? *product_type.build_heading : type.exits[*exit].heading);
    }

    const std::vector<UnitId> standing = on_pad(made_type, at);
    if (!standing.empty()) {
      for (const UnitId& other : standing) {
        const Unit* found = unit(other);
        const Unit* maker = unit(id);
        if (found != nullptr && maker != nullptr && found->owner == maker->owner && !follows_way(*found)) {
          step_aside(other, {});
        }
      }
      return;
    }

    start_script(slot, generation, "StartBuilding", {});
    const std::optional<UnitId> made =
        spawn_unit_inner(made_type, owner, at, static_cast<std::int16_t>(heading), false, 0);
    if (!made) return;
    if (Unit* product = unit(*made)) {
      product->built_by = id;
      if (exit) product->factory_exit = unit::FactoryExit{static_cast<std::uint8_t>(*exit), std::nullopt};
      else product->factory_exit.reset();
    }
    if (exit) follow_build_pad(made->slot, made->generation, slot, generation);
    if ((factory = unit(id)) == nullptr) return;
    factory->work_target = *made;
    factory->work_target_flag = 1;
    factory->products.push_back(*made);
    events.push_back(events::SimEvent::WorkStarted{id, *made});
    return;
  }

  const UnitId target = *factory->work_target;
  Unit* product = unit(target);
  if (product == nullptr || product->dead) {
    finish_build_job(slot, generation);
    return;
  }
  if (!complete(*product)) {
    apply_build_power(slot, generation, static_cast<std::uint64_t>(std::max(type.work_rate, Fx()).raw()),
                      type.builder, target);
    return;
  }

  // The product is finished: send it out.
  const std::vector<Order> rally = factory->rally_orders;
  const defs::UnitType& product_type = types->types[product->type_index];
  FxVec3 out = front;
  if (!type.exits.empty() && ground_kind(product_type.kind)) {
    const std::uint64_t exit = choose_exit(slot, generation, type, product->type_index);
    const defs::Exit& lane = type.exits[exit];
    const FxVec3 end = exit_end(slot, generation, lane);
    const unit::Way way{lane.ramp_start, lane.ramp_end, product->position, end - product->position};
    product->factory_exit = unit::FactoryExit{static_cast<std::uint8_t>(exit), way};
    out = way_end(way);
  }
  if (product_type.kind != defs::move_kind::kStructure && product->orders.empty()) {
    product->orders.push_back(Order{Order::Move{out}});
    FxVec3 from = out;
    for (const Order& order : rally) unit::queue_order(product->orders, order, true, from);
  }
  factory->work_target.reset();
  factory->work_target_flag = 0;
  take_finished_entry(*factory, product->type_index);
  start_script(slot, generation, "StopBuilding", {});
}

std::uint64_t Sim::choose_exit(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type,
                               std::uint64_t product) const {
  const Unit* factory = unit({slot, generation});
  if (factory == nullptr || type.exits.empty() || product >= unit_types->types.size()) return 0;
  std::optional<FxVec3> goal;
  for (const Order& order : factory->rally_orders) {
    if (const auto* move = std::get_if<Order::Move>(&order)) goal = move->pos;
    else if (const auto* fight = std::get_if<Order::Fight>(&order)) goal = fight->pos;
    else if (const auto* patrol = std::get_if<Order::Patrol>(&order)) goal = patrol->pos;
    if (goal) break;
  }
  if (!goal) {
    const FxVec3 ahead = along(factory->position, factory->heading,
                               Fx::from_int(std::int64_t{type.footprint[1]} * 8 + kFrontMargin));
    goal = FxVec3{ahead.x, world.height_at(ahead.x, ahead.z), ahead.z};
  }
  const defs::UnitType& leaving = unit_types->types[product];
  const bool flies = leaving.kind == defs::move_kind::kAircraft;
  std::tuple<bool, unsigned __int128, std::uint64_t> best{true, 0, 0};
  for (std::uint64_t i = 0; i < type.exits.size(); ++i) {
    const FxVec3 end = exit_end(slot, generation, type.exits[i]);
    const bool blocked =
        !flies && product < move_specs.size() &&
        !world.passable(move_specs[product], world::World::pos_to_anchor(end, leaving.footprint[0], leaving.footprint[1]));
    const std::tuple<bool, unsigned __int128, std::uint64_t> candidate{blocked, detail::squared_xz(end, *goal), i};
    if (i == 0 || candidate < best) best = candidate;
  }
  return std::get<2>(best);
}

void Sim::follow_build_pad(std::uint32_t slot, std::uint32_t generation, std::uint32_t factory_slot,
                           std::uint32_t factory_generation) {
  const UnitId id{slot, generation};
  const UnitId maker{factory_slot, factory_generation};
  if (unit(id) == nullptr || unit(maker) == nullptr || !unit(maker)->script) return;
  const auto answer = call_script(factory_slot, factory_generation, "QueryBuildInfo", {0});
  if (!answer || answer->values.empty()) return;
  const std::int32_t piece = answer->values[0];
  const Unit* factory = unit(maker);
  Unit* product = unit(id);
  if (factory == nullptr || product == nullptr) return;
  const defs::UnitType& type = unit_types->types[factory->type_index];
  const std::optional<FxVec3> spot = cob_piece_position(*factory, type, piece);
  const std::optional<std::int32_t> turned = cob_piece_heading(*factory, type, piece);
  if (!spot || !turned) return;
  std::int32_t heading = *turned;
  const defs::UnitType& product_type = unit_types->types[product->type_index];
  if (product->factory_exit && product->factory_exit->exit < type.exits.size()) {
    heading = add_angles(heading, product_type.build_heading ? *product_type.build_heading
                                                             : type.exits[product->factory_exit->exit].heading);
  }
  FxVec3 at = *spot;
  if (product_type.kind == defs::move_kind::kHover) {
    at.y = std::max(at.y, detail::surface_height(world, product_type, at.x, at.z));
  } else if (product_type.kind == defs::move_kind::kNaval) {
    at.y = detail::surface_height(world, product_type, at.x, at.z);
  }
  product->position = at;
  product->heading = heading;
}

void Sim::release_product(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type,
                          UnitId product_id) {
  const UnitId id{slot, generation};
  const Unit* factory = unit(id);
  const Unit* held = unit(product_id);
  if (factory == nullptr || held == nullptr) return;
  const std::vector<Order> rally = factory->rally_orders;
  const defs::UnitType& product_type = unit_types->types[held->type_index];
  const auto model_radius = [](const defs::UnitType& of) { return of.model ? of.model->radius : Fx(); };
  const Fx gap = std::max(type.radius, model_radius(type)) +
                 std::max(product_type.radius, model_radius(product_type)) + Fx::from_int(kDropMargin);
  FxVec3 drop = along(factory->position, factory->heading, -gap);
  drop.x = std::clamp(drop.x, Fx(), Fx::from_int(std::int64_t{world.width()} * kCellUnits));
  drop.z = std::clamp(drop.z, Fx(), Fx::from_int(std::int64_t{world.height()} * kCellUnits));

  const bool flies = product_type.kind == defs::move_kind::kAircraft;
  FxVec3 place;
  if (flies) {
    place = build_piece_place(slots, id, type);
  } else {
    std::optional<FxVec3> spot = seam ? seam->drop_spot(*this, held->type_index, drop.x, drop.z) : std::nullopt;
    if (!spot && seam) spot = seam->drop_spot(*this, held->type_index, factory->position.x, factory->position.z);
    if (!spot) return;
    place = *spot;
    place.y = detail::surface_height(world, product_type, place.x, place.z);
  }

  Unit* product = unit(product_id);
  product->carrier.reset();
  product->attached_piece.reset();
  product->built_by.reset();
  product->heading = factory->heading;
  product->position = place;
  product->route.end.reset();
  product->route.destination.reset();
  product->route.waypoints.clear();
  if (flies && product->orders.empty()) product->orders.push_back(Order{Order::Move{FxVec3{drop.x, Fx(), drop.z}}});
  FxVec3 from = product->position;
  for (const Order& order : rally) unit::queue_order(product->orders, order, true, from);
  if (seam) {
    if (flies) seam->put_in_flight(*this, product_id, std::nullopt);
    else seam->settle(*product, product_type, world);
  }

  Unit* maker = unit(id);
  if (maker == nullptr) return;
  maker->work_target.reset();
  maker->work_target_flag = 0;
  if (const Unit* released = unit(product_id)) take_finished_entry(*maker, released->type_index);
  start_script(slot, generation, "StopBuilding", {});
}

void Sim::cancel_production(std::uint32_t slot, std::uint32_t generation) {
  const unit::UnitId id{slot, generation};
  unit::Unit* factory = unit(id);
  if (factory == nullptr || !factory->work_target) return;
  const unit::UnitId target = *factory->work_target;
  unit::Unit* product = unit(target);
  if (product == nullptr || product->built_by != id || product->dead ||
      product->build_progress >= Fx::from_int(1)) {
    return;
  }
  const defs::UnitType& type = unit_types->types[product->type_index];
  Fx paid = type.metal_cost;
  if (type.build_cost != 0) {
    const __int128 product_raw = static_cast<__int128>(type.metal_cost.raw()) * product->work_done;
    paid = Fx::from_raw(fixed::detail::clamp_raw(product_raw / static_cast<__int128>(type.build_cost)));
  }
  const Fx refund = std::max(Fx(), paid - product->waived_metal) + product->held_back_metal;
  if (product->owner < players.size()) {
    unit::Economy& economy = players[product->owner].economy;
    economy.metal = std::min(economy.metal + refund, std::max(economy.metal, economy.metal_storage));
  }
  product->dead = true;
  product->death_handled = true;
  product->quiet_removal = true;
  product->held_back_metal = Fx();

  factory = unit(id);
  if (factory == nullptr) return;
  factory->work_target.reset();
  factory->work_target_flag = 0;
  if (factory->script) start_script(slot, generation, "StopBuilding", {});
}

}  // namespace zarn_sim::sim
