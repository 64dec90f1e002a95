// Displayed heights: the map's raw one-byte heights turned into the heights the terrain draws:
// smoothed yet within half a unit of the raw height on open ground, freer on cliffs so their faces
// become even slopes, sharpened along cliffs, and held off the waterline. For drawing and picking
// only; the simulation keeps the raw heights. Used by the terrain when it is built and redrawn and
// for map edits. Pure functions: any thread; the passes run on the data-parallel pool and give
// exactly the sequential result.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zarn_render::terrain_surface {

// The three taps of a separable filter: previous, own and next value.
struct Weights {
  float previous = 0.0F;
  float own = 0.0F;
  float next = 0.0F;
};
inline constexpr Weights kBlur{0.25F, 0.5F, 0.25F};
inline constexpr Weights kBSpline{0.16666667F, 0.6666667F, 0.16666667F};

// How many blur-and-clamp rounds smooth the heights.
inline constexpr int kSmoothRounds = 24;
// How far a displayed height is held off the sea level where all the ground round it is dry or wet.
inline constexpr float kWaterlineLift = 0.25F;

// The three-tap filter along each row, then along each column; neighbours past an edge use the edge
// value. `values` unchanged when it holds fewer than width x height values.
std::vector<float> filter(std::span<const float> values, uint32_t width, uint32_t height, Weights weights);

// The displayed heights of a `width` x `height` grid of raw heights, one per vertex, row-major.
// `metal` keeps the ground closer to its raw steps. Every raw height as a float, unchanged, when
// a side is 0 or fewer than width x height heights are given.
std::vector<float> display_heights(uint32_t width, uint32_t height, std::span<const uint8_t> raw, bool metal,
                                   float sea_level);

}  // namespace zarn_render::terrain_surface
