// The production rules that the economy and the per-second flows share: adjacency bonus factors,
// the resources mutator and the metal a footprint extracts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::sim::detail {

// x scaled by an adjacency fraction b: x x max(0, 1.0 + b); a fraction of 0 leaves x unchanged.
inline fixed::Fx with_bonus(fixed::Fx x, fixed::Fx fraction) noexcept {
  if (fraction == fixed::Fx()) return x;
  return x * std::max(fixed::Fx(), fraction + fixed::Fx::from_int(1));
}

// Production under the resources mutator in quarters (4 leaves it unchanged).
inline fixed::Fx with_resources(fixed::Fx x, std::uint8_t quarters) noexcept {
  if (quarters == 4) return x;
  return fixed::Fx::from_raw((x * std::int64_t{quarters}).raw() / 4);
}

// The metal of the map cells under a footprint of `width` x `depth` cells from (column, row);
// cells off the map count nothing.
inline std::int64_t metal_under(const world::World& world, std::pair<std::int32_t, std::int32_t> corner,
                                std::uint32_t width, std::uint32_t depth) noexcept {
  std::int64_t sum = 0;
  for (std::uint32_t j = 0; j < depth; ++j) {
    for (std::uint32_t i = 0; i < width; ++i) {
      const std::int64_t x = std::int64_t{corner.first} + i;
      const std::int64_t z = std::int64_t{corner.second} + j;
      if (!world.in_map(x, z)) continue;
      const std::size_t index = world.index(x, z);
      if (index < world.ore.size()) sum = fixed::detail::saturating_add(sum, world.ore[index]);
    }
  }
  return sum;
}

// What extraction adds a tick: extraction x the metal under the footprint, divided by 30.
inline fixed::Fx extracted(fixed::Fx extraction, std::int64_t metal) noexcept {
  return fixed::Fx::from_raw((extraction * fixed::Fx::from_int(metal)).raw() / 30);
}

}  // namespace zarn_sim::sim::detail
