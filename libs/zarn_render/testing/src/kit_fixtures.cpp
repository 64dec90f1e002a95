#include "zarn_render/testing/kit_fixtures.hpp"

#include <array>

#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/vertex.hpp"

namespace zarn_render::testing {

using model::kit::KitFace;

KitFace kit_face(std::span<const glm::vec3> corners, std::uint8_t role) {
  KitFace face;
  face.normal = model::face_normal(corners);
  const std::vector<glm::vec2> uvs = model::polygon_uvs(corners, face.normal);
  for (std::size_t i = 0; i < corners.size(); ++i) {
    model::ModelVertex vertex;
    vertex.position = corners[i];
    vertex.normal = model::pack_normal(face.normal, 0.5f);
    vertex.uv = model::pack_uv(i < uvs.size() ? uvs[i] : glm::vec2(0.0f));
    vertex.layer = model::layer_word(3, 1, 0);
    vertex.color = model::pack_color({200, 120, 60}, 0.0f);
    vertex.piece = model::piece_word(0);
    face.vertices.push_back(vertex);
  }
  face.open_edges.assign(corners.size(), 0);
  face.colour = {200, 120, 60};
  face.role = role;
  return face;
}

KitFace kit_quad(glm::vec3 corner, glm::vec3 a, glm::vec3 b, std::uint8_t role) {
  const std::array<glm::vec3, 4> corners{corner, corner + a, corner + a + b, corner + b};
  return kit_face(corners, role);
}

std::vector<KitFace> kit_vehicle() {
  using model::kit::kRoleBoltedPlate;
  using model::kit::kRoleSidePanel;
  return {kit_quad({1.5f, 0, 0}, {0, 0, 8}, {0, 2, 0}, kRoleSidePanel),
          kit_quad({-1.5f, 0, 0}, {0, 2, 0}, {0, 0, 8}, kRoleSidePanel),
          kit_quad({-1.5f, 2, 0}, {3, 0, 0}, {0, 0, 8}, kRoleBoltedPlate)};
}

std::vector<KitFace> kit_deck(int columns, int rows, float size, float y, std::uint8_t role) {
  std::vector<KitFace> faces;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      faces.push_back(
          kit_quad({static_cast<float>(column) * size, y, static_cast<float>(row) * size}, {size, 0, 0}, {0, 0, size}, role));
    }
  }
  return faces;
}

std::vector<glm::vec3> kit_points(const KitFace& face) {
  std::vector<glm::vec3> points;
  for (const model::ModelVertex& vertex : face.vertices) {
    points.push_back(vertex.position);
  }
  return points;
}

std::vector<std::optional<model::kit::Polygon>> kit_polygons(std::span<const KitFace> faces) {
  std::vector<std::optional<model::kit::Polygon>> polygons;
  for (const KitFace& face : faces) {
    polygons.push_back(model::kit::convex(kit_points(face), face.normal));
  }
  return polygons;
}

std::vector<model::kit::Neighbour> kit_neighbours(std::span<const KitFace> faces, std::size_t piece) {
  std::vector<model::kit::Neighbour> neighbours;
  for (const KitFace& face : faces) {
    if (auto neighbour = model::kit::Neighbour::create(piece, kit_points(face), face.normal)) {
      neighbours.push_back(std::move(*neighbour));
    }
  }
  return neighbours;
}

}  // namespace zarn_render::testing
