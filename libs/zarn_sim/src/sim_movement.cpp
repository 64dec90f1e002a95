#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSampleWeight = 8;
constexpr std::uint32_t kQuarterTurn = 16384;

// Runs `work(index)` for every index below `count`: on the pool in pieces of `piece` when `pooled`,
// else in a plain loop. `work` writes only the output of its own index.
template <typename Work>
void for_each_index(std::size_t count, bool pooled, std::size_t piece, const Work& work) {
  if (!pooled) {
    for (std::size_t index = 0; index < count; ++index) work(index);
    return;
  }
  const std::size_t pieces = (count + piece - 1) / piece;
  tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t at) {
    const std::size_t end = std::min(count, (at + 1) * piece);
    for (std::size_t index = at * piece; index < end; ++index) work(index);
  });
}

bool ground_kind(std::uint8_t kind) { return kind >= defs::move_kind::kGround && kind <= defs::move_kind::kNaval; }

}  // namespace

void Sim::move_ground_units() {
  const bool sampled = profiled_tick();
  const Clock::time_point start = sampled ? Clock::now() : Clock::time_point{};
  if (avoid_units && seam) {
    seam->avoid_plan(*this);
  } else {
    avoidance.clear();
  }
  std::vector<avoid::Steer> steering = std::move(avoidance);
  avoidance.clear();

  const std::size_t count = slots.units.size();
  std::vector<std::optional<std::pair<unit::UnitId, FxVec3>>> results(count);
  if (seam) {
    const auto step_slot = [&](std::size_t slot) {
      auto& held = slots.units[slot];
      if (!held) return;
      unit::Unit& walker = *held;
      if (walker.dead || walker.build_progress < Fx::from_int(1) || walker.carrier || frame < walker.start_frame) return;
      const defs::UnitType& type = unit_types->types[walker.type_index];
      if (!ground_kind(type.kind)) return;
      const world::MoveSpec& spec = move_specs[walker.type_index];
      if (walker.direct_control) {
        seam->direct_step(walker, type, spec, *this, walker.direct_control->input);
        return;
      }
      avoid::Steer steer = slot < steering.size() ? steering[slot] : avoid::Steer{};
      if (slot < speed_caps.size() && speed_caps[slot]) {
        steer.cap = steer.cap ? std::min(*steer.cap, *speed_caps[slot]) : *speed_caps[slot];
      }
      if (auto next = seam->ground_step(walker, type, spec, *this, steer, frame)) results[slot].emplace(walker.id(), *next);
    };
    for_each_index(count, parallel && count >= kPooledScriptSlots, kGroundPiece, step_slot);
  }
  avoidance = std::move(steering);

  // Stuck units are planned a new way to their goal at once (moves are not queued any more).
  for (const auto& result : results) {
    // A re-plan may have removed the unit or given its slot to another.
    if (result && unit(result->first)) seam->move_goal(*this, result->first, result->second, 0);
  }
  if (sampled) {
    const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    profile.counters[StepProfile::kMovementNs] += kSampleWeight * static_cast<std::uint64_t>(std::max<long>(spent, 0));
  }
}

void Sim::crowd_units() {
  crowd::CrowdGrid grid = std::move(crowd);
  crowd = crowd::CrowdGrid{};
  const std::size_t count = slots.units.size();
  const bool pooled_slots = parallel && count >= kPooledScriptSlots;

  std::vector<std::optional<crowd::Body>> made(count);
  for_each_index(count, pooled_slots, kBodyPiece, [&](std::size_t slot) {
    const auto& held = slots.units[slot];
    if (!held || held->carrier || held->dead || held->build_progress < Fx::from_int(1)) return;
    const unit::Unit& body_unit = *held;
    const defs::UnitType& type = unit_types->types[body_unit.type_index];
    const bool lands = type.kind == defs::move_kind::kAircraft && body_unit.landed && !body_unit.air_pad;
    if (!ground_kind(type.kind) && !lands) return;
    const auto heading = static_cast<std::uint32_t>(body_unit.heading);
    made[slot] = crowd::Body{
        body_unit.position.x,
        body_unit.position.z,
        avoid::body_radius(type.radius),
        fixed::sin(heading),
        fixed::sin(heading + kQuarterTurn),
        static_cast<std::uint32_t>(slot),
        body_unit.owner,
        body_unit.route.end || (body_unit.direct_control && body_unit.speed != Fx()),
        frame < body_unit.yield_until,
    };
  });
  std::vector<crowd::Body> bodies;
  for (auto& body : made) {
    if (body) bodies.push_back(*body);
  }
  if (!seam) {
    crowd = std::move(grid);
    return;
  }
  seam->build_crowd(grid, bodies, *this);

  const bool pooled_bodies = parallel && bodies.size() >= kPooledScriptSlots;
  std::vector<std::optional<crowd::Push>> pushed(bodies.size());
  for_each_index(bodies.size(), pooled_bodies, kPushPiece,
                 [&](std::size_t index) { pushed[index] = seam->body_push(grid, bodies, index, *this); });
  std::vector<crowd::Push> pushes;
  for (auto& push : pushed) {
    if (push) pushes.push_back(*push);
  }

  for (const crowd::Push& push : pushes) {
    if (push.slot >= count || !slots.units[push.slot]) continue;
    unit::Unit& stamped = *slots.units[push.slot];
    stamped.last_crowded = frame;
    if (push.flag) stamped.second_crowded = frame;
  }

  std::vector<std::optional<FxVec3>> moves(pushes.size());
  for_each_index(pushes.size(), pooled_bodies, kPushPiece, [&](std::size_t index) {
    const crowd::Push& push = pushes[index];
    if (push.slot >= count || !slots.units[push.slot]) return;
    const unit::Unit& pushed_unit = *slots.units[push.slot];
    const defs::UnitType& type = unit_types->types[pushed_unit.type_index];
    FxVec3 next{pushed_unit.position.x + push.dx, pushed_unit.position.y, pushed_unit.position.z + push.dz};
    if (type.kind == defs::move_kind::kAircraft) {
      const auto height = world.air_landing_height(next, type.landing());
      if (!height) return;
      next.y = *height;
    } else {
      if (!world.ground_segment_open(move_specs[pushed_unit.type_index], pushed_unit.position, next, std::nullopt,
                                     false)) {
        return;
      }
      next.y = world.height_at(next.x, next.z);
      if (type.kind == defs::move_kind::kHover || type.kind == defs::move_kind::kNaval) {
        next.y = std::max(next.y, world.sea_level());
      }
    }
    moves[index] = next;
  });
  for (std::size_t index = 0; index < pushes.size(); ++index) {
    const std::uint32_t slot = pushes[index].slot;
    if (moves[index] && slot < slots.units.size() && slots.units[slot]) slots.units[slot]->position = *moves[index];
  }
  crowd = std::move(grid);
}

}  // namespace zarn_sim::sim
