// The back-face sight test of the model build: a small orthographic depth render of a model's
// triangles along one view direction that measures where faces are seen from behind. The backs
// stage runs it for many directions on the task pool; the closing of open pieces uses its triangle
// record for its ray tests. Pure functions: any thread, each call with its own output list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

namespace zarn_render::model::sight {

// A triangle of a model: its corners (model units), its unit normal (the outward side) and a
// payload of the caller's own that the sight test does not read.
template <class T>
struct Tri {
  std::array<glm::vec3, 3> corners{};
  glm::vec3 normal{0.0f};
  T payload{};
};

// The smallest grid side of `look`; a smaller largest side is a programming error.
inline constexpr std::uint32_t kSmallestGrid = 16;

// The depth grid one `look` draws into, apart from the triangle record so that any payload type
// shares it. Callers use `look`.
class DepthGrid {
 public:
  // A grid centred on the box (low, high) along `direction`, ceil(covered size / texel) cells a
  // side within 16 .. largest.
  DepthGrid(glm::vec3 low, glm::vec3 high, glm::vec3 direction, std::uint32_t largest, float texel);
  // Draws triangle number `index`; a face turned towards the viewer wins depth ties within 0.02.
  void draw(std::uint32_t index, const std::array<glm::vec3, 3>& corners, glm::vec3 normal);
  // Adds the area of every cell won by a face turned away to that face's entry; returns the area
  // of all covered cells.
  float finish(std::span<float> back_areas) const;

  std::uint32_t side() const { return side_; }

 private:
  glm::vec3 direction_;
  glm::vec3 right_;
  glm::vec3 up_;
  glm::vec3 centre_;
  float radius_;
  std::uint32_t side_;
  float cell_;
  std::vector<float> depth_;
  std::vector<std::uint32_t> owner_;
  std::vector<bool> turned_away_;  // per drawn triangle
};

// Draws `triangles` orthographically along the unit `direction` into a square depth grid and adds
// to `back_areas[i]` (one entry per triangle) the area over which triangle i is the nearest and
// turned away (its normal's dot with the direction above 0.05). Returns the area the model covers
// in this view; 0 without triangles. `largest` below 16 stops the program.
template <class T>
float look(std::span<const Tri<T>> triangles, glm::vec3 direction, std::uint32_t largest,
           std::span<float> back_areas, float texel) {
  if (triangles.empty()) {
    return 0.0f;
  }
  constexpr float kLargest = std::numeric_limits<float>::max();
  glm::vec3 low(kLargest);
  glm::vec3 high(-kLargest);
  for (const Tri<T>& triangle : triangles) {
    for (const glm::vec3& corner : triangle.corners) {
      low = glm::min(low, corner);
      high = glm::max(high, corner);
    }
  }
  DepthGrid grid(low, high, direction, largest, texel);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    grid.draw(static_cast<std::uint32_t>(i), triangles[i].corners, triangles[i].normal);
  }
  return grid.finish(back_areas);
}

}  // namespace zarn_render::model::sight
