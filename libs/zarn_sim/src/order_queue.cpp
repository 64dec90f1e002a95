#include "zarn_sim/order_queue.hpp"

#include <cstdint>
#include <type_traits>
#include <variant>

namespace zarn_sim::unit {

namespace {

constexpr std::size_t kPatrol = kOrderIndex<Order::Patrol>;
constexpr std::int64_t kPointBoundRaw = std::int64_t{1} << 36;

bool in_range(fixed::Fx value) noexcept { return value.raw() >= -kPointBoundRaw && value.raw() <= kPointBoundRaw; }
bool in_range(const fixed::FxVec3& point) noexcept { return in_range(point.x) && in_range(point.y) && in_range(point.z); }

// The slots a new patrol needs in `orders` (saturating).
std::size_t patrol_need(const std::deque<Order>& orders) noexcept {
  const std::size_t length = orders.size();
  const bool joins_loop = length >= 2 && orders.back().index() == kPatrol;
  const std::size_t extra = joins_loop ? 1 : 2;
  return length > SIZE_MAX - extra ? SIZE_MAX : length + extra;
}

}  // namespace

bool points_in_range(const Order& order) noexcept {
  return std::visit(
      [](const auto& payload) {
        using Kind = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Kind, Order::Attack> || std::is_same_v<Kind, Order::ManualFire>) {
          const auto* ground = std::get_if<Target::Ground>(&payload.target);
          return ground == nullptr || in_range(ground->pos);
        } else if constexpr (requires { payload.pos; }) {
          return in_range(payload.pos);
        } else {
          return true;
        }
      },
      static_cast<const Order::Variant&>(order));
}

bool has_order_room(const std::deque<Order>& orders, std::size_t variant) noexcept {
  if (variant == kPatrol) return patrol_need(orders) <= kMaxOrders;
  return orders.size() < kMaxOrders;
}

void queue_order(std::deque<Order>& orders, const Order& order, bool queue, fixed::FxVec3& from) {
  const auto* patrol = std::get_if<Order::Patrol>(&order);
  if (patrol == nullptr) {
    if (orders.size() >= kMaxOrders) return;
    if (queue && std::holds_alternative<Order::Stop>(order)) return;
    orders.push_back(order);
    return;
  }
  if (patrol_need(orders) > kMaxOrders) return;
  if (queue && !orders.empty()) {
    const Order& last = orders.back();
    if (const auto* move = std::get_if<Order::Move>(&last)) {
      from = move->pos;
    } else if (const auto* fight = std::get_if<Order::Fight>(&last)) {
      from = fight->pos;
    } else if (const auto* loop = std::get_if<Order::Patrol>(&last)) {
      if (orders.size() > 1) {
        orders.insert(orders.end() - 1, order);
        return;
      }
      from = loop->pos;
    }
  }
  orders.push_back(order);
  orders.push_back(Order{Order::Patrol{from}});
}

}  // namespace zarn_sim::unit
