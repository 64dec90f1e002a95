// Kit parts: rebuilds a piece's faces as its kit mesh, in which roomy flat faces become raised inset
// plates (with bolt heads, or as a grid of plates), vehicle sides get wheels and a track, and every
// other face is copied as it is. The model library calls `build` once per piece on the thread that
// builds the model; it never fails on geometry. Pure functions of their arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/kit/mesh.hpp"

namespace zarn_render::model::kit {

// A flat convex face of any piece of the model, in the model's frame.
struct Neighbour {
  Polygon polygon;
  std::size_t piece = 0;
  glm::vec3 normal{0.0f};  // unit
  float radius = 0.0f;     // the farthest point from the polygon's centre

  // None when the points are no convex polygon along `normal`.
  static std::optional<Neighbour> create(std::size_t piece, std::vector<glm::vec3> points, glm::vec3 normal);
};

// Where the piece being built lies in its model.
struct Context {
  std::span<const Neighbour> neighbours;  // of every piece of the model
  std::size_t piece = 0;                  // the index of this piece
  glm::vec3 origin{0.0f};                 // the piece's origin in the model's frame
};

// The bolts and wheels a model may still get, shared by all its pieces.
struct Allowance {
  static constexpr std::uint32_t kModelBolts = 48;
  static constexpr std::uint32_t kModelWheels = 32;
  std::uint32_t bolts = kModelBolts;
  std::uint32_t wheels = kModelWheels;
};

// Pieces of more faces than this are not searched for room: they get no plates.
inline constexpr std::size_t kMostSearchedFaces = 2048;

// Whether the point lies within the convex polygon seen along `normal`, with a margin of 0.05.
bool inside(const Polygon& polygon, glm::vec3 normal, glm::vec3 point);

// Whether `other` overlaps `container` seen along `normal`: its centre, or one of its points moved
// 15 % toward it, lies inside the container.
bool overlaps(const Polygon& container, const Polygon& other, glm::vec3 normal);

// Per face, how much room lies in front of it before another piece's parallel face (+infinity
// when none): 0 for a face drawn twice (the added copy's, when only one is added), for a parallel
// face closer than 0.09, and for every face of a piece of more than 2048 faces. `polygons` holds
// each face's convex polygon, or none (no room is measured for it).
std::vector<float> clearances(std::span<const KitFace> faces, std::span<const std::optional<Polygon>> polygons,
                              const Context& context);

// The piece's kit mesh; takes the bolts and wheels it uses from `allowance`.
Kit build(std::span<const KitFace> faces, const Context& context, Allowance& allowance);

}  // namespace zarn_render::model::kit
