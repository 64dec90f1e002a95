#include <algorithm>
#include <cmath>
#include <variant>

#include "combat_internal.hpp"
#include "zarn_sim/combat.hpp"
#include "zarn_sim/damage.hpp"

namespace zarn_sim::combat {

namespace {

using events::SimEvent;

constexpr Fx kOne = Fx::from_int(1);
constexpr std::uint32_t kKilledByUnit = 1;
constexpr std::uint64_t kInstructorPerk = std::uint64_t{1} << 3;
constexpr std::int32_t kPushOffRadius = 4;

// metal + energy / 60, at least 1.0.
Fx cost_of(const defs::UnitType& type) {
  return std::max(type.metal_cost + Fx::from_raw(type.energy_cost.raw() / 60), kOne);
}

Fx max_health_of(const unit::Unit& unit, const defs::UnitType& type) {
  return unit.boost ? unit.boost->max_health : type.max_health;
}

void credit_killer(sim::Sim& sim, const unit::Unit& dead, const defs::UnitType& dead_type) {
  if (dead.death_record.cause != kKilledByUnit) return;
  unit::Unit* killer = sim.unit({dead.death_record.killer_slot, dead.death_record.killer_generation});
  if (killer == nullptr || sim.allies(killer->owner, dead.owner)) return;
  unit::Player* player = killer->owner < sim.players.size() ? &sim.players[killer->owner] : nullptr;
  if (player != nullptr) player->kills += 1;
  killer->kills += 1;
  Fx gain = std::clamp(cost_of(dead_type) / cost_of(detail::type_of(sim, *killer)), Fx::from_raw(0x1999),
                       Fx::from_int(3));
  if (player != nullptr && player->perks && (*player->perks & kInstructorPerk) != 0) {
    gain = Fx::from_raw(gain.raw() + gain.raw() / 2);
  }
  killer->experience = killer->experience + gain;
}

// The "Killed" script's corpse choice: its second argument as the script left it, else 1.
std::int32_t corpse_choice(sim::Sim& sim, unit::UnitId id) {
  const unit::Unit* dead = sim.unit(id);
  const defs::UnitType& type = detail::type_of(sim, *dead);
  const Fx most = std::max(max_health_of(*dead, type), kOne);
  const Fx ratio = (dead->last_damage * 100) / most;
  const auto severity = static_cast<std::int32_t>(std::clamp<std::int64_t>(ratio.raw() / fixed::kFxOneRaw, 0, 100));
  const std::optional<cob::CallResult> result = sim.call_script(id.slot, id.generation, "Killed", {severity, 0});
  if (!result || result->values.size() < 2) return 1;
  return result->values[1];
}

// Whether [a, a + n) and [b, b + m) overlap.
bool overlaps(std::int64_t a, std::int64_t n, std::int64_t b, std::int64_t m) { return a < b + m && b < a + n; }

// Pushes the finished ground units standing on a new blocking wreck's cells to free places.
void push_off(sim::Sim& sim, world::Cell cell, std::uint32_t fx, std::uint32_t fz) {
  const FxVec3 centre{Fx::from_int(std::int64_t{cell.x} * 16 + std::int64_t{fx} * 8), Fx(),
                      Fx::from_int(std::int64_t{cell.z} * 16 + std::int64_t{fz} * 8)};
  std::vector<std::uint32_t> found = std::move(sim.query_scratch);
  detail::near_units(sim, centre, Fx::from_int(16 * std::int64_t{std::max(fx, fz)} + 64), found);
  std::vector<unit::UnitId> standing;
  for (const std::uint32_t slot : found) {
    const unit::Unit* other = detail::slot_unit(sim, slot);
    if (other == nullptr || other->dead || other->build_progress < kOne || detail::held(*other)) continue;
    const defs::UnitType& type = detail::type_of(sim, *other);
    const bool ground = type.kind >= defs::move_kind::kGround && type.kind <= defs::move_kind::kNaval;
    if (!ground && !(type.kind == defs::move_kind::kAircraft && other->landed)) continue;
    const world::Cell own = sim::footprint_cell(other->position.x, other->position.z, type.footprint[0], type.footprint[1]);
    if (overlaps(own.x, type.footprint[0], cell.x, fx) && overlaps(own.z, type.footprint[1], cell.z, fz)) {
      standing.push_back(other->id());
    }
  }
  sim.query_scratch = std::move(found);
  std::sort(standing.begin(), standing.end(), [](const unit::UnitId& a, const unit::UnitId& b) {
    return std::pair(a.slot, a.generation) < std::pair(b.slot, b.generation);
  });
  for (const unit::UnitId& id : standing) {
    const std::optional<FxVec3> spot =
        sim.seam ? sim.seam->clear_spot(sim, id, kPushOffRadius, {}) : sim.clear_spot(id, kPushOffRadius, {});
    unit::Unit* other = sim.unit(id);
    if (!spot || other == nullptr) continue;
    const std::uint8_t kind = detail::type_of(sim, *other).kind;
    const Fx ground = sim.world.height_at(spot->x, spot->z);
    const bool floats = kind == defs::move_kind::kHover || kind == defs::move_kind::kNaval;
    other->position = {spot->x, floats ? std::max(sim.world.sea_level(), ground) : ground, spot->z};
  }
}

void leave_wreck(sim::Sim& sim, unit::UnitId id, std::int32_t choice) {
  unit::Unit* dead = sim.unit(id);
  const defs::UnitType& type = detail::type_of(sim, *dead);
  if (!sim.data || dead->build_progress < kOne || choice > 2 || type.def.corpse.empty()) return;
  std::optional<std::size_t> kind = sim.data->feature_id(type.def.corpse);
  if (kind && choice == 2 && *kind < sim.data->features.size()) {
    kind = sim.data->feature_id(sim.data->features[*kind].feature_dead);
  }
  if (!kind || *kind >= sim.data->features.size()) return;
  const zarn_data::feature::FeatureDef& def = sim.data->features[*kind];
  const world::Cell cell = sim::footprint_cell(dead->position.x, dead->position.z, def.footprint_x, def.footprint_z);
  const std::size_t index = sim.features.size();
  if (def.blocking) {
    if (dead->placement) {
      sim.world.release(world::OccupantKind::Unit, dead->slot, dead->placement->first, dead->placement->second,
                        sim::detail::side(type.footprint[0]), sim::detail::side(type.footprint[1]));
      dead->placement.reset();
    }
    sim.world.occupy(world::OccupantKind::Feature, static_cast<std::uint32_t>(index), cell.x, cell.z,
                     sim::detail::side(def.footprint_x), sim::detail::side(def.footprint_z));
  }
  sim::Feature feature;
  feature.kind = *kind;
  feature.cell = cell;
  feature.position = {dead->position.x, sim.world.height_at(dead->position.x, dead->position.z), dead->position.z};
  feature.health = sim::detail::feature_health(def.damage);
  feature.heading = dead->heading;
  sim.features.push_back(feature);
  sim.feature_grid.add(index, sim.features);
  sim.events.emplace_back(SimEvent::FeatureAdded{id, index});
  if (def.blocking) push_off(sim, cell, def.footprint_x, def.footprint_z);
}

void explode(sim::Sim& sim, unit::UnitId id, bool was_flying) {
  const unit::Unit* dead = sim.unit(id);
  const defs::UnitType& type = detail::type_of(sim, *dead);
  const bool self_destructed = dead->self_destruct_at && *dead->self_destruct_at <= sim.frame;
  std::string_view name;
  if (dead->build_progress >= kOne) {
    name = self_destructed && !type.def.self_destruct_as.empty() ? type.def.self_destruct_as : type.def.explode_as;
  }
  const defs::WeaponType* weapon = name.empty() ? nullptr : sim.weapon_types->by_name(name);
  const FxVec3 position = dead->position;
  const std::uint8_t owner = dead->owner;
  const std::uint64_t type_index = dead->type_index;
  if (weapon == nullptr) {
    const bool big = std::uint64_t{type.footprint[0]} * type.footprint[1] > 8;
    sim.events.emplace_back(SimEvent::PlainDeath{static_cast<std::uint8_t>(big), id, position, type_index});
    return;
  }
  const BlastFlags flags{false, was_flying, false, 0};
  blast_excluding(sim, *weapon, position + FxVec3{Fx(), Fx::from_int(4), Fx()}, id, true, owner, std::nullopt, flags,
                  Fx(), {}, {}, false);
  if (!sim.events.empty()) {
    if (auto* blast = std::get_if<SimEvent::Blast>(&sim.events.back())) blast->type_index = type_index;
  }
}

using WorkPair = std::pair<unit::UnitId, unit::UnitId>;  // (work target, worker)

bool target_before(const WorkPair& a, const WorkPair& b) {
  return std::pair(a.first.slot, a.first.generation) < std::pair(b.first.slot, b.first.generation);
}

void stop_builders(sim::Sim& sim, unit::UnitId id, const std::vector<WorkPair>& pairs) {
  auto it = std::lower_bound(pairs.begin(), pairs.end(), WorkPair{id, {}}, target_before);
  for (; it != pairs.end() && it->first == id; ++it) {
    unit::Unit* builder = sim.unit(it->second);
    if (builder == nullptr) continue;
    builder->work_target.reset();
    const defs::UnitType& type = detail::type_of(sim, *builder);
    if (!type.factory && !builder->orders.empty() && std::holds_alternative<unit::Order::Build>(builder->orders.front())) {
      builder->orders.pop_front();
    }
    sim.start_script(it->second.slot, it->second.generation, "StopBuilding", {});
  }
}

void let_go_attached(sim::Sim& sim, unit::UnitId id) {
  unit::Unit* dead = sim.unit(id);
  if (dead == nullptr) return;
  const std::vector<unit::UnitId> attached = std::exchange(dead->passengers, {});
  for (const unit::UnitId& passenger : attached) {
    unit::Unit* held = sim.unit(passenger);
    if (held == nullptr || held->carrier != id) continue;
    held->carrier.reset();
    held->attached_piece.reset();
  }
}

void process_one(sim::Sim& sim, unit::UnitId id, const std::vector<WorkPair>& pairs) {
  unit::Unit* dead = sim.unit(id);
  dead->death_handled = true;
  const bool was_flying = detail::flying(sim, *dead);
  credit_killer(sim, *dead, detail::type_of(sim, *dead));
  const std::int32_t choice = corpse_choice(sim, id);
  if (sim.unit(id) != nullptr) leave_wreck(sim, id, choice);
  if (sim.unit(id) != nullptr) explode(sim, id, was_flying);
  stop_builders(sim, id, pairs);
  let_go_attached(sim, id);
}

}  // namespace

void process_deaths(sim::Sim& sim) {
  std::vector<unit::UnitId> dying;
  std::vector<WorkPair> pairs;
  for (std::uint32_t round = 0; round < kDeathRounds; ++round) {
    dying.clear();
    pairs.clear();
    for (const auto& held : sim.slots.units) {
      if (!held) continue;
      if (held->dead && !held->death_handled) dying.push_back(held->id());
      if (held->work_target) pairs.emplace_back(*held->work_target, held->id());
    }
    if (dying.empty()) return;
    std::stable_sort(pairs.begin(), pairs.end(), target_before);
    for (const unit::UnitId& id : dying) {
      if (sim.unit(id) != nullptr) process_one(sim, id, pairs);
    }
  }
}

}  // namespace zarn_sim::combat
