// Point lights: the lights the renderer's owner hands over each frame, their records in the "point
// lights" storage buffer (binding 3 of the frame bind group, common.wgsl's `PointLightGpu`) and the
// light grid (binding 4) that bins them into coarse world cells over the ground the view covers, so a
// fragment looks only at the lights whose reach covers its cell. CPU side, without the GPU library;
// light_buffers.hpp writes a grid to the card. Pure, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_render/camera.hpp"
#include "zarn_render/gpu_vectors.hpp"

namespace zarn_render::lights {

// One light as the game hands it over.
struct PointLight {
  // World x, y, z.
  glm::vec3 position{0.0F};
  // Linear HDR colour; negative channels count as 0.
  glm::vec3 colour{0.0F};
  // Reach in world units; the light is exactly 0 at this distance.
  float radius = 0;
  // Whether ray-traced shadows are computed for this light.
  bool casts_shadow = false;
};

struct PointLightGpu {
  // x, y, z and the radius, negated when the light casts no shadow.
  Vec4 pos_radius{};
  // The colour's channels raised to at least 0, and 1 / radius².
  Vec4 color{};
};
static_assert(sizeof(PointLightGpu) == 32);
static_assert(offsetof(PointLightGpu, pos_radius) == 0);
static_assert(offsetof(PointLightGpu, color) == 16);

// The most lights on the card in one frame, and the bytes of the "point lights" buffer.
inline constexpr size_t kMaxLights = 256;
inline constexpr uint64_t kLightBufferBytes = kMaxLights * sizeof(PointLightGpu);
// The most cells per axis, the most list entries, and the words and bytes of the "point light grid".
inline constexpr uint32_t kMaxCellsPerAxis = 32;
inline constexpr size_t kMaxListEntries = 16384;
inline constexpr size_t kMaxGridWords = kMaxCellsPerAxis * kMaxCellsPerAxis + kMaxListEntries;
inline constexpr uint64_t kGridBufferBytes = kMaxGridWords * sizeof(uint32_t);
static_assert(kLightBufferBytes == 8192);
static_assert(kGridBufferBytes == 69632);
// How far the lit rectangle reaches beyond the ground the view covers, and the heights it covers.
inline constexpr float kViewMargin = 96.0F;
inline constexpr float kViewTop = 300.0F;

// The lights of one frame binned into square world cells.
struct LightGrid {
  // The kept lights, heaviest first when more than kMaxLights reached the rectangle, else in list order.
  std::vector<PointLightGpu> lights;
  // The cell headers, row by row (index = z cell × dims x + x cell), each `first | count << 16` with
  // `first` the index in this array of the cell's first list entry; then the cells' lists of light
  // indices, cell after cell, each in light order.
  std::vector<uint32_t> grid;
  // World x and z of the grid's minimum corner.
  glm::vec2 origin{0.0F};
  // Cells along x and z: 1..32 each, 0 without lights.
  std::array<uint32_t, 2> dims{0, 0};
  // The side of a cell in world units; 0 without lights.
  float cell = 0;

  // The grid of the lights that reach the rectangle. Lights with a value that is not finite, a
  // radius that is not a positive finite number or no positive colour channel are left out.
  static LightGrid build(std::span<const PointLight> lights, const camera::GroundRect& rect);

  // The frame uniform's `light_grid_origin`: origin x, origin z, 1 / cell (0 without a cell), 0.
  Vec4 origin_field() const;
  // The frame uniform's `light_grid_dims`: cells along x and z, the number of lights, 0.
  UVec4 dims_field() const;
};

// The ground rectangle a frame lights: what the camera sees between the heights 0 and kViewTop
// (rays that miss the slab cut at the far plane), kViewMargin wider on every side.
camera::GroundRect lit_rect(const camera::Camera& camera);

// The light's record: its position and signed radius, its clamped colour and 1 / radius².
PointLightGpu pack(const PointLight& light);

}  // namespace zarn_render::lights
