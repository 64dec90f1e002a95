// The mesh geometry under the closing of open pieces: welding a piece's loose polygons into an
// indexed mesh, its edge uses, T-junction repair, the plane of a polygon, triangulation of a
// planar polygon and two ray tests. Pure functions on 32-bit floats: any thread; a case they cannot
// handle gives an empty or absent result.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/sight.hpp"

namespace zarn_render::model::caps {

// An indexed polygon mesh. A polygon that welding dropped stays as an empty slot, so polygon
// numbers stay those of the input.
struct Mesh {
  std::vector<glm::vec3> points;
  std::vector<std::vector<std::uint32_t>> polygons;
};

// One polygon's use of an edge. Lists of uses are sorted by (lo, hi, face, forward); the uses of
// one (lo, hi) form the edge's group, and a group of one use is an open edge.
struct EdgeUse {
  std::uint32_t lo = 0;       // the smaller vertex index
  std::uint32_t hi = 0;       // the larger
  std::uint32_t face = 0;     // the polygon number
  bool forward = false;       // the polygon runs from lo to hi
  friend auto operator<=>(const EdgeUse&, const EdgeUse&) = default;
};

struct Plane {
  glm::vec3 normal{0.0f};  // unit, or zero; the side from which the polygon runs clockwise
  float area = 0.0f;
  glm::vec3 centre{0.0f};  // the mean of the points
  float spread = 0.0f;     // the largest distance of a point from the plane
};

// A triangle of a ray test; its payload is the number of the polygon it belongs to.
using Triangle = sight::Tri<std::uint64_t>;

using TriangleIndices = std::array<std::uint32_t, 3>;

// The nearest triangle a ray meets: its distance parameter and payload.
struct Hit {
  float t = 0.0f;
  std::uint64_t id = 0;
};

// The unit vector along `v`, or zero when its length has no finite positive reciprocal.
glm::vec3 unit_or_zero(glm::vec3 v);

// The in-plane axes (u, v = normal x u) of a plane with this unit normal: the orthonormal basis of
// Duff et al. (2017).
std::pair<glm::vec3, glm::vec3> flat_frame(glm::vec3 normal);

// The tolerance of a polygon of this area: max(sqrt(area) x 0.06, 0.2).
float tolerance(float area);

// Welds the polygons' points: equal points first, then points within 0.05 of each other (chains
// included) take the position of their lowest-numbered member. One polygon per input polygon; a
// polygon left with fewer than three corners or with a repeated corner becomes empty.
Mesh weld(std::span<const std::vector<glm::vec3>> polygons);

// Every polygon edge with two distinct ends, sorted.
std::vector<EdgeUse> edge_uses(std::span<const std::vector<std::uint32_t>> polygons);

// Inserts into each open edge the vertices lying on it (within 0.08 of the edge, more than 0.08
// from its ends) in order along it. Returns whether any split was found.
bool split_edges(Mesh& mesh, std::span<const EdgeUse> uses);

Plane plane(std::span<const glm::vec3> points);

// Triangles over the points of a planar polygon, turning as the polygon does about `normal`:
// a fan for a convex polygon, else ear clipping (the best-shaped ear once 16 corners or fewer are
// left). None for fewer than three points, a self-crossing outline or one with no ear left.
std::optional<std::vector<TriangleIndices>> triangulate(std::span<const glm::vec3> points, glm::vec3 normal);

// Whether the segment a -> b crosses the triangle's plane by more than 0.01 on both sides, more
// than 0.02 inside its edges.
bool pierces(glm::vec3 a, glm::vec3 b, glm::vec3 t0, glm::vec3 t1, glm::vec3 t2);

// Whether the ray meets the triangle at a distance parameter above 0.001; the parameter.
std::optional<float> ray_hit(const Triangle& triangle, glm::vec3 origin, glm::vec3 direction);

// The nearest triangle the ray meets beyond 0.001 (the earlier one on a tie), or none.
std::optional<Hit> first_hit(std::span<const Triangle> triangles, glm::vec3 origin, glm::vec3 direction);

}  // namespace zarn_render::model::caps
