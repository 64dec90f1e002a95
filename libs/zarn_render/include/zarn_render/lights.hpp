// Point lights on the GPU: the record of one light in the "point lights" storage buffer (binding 3
// of the frame bind group), laid out as common.wgsl's `PointLightGpu`.
#pragma once

#include <cstddef>

#include "zarn_render/frame.hpp"

namespace zarn_render::lights {

struct PointLightGpu {
  // x, y, z and the radius, negated when the light casts no shadow.
  Vec4 pos_radius{};
  // The colour's channels raised to at least 0, and 1 / radius².
  Vec4 color{};
};
static_assert(sizeof(PointLightGpu) == 32);
static_assert(offsetof(PointLightGpu, pos_radius) == 0);
static_assert(offsetof(PointLightGpu, color) == 16);

}  // namespace zarn_render::lights
