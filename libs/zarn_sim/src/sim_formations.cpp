#include <algorithm>
#include <limits>
#include <utility>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using formation::Formation;
using formation::Member;

constexpr std::uint64_t kGathering = 2;
constexpr std::uint64_t kMarching = 0;
constexpr std::uint64_t kPaced = 1;
constexpr std::uint32_t kStallTicks = 60;
constexpr std::int64_t kLeastSpeedRaw = 4096;         // 1/16 a tick
constexpr std::int64_t kLeastAccelerationRaw = 1024;  // 1/64 a tick squared
constexpr std::int64_t kHugeAccelerationRaw = (std::int64_t{1} << 60) - 1;
constexpr std::int64_t kDeadlineSlack = 72089;  // 1.1
constexpr std::int64_t kLateSlack = 68812;      // 1.05
constexpr std::int64_t kDeadlineBound = std::int64_t{1} << 45;
constexpr __int128 kFirstLateTicks = 16;  // later than this moves the deadline ...
constexpr __int128 kLastLateTicks = 90;   // ... unless later than this: then the member is left behind
constexpr std::uint64_t kCleanupTicks = 30;
// Arrived while gathering: within 8.0 of the place, compared squared in raw units.
constexpr __int128 kArrivedSquaredRaw = __int128{1} << 38;

struct Estimate {
  std::uint32_t slot = 0;
  Fx remaining;
  Fx speed;
  Fx acceleration;
  std::uint64_t eta = 0;
};

// eta x factor (16.16) shifted back, kept within +-2^45.
std::int64_t scaled_ticks(std::uint64_t eta, std::int64_t factor) {
  const __int128 scaled = (static_cast<__int128>(eta) * factor) >> 16;
  return static_cast<std::int64_t>(std::clamp<__int128>(scaled, -kDeadlineBound, kDeadlineBound - 1));
}

std::uint64_t frame_plus(std::uint64_t frame, std::int64_t ticks) {
  return static_cast<std::uint64_t>(static_cast<__int128>(frame) + ticks);
}

// How many ticks after the deadline a member arrives (negative: before).
__int128 lateness(std::uint64_t frame, std::uint64_t eta, std::uint64_t deadline) {
  return static_cast<__int128>(frame) + eta - static_cast<__int128>(deadline);
}

}  // namespace

bool Sim::follows_formation(const Member& member) const {
  const unit::Unit* found = unit(member.unit);
  if (!found || found->dead || found->orders.empty()) return false;
  const unit::Order& first = found->orders.front();
  if (const auto* move = std::get_if<unit::Order::Move>(&first)) return move->pos == member.goal;
  if (const auto* fight = std::get_if<unit::Order::Fight>(&first)) return fight->pos == member.goal;
  if (const auto* patrol = std::get_if<unit::Order::Patrol>(&first)) return patrol->pos == member.goal;
  return false;
}

Fx Sim::remaining_distance(const unit::Unit& walker) const {
  const defs::UnitType& type = unit_types->types[walker.type_index];
  const auto [fx, fz] = type.footprint;
  std::int64_t total = 0;
  const auto add = [&total](Fx step) {
    total = step.raw() > std::numeric_limits<std::int64_t>::max() - total ? std::numeric_limits<std::int64_t>::max()
                                                                          : total + step.raw();
  };
  FxVec3 at = walker.position;
  const auto& cells = walker.route.waypoints;
  for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
    const FxVec3 centre{Fx::from_int((std::int64_t{cells[i].x} - fx / 2) * 16 + std::int64_t{fx} * 8), Fx(),
                        Fx::from_int((std::int64_t{cells[i].z} - fz / 2) * 16 + std::int64_t{fz} * 8)};
    add(FxVec3::distance_xz(at, centre));
    at = centre;
  }
  if (walker.route.end) add(FxVec3::distance_xz(at, *walker.route.end));
  return Fx::from_raw(total);
}

void Sim::pace_formation(Formation& pending) {
  if (pending.state == kGathering) {
    std::uint64_t following = 0;
    std::uint64_t arrived = 0;
    for (const Member& member : pending.members) {
      if (member.active != 1 || !follows_formation(member)) continue;
      ++following;
      const unit::Unit& walker = *unit(member.unit);
      const bool routed_there = walker.route.destination == member.place && walker.route.waypoints.empty();
      const __int128 dx = (walker.position.x - member.place.x).raw();
      const __int128 dz = (walker.position.z - member.place.z).raw();
      if (routed_there || dx * dx + dz * dz <= kArrivedSquaredRaw) ++arrived;
    }
    if (frame >= pending.deadline || arrived * 4 >= following * 3) {
      pending.state = kMarching;
      for (Member& member : pending.members) member.active = 0;
    }
    return;
  }

  std::uint64_t following = 0;
  std::uint64_t busy = 0;
  std::vector<Estimate> estimates;
  for (Member& member : pending.members) {
    if (!follows_formation(member)) continue;
    ++following;
    const unit::Unit& walker = *unit(member.unit);
    if (!walker.route.destination) {
      const bool fighting =
          std::ranges::any_of(walker.weapons, [](const unit::WeaponState& weapon) { return weapon.target.has_value(); });
      if (fighting) {
        ++busy;
        member.stalled = true;
      }
      continue;
    }
    if (*walker.route.destination != member.goal) continue;
    const Fx remaining = remaining_distance(walker);
    if (remaining + Fx::from_int(1) <= member.best_remaining) {
      member.best_remaining = remaining;
      member.no_progress = 0;
      member.stalled = false;
    } else if (++member.no_progress >= kStallTicks) {
      member.stalled = true;
    }
    if (member.stalled) continue;
    const defs::UnitType& type = unit_types->types[walker.type_index];
    const Fx speed = std::max(type.max_speed, Fx::from_raw(kLeastSpeedRaw));
    const Fx acceleration = type.acceleration;
    const Fx travel = remaining / speed;
    const Fx ramp = speed / (std::max(acceleration, Fx::from_raw(kLeastAccelerationRaw)) * std::int64_t{2});
    const auto ticks = static_cast<std::uint64_t>((travel + ramp).raw() >> 16) + 1;
    estimates.push_back({walker.slot, remaining, speed, acceleration, ticks});
  }
  if (estimates.empty()) return;
  if (pending.hold != 0 && busy * 3 > following) return;

  if (pending.state == kMarching) {
    const std::uint64_t longest = std::ranges::max_element(estimates, {}, &Estimate::eta)->eta;
    pending.deadline = frame_plus(frame, scaled_ticks(longest, kDeadlineSlack));
  }
  for (const Estimate& estimate : estimates) {
    const __int128 late = lateness(frame, estimate.eta, pending.deadline);
    if (late >= kFirstLateTicks && late <= kLastLateTicks) {
      pending.deadline = frame_plus(frame, scaled_ticks(estimate.eta, kLateSlack));
    }
  }
  pending.state = kPaced;

  const __int128 left = static_cast<__int128>(pending.deadline) - frame;
  const auto ticks = static_cast<std::int64_t>(std::clamp<__int128>(left, 1, std::numeric_limits<std::int64_t>::max()));
  for (const Estimate& estimate : estimates) {
    if (lateness(frame, estimate.eta, pending.deadline) > kLastLateTicks) {
      const auto member = std::ranges::find_if(
          pending.members, [&estimate](const Member& candidate) { return candidate.unit.slot == estimate.slot; });
      if (member != pending.members.end()) member->stalled = true;
      continue;
    }
    const Fx lower = estimate.acceleration.raw() > kHugeAccelerationRaw
                         ? estimate.speed
                         : std::min(std::max(Fx::from_raw(estimate.speed.raw() / 4), estimate.acceleration * std::int64_t{2}),
                                    estimate.speed);
    const Fx need = Fx::from_raw(estimate.remaining.raw() / ticks);
    if (estimate.slot < speed_caps.size()) speed_caps[estimate.slot] = std::min(std::max(need, lower), estimate.speed);
  }
}

void Sim::pace_formations() {
  speed_caps.clear();
  if (!formations.empty()) speed_caps.assign(slots.units.size(), std::nullopt);
  std::vector<Formation> pending = std::move(formations);
  formations.clear();
  for (Formation& one : pending) pace_formation(one);
  formations = std::move(pending);
  if (frame % kCleanupTicks != 0) return;
  for (Formation& one : formations) {
    std::erase_if(one.members, [this, id = one.id](const Member& member) {
      const unit::Unit* found = unit(member.unit);
      return !found || found->dead ||
             std::ranges::none_of(found->formation_places,
                                  [id](const unit::FormationPlace& place) { return place.formation == id; });
    });
  }
  std::erase_if(formations, [](const Formation& one) { return one.members.empty(); });
}

}  // namespace zarn_sim::sim
