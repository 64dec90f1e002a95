// Piece animation: one tick of 1/30 s of every moving, turning and spinning axis. 32-bit integer
// arithmetic only, wrapping or saturating exactly as below, so every peer animates identically.
#include <algorithm>

#include "cob_internal.hpp"
#include "zarn_sim/cob.hpp"

namespace zarn_sim::cob {

namespace {

using detail::angle16;

std::int32_t step_of(std::int32_t speed) { return std::max(speed / kTicksPerSecond, 1); }

void advance_move(MoveAnim& move, std::int32_t& position) {
  const auto* moving = std::get_if<Moving>(&move);
  if (moving == nullptr) return;
  const std::int32_t target = moving->target;
  const std::int32_t step = step_of(moving->speed);
  const std::int32_t difference = detail::wrap_sub(target, position);
  const std::uint32_t distance =
      difference < 0 ? 0u - static_cast<std::uint32_t>(difference) : static_cast<std::uint32_t>(difference);
  if (distance <= static_cast<std::uint32_t>(step)) {
    position = target;
    move = Idle{};
    return;
  }
  position = difference < 0 ? detail::wrap_sub(position, step) : detail::wrap_add(position, step);
  if (position == target) move = Idle{};
}

void advance_turn(TurnAnim& turn, std::int32_t& angle) {
  if (const auto* turning = std::get_if<Turning>(&turn)) {
    const std::int32_t step = step_of(turning->speed);
    // The shorter way round; exactly half a turn goes the negative way.
    const std::int32_t difference = angle16(std::int64_t{turning->target} - angle);
    if ((difference < 0 ? -difference : difference) <= step) {
      angle = turning->target;
      turn = Idle{};
    } else {
      angle = angle16(std::int64_t{angle} + (difference < 0 ? -step : step));
    }
  } else if (auto* spinning = std::get_if<Spinning>(&turn)) {
    if (spinning->acceleration == 0) {
      spinning->speed = spinning->target_speed;
    } else {
      const std::int32_t a = detail::saturating_abs(spinning->acceleration);
      spinning->speed = spinning->speed < spinning->target_speed
                            ? std::min(spinning->target_speed, detail::saturating_add(spinning->speed, a))
                            : std::max(spinning->target_speed, detail::saturating_sub(spinning->speed, a));
    }
    angle = angle16(std::int64_t{angle} + spinning->speed / kTicksPerSecond);  // no minimum step
  } else if (auto* stopping = std::get_if<Stopping>(&turn)) {
    const std::int32_t a = detail::saturating_abs(stopping->deceleration);
    stopping->speed = stopping->speed > 0 ? std::max(stopping->speed - a, 0)
                                          : std::min(detail::saturating_add(stopping->speed, a), 0);
    angle = angle16(std::int64_t{angle} + stopping->speed / kTicksPerSecond);
    if (stopping->speed == 0) turn = Idle{};
  }
}

}  // namespace

void CobInstance::animate() {
  if (!animating) return;  // nothing changed since every axis came to rest
  bool still_moving = false;
  for (PieceState& piece : pieces) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      advance_move(piece.move[axis], piece.position[axis]);
      advance_turn(piece.turn[axis], piece.angle[axis]);
      still_moving = still_moving || !std::holds_alternative<Idle>(piece.move[axis]) ||
                     !std::holds_alternative<Idle>(piece.turn[axis]);
    }
  }
  animating = still_moving;
}

}  // namespace zarn_sim::cob
