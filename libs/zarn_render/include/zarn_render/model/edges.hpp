// The open and worn edges of a piece's final faces: which edges no other face of the piece closes,
// and up to four wear marks per face (convex creases, concave creases and open outlines) that
// face assembly stores in its vertices. Neighbours are found by the edges' quantised end points
// first, then by a geometric search through the piece. Pure functions: any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/library.hpp"
#include "zarn_render/model/vertex.hpp"

namespace zarn_render::model {

// A wear mark: a vertex p of the face lies (p - from) . inward inside the mark's edge.
struct WornEdge {
  glm::vec3 from{0.0f};    // the edge's first corner
  glm::vec3 inward{0.0f};  // in the face's plane, across the edge, into the face; zero when degenerate
  float weight = 0.0f;     // > 0 convex or open, < 0 concave; |weight| <= 1
};
static_assert(sizeof(WornEdge) == 28);

// Pieces of more faces than this have no geometric search: edges without an exact neighbour are open.
inline constexpr std::size_t kEdgeScanMaxFaces = 4096;

using FaceRefs = std::span<const std::reference_wrapper<const Face>>;

// Per face, per edge (edge e from corner e to the next): true where no other face closes it.
// `back` marks faces whose back-to-back twin does not close their edges; `added` faces never close
// the edges of faces without the flag. One flag per face.
std::vector<std::vector<bool>> open_edges(FaceRefs faces, const std::vector<bool>& back,
                                          const std::vector<bool>& added);

// Per face, its wear marks (0 to 4), largest weight first.
std::vector<std::vector<WornEdge>> worn_edges(FaceRefs faces, const std::vector<bool>& added);

}  // namespace zarn_render::model
