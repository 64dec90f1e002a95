// Test helper: a "heightmap" texture as the terrain makes it (RG16F, r = drawn height / 255 as the
// largest half not above it, g = 0), for the passes that read it before the terrain's GPU data hands
// over the real one. Used by tests, the picture tool and benchmarks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zarn_render/gpu.hpp"
#include "zarn_render/target.hpp"

namespace zarn_render::testing {

struct HeightmapTexture {
  util::Target texture;
  std::vector<float> stored;  // the heights the texels hold, decoded back, row-major
};

// A width x height heightmap of `heights` (row-major, at least width x height of them).
HeightmapTexture make_heightmap(const gpu::Gpu& gpu, uint32_t width, uint32_t height, std::span<const float> heights);

}  // namespace zarn_render::testing
