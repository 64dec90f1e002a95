// Self-contained geometry of the model build: the face records of a piece, the thickening of lone
// one-sided sheets, ground plates of pieces that no file marks, the tread parameters of track faces
// and the even grid of distorted logo quads. Pure functions: any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "zarn_formats/model3do.hpp"
#include "zarn_render/model/library.hpp"
#include "zarn_render/model/piece_views.hpp"

namespace zarn_render::model {

// A polygon that mending added to a piece (a completed half or a given back).
struct ExtraPolygon {
  std::vector<glm::vec3> points;
  std::size_t source = 0;  // the drawn primitive (index into the piece's drawn list) it was made from
  bool back = false;       // the back given to a one-sided sheet
};

// The face pairs of a piece, one per polygon: its drawn primitives first, then the extra polygons.
// Texture and colour come from the source primitive; extra polygons keep their source's corners
// and are marked added. A polygon whose number is listed in `turned` is reversed, keeping the
// texture coordinates its unreversed corners had, reversed with it.
std::vector<FacePair> build_faces(std::span<const DrawnPrimitive> drawn, std::span<const ExtraPolygon> extras,
                                  std::span<const std::size_t> turned);

// Replaces every lone, long and thin, untextured one-sided sheet of a piece (and the copies of it
// lying on it) by a closed double pyramid of two triangles an edge. The other faces keep their
// order; the triangles are appended after them.
void thicken_lone_sheets(std::vector<FacePair>& faces);

// Polygon 0 when the piece is nothing but one untextured quad lying flat and facing down (at the
// ground when the piece has a parent, its origin being `origin_height` high); else none.
std::optional<std::size_t> unflagged_ground_plate(const zarn_formats::model3do::Piece& piece, float origin_height);

// The tread parameters of a track face: (how fast its texture runs per unit driven, how far to the
// side it lies); (0, 0) for faces too short to be a tread.
glm::vec2 tread_of(std::span<const glm::vec3> points, float origin_x);

// The face itself, or, for a logo quad far from a parallelogram, the quad cut into 6 x 6 faces so
// that its texture does not bend along the diagonal.
std::vector<FacePair> even_grid(const FacePair& pair);

}  // namespace zarn_render::model
