#include "zarn_render/model/sight.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "zarn_base/numeric.hpp"

namespace zarn_render::model::sight {
namespace {

constexpr float kSmallestRadius = 0.5f;
constexpr float kSmallestDoubledArea = 0.000000001f;
constexpr float kEdgeOnFacing = 0.05f;
constexpr float kDepthBias = 0.02f;
constexpr std::uint32_t kNoOwner = std::numeric_limits<std::uint32_t>::max();

// (b - a) x (p - a) in the grid plane: positive when p lies left of a -> b.
float edge_value(glm::vec2 a, glm::vec2 b, glm::vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// The grid side for a covered size: ceil(size / texel) within 16 .. largest.
std::uint32_t grid_side(float covered, float texel, std::uint32_t largest) {
  const auto cells = zarn_base::saturate_cast<std::int64_t>(std::ceil(covered / texel));
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(cells, kSmallestGrid, largest));
}

}  // namespace

DepthGrid::DepthGrid(glm::vec3 low, glm::vec3 high, glm::vec3 direction, std::uint32_t largest, float texel)
    : direction_(direction) {
  if (largest < kSmallestGrid) {
    std::fputs("sight::look: a largest grid side below 16 is a programming error\n", stderr);
    std::abort();
  }
  centre_ = (low + high) * 0.5f;
  radius_ = std::max(glm::length(high - low) * 0.5f, kSmallestRadius);
  side_ = grid_side(2.0f * radius_, texel, largest);
  cell_ = 2.0f * radius_ / static_cast<float>(side_);
  // The cross product of the direction with the up axis; straight up or down has none.
  const glm::vec3 across(-direction.z, 0.0f, direction.x);
  const float reciprocal = 1.0f / std::sqrt(glm::dot(across, across));
  right_ = std::isfinite(reciprocal) && reciprocal > 0.0f ? across * reciprocal : glm::vec3(1.0f, 0.0f, 0.0f);
  up_ = glm::cross(right_, direction);
  const std::size_t cells = static_cast<std::size_t>(side_) * side_;
  depth_.assign(cells, std::numeric_limits<float>::max());
  owner_.assign(cells, kNoOwner);
}

void DepthGrid::draw(std::uint32_t index, const std::array<glm::vec3, 3>& corners, glm::vec3 normal) {
  std::array<glm::vec2, 3> at{};
  std::array<float, 3> depth{};
  for (std::size_t k = 0; k < 3; ++k) {
    const glm::vec3 relative = corners[k] - centre_;
    at[k] = {(glm::dot(relative, right_) + radius_) / cell_, (glm::dot(relative, up_) + radius_) / cell_};
    depth[k] = glm::dot(relative, direction_);
  }
  const float doubled_area = edge_value(at[0], at[1], at[2]);
  if (!(std::fabs(doubled_area) >= kSmallestDoubledArea)) {
    return;
  }
  const bool away = glm::dot(direction_, normal) > kEdgeOnFacing;
  const float bias = away ? -kDepthBias : kDepthBias;
  if (turned_away_.size() <= index) {
    turned_away_.resize(static_cast<std::size_t>(index) + 1, false);
  }
  turned_away_[index] = away;

  const glm::vec2 low = glm::min(glm::min(at[0], at[1]), at[2]);
  const glm::vec2 high = glm::max(glm::max(at[0], at[1]), at[2]);
  const auto last = static_cast<std::int64_t>(side_) - 1;
  const auto first_column = std::max<std::int64_t>(zarn_base::saturate_cast<std::int64_t>(std::floor(low.x)), 0);
  const auto last_column = std::min<std::int64_t>(zarn_base::saturate_cast<std::int64_t>(std::ceil(high.x)), last);
  const auto first_row = std::max<std::int64_t>(zarn_base::saturate_cast<std::int64_t>(std::floor(low.y)), 0);
  const auto last_row = std::min<std::int64_t>(zarn_base::saturate_cast<std::int64_t>(std::ceil(high.y)), last);
  for (std::int64_t row = first_row; row <= last_row; ++row) {
    for (std::int64_t column = first_column; column <= last_column; ++column) {
      const glm::vec2 centre(static_cast<float>(column) + 0.5f, static_cast<float>(row) + 0.5f);
      const float w0 = edge_value(at[1], at[2], centre) / doubled_area;
      const float w1 = edge_value(at[2], at[0], centre) / doubled_area;
      const float w2 = edge_value(at[0], at[1], centre) / doubled_area;
      if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) {
        continue;
      }
      const float z = w0 * depth[0] + w1 * depth[1] + w2 * depth[2];
      const std::size_t cell = static_cast<std::size_t>(row) * side_ + static_cast<std::size_t>(column);
      if (z < depth_[cell] + bias) {
        depth_[cell] = z;
        owner_[cell] = index;
      }
    }
  }
}

float DepthGrid::finish(std::span<float> back_areas) const {
  const float cell_area = cell_ * cell_;
  float total = 0.0f;
  for (const std::uint32_t owner : owner_) {
    if (owner == kNoOwner) {
      continue;
    }
    total += cell_area;
    if (turned_away_[owner] && owner < back_areas.size()) {
      back_areas[owner] += cell_area;
    }
  }
  return total;
}

}  // namespace zarn_render::model::sight
