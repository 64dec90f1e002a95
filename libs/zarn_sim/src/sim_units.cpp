#include <algorithm>
#include <cstdlib>

#include "sim_internal.hpp"
#include "zarn_base/log.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

constexpr std::int64_t kFootprintCellUnits = 16;
constexpr std::int64_t kMsPerSecond = 1000;
// Build progress is kept below this bound.
constexpr std::uint64_t kProgressLimitRaw = (std::uint64_t{1} << 61) - 1;

// Work done as build progress: work x 1.0 / total, at most 2^61 - 1 raw; 1.0 without a total.
Fx progress_of(std::uint64_t work, std::uint64_t total) {
  if (total == 0) return Fx::from_int(1);
  const unsigned __int128 raw = static_cast<unsigned __int128>(work) * fixed::kFxOneRaw / total;
  return Fx::from_raw(static_cast<std::int64_t>(std::min<unsigned __int128>(raw, kProgressLimitRaw)));
}

// `value` x part / whole with a 128-bit product, truncated, clamped.
Fx share_of(Fx value, std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return Fx();
  const __int128 raw = static_cast<__int128>(value.raw()) * static_cast<__int128>(part) /
                       static_cast<__int128>(whole);
  return Fx::from_raw(fixed::detail::clamp_raw(raw));
}

}  // namespace

std::optional<unit::UnitId> Sim::spawn_unit_inner(std::uint64_t type_index, std::uint8_t owner, FxVec3& position,
                                                  std::int16_t heading, bool complete, std::uint32_t completion) {
  if (owner >= players.size()) return std::nullopt;
  if (!unit_types || type_index >= unit_types->types.size()) {
    zarn_base::log::logger("zarn_sim::sim")->critical("unit type {} spawned; there are {}", type_index,
                                                      unit_types ? unit_types->types.size() : 0);
    std::abort();
  }
  const std::shared_ptr<const defs::UnitTypes> types = unit_types;  // kept alive across script calls
  const defs::UnitType& type = types->types[type_index];
  const unit::UnitId id = slots.allocate();

  position.y = detail::surface_height(world, type, position.x, position.z);
  std::optional<std::pair<std::int32_t, std::int32_t>> placement;
  if (type.kind == defs::move_kind::kStructure && !type.def.malformed) {
    const auto [fx, fz] = type.footprint;
    const world::Cell cell = footprint_cell(position.x, position.z, fx, fz);
    world.occupy_yard(id.slot, cell.x, cell.z, detail::side(fx), detail::side(fz), type.yard_closed, type.yard_open,
                      false);
    clear_small_features(cell, fx, fz);
    const Fx top = world.footprint_top(cell.x, cell.z, detail::side(fx), detail::side(fz));
    position.x = Fx::from_int(std::int64_t{cell.x} * kFootprintCellUnits + std::int64_t{fx} * 8);
    position.z = Fx::from_int(std::int64_t{cell.z} * kFootprintCellUnits + std::int64_t{fz} * 8);
    position.y = std::max(top, detail::surface_height(world, type, position.x, position.z));
    placement.emplace(cell.x, cell.z);
  }

  unit::Unit unit(id.slot, id.generation, type_index, owner, position);
  unit.rng = unit::Unit::rng_for(id.slot, id.generation, seed);
  unit.placement = placement;
  unit.heading = heading;
  const std::uint64_t total = type.build_cost;
  if (complete) {
    unit.health = type.max_health;
    unit.work_done = total;
  } else {
    unit.health = std::max(Fx::from_raw(type.max_health.raw() / 100), Fx::from_int(1));
    unit.work_done = 0;
  }
  unit.build_progress = progress_of(unit.work_done, total);
  const bool intercepts = std::ranges::any_of(type.weapons, [this](const defs::WeaponSlot& weapon) {
    return weapon && weapon_types && *weapon < weapon_types->types.size() &&
           weapon_types->types[*weapon].def.interceptor;
  });
  unit.fire_state = type.def.no_auto_fire && !intercepts
                        ? 0
                        : static_cast<std::uint8_t>(std::min<std::uint32_t>(type.def.standing_fire_order, 2));
  unit.move_state = static_cast<std::uint8_t>(type.def.standing_move_order & 0xFF);
  if (type.script) unit.script.emplace(type.script);
  if (seam && type.kind >= defs::move_kind::kGround && type.kind <= defs::move_kind::kNaval) {
    seam->settle(unit, type, world);
  }
  position = unit.position;

  slots.units[id.slot] = std::move(unit);
  players[owner].unit_count += 1;
  events.emplace_back(events::SimEvent::UnitCreated{id, type_index});
  if (type.def.commander) players[owner].had_commander = true;

  if (const unit::Unit* made = this->unit(id); made && made->script) {
    with_script(id, [](cob::CobInstance& instance, host::UnitHost& host) {
      instance.start("Create", {}, cob::ThreadTag::Plain, 0);
      instance.run(host);
    });
  }
  if (type.has_set_max_reload_time) {
    std::uint64_t longest = 0;
    for (const defs::WeaponSlot& weapon : type.weapons) {
      if (weapon && weapon_types && *weapon < weapon_types->types.size()) {
        longest = std::max<std::uint64_t>(longest, weapon_types->types[*weapon].reload_ticks);
      }
    }
    const std::uint64_t ms = longest * kMsPerSecond / cob::kTicksPerSecond;
    call_script(id.slot, id.generation, "SetMaxReloadTime",
                {static_cast<std::int32_t>(std::min<std::uint64_t>(ms, INT32_MAX))});
  }
  if (complete && seam) seam->on_completed_inner(*this, id, completion);
  return id;
}

void Sim::clear_small_features(world::Cell cell, std::uint32_t fx, std::uint32_t fz) {
  if (!data) return;
  const Fx x0 = Fx::from_int(std::int64_t{cell.x} * kFootprintCellUnits);
  const Fx z0 = Fx::from_int(std::int64_t{cell.z} * kFootprintCellUnits);
  const Fx x1 = Fx::from_int((std::int64_t{cell.x} + fx) * kFootprintCellUnits);
  const Fx z1 = Fx::from_int((std::int64_t{cell.z} + fz) * kFootprintCellUnits);
  const FxVec3 centre{Fx::from_int(std::int64_t{cell.x} * kFootprintCellUnits + std::int64_t{fx} * 8), Fx(),
                      Fx::from_int(std::int64_t{cell.z} * kFootprintCellUnits + std::int64_t{fz} * 8)};
  std::vector<std::uint32_t> near;
  feature_grid.near(centre, Fx::from_int((std::int64_t{fx} + fz) * kFootprintCellUnits), near);
  for (const std::uint32_t index : near) {
    if (index >= features.size() || !features[index].present) continue;
    const Feature& feature = features[index];
    if (feature.kind >= data->features.size()) continue;
    const FxVec3& at = feature.position;
    if (at.x < x0 || at.x >= x1 || at.z < z0 || at.z >= z1) continue;
    const zarn_data::feature::FeatureDef& def = data->features[feature.kind];
    if (def.blocking || def.metal > 0 || def.indestructible || def.geothermal ||
        zarn_base::ascii_iequals(def.category, "metal")) {
      continue;
    }
    take_off_map(index);
  }
}

void Sim::change_owner(std::uint32_t slot, std::uint32_t generation, std::uint8_t owner) {
  if (owner >= players.size()) return;
  std::vector<unit::UnitId> work{{slot, generation}};
  while (!work.empty()) {
    const unit::UnitId id = work.back();
    work.pop_back();
    unit::Unit* found = unit(id);
    if (!found || found->dead || found->owner == owner) continue;
    const std::uint8_t old_owner = found->owner;
    found->owner = owner;
    if (found->direct_control) {
      found->direct_control.reset();
      found->speed = std::max(found->speed, Fx());
    }
    found->orders.clear();
    found->skip_orders = false;
    found->parked = false;
    found->route = unit::Route{};
    found->remote_viewing.reset();
    found->factory_queue.clear();
    found->order_point.reset();
    found->work_memo.reset();
    found->quiet_order = false;
    for (unit::WeaponState& weapon : found->weapons) weapon.target.reset();

    if (found->drone_carrier) {
      unit::Unit* carrier = unit(*found->drone_carrier);
      if (!carrier || carrier->owner != owner) {
        found->drone_carrier.reset();
        if (carrier) std::erase(carrier->drones, id);
      }
    }
    if (owner < kMaxPlayers && id.slot < unit_grid.cell_of_unit.size()) {
      const std::uint32_t entry = unit_grid.cell_of_unit[id.slot];
      if (entry != combat::kNoGridEntry && entry < unit_grid.masks.size()) {
        unit_grid.masks[entry] |= std::uint64_t{1} << owner;
      }
    }
    std::optional<unit::UnitId> built;
    if (found->work_target) {
      const unit::Unit* target = unit(*found->work_target);
      if (target && target->built_by == id && target->owner == old_owner) built = *found->work_target;
    }
    if (!built && seam) seam->finish_build_job(*this, id);

    if (old_owner < players.size() && players[old_owner].unit_count > 0) players[old_owner].unit_count -= 1;
    players[owner].unit_count += 1;

    found = unit(id);
    if (!found) continue;
    if (built) {
      if (const unit::Unit* target = unit(*built)) {
        found->factory_queue.push_back(target->type_index);
        work.push_back(*built);
      }
    }
    for (const unit::UnitId& passenger : found->passengers) {
      const unit::Unit* riding = unit(passenger);
      if (riding && riding->carrier == id && riding->owner == old_owner) work.push_back(passenger);
    }
    for (const unit::UnitId& drone : found->drones) {
      const unit::Unit* leashed = unit(drone);
      if (leashed && !leashed->dead && leashed->drone_carrier == id && leashed->owner == old_owner) {
        work.push_back(drone);
      }
    }
  }
}

void Sim::advance_frame(std::uint32_t slot, std::uint32_t generation, std::uint64_t work) {
  unit::Unit* found = unit({slot, generation});
  if (!found || found->dead || found->build_progress >= Fx::from_int(1)) return;
  if (!unit_types || found->type_index >= unit_types->types.size()) return;
  const defs::UnitType& type = unit_types->types[found->type_index];
  const std::uint64_t total = type.build_cost;
  if (total == 0) {
    found->build_progress = Fx::from_int(1);
    return;
  }
  const Fx most = type.max_health;
  const std::uint64_t current = found->work_done;
  const std::uint64_t done = std::max(current, std::min(total - 1, work));
  const Fx gained = share_of(most, done, total) - share_of(most, current, total);
  found->health = std::min(found->health + gained, most);
  found->work_done = done;
  found->build_progress = progress_of(done, total);
}

void Sim::set_health(unit::UnitId id, Fx health) {
  unit::Unit* found = unit(id);
  if (!found) return;
  Fx most = found->boost ? found->boost->max_health : Fx();
  if (!found->boost) {
    if (!unit_types || found->type_index >= unit_types->types.size()) return;
    most = unit_types->types[found->type_index].max_health;
  }
  found->health = std::min(std::max(health, Fx::from_int(1)), most);
}

void Sim::set_active(unit::UnitId id) {
  unit::Unit* found = unit(id);
  if (!found || !found->active) return;
  found->active = false;
  if (found->script) found->script->start("Deactivate", {}, 0, 0);
}

std::optional<std::uint64_t> Sim::wreck_type(std::size_t feature) const {
  if (feature >= features.size() || !features[feature].present) return std::nullopt;
  const auto entry = wreck_units.find(features[feature].kind);
  if (entry == wreck_units.end()) return std::nullopt;
  return entry->second;
}

}  // namespace zarn_sim::sim
