// A 3DO model's pieces as the model build and the mending stages see them: each piece's rest
// offset in the model, its drawn primitives (ground plate and points and lines left out) and the
// per-piece view of polygons that the mending stages take. Pure functions: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_formats/model3do.hpp"

namespace zarn_render::model {

// One primitive of a piece that is drawn as a face.
struct DrawnPrimitive {
  std::size_t primitive = 0;                 // its index among the piece's 3DO primitives
  std::optional<std::string> texture;
  std::uint32_t palette_index = 0;
  std::vector<glm::vec3> points;             // its corners in the piece's space
};

// What the mending stages take of one piece, in the model's piece order.
struct PiecePolygons {
  std::vector<std::vector<glm::vec3>> polygons;  // the drawn primitives' corners, in order
  glm::vec3 offset{0.0f};                        // the piece's origin in the model (its rest offset)
  bool mend = false;                             // mending on for this piece
};

// Each piece's origin in the model at rest: its offset plus its ancestors'. A parent that does not
// come before its piece counts as none.
std::vector<glm::vec3> rest_offsets(const zarn_formats::model3do::Model3do& model);

// The primitive the piece lies on the ground with: the one the file marks, else the one
// `unflagged_ground_plate` finds at the given height of the piece's origin, else none.
std::optional<std::size_t> ground_plate(const zarn_formats::model3do::Piece& piece, float origin_height);

// The piece's drawn primitives in file order: every primitive of three or more corners except the
// ground plate. A primitive naming a vertex the piece does not have is not drawn.
std::vector<DrawnPrimitive> drawn_primitives(const zarn_formats::model3do::Piece& piece, float origin_height);

// One view per piece: its drawn primitives' polygons, its rest offset, and mending on when
// `mending` is on and the piece is no effect point.
std::vector<PiecePolygons> piece_views(const zarn_formats::model3do::Model3do& model, bool mending);

}  // namespace zarn_render::model
