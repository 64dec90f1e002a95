// The crowd grid: unit bodies bucketed by position so that overlapping bodies can be pushed apart.
// Owned by the simulation between ticks and rebuilt by the crowd pass of every tick. Plain values:
// one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn_sim::crowd {

struct CrowdGrid {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::vector<std::uint32_t> starts;  // per cell, the first entry of `items`
  std::vector<std::uint32_t> items;   // body indices, cell by cell
  friend bool operator==(const CrowdGrid&, const CrowdGrid&) = default;
};

}  // namespace zarn_sim::crowd
