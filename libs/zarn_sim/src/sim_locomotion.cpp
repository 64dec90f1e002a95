// Ground locomotion: one tick of a ground, hover or naval unit along its stored way, and settling a
// unit on the ground under it.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using unit::Unit;
using world::Cell;

constexpr std::int64_t kOne = fixed::kFxOneRaw;
constexpr std::uint32_t kQuarterTurn = 16384;
constexpr std::int32_t kIdleRings = 12;
constexpr std::int32_t kExitRings = 15;
constexpr std::uint32_t kStuckLimit = 20;
constexpr std::uint32_t kCrowdedLimit = 30;
constexpr std::uint32_t kJamLimit = 44;
constexpr std::uint64_t kJamHold = 90;
constexpr std::int64_t kTwoPiRaw = 411775;  // 2 pi in 1/65536

Fx units(std::int64_t n) { return Fx::from_int(n); }
Fx quarter(Fx v) { return Fx::from_raw(v.raw() >> 2); }

std::int32_t signed16(std::int64_t angle) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(angle) & 0xFFFFu));
}

void count_up(std::uint32_t& counter) {
  if (counter < std::numeric_limits<std::uint32_t>::max()) counter += 1;
}

std::uint64_t later(std::uint64_t tick, std::uint64_t ticks) {
  return tick > std::numeric_limits<std::uint64_t>::max() - ticks ? std::numeric_limits<std::uint64_t>::max()
                                                                  : tick + ticks;
}

// tick <= since + 1, the sum saturating.
bool recent(std::uint64_t tick, std::uint64_t since) { return since == std::numeric_limits<std::uint64_t>::max() || tick <= since + 1; }

void run_script(Unit& walker, std::string_view name) {
  if (walker.script) walker.script->start(name, {}, cob::ThreadTag::Plain, 0);
}

std::optional<std::uint32_t> pass_through(const Unit& walker) {
  if (!walker.built_by) return std::nullopt;
  return walker.built_by->slot;
}

// The first anchor within `rings` rings of `around` where a unit moving by `spec` may stand: ring by
// ring, each ring's rows top to bottom, its top and bottom rows whole, the others at their ends.
std::optional<Cell> free_anchor(const world::World& world, const world::MoveSpec& spec, Cell around,
                                std::int32_t rings) {
  for (std::int64_t d = 1; d <= rings; ++d) {
    for (std::int64_t z = around.z - d; z <= around.z + d; ++z) {
      const bool edge = z == around.z - d || z == around.z + d;
      for (std::int64_t x = around.x - d; x <= around.x + d; x += edge ? 1 : 2 * d) {
        if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max() ||
            z < std::numeric_limits<std::int32_t>::min() || z > std::numeric_limits<std::int32_t>::max()) {
          continue;
        }
        const Cell cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
        if (world.passable(spec, cell)) return cell;
      }
    }
  }
  return std::nullopt;
}

// Some footprint cell at `anchor` lies off the map or is taken by a unit (a structure).
bool on_structure(const world::World& world, Cell anchor, std::uint32_t fx, std::uint32_t fz) {
  const std::int64_t x0 = world::footprint_start(anchor.x, fx);
  const std::int64_t z0 = world::footprint_start(anchor.z, fz);
  const auto occupants = world.occupants();
  for (std::int64_t z = z0; z < z0 + fz; ++z) {
    for (std::int64_t x = x0; x < x0 + fx; ++x) {
      if (!world.in_map(x, z)) return true;
      const std::size_t at = world.index(x, z);
      if (at < occupants.size() && occupants[at].kind == world::OccupantKind::Unit) return true;
    }
  }
  return false;
}

bool single_step(Cell from, Cell to) {
  return std::abs(std::int64_t{to.x} - from.x) + std::abs(std::int64_t{to.z} - from.z) == 1;
}

Cell step_of(Cell from, Cell to) { return {to.x - from.x, to.z - from.z}; }

}  // namespace

std::optional<FxVec3> Sim::ground_step(Unit& walker, const defs::UnitType& type, const world::MoveSpec& spec,
                                       const avoid::Steer& steer, std::uint64_t tick) const {
  unit::Route& route = walker.route;
  if (walker.hold_still) {
    walker.speed = Fx();
    const bool has_goal = route.end.has_value();
    if (walker.moving != has_goal) {
      walker.moving = has_goal;
      if (has_goal) {
        walker.forget_aims();
        run_script(walker, "StartMoving");
      } else {
        run_script(walker, "StopMoving");
      }
    }
    return std::nullopt;
  }

  const std::uint32_t fx = type.footprint[0];
  const std::uint32_t fz = type.footprint[1];
  const std::int64_t turn_rate = std::clamp<std::int64_t>(type.turn_rate, 0, 32768);
  Cell a = world::World::pos_to_anchor(walker.position, fx, fz);

  if (!route.end) {
    if (((tick + walker.slot) & 7u) == 0 && walker.speed == Fx() && !world.passable(spec, a) &&
        on_structure(world, a, fx, fz)) {
      if (const auto cell = free_anchor(world, spec, a, kIdleRings)) {
        const FxVec3 centre = world.anchor_to_pos(*cell, fx, fz);
        walker.position.x = centre.x;
        walker.position.z = centre.z;
      }
    }
    if (walker.speed > Fx()) {
      walker.speed = std::max(walker.speed - type.brake_rate, Fx());
    } else if (walker.speed < Fx()) {
      walker.speed = std::min(walker.speed + type.brake_rate, Fx());
    }
    if (walker.speed == Fx() && walker.moving) {
      walker.moving = false;
      run_script(walker, "StopMoving");
    }
    if (walker.arrival_heading && walker.speed == Fx()) {
      if (type.def.steering_mode < 2) {
        walker.arrival_heading.reset();
      } else {
        const std::int64_t e = signed16(std::int64_t{*walker.arrival_heading} - walker.heading);
        if (std::abs(e) <= turn_rate) {
          walker.heading = signed16(*walker.arrival_heading);
          walker.arrival_heading.reset();
        } else {
          walker.heading = signed16(walker.heading + std::clamp(e, -turn_rate, turn_rate));
        }
      }
    }
    return std::nullopt;
  }

  const FxVec3 goal = *route.end;
  const auto arrive = [&]() -> std::optional<FxVec3> {
    route.end.reset();
    if (route.state != 0) {
      route.state = 0;
      route.destination.reset();
    }
    return std::nullopt;
  };
  const auto restart_progress = [&] {
    route.best_remaining = Fx::from_raw(unit::kFarRaw);
    route.stalled_crowded = 0;
    route.stalled_pushed = 0;
  };
  const auto centre = [&](Cell cell) { return world.anchor_to_pos(cell, fx, fz); };
  auto& path = route.waypoints;

  // Passed waypoints, never the last one.
  if (path.size() > 2) {
    const std::size_t last = std::min<std::size_t>(4, path.size() - 2);
    for (std::size_t k = 1; k <= last; ++k) {
      if (path[k] == a) {
        path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(k + 1));
        restart_progress();
        break;
      }
    }
  }

  FxVec3 target = path.size() >= 2 ? centre(path.front()) : goal;
  Fx d = FxVec3::distance_xz(walker.position, target);
  const Fx reach = path.size() < 2 ? std::max(walker.speed, units(3)) : std::max(walker.speed * 3, units(10));

  if (d + units(1) <= route.best_remaining) {
    route.best_remaining = d;
    route.stalled_crowded = 0;
    route.stalled_pushed = 0;
  } else {
    if (recent(tick, walker.last_crowded)) count_up(route.stalled_crowded);
    if (recent(tick, walker.second_crowded)) count_up(route.stalled_pushed);
  }

  if (path.size() < 2) {
    const std::int64_t spread = walker.formation_places.empty() ? 12 : 2;
    if ((route.progress >= 13 && d < type.radius * 3) ||
        (route.stalled_crowded >= kCrowdedLimit && d < type.radius * spread)) {
      path.clear();
      return arrive();
    }
  }
  if (route.stalled_pushed > kJamLimit) {
    route.stalled_pushed = 0;
    walker.yield_until = later(tick, kJamHold);
  }

  const Fx omega = Fx::from_raw((std::max<std::int64_t>(turn_rate, 1) * kTwoPiRaw) >> 16);
  const std::optional<std::uint32_t> through = pass_through(walker);

  if (path.size() >= 2) {
    std::optional<bool> open;
    const auto leg_open = [&] {
      if (!open) open = a == path[0] || path::line_clear(world, spec, a, path[1], through);
      return *open;
    };
    const FxVec3 next = centre(path[1]);
    const bool near = d <= units(32) || (d <= units(96) && walker.speed >= d * omega);
    const bool beyond = FxVec3::dot_xz(walker.position - target, next - target) > Fx();
    bool drop = (d <= reach && leg_open()) || (near && beyond && leg_open());
    if (!drop && route.stalled_crowded >= kCrowdedLimit) {
      route.stalled_crowded = 0;
      drop = leg_open();
    }
    if (drop) {
      path.erase(path.begin());
      restart_progress();
      if (path.size() >= 2) {
        target = centre(path.front());
      } else if (!path.empty() || std::max(walker.speed, units(3)) < d) {
        target = goal;
      } else {
        return arrive();
      }
      d = FxVec3::distance_xz(walker.position, target);
    }
  } else if (d <= reach) {
    path.clear();
    return arrive();
  }

  // Corners of a staircase cut short where the straight line slides.
  if (path.size() >= 3 && (d <= units(32) || (d <= units(96) && walker.speed * 2 >= d * omega))) {
    const Cell s1 = step_of(path[0], path[1]);
    const Cell s2 = step_of(path[1], path[2]);
    bool cut = false;
    if (single_step(path[0], path[1]) && single_step(path[1], path[2]) && s1 != s2 &&
        path::line_slides(world, spec, a, path[2], through)) {
      target = centre(path[2]);
      cut = true;
      if (path.size() >= 4 && single_step(path[2], path[3]) && step_of(path[2], path[3]) == s1 &&
          path::line_slides(world, spec, a, path[3], through)) {
        target = centre(path[3]);
        if (path.size() >= 5 && single_step(path[3], path[4]) && step_of(path[3], path[4]) == s2 &&
            path::line_slides(world, spec, a, path[4], through)) {
          target = centre(path[4]);
        }
      }
    }
    if (cut) d = FxVec3::distance_xz(walker.position, target);
  }

  // Turning.
  const std::int64_t wanted = std::int64_t{fixed::atan2(target.x - walker.position.x, target.z - walker.position.z)} +
                              steer.offset;
  const bool off = !world.passable(spec, a, through);
  const bool free = type.def.steering_mode >= 2 || off;
  if (free || walker.speed > Fx()) {
    const std::int64_t e = signed16(wanted - walker.heading);
    walker.heading = signed16(walker.heading + std::clamp(e, -turn_rate, turn_rate));
  }
  const std::int64_t e = signed16(wanted - walker.heading);

  // The speed wanted.
  Fx v = type.max_speed;
  if (free) v = type.max_speed * std::max(Fx(), fixed::sin(static_cast<std::uint32_t>(e + kQuarterTurn)));
  const Fx sine = fixed::sin(static_cast<std::uint32_t>(e));
  const Fx lean = std::abs(e) < kQuarterTurn ? (sine < Fx() ? -sine : sine) : units(2) - (sine < Fx() ? -sine : sine);
  if (d * omega < lean * 2 * v) v = (d * omega) / (lean * 2);
  if (!free) v = std::max(v, type.acceleration);
  if (steer.cap) v = std::min(v, std::max(*steer.cap, Fx()));
  if (path.size() < 2) {
    const Fx stop = type.brake_rate * 2 * d;
    const Fx slowest = Fx::from_raw(kOne / 4);
    if (stop <= Fx()) {
      v = std::min(v, slowest);
    } else {
      const auto root = static_cast<std::int64_t>(fixed::isqrt(static_cast<unsigned __int128>(stop.raw()) << 16));
      v = std::min(v, std::max(Fx::from_raw(root), slowest));
    }
  }

  if (walker.speed < v) {
    walker.speed = std::min(walker.speed + type.acceleration, v);
  } else {
    walker.speed = std::max(walker.speed - type.brake_rate, v);
  }
  if (walker.speed > Fx() && !walker.moving) {
    walker.moving = true;
    run_script(walker, "StartMoving");
  }

  // Moving, sliding along what blocks the full step.
  bool moved = false;
  if (walker.speed > Fx()) {
    const auto h = static_cast<std::uint32_t>(walker.heading);
    const Fx step_x = walker.speed * fixed::sin(h);
    const Fx step_z = walker.speed * fixed::sin(h + kQuarterTurn);
    const FxVec3 candidates[3] = {
        {walker.position.x + step_x, walker.position.y, walker.position.z + step_z},
        {walker.position.x + step_x, walker.position.y, walker.position.z},
        {walker.position.x, walker.position.y, walker.position.z + step_z},
    };
    for (std::size_t at = 0; at < 3 && !moved; ++at) {
      if (!world.ground_segment_open(spec, walker.position, candidates[at], through, off)) continue;
      moved = true;
      const Fx after = FxVec3::distance_xz(candidates[at], target);
      walker.position.x = candidates[at].x;
      walker.position.z = candidates[at].z;
      if (at != 0 && d - quarter(walker.speed) <= after) {
        count_up(route.progress);
      } else if (route.progress > 0) {
        route.progress -= 1;
      }
    }
  }
  if (!moved) {
    if (walker.speed > Fx() || (d > reach && std::abs(e) <= turn_rate)) count_up(route.progress);
    walker.speed = std::min(walker.speed, type.acceleration);
  }

  bool settled = false;
  if (through && route.progress > kStuckLimit) {
    const Cell at = world::World::pos_to_anchor(walker.position, fx, fz);
    if (!world.passable(spec, at)) {
      if (const auto cell = free_anchor(world, spec, at, kExitRings)) {
        const FxVec3 spot = centre(*cell);
        walker.position.x = spot.x;
        walker.position.z = spot.z;
        walker.built_by.reset();
        walker.factory_exit.reset();
      }
    }
    settle(walker, type, world);
    settled = true;
  }
  if (!settled) settle(walker, type, world);

  if (route.progress > kStuckLimit) {
    route.progress = 0;
    const Cell at = world::World::pos_to_anchor(walker.position, fx, fz);
    if (world.passable(spec, at, through)) {
      const FxVec3 spot = centre(at);
      walker.position.x = spot.x;
      walker.position.z = spot.z;
    }
    return goal;
  }
  return std::nullopt;
}

void Sim::settle(Unit& walker, const defs::UnitType& type, const world::World& world) {
  const bool floats = type.kind == defs::move_kind::kHover || type.kind == defs::move_kind::kNaval;
  const Fx sea = world.sea_level();
  const unit::Way* lane = walker.built_by && walker.factory_exit && walker.factory_exit->ramp
                              ? &*walker.factory_exit->ramp
                              : nullptr;
  const auto ground = [&](Fx x, Fx z, bool raise_to_sea) {
    Fx y = world.height_at(x, z);
    if (raise_to_sea) y = std::max(y, sea);
    if (lane != nullptr) {
      if (const auto floor = lane->floor(FxVec3{x, y, z}, y)) y = std::max(y, *floor);
    }
    return y;
  };
  walker.position.y = ground(walker.position.x, walker.position.z, floats);
  if (type.kind == defs::move_kind::kNaval || type.def.upright || type.stays_level) return;

  const auto half = [](std::uint32_t side) { return Fx::from_int(side == 0 ? 8 : 8 * std::int64_t{std::min<std::uint32_t>(side, 8)}); };
  const Fx hz = half(type.footprint[1]);
  const Fx hx = half(type.footprint[0]);
  const auto h = static_cast<std::uint32_t>(walker.heading);
  const Fx s = fixed::sin(h);
  const Fx c = fixed::sin(h + kQuarterTurn);
  const Fx fwd_x = hz * s;
  const Fx fwd_z = hz * c;
  const Fx side_x = walker.heading == 0 ? hx : hx * c;
  const Fx side_z = walker.heading == 0 ? Fx() : -(hx * s);
  const bool hover = type.kind == defs::move_kind::kHover;
  const Fx x = walker.position.x;
  const Fx z = walker.position.z;
  const Fx front = ground(x + fwd_x, z + fwd_z, hover);
  const Fx back = ground(x - fwd_x, z - fwd_z, hover);
  const Fx right = ground(x + side_x, z + side_z, hover);
  const Fx left = ground(x - side_x, z - side_z, hover);
  walker.pitch = signed16(-std::int64_t{fixed::atan2(front - back, hz * 2)});
  walker.roll = signed16(fixed::atan2(right - left, hx * 2));
}

}  // namespace zarn_sim::sim
