#include "zarn_render/model/pads.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

#include "zarn_base/numeric.hpp"
#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/piece_views.hpp"

namespace zarn_render::model::pads {
namespace {

constexpr float kPadLowest = -0.75f;
constexpr float kLayerBottom = 0.15f;
constexpr float kLayerTop = 0.25f;
constexpr float kPadFlatness = 0.3f;
constexpr float kLeastPadSpan = 0.001f;
constexpr float kPlateFlatness = 0.01f;
constexpr float kPlateHighest = 0.5f;
constexpr float kPlateFacing = -0.99f;
constexpr float kFixedOne = 65536.0f;
constexpr std::size_t kPlateCorners = 4;

}  // namespace

std::size_t lift_ground_pads(zarn_formats::model3do::Model3do& model) {
  const std::vector<glm::vec3> origins = rest_offsets(model);
  constexpr float kGreatest = std::numeric_limits<float>::max();
  float low = kGreatest;
  float next = kGreatest;
  std::vector<std::pair<std::size_t, std::uint16_t>> moved;
  for (std::size_t p = 0; p < model.pieces.size(); ++p) {
    const auto& piece = model.pieces[p];
    const float height = origins[p].y;
    for (const auto& primitive : piece.primitives) {
      if (primitive.indices.size() <= 2) {
        continue;
      }
      std::size_t corners = 0;
      float f = kGreatest;
      float g = -kGreatest;
      for (const std::uint16_t index : primitive.indices) {
        if (index >= piece.vertices.size()) {
          continue;
        }
        const float y = height + static_cast<float>(piece.vertices[index].y) / kFixedOne;
        f = std::min(f, y);
        g = std::max(g, y);
        ++corners;
      }
      if (corners <= 2 || g - f > kPadFlatness) {
        continue;
      }
      if (f >= kPadLowest && g < kLayerBottom) {
        for (const std::uint16_t index : primitive.indices) {
          moved.emplace_back(p, index);
        }
        low = std::min(low, f);
      } else if (f >= kLayerBottom) {
        next = std::min(next, f);
      }
    }
  }
  if (moved.empty()) {
    return 0;
  }
  std::ranges::sort(moved);
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());

  const float top = std::min((next + kLayerBottom) * 0.5f, kLayerTop);
  const float scale = (top - kLayerBottom) / std::max(kLayerBottom - low, kLeastPadSpan);
  for (const auto& [p, index] : moved) {
    auto& piece = model.pieces[p];
    if (index >= piece.vertices.size()) {
      continue;
    }
    const float origin = origins[p].y;
    std::int32_t& stored = piece.vertices[index].y;
    const float y = origin + static_cast<float>(stored) / kFixedOne;
    const float lifted = kLayerBottom + scale * (y - low);
    // A piece far from the model's origin could push the stored value out of range: saturate.
    stored = zarn_base::saturate_cast<std::int32_t>(std::round((static_cast<double>(lifted) - origin) * kFixedOne));
  }
  return moved.size();
}

std::size_t flag_ground_plates(zarn_formats::model3do::Model3do& model) {
  const std::vector<glm::vec3> origins = rest_offsets(model);
  glm::vec3 least(std::numeric_limits<float>::max());
  glm::vec3 greatest(-std::numeric_limits<float>::max());
  bool any = false;
  for (std::size_t p = 0; p < model.pieces.size(); ++p) {
    for (const auto& vertex : model.pieces[p].vertices) {
      const glm::vec3 point = origins[p] + model_position(vertex);
      least = glm::min(least, point);
      greatest = glm::max(greatest, point);
      any = true;
    }
  }
  if (!any) {
    return 0;
  }
  const glm::vec3 extent = greatest - least;

  std::size_t found = 0;
  for (std::size_t p = 0; p < model.pieces.size(); ++p) {
    auto& piece = model.pieces[p];
    // (key, primitive index): the largest key first, equal keys by the lowest index.
    std::vector<std::pair<float, std::size_t>> candidates;
    for (std::size_t i = 0; i < piece.primitives.size(); ++i) {
      const auto& primitive = piece.primitives[i];
      if (primitive.texture || primitive.indices.size() != kPlateCorners || piece.selection == i) {
        continue;
      }
      bool error = false;
      std::vector<glm::vec3> corners = primitive_points(primitive.indices, piece.vertices, error);
      if (error) {
        continue;
      }
      glm::vec3 low(std::numeric_limits<float>::max());
      glm::vec3 high(-std::numeric_limits<float>::max());
      bool level = true;
      for (glm::vec3& corner : corners) {
        corner += origins[p];
        low = glm::min(low, corner);
        high = glm::max(high, corner);
      }
      for (const glm::vec3& corner : corners) {
        level = level && std::abs(corner.y - corners[0].y) <= kPlateFlatness;
      }
      const glm::vec3 size = high - low;
      if (!level || corners[0].y > kPlateHighest || size.x < extent.x * 0.5f || size.z < extent.z * 0.5f ||
          !(face_normal(corners).y < kPlateFacing)) {
        continue;
      }
      candidates.emplace_back(size.x * size.z, i);
    }
    std::ranges::sort(candidates, [](const auto& a, const auto& b) {
      return std::tie(b.first, a.second) < std::tie(a.first, b.second);
    });
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      const std::size_t i = candidates[k].second;
      if (k == 0 && !piece.selection) {
        piece.selection = i;
      } else {
        piece.primitives[i].indices.clear();
      }
    }
    found += candidates.size();
  }
  return found;
}

}  // namespace zarn_render::model::pads
