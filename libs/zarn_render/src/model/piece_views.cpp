#include "zarn_render/model/piece_views.hpp"

#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/geometry_helpers.hpp"
#include "zarn_render/model/texture_info.hpp"

namespace zarn_render::model {
namespace {

constexpr std::size_t kFewestFaceCorners = 3;

}  // namespace

std::vector<glm::vec3> rest_offsets(const zarn_formats::model3do::Model3do& model) {
  std::vector<glm::vec3> offsets;
  offsets.reserve(model.pieces.size());
  for (std::size_t i = 0; i < model.pieces.size(); ++i) {
    const auto& piece = model.pieces[i];
    const glm::vec3 own = model_position(piece.offset);
    offsets.push_back(piece.parent && *piece.parent < i ? offsets[*piece.parent] + own : own);
  }
  return offsets;
}

std::optional<std::size_t> ground_plate(const zarn_formats::model3do::Piece& piece, float origin_height) {
  if (piece.selection) {
    return piece.selection;
  }
  return unflagged_ground_plate(piece, origin_height);
}

std::vector<DrawnPrimitive> drawn_primitives(const zarn_formats::model3do::Piece& piece, float origin_height) {
  const std::optional<std::size_t> plate = ground_plate(piece, origin_height);
  std::vector<DrawnPrimitive> drawn;
  for (std::size_t i = 0; i < piece.primitives.size(); ++i) {
    const auto& primitive = piece.primitives[i];
    if (i == plate || primitive.indices.size() < kFewestFaceCorners) {
      continue;
    }
    bool bad_index = false;
    std::vector<glm::vec3> points = primitive_points(primitive.indices, piece.vertices, bad_index);
    if (bad_index) {
      continue;
    }
    drawn.push_back({i, primitive.texture, primitive.colour, std::move(points)});
  }
  return drawn;
}

std::vector<PiecePolygons> piece_views(const zarn_formats::model3do::Model3do& model, bool mending) {
  const std::vector<glm::vec3> offsets = rest_offsets(model);
  std::vector<PiecePolygons> views;
  views.reserve(model.pieces.size());
  for (std::size_t i = 0; i < model.pieces.size(); ++i) {
    const auto& piece = model.pieces[i];
    PiecePolygons view;
    for (DrawnPrimitive& primitive : drawn_primitives(piece, offsets[i].y)) {
      view.polygons.push_back(std::move(primitive.points));
    }
    view.offset = offsets[i];
    view.mend = mending && !is_effect_piece(piece.name);
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace zarn_render::model
