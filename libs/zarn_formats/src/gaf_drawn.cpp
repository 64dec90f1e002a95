#include "zarn_formats/gaf/drawn.hpp"

#include <algorithm>
#include <cmath>

#include "zarn_base/numeric.hpp"

namespace zarn_formats::gaf::drawn {
namespace {

constexpr std::uint32_t kSmallSide = 128;  // entries this small are never reduced
constexpr double kMaxSide = 2048;
constexpr int kBisectionRounds = 48;

double factor_at(const EntrySize& item, double scale) {
  if (item.longest <= kSmallSide) {
    return 1;
  }
  const double longest = item.longest;
  const double target = std::min(std::min(std::max(scale * longest, double{kSmallSide}), longest), kMaxSide);
  return std::max(longest / target, 1.0);
}

std::uint64_t full_cost_of(const EntrySize& item) { return item.pixels + 2 * item.sides + 4 * item.frames; }

std::uint64_t cost_at(const EntrySize& item, double factor) {
  if (item.longest <= kSmallSide || factor <= 1) {
    return full_cost_of(item);
  }
  const double cost = 9.0 * static_cast<double>(item.frames) + static_cast<double>(item.pixels) / (factor * factor) +
                      3.0 * static_cast<double>(item.sides) / factor;
  return zarn_base::saturate_cast<std::uint64_t>(std::ceil(cost));
}

std::uint64_t total_at(const std::vector<EntrySize>& items, double scale) {
  std::uint64_t total = 0;
  for (const EntrySize& item : items) {
    if (__builtin_add_overflow(total, cost_at(item, factor_at(item, scale)), &total)) {
      return UINT64_MAX;
    }
  }
  return total;
}

}  // namespace

Plan plan(const std::vector<EntrySize>& items, std::uint64_t budget) {
  Plan result;
  if (total_at(items, 1) > budget) {
    double low = 0;
    double high = 1;
    for (int round = 0; round < kBisectionRounds; ++round) {
      const double middle = (low + high) / 2;
      if (total_at(items, middle) > budget) {
        high = middle;
      } else {
        low = middle;
      }
    }
    result.scale = low;
  }
  result.factors.reserve(items.size());
  for (const EntrySize& item : items) {
    result.factors.push_back(factor_at(item, result.scale));
    if (__builtin_add_overflow(result.full_cost, full_cost_of(item), &result.full_cost)) {
      result.full_cost = UINT64_MAX;
    }
  }
  result.planned_cost = total_at(items, result.scale);
  return result;
}

}  // namespace zarn_formats::gaf::drawn
