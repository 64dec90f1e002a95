// The kit mesh of one piece and its shapes: the input face record every kit stage reads, convex
// polygons, raised inset plates, hexagonal bolt heads and capped prisms (wheels and hubs), all
// written into one growing mesh in the model vertex format. Pure functions of their arguments: any
// thread (the model build calls them on its own thread).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/connectors.hpp"
#include "zarn_render/model/kit/paint_map.hpp"
#include "zarn_render/model/vertex.hpp"

namespace zarn_render::model::kit {

// Kit roles of a face, chosen by the model library.
inline constexpr std::uint8_t kRoleBoltedPlate = 0;
inline constexpr std::uint8_t kRolePlate = 1;
inline constexpr std::uint8_t kRoleSidePanel = 2;

// One drawn face of a piece as the kit reads it.
struct KitFace {
  std::vector<ModelVertex> vertices;        // in winding order, at least one
  std::vector<std::uint8_t> open_edges;     // per edge i (vertex i to i + 1): bit 0 set = open
  std::vector<std::uint8_t> inner_edges;    // per edge: non-zero = between two cells of a plate grid
  const PaintMap* paint = nullptr;          // the texture's paint map, when it has one (not owned)
  glm::vec3 normal{0.0f, 1.0f, 0.0f};       // the flat unit normal
  std::array<std::uint8_t, 3> colour{};     // r, g, b
  std::uint8_t role = kRoleBoltedPlate;
  std::uint8_t team_paint = 0;              // bit 0: takes team colour
  std::uint8_t added = 0;                   // bit 0: added by an earlier mending stage
};

// A piece's kit mesh: vertices, three indices a triangle, and what was made.
struct Kit {
  std::vector<ModelVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::uint32_t plates = 0;
  std::uint32_t bolts = 0;
  std::uint32_t wheels = 0;

  // Appends the triangle a, b, c (indices into `vertices`), turned to face along `want`; a
  // degenerate triangle keeps its order.
  void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, glm::vec3 want);
};

// A flat convex polygon.
struct Polygon {
  std::vector<glm::vec3> points;
  glm::vec3 centre{0.0f};  // the mean of the points
  float area = 0.0f;
};

// The points as a convex polygon seen along `normal`: none for fewer than three points, a point
// more than 0.05 off the plane through their mean, or a corner turning against the first.
std::optional<Polygon> convex(std::vector<glm::vec3> points, glm::vec3 normal);

// The top of a plate: its corners and how high it stands over the face.
struct PlateTop {
  std::vector<glm::vec3> points;
  float lift = 0.0f;
};

// Builds a plate inset from the face's closed edges over `polygon` (the face's convex polygon, one
// point per vertex), raised by at most `clearance` unless an edge is open. None, adding nothing,
// when every edge is open or the inset outline folds or thins below 0.15.
std::optional<PlateTop> plate(Kit& kit, const KitFace& face, const Polygon& polygon, float clearance);

// Adds four bolt heads near the corners of a four-cornered plate top when the plate is large
// enough, the face is not an added one, the heads fit under `headroom` and `budget` (the model's
// bolts left) holds four; each head takes one from it.
void bolts(Kit& kit, const KitFace& face, const std::vector<glm::vec3>& top, float area, float headroom,
           std::uint32_t& budget);

using Material = connectors::Material;
inline constexpr Material kTyre{0.04f, {38, 37, 35}, 0.82f};
inline constexpr Material kHub{0.8f, {128, 130, 127}, 0.38f};

struct CylinderShape {
  std::uint32_t segments = 0;
  glm::vec3 centre{0.0f};
  glm::vec3 axis{0.0f, 1.0f, 0.0f};  // unit
  float radius = 0.0f;
  float height = 0.0f;
};

// Adds a prism of `segments` sides from `centre` along the axis with a cap at the far end and none
// at the base: 3 x segments vertices, 3 x segments - 2 triangles.
void cylinder(Kit& kit, std::uint32_t piece_word, const CylinderShape& shape, const Material& material);

// The vertex every kit shape starts from: no texture, one frame, its own finish, edge distances
// 4096, no wear, no tread, the given piece word.
ModelVertex template_vertex(std::uint32_t piece_word);

// The normal bytes of a direction (x, y, z times 127, cut toward zero) with the given fourth byte;
// (0, 127, 0) when the direction has no length.
std::array<std::int8_t, 4> normal_bytes(glm::vec3 direction, std::int8_t w);

// Appends a face's vertices as they are with fan triangles (b, b + k + 1, b + k), which face the
// way the outline's face normal does.
void flat_copy(Kit& kit, const std::vector<ModelVertex>& vertices);

}  // namespace zarn_render::model::kit
