#include "zarn_sim/avoid.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdlib>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::avoid {

namespace {

using fixed::Fx;
using fixed::FxVec3;

constexpr std::int64_t kOne = fixed::kFxOneRaw;
constexpr std::int64_t kRadiusBound = std::int64_t{1} << 59;
constexpr std::uint32_t kQuarterTurn = 16384;
constexpr std::size_t kPooledSlots = 1500;
constexpr std::size_t kBodyPiece = 1024;
constexpr std::size_t kSteerPiece = 256;
constexpr std::int64_t kTurnLimit = 6400;  // angle units, about 35 degrees
constexpr std::int64_t kMinRelativeSpeed2 = 4096;  // 1/16

Fx from_int(std::int64_t n) { return Fx::from_int(n); }
Fx half(Fx v) { return Fx::from_raw(v.raw() / 2); }
Fx magnitude(Fx v) { return v < Fx() ? -v : v; }

// Runs `work(first, last)` over pieces of `piece` indices below `count`, on the pool when `pooled`.
template <typename Work>
void for_pieces(std::size_t count, bool pooled, std::size_t piece, const Work& work) {
  if (!pooled) {
    work(std::size_t{0}, count);
    return;
  }
  const std::size_t pieces = (count + piece - 1) / piece;
  tbb::parallel_for(std::size_t{0}, pieces,
                    [&](std::size_t at) { work(at * piece, std::min(count, (at + 1) * piece)); });
}

bool ground_kind(std::uint8_t kind) { return kind >= defs::move_kind::kGround && kind <= defs::move_kind::kNaval; }

Body body_of(const sim::Sim& sim, std::size_t slot) {
  const auto& held = sim.slots.units[slot];
  if (!held || held->dead || held->build_progress < from_int(1) || held->carrier) return {};
  const defs::UnitType& type = sim.unit_types->types[held->type_index];
  if (!ground_kind(type.kind)) return {};
  const auto heading = static_cast<std::uint32_t>(held->heading);
  return Body{held->position.x, held->position.z, held->speed * fixed::sin(heading),
              held->speed * fixed::sin(heading + kQuarterTurn), body_radius(type.radius), true};
}

// The steer of slot `i` for the tick; `previous` is its entry so far.
Steer steer_of(const sim::Sim& sim, std::span<const Body> bodies, std::size_t i, const Steer& previous,
               std::vector<std::uint32_t>& candidates) {
  const auto& held = sim.slots.units[i];
  const std::uint64_t tick = sim.frame;
  if (!held || !held->route.end || tick < held->start_frame || !bodies[i].live) return {};
  if (((tick + i) & 1u) != 0) return previous;

  const unit::Unit& me = *held;
  const Body& b = bodies[i];
  const defs::UnitType& type = sim.unit_types->types[me.type_index];
  const auto heading = static_cast<std::uint32_t>(me.heading);
  const Fx s = fixed::sin(heading);
  const Fx c = fixed::sin(heading + kQuarterTurn);
  const Fx v = me.speed;
  const Fx r = b.radius;
  const Fx look = std::max(v, half(type.max_speed)) * 30;
  const Fx reach1 = look + r * 2;
  const Fx reach2 = reach1 + from_int(6);
  FxVec3 aim = *me.route.end;
  if (!me.route.waypoints.empty()) {
    aim = sim.world.anchor_to_pos(me.route.waypoints.front(), type.footprint[0], type.footprint[1]);
  }
  const auto wanted = static_cast<std::int32_t>(fixed::atan2(aim.x - me.position.x, aim.z - me.position.z));
  candidates.clear();
  if (sim.seam) sim.seam->query_units(sim, me.position, reach1 + from_int(38), candidates);
  const Fx u = std::max(v, Fx::from_raw(type.max_speed.raw() / 4));
  const Fx ux = u * s;
  const Fx uz = u * c;

  Fx turn;
  std::optional<Fx> cap;
  for (const std::uint32_t j : candidates) {
    if (magnitude(turn) >= from_int(2)) break;
    if (j == i || j >= bodies.size() || !bodies[j].live) continue;
    const Body& o = bodies[j];
    const Fx dx = o.x - b.x;
    const Fx dz = o.z - b.z;
    const Fx wide = r + o.radius + from_int(6);
    if (magnitude(dx) > reach2 + wide || magnitude(dz) > reach2 + wide) continue;
    const Fx touch = r + o.radius;
    if (dx * dx + dz * dz < touch * touch) continue;
    const Fx along = dx * s + dz * c;
    if (along < -half(wide)) continue;
    const Fx rvx = ux - o.vx;
    const Fx rvz = uz - o.vz;
    const Fx rv2 = rvx * rvx + rvz * rvz;
    if (rv2.raw() <= kMinRelativeSpeed2) continue;
    const __int128 when = (static_cast<__int128>((rvx * dx + rvz * dz).raw()) << fixed::kFxFractionBits) / rv2.raw();
    if (when > fixed::kFxClampMax || when <= 0 || when > 30 * kOne) continue;
    const Fx tau = Fx::from_raw(static_cast<std::int64_t>(when));
    const Fx mx = dx - tau * rvx;
    const Fx mz = dz - tau * rvz;
    const Fx miss = FxVec3{mx, Fx(), mz}.length_xz();
    if (miss >= wide) continue;
    if (me.route.waypoints.size() < 2 &&
        FxVec3::distance_xz(FxVec3{o.x, Fx(), o.z}, *me.route.end) < touch + from_int(14)) {
      continue;
    }
    const Fx follow = o.vx * s + o.vz * c;
    const Fx lateral = (-dx) * c + dz * s;
    if (follow > Fx() && along < wide + v * 2 && magnitude(lateral) * 2 < wide) cap = cap ? std::min(*cap, follow) : follow;
    const auto miss_share = static_cast<std::int64_t>((static_cast<unsigned __int128>(miss.raw()) << 16) /
                                                      static_cast<unsigned __int128>(wide.raw()));
    const Fx weight = (from_int(1) - Fx::from_raw(miss_share)) * (from_int(1) - Fx::from_raw(tau.raw() / 30));
    const Fx side = (-mx) * c + mz * s;
    bool lean_down = side >= Fx();
    if (magnitude(side) * 8 < wide) {
      const auto lean = static_cast<std::int16_t>(static_cast<std::uint16_t>(me.heading - wanted));
      lean_down = lean >= 1;
    }
    turn = lean_down ? turn - weight : turn + weight;
  }
  const std::int64_t clamped = std::clamp(turn.raw(), -kOne, kOne);
  return Steer{static_cast<std::int32_t>(-((clamped * kTurnLimit) >> 16)), cap};
}

}  // namespace

Fx body_radius(Fx radius) noexcept {
  return Fx::from_raw(std::clamp(radius.raw(), -kRadiusBound, kRadiusBound) * 4 / 5);
}

void plan(std::vector<Steer>& steers, const sim::Sim& sim) {
  const std::size_t count = sim.slots.units.size();
  steers.resize(count);
  const bool pooled = sim.parallel && count >= kPooledSlots;
  std::vector<Body> bodies(count);
  for_pieces(count, pooled, kBodyPiece, [&](std::size_t first, std::size_t last) {
    for (std::size_t slot = first; slot < last; ++slot) bodies[slot] = body_of(sim, slot);
  });
  for_pieces(count, pooled, kSteerPiece, [&](std::size_t first, std::size_t last) {
    std::vector<std::uint32_t> candidates;
    for (std::size_t slot = first; slot < last; ++slot) {
      steers[slot] = steer_of(sim, bodies, slot, steers[slot], candidates);
    }
  });
}

}  // namespace zarn_sim::avoid
