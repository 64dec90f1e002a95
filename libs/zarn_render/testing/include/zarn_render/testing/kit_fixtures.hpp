// Kit faces for the tests and benchmarks of the kit parts: flat faces built as the model library
// fills them (every vertex carrying the face's flat normal, texture coordinates of the face
// geometry, colour 200, 120, 60, closed edges), and the pieces the benchmarks measure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/kit/build.hpp"

namespace zarn_render::testing {

// A face over the corners in winding order (clockwise seen from the side it faces), of piece 0.
model::kit::KitFace kit_face(std::span<const glm::vec3> corners, std::uint8_t role = model::kit::kRoleBoltedPlate);

// The quad corner, corner + a, corner + a + b, corner + b, facing along b x a.
model::kit::KitFace kit_quad(glm::vec3 corner, glm::vec3 a, glm::vec3 b,
                             std::uint8_t role = model::kit::kRoleBoltedPlate);

// A vehicle hull: two side panels 8 long and 2 high facing out at x = -1.5 and 1.5 and a 3 x 8 deck
// on top of them.
std::vector<model::kit::KitFace> kit_vehicle();

// A deck of `columns` x `rows` squares of side `size` facing up at height y, of the given role.
std::vector<model::kit::KitFace> kit_deck(int columns, int rows, float size, float y, std::uint8_t role);

// The positions of a face's vertices.
std::vector<glm::vec3> kit_points(const model::kit::KitFace& face);

// Each face's convex polygon, or none, as the kit finds them.
std::vector<std::optional<model::kit::Polygon>> kit_polygons(std::span<const model::kit::KitFace> faces);

// Neighbours of another piece (number `piece`) made from the faces.
std::vector<model::kit::Neighbour> kit_neighbours(std::span<const model::kit::KitFace> faces, std::size_t piece);

}  // namespace zarn_render::testing
