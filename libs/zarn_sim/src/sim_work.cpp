// Work operations shared by building, repairing, reclaiming, capturing, factories and air repair
// pads: walking a worker into reach, working on a target (with the hover of aircraft workers),
// repair at no cost, the units standing on a site or pad, factory exits, and handing units over.
#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "sim_internal.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using unit::Unit;
using unit::UnitId;

constexpr std::int64_t kCellUnits = 16;
constexpr std::int64_t kMinWorkerSpeed = 3;  // world units a tick counted as a worker's speed at least
constexpr std::int64_t kWorkMargin = 2;      // world units kept inside the reach
constexpr std::int64_t kSiteQueryMargin = 64;
constexpr std::int32_t kFacingSlack = 512;  // angle units within which an aircraft faces its target
constexpr std::uint64_t kHoverPeriodScale = 1029439488;
constexpr std::uint64_t kHoverPeriodUnit = 30000;
constexpr std::uint64_t kShortestHover = 240;
constexpr std::uint64_t kLongestHover = 1200;
constexpr std::uint64_t kEaseTicks = 60;
constexpr std::uint32_t kTurn = 65536;

bool complete(const Unit& walker) { return walker.build_progress >= Fx::from_int(1); }
bool ground_kind(std::uint8_t kind) { return kind >= defs::move_kind::kGround && kind <= defs::move_kind::kNaval; }

Fx reach_of(const defs::UnitType& type) { return type.build_range + type.radius; }

std::uint32_t angle(std::int32_t value) { return static_cast<std::uint32_t>(value) & 0xFFFF; }
std::int16_t signed_angle(std::int64_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }

using detail::part_of;

// Turns a unit's heading toward `bearing` by at most `turn_rate`.
void turn_toward(Unit& walker, std::int32_t bearing, std::uint32_t turn_rate) {
  const std::int32_t rate = static_cast<std::int32_t>(std::min<std::uint32_t>(turn_rate, 32768));
  const std::int32_t difference = std::clamp<std::int32_t>(signed_angle(bearing - walker.heading), -rate, rate);
  walker.heading = signed_angle(std::int64_t{walker.heading} + difference);
}

// Takes the state's scratch list of unit slots, fills it through the grid and hands it to `use`,
// then gives it back.
template <typename Use>
void with_grid_query(Sim& sim, const FxVec3& centre, Fx radius, const Use& use) {
  std::vector<std::uint32_t> near = std::move(sim.query_scratch);
  near.clear();
  if (sim.seam) sim.seam->query_units(sim, centre, radius, near);
  use(near);
  sim.query_scratch = std::move(near);
}

Fx site_radius(std::uint32_t fx, std::uint32_t fz) {
  return Fx::from_int(std::int64_t{std::max(fx, fz)} * kCellUnits + kSiteQueryMargin);
}

std::vector<UnitId> sorted_unique(std::vector<UnitId> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The hover of an aircraft worker in reach: settled and facing its target, it swings along an arc
// around it while closing in; otherwise it only turns toward it.
void hover_over_work(Sim& sim, Unit& worker, const defs::UnitType& type, const Unit& subject, Fx reach) {
  const std::uint64_t frame = sim.frame;
  const FxVec3 at = subject.position;
  const defs::UnitType& subject_type = sim.unit_types->types[subject.type_index];
  const std::uint32_t fx = subject_type.footprint[0];
  const std::uint32_t fz = subject_type.footprint[1];
  const Fx one = Fx::from_int(1);
  const Fx start_distance = FxVec3::distance_xz(worker.position, at);
  const std::int32_t bearing = start_distance >= one
                                   ? fixed::atan2(at.x - worker.position.x, at.z - worker.position.z)
                                   : worker.heading;

  const std::optional<unit::WorkMemo>& memo = worker.work_memo;
  std::uint64_t first = frame;
  Fx distance0 = start_distance;
  std::int32_t base = 0;
  std::int8_t direction = 1;
  if (memo && memo->target == subject.id() && memo->b + 1 == frame) {
    first = memo->a;
    distance0 = Fx::from_raw(static_cast<std::int64_t>(memo->c));
    base = memo->e;
    direction = memo->f;
  } else if (worker.speed == Fx() && std::abs(signed_angle(std::int64_t{bearing} - worker.heading)) <= kFacingSlack) {
    base = start_distance >= one ? fixed::atan2(worker.position.x - at.x, worker.position.z - at.z)
                                 : signed_angle(std::int64_t{worker.heading} + 32768);
    direction = (frame + worker.slot) % 2 == 1 ? -1 : 1;
  } else {
    worker.work_memo.reset();
    turn_toward(worker, bearing, type.turn_rate);
    return;
  }

  const std::uint64_t rate = std::max<std::uint32_t>(type.turn_rate, 1);
  const std::uint64_t period = std::clamp(kHoverPeriodScale / (rate * kHoverPeriodUnit), kShortestHover, kLongestHover);
  const std::uint64_t elapsed = frame - first;
  const std::uint32_t phase = static_cast<std::uint32_t>((elapsed % period) * kTurn / period);
  const std::int64_t swing = (kTurn - fixed::sin(fixed::kQuarterTurn + phase).raw()) >> 4;
  const std::uint32_t heading_out = angle(static_cast<std::int32_t>(base + direction * swing));

  const Fx three_quarters = Fx::from_raw((reach * 3).raw() / 4);
  const Fx radius = std::min(distance0, three_quarters + Fx::from_int(std::int64_t{std::min(fx, fz)} * 8));
  const std::uint32_t ease = static_cast<std::uint32_t>(std::min(elapsed, kEaseTicks) * 32768 / kEaseTicks);
  const Fx eased = fixed::sin(fixed::kQuarterTurn + ease);
  const __int128 spread = (static_cast<__int128>((distance0 - radius).raw()) * (kTurn + eased.raw())) >> 16;
  const Fx now = radius + Fx::from_raw(fixed::detail::clamp_raw(spread) / 2);

  const FxVec3 candidate{at.x + now * fixed::sin(heading_out), worker.position.y,
                         at.z + now * fixed::cos(heading_out)};
  if (detail::reach_distance(candidate, at, fx, fz) <= reach) {
    worker.position.x = candidate.x;
    worker.position.z = candidate.z;
  }
  worker.work_memo = unit::WorkMemo{subject.id(), first, frame, static_cast<std::uint64_t>(distance0.raw()), base,
                                    direction};
  const std::int32_t facing = FxVec3::distance_xz(worker.position, at) < one
                                  ? worker.heading
                                  : fixed::atan2(at.x - worker.position.x, at.z - worker.position.z);
  turn_toward(worker, facing, type.turn_rate);
}

}  // namespace

bool Sim::in_build_range(const unit::Unit& worker, const FxVec3& point, std::uint32_t fx, std::uint32_t fz) const {
  return detail::reach_distance(worker.position, point, fx, fz) <= reach_of(unit_types->types[worker.type_index]);
}

void Sim::move_to_work(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type, const FxVec3& target,
                       std::uint32_t fx, std::uint32_t fz) {
  const UnitId id{slot, generation};
  if (type.kind == defs::move_kind::kAircraft) {
    if (seam) seam->move_goal(*this, id, target, 0);
    return;
  }
  if (unit(id) == nullptr || !seam) return;
  const world::Cell goal = seam->work_goal_cell(*this, id, type, target);
  const std::uint32_t own_x = type.footprint[0];
  const std::uint32_t own_z = type.footprint[1];
  const std::int64_t corner_x = std::int64_t{goal.x} - own_x / 2;
  const std::int64_t corner_z = std::int64_t{goal.z} - own_z / 2;
  const FxVec3 stand{Fx::from_int(corner_x * kCellUnits + std::int64_t{own_x} * 8), Fx(),
                     Fx::from_int(corner_z * kCellUnits + std::int64_t{own_z} * 8)};

  const Fx speed = std::max(type.max_speed, Fx::from_int(kMinWorkerSpeed));
  const Fx slack = std::max(Fx(), reach_of(type) - speed - Fx::from_int(kWorkMargin));
  const std::uint64_t map_side = std::max(world.width(), world.height());
  const std::uint64_t cells = static_cast<std::uint64_t>(slack.raw() >> 20) + std::max(fx, fz) / 2;
  const std::uint64_t widest = std::min(map_side, cells);

  std::int32_t near = 0;
  for (std::uint64_t k = widest; k >= 1 && near == 0; --k) {
    const Fx offset = Fx::from_int(static_cast<std::int64_t>(k) * kCellUnits);
    bool fits = true;
    for (const auto& [sx, sz] : {std::pair{-1, -1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{1, 1}}) {
      const FxVec3 corner{sx < 0 ? stand.x - offset : stand.x + offset, Fx(),
                          sz < 0 ? stand.z - offset : stand.z + offset};
      if (detail::reach_distance(corner, target, fx, fz) > slack) {
        fits = false;
        break;
      }
    }
    if (fits) near = static_cast<std::int32_t>(std::min<std::uint64_t>(k, std::numeric_limits<std::int32_t>::max()));
  }
  seam->plan_work_way(*this, id, type, target, near);
}

void Sim::work_on(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type, unit::UnitId target,
                  bool started) {
  const UnitId id{slot, generation};
  const Unit* subject = unit(target);
  Unit* worker = unit(id);
  if (subject == nullptr || worker == nullptr) return;
  const FxVec3 at = subject->position;
  const defs::UnitType& subject_type = unit_types->types[subject->type_index];
  const std::uint32_t fx = subject_type.footprint[0];
  const std::uint32_t fz = subject_type.footprint[1];
  const Fx reach = reach_of(type);

  if (!type.factory) {
    if (detail::reach_distance(worker->position, at, fx, fz) > reach) {
      if (seam) seam->finish_build_job(*this, id);
      move_to_work(slot, generation, type, at, fx, fz);
      return;
    }
    if (type.kind == defs::move_kind::kAircraft) {
      hover_over_work(*this, *worker, type, *subject, reach);
    }
  }
  const bool has_start = worker->script && worker->script->program && worker->script->program->function("StartBuilding");
  if (started) {
    if (seam && (!has_start || worker->in_build_stance)) {
      seam->apply_build_power(*this, id, type.work_rate, type.builder, target);
    }
    return;
  }
  const auto bearing = fixed::atan2(at.x - worker->position.x, at.z - worker->position.z);
  const std::int32_t turn = static_cast<std::int32_t>(angle(bearing - worker->heading));
  const Fx distance = std::max(FxVec3::distance_xz(worker->position, at), Fx::from_int(1));
  const std::int32_t tilt = static_cast<std::int32_t>(angle(fixed::atan2(at.y - worker->position.y, distance)));
  worker->work_target = target;
  worker->work_target_flag = 1;
  if (!has_start) worker->in_build_stance = true;
  if (worker->script) start_script(slot, generation, "StartBuilding", {turn, tilt});
  events.push_back(events::SimEvent::WorkStarted{id, target});
}

void Sim::repair_health(std::uint32_t slot, std::uint32_t generation, std::uint64_t work) {
  Unit* patient = unit({slot, generation});
  if (patient == nullptr || patient->dead || patient->carrier || !(complete(*patient) || patient->completed)) return;
  const defs::UnitType& type = unit_types->types[patient->type_index];
  const std::uint64_t build = type.build_cost;
  const Fx most = patient->boost ? patient->boost->max_health : type.max_health;
  const Fx cap = complete(*patient) ? most : std::max(most * patient->build_progress, patient->health);
  const std::uint64_t spent = std::min(build, work);
  const std::uint64_t counted = std::min(build, patient->repair_work);
  std::uint64_t next = 0;
  Fx gain = most;
  if (build != 0 && spent < build - counted) {
    next = counted + spent;
    gain = part_of(most, next, build) - part_of(most, counted, build);
  } else if (build != 0) {
    next = counted + spent - build;
    gain = (most - part_of(most, counted, build)) + part_of(most, next, build);
  }
  const Fx raised = patient->health + gain;
  patient->health = std::min(raised, cap);
  patient->repair_work = raised < cap ? next : 0;
}

std::vector<unit::UnitId> Sim::units_on_site(std::uint64_t type, std::int32_t x, std::int32_t z) {
  const defs::UnitType& site = unit_types->types[type];
  const std::uint32_t fx = site.footprint[0];
  const std::uint32_t fz = site.footprint[1];
  const FxVec3 centre{Fx::from_int(std::int64_t{x} * kCellUnits + std::int64_t{fx} * 8), Fx(),
                      Fx::from_int(std::int64_t{z} * kCellUnits + std::int64_t{fz} * 8)};
  std::vector<UnitId> found;
  with_grid_query(*this, centre, site_radius(fx, fz), [&](const std::vector<std::uint32_t>& near) {
    for (const std::uint32_t slot : near) {
      if (slot >= slots.units.size() || !slots.units[slot]) continue;
      const Unit& other = *slots.units[slot];
      const defs::UnitType& other_type = unit_types->types[other.type_index];
      if (other.dead || !complete(other) || other.carrier) continue;
      if (!ground_kind(other_type.kind) && !(other_type.kind == defs::move_kind::kAircraft && other.landed)) continue;
      const std::uint32_t ox = other_type.footprint[0];
      const std::uint32_t oz = other_type.footprint[1];
      const world::Cell corner = footprint_cell(other.position.x, other.position.z, ox, oz);
      bool blocks = false;
      for (std::int64_t row = 0; row < oz && !blocks; ++row) {
        for (std::int64_t column = 0; column < ox && !blocks; ++column) {
          const std::int64_t dx = corner.x + column - x;
          const std::int64_t dz = corner.z + row - z;
          if (dx < 0 || dx >= fx || dz < 0 || dz >= fz) continue;
          const auto entry = static_cast<std::size_t>(dz * fx + dx);
          blocks = entry >= site.yard_closed.size() || site.yard_closed[entry] != 0;
        }
      }
      if (blocks) found.push_back(other.id());
    }
  });
  return sorted_unique(std::move(found));
}

std::vector<unit::UnitId> Sim::on_pad(std::uint64_t type, const FxVec3& point) {
  const defs::UnitType& pad = unit_types->types[type];
  const std::uint32_t fx = pad.footprint[0];
  const std::uint32_t fz = pad.footprint[1];
  const world::Cell corner = footprint_cell(point.x, point.z, fx, fz);
  const Fx left = Fx::from_int(std::int64_t{corner.x} * kCellUnits);
  const Fx right = Fx::from_int((std::int64_t{corner.x} + fx) * kCellUnits);
  const Fx low = Fx::from_int(std::int64_t{corner.z} * kCellUnits);
  const Fx high = Fx::from_int((std::int64_t{corner.z} + fz) * kCellUnits);
  std::vector<UnitId> found;
  with_grid_query(*this, point, site_radius(fx, fz), [&](const std::vector<std::uint32_t>& near) {
    for (const std::uint32_t slot : near) {
      if (slot >= slots.units.size() || !slots.units[slot]) continue;
      const Unit& other = *slots.units[slot];
      if (other.dead || !complete(other) || other.carrier) continue;
      if (!ground_kind(unit_types->types[other.type_index].kind)) continue;
      const FxVec3& at = other.position;
      if (at.x >= left && at.x < right && at.z >= low && at.z < high) found.push_back(other.id());
    }
  });
  return sorted_unique(std::move(found));
}

FxVec3 Sim::exit_end(std::uint32_t slot, std::uint32_t generation, const defs::Exit& exit) const {
  const Unit& factory = *unit({slot, generation});
  const std::uint32_t heading = angle(factory.heading);
  const Fx sine = fixed::sin(heading);
  const Fx cosine = fixed::cos(heading);
  const Fx across = exit.offset.x * cosine + exit.offset.z * sine;
  const Fx along = exit.offset.z * cosine - exit.offset.x * sine;
  const Fx x = factory.position.x + across;
  const Fx z = factory.position.z + along;
  return {x, world.height_at(x, z), z};
}

std::uint64_t Sim::transfer_size(std::uint32_t slot, std::uint32_t generation) const {
  const UnitId start{slot, generation};
  const Unit* root = unit(start);
  if (root == nullptr || root->dead) return 0;
  if (root->passengers.empty() && !root->work_target && root->drones.empty()) return 1;
  const std::uint8_t owner = root->owner;
  std::vector<UnitId> stack{start};
  std::set<UnitId> counted;
  while (!stack.empty()) {
    const UnitId id = stack.back();
    stack.pop_back();
    const Unit* next = unit(id);
    if (next == nullptr || next->dead || next->owner != owner || !counted.insert(id).second) continue;
    for (const UnitId& passenger : next->passengers) {
      const Unit* riding = unit(passenger);
      if (riding != nullptr && riding->carrier == id) stack.push_back(passenger);
    }
    if (next->work_target) {
      // A factory's product standing on its pad goes with it.
      const Unit* product = unit(*next->work_target);
      if (product != nullptr && product->built_by == id) stack.push_back(*next->work_target);
    }
    for (const UnitId& drone : next->drones) {
      const Unit* leashed = unit(drone);
      if (leashed != nullptr && !leashed->dead && leashed->drone_carrier == id && leashed->owner == owner) {
        stack.push_back(drone);
      }
    }
  }
  return counted.size();
}

void Sim::transfer_unit(std::uint32_t slot, std::uint32_t generation, std::uint8_t owner) {
  const UnitId id{slot, generation};
  const Unit* captured = unit(id);
  if (captured == nullptr || captured->dead || captured->owner == owner) return;
  const std::uint8_t previous = captured->owner;
  const std::uint64_t type = captured->type_index;
  change_owner(slot, generation, owner);
  captured = unit(id);
  if (captured == nullptr || captured->owner != owner) return;
  received_types.emplace(owner, type);
  events.push_back(events::SimEvent::UnitCaptured{previous, owner, id});
}

}  // namespace zarn_sim::sim
