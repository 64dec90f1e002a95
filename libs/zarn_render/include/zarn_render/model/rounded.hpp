// Rounding: the triangles of a piece's smoothly shaded, clearly curved patches are subdivided (up to
// 4 x 4) and their new points pushed onto a curved surface by Phong tessellation; edges not shared
// smoothly stay straight, so no cracks open. Pure function of the mesh it is given: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "zarn_render/model/vertex.hpp"

namespace zarn_render::model::rounded {

// One piece's CPU mesh: its vertices (in the piece's frame) and three indices a triangle.
struct Mesh {
  std::vector<ModelVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// Rounds the mesh in place: appends the new vertices and replaces the triangle list. Returns the
// number of triangles added and the largest distance of a new vertex from its flat position.
std::pair<std::size_t, float> round(Mesh& mesh);

}  // namespace zarn_render::model::rounded
