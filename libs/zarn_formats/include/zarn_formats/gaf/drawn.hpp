// Frame plans for the effects loader: one reduction factor per sprite entry so that a set of
// entries fits a budget of atlas area together. Pure function: any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn_formats::gaf::drawn {

// The size of one entry, counting only frames whose width and height are both above 0.
struct EntrySize {
  std::uint64_t frames = 0;
  std::uint64_t pixels = 0;   // sum of width * height
  std::uint64_t sides = 0;    // sum of width + height
  std::uint32_t longest = 0;  // the largest width or height
};

struct Plan {
  std::vector<double> factors;  // one per entry, in input order; 1 keeps an entry at full size
  double scale = 1;             // in 0 to 1: how far the longest sides were scaled down
  std::uint64_t full_cost = 0;
  std::uint64_t planned_cost = 0;
};

// Chooses the factors: entries up to 128 pixels a side stay whole, the rest are scaled by one
// common scale, found by 48 rounds of bisection, until the total cost fits `budget`. No entry
// keeps a side above 2048 pixels.
Plan plan(const std::vector<EntrySize>& items, std::uint64_t budget);

}  // namespace zarn_formats::gaf::drawn
