// Small rules the air modules share: a unit's maximum health, the waiting test of aircraft, squares
// of signed lengths and fixed-point square roots.
#pragma once

#include <algorithm>
#include <cstdint>
#include <variant>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim::air::detail {

// The upgrade overlay's maximum health when it has one, else its type's.
inline fixed::Fx max_health_of(const unit::Unit& unit, const defs::UnitType& type) {
  return unit.boost ? unit.boost->max_health : type.max_health;
}

// No orders, or a `Wait` or `WaitAttacked` at the head.
inline bool waiting(const unit::Unit& unit) {
  if (unit.orders.empty()) return true;
  const unit::Order& head = unit.orders.front();
  return std::holds_alternative<unit::Order::Wait>(head) || std::holds_alternative<unit::Order::WaitAttacked>(head);
}

// The square of a signed length in 128 bits.
inline unsigned __int128 square(fixed::Fx length) {
  const std::int64_t raw = length.raw();
  const unsigned __int128 size = raw < 0 ? static_cast<unsigned __int128>(-static_cast<__int128>(raw))
                                         : static_cast<unsigned __int128>(raw);
  return size * size;
}

// The fixed-point square root of a value, at most 2^61 - 1; 0 for a value not above 0.
inline fixed::Fx root(fixed::Fx value) {
  if (value <= fixed::Fx()) return fixed::Fx();
  const std::uint64_t r = fixed::isqrt(static_cast<unsigned __int128>(value.raw()) << fixed::kFxFractionBits);
  return fixed::Fx::from_raw(static_cast<std::int64_t>(std::min<std::uint64_t>(r, fixed::kFxClampMax)));
}

}  // namespace zarn_sim::sim::air::detail
