// Planar surfaces and what a player sees of them, for the closing of open pieces: a polygon placed
// in the model's frame with a 2D frame of its own (whether a point lies on it), the cutting of a
// bent loop into planar parts, and whether a face's front shows from the battle camera's eight
// directions above. Pure functions: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "zarn_render/model/caps/geometry.hpp"

namespace zarn_render::model::caps {

// One planar polygon of a piece in the model's frame.
struct Flat {
  std::vector<glm::vec2> outline;  // the polygon in the flat's own frame
  glm::vec3 normal{0.0f};          // the polygon's plane normal
  glm::vec3 origin{0.0f};          // its first point, model frame
  glm::vec3 u{0.0f};               // the in-plane axes
  glm::vec3 v{0.0f};
  glm::vec3 min{0.0f};             // the box of its points, model frame
  glm::vec3 max{0.0f};

  // The flat of a polygon in a piece's frame moved by the piece's offset; none for fewer than
  // three points or an area below 1e-4.
  static std::optional<Flat> create(std::span<const glm::vec3> points, glm::vec3 offset);

  // The 2D image of a model-frame point in the flat's frame.
  glm::vec2 image(glm::vec3 q) const;
  // Whether the point's image lies inside the outline (even-odd rule).
  bool inside(glm::vec3 q) const;
  // Whether the point lies within `reach` of the box and of the plane, and inside the outline.
  bool covers(glm::vec3 q, float reach) const;
};

// The reach of a point on a flat: box and plane distance.
inline constexpr float kOnFlatReach = 0.4f;

// A plane that a part of a bent loop may not lie in again: a point and a unit normal.
struct KnownPlane {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
};

// Cuts the polygon (indices into `points`) along diagonals into planar parts, appending each part's
// index list to `parts`; true when the whole polygon was covered. On false, `parts` may hold parts
// of the failed attempt: the caller drops them.
bool flat_parts(std::span<const glm::vec3> points, std::span<const std::uint32_t> polygon, int depth,
                std::span<const KnownPlane> known, std::vector<std::vector<std::uint32_t>>& parts);

// The eight directions the battle camera looks from: on a cone about +y, 63.4 degrees above the
// horizon, the first towards +z.
const std::array<glm::vec3, 8>& view_directions();

// Whether the polygon's front (the side of `normal`) shows from one of the eight directions past
// the occluder triangles.
bool seen_from_above(std::span<const glm::vec3> points, glm::vec3 normal, std::span<const Triangle> occluders);

}  // namespace zarn_render::model::caps
