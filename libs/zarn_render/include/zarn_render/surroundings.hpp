// What lies beyond the map's edges: the map's ground measured near 128 points round its edges (how
// much of it is sea, how high and rugged the land, the colours of the lighter and darker ground and of
// the sea bed), packed as the block the terrain shaders read to extend the ground. Pure, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <glm/glm.hpp>

namespace zarn_render::surroundings {

inline constexpr size_t kPoints = 128;

// The GPU block: four arrays of 128 vec4 of f32, 8192 bytes. Element i belongs to the i-th point
// clockwise from the north-west corner.
struct Surroundings {
  // x sea share, y dry land's mean height, z sea bed's mean height, w deviation of the dry heights.
  std::array<glm::vec4, kPoints> shape{};
  // Mean colour of the lighter half of the dry ground (linear); w 0.
  std::array<glm::vec4, kPoints> light{};
  // Mean colour of the darker half of the dry ground (linear); w 0.
  std::array<glm::vec4, kPoints> dark{};
  // Mean painted colour under the sea (linear); w 0.
  std::array<glm::vec4, kPoints> sea{};

  // Measures the heightmap (`width` x `height` samples, row by row) with the mean painted colour of
  // each tile (one per 2 x 2 samples, rows max(width / 2, 1) wide when width > 3, else 1 wide).
  // Samples missing from `heights` count as height 0; tiles missing from `tile_colors` as black.
  static Surroundings measure(uint32_t width, uint32_t height, std::span<const float> heights,
                              std::span<const glm::vec3> tile_colors, float sea_level);
};
static_assert(sizeof(Surroundings) == 8192);

}  // namespace zarn_render::surroundings
