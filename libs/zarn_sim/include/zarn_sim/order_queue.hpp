// The rules by which orders enter a unit's order queue: its room (at most 256 orders), the closed
// loops of patrol points, and the keys of abandoned work targets. Used by the order machine
// (`Sim::order_unit`) and by everything that pushes orders itself. Plain functions: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <type_traits>
#include <variant>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/order.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::unit {

inline constexpr std::size_t kMaxOrders = 256;
// An immobile factory's orders for its finished products.
inline constexpr std::size_t kMaxRallyOrders = 16;
// Abandoned work targets a unit remembers.
inline constexpr std::size_t kMaxGivenUp = 8;

// The variant index of an order kind, as records store it.
template <typename Kind, typename Variant>
struct VariantIndex;
template <typename Kind, typename... Kinds>
struct VariantIndex<Kind, std::variant<Kinds...>> {
  static constexpr std::size_t value = [] {
    std::size_t index = 0;
    (void)((std::is_same_v<Kind, Kinds> ? false : (++index, true)) && ...);
    return index;
  }();
};
template <typename Kind>
inline constexpr std::size_t kOrderIndex = VariantIndex<Kind, Order::Variant>::value;

// Whether an order of variant `variant` fits into `orders`: one more slot, or for a patrol the
// slots its loop needs (one when the queue of two or more already ends in a patrol, else two).
bool has_order_room(const std::deque<Order>& orders, std::size_t variant) noexcept;

// Appends `order` under the size and patrol rules: nothing beyond the room, a queued stop is never
// stored, and a patrol is stored as a closed loop that ends where it started: `from`, or the point
// of a queued move, fight or lone patrol before it, in which case `from` is rewritten to that point.
// A patrol queued behind a loop of two or more joins that loop before its closing point.
void queue_order(std::deque<Order>& orders, const Order& order, bool queue, fixed::FxVec3& from);

// Whether every point an order carries (a ground target's included) has each coordinate within
// +-2^36 raw, both ends allowed.
bool points_in_range(const Order& order) noexcept;

// The key of an abandoned work target: a feature's index, or 2^32 + the unit's slot.
inline std::uint64_t feature_work_key(std::uint64_t feature) noexcept { return feature; }
inline std::uint64_t unit_work_key(UnitId unit) noexcept { return (std::uint64_t{1} << 32) + unit.slot; }

}  // namespace zarn_sim::unit
