#include "zarn_render/model/face_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace zarn_render::model {
namespace {

constexpr float kFixedPointOne = 65536.0f;
constexpr float kSmallestExtent = 0.001f;
constexpr float kSmallestSide = 0.001f;
constexpr float kSmallestDensity = 0.000001f;
constexpr float kStretchedFrom = 3.0f;
constexpr float kStreakyFrom = 0.012f;
constexpr std::size_t kStreakTexels = 2;

bool usable_reciprocal(float reciprocal) { return std::isfinite(reciprocal) && reciprocal > 0.0f; }

// The unit vector along `v`, or `fallback` when it has no usable length.
glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
  const float reciprocal = 1.0f / std::sqrt(glm::dot(v, v));
  return usable_reciprocal(reciprocal) ? v * reciprocal : fallback;
}

}  // namespace

glm::vec3 model_position(zarn_formats::model3do::Vec3 vertex) {
  return {static_cast<float>(vertex.x) / kFixedPointOne, static_cast<float>(vertex.y) / kFixedPointOne,
          -(static_cast<float>(vertex.z) / kFixedPointOne)};
}

glm::vec3 newell_sum(std::span<const glm::vec3> points) {
  glm::vec3 sum(0.0f);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const glm::vec3 a = points[i];
    const glm::vec3 b = points[(i + 1) % points.size()];
    sum.x += (a.y - b.y) * (a.z + b.z);
    sum.y += (a.z - b.z) * (a.x + b.x);
    sum.z += (a.x - b.x) * (a.y + b.y);
  }
  return sum;
}

glm::vec3 face_normal(std::span<const glm::vec3> points) {
  const glm::vec3 sum = newell_sum(points);
  const float reciprocal = 1.0f / std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
  if (!usable_reciprocal(reciprocal)) {
    return {0.0f, -1.0f, 0.0f};
  }
  return {-sum.x * reciprocal, -sum.y * reciprocal, -sum.z * reciprocal};
}

float face_area(std::span<const ModelVertex> vertices) {
  float area = 0.0f;
  for (std::size_t i = 1; i + 1 < vertices.size(); ++i) {
    const glm::vec3 first = vertices[i].position - vertices[0].position;
    const glm::vec3 second = vertices[i + 1].position - vertices[0].position;
    area += 0.5f * glm::length(glm::cross(first, second));
  }
  return area;
}

std::vector<glm::vec2> polygon_uvs(std::span<const glm::vec3> points, glm::vec3 normal) {
  static constexpr std::array<glm::vec2, 4> kCorners{glm::vec2{0, 0}, glm::vec2{1, 0}, glm::vec2{1, 1}, glm::vec2{0, 1}};
  if (points.size() == 3 || points.size() == 4) {
    return {kCorners.begin(), kCorners.begin() + static_cast<std::ptrdiff_t>(points.size())};
  }
  if (points.size() < 2) {
    return {};
  }
  const glm::vec3 u_axis = unit_or(points[1] - points[0], {1.0f, 0.0f, 0.0f});
  const glm::vec3 v_axis = unit_or(glm::cross(normal, u_axis), {0.0f, 0.0f, 1.0f});
  constexpr float kLargest = std::numeric_limits<float>::max();
  glm::vec2 low(kLargest);
  glm::vec2 high(-kLargest);
  std::vector<glm::vec2> projected;
  projected.reserve(points.size());
  for (const glm::vec3& point : points) {
    const glm::vec3 offset = point - points[0];
    const glm::vec2 q(glm::dot(offset, u_axis), glm::dot(offset, v_axis));
    low = glm::min(low, q);
    high = glm::max(high, q);
    projected.push_back(q);
  }
  const glm::vec2 extent = glm::max(high - low, glm::vec2(kSmallestExtent));
  for (glm::vec2& q : projected) {
    q = (q - low) / extent;
  }
  return projected;
}

std::optional<std::array<glm::vec2, 4>> brushed_uvs(std::span<const glm::vec3> points, const kit::PaintMap* paint) {
  if (paint == nullptr || points.size() != 4) {
    return std::nullopt;
  }
  const auto& p = points;
  const float side_u = std::max((glm::distance(p[1], p[0]) + glm::distance(p[2], p[3])) * 0.5f, kSmallestSide);
  const float side_v = std::max((glm::distance(p[2], p[1]) + glm::distance(p[3], p[0])) * 0.5f, kSmallestSide);
  const auto width = static_cast<float>(paint->width());
  const auto height = static_cast<float>(paint->height());
  const float density_u = width / side_u;
  const float density_v = height / side_v;
  if (std::max(density_u, density_v) / std::max(std::min(density_u, density_v), kSmallestDensity) < kStretchedFrom) {
    return std::nullopt;
  }
  const bool v_stretched = density_v < density_u;
  if (paint->streaky(v_stretched).first < kStreakyFrom) {
    return std::nullopt;
  }
  const float start = paint->stripe_lines(v_stretched, kStreakTexels).first;
  if (v_stretched) {
    const float end = start + static_cast<float>(kStreakTexels) / height;
    return std::array<glm::vec2, 4>{glm::vec2{0, start}, glm::vec2{1, start}, glm::vec2{1, end}, glm::vec2{0, end}};
  }
  const float end = start + static_cast<float>(kStreakTexels) / width;
  return std::array<glm::vec2, 4>{glm::vec2{start, 0}, glm::vec2{end, 0}, glm::vec2{end, 1}, glm::vec2{start, 1}};
}

std::vector<glm::vec3> primitive_points(std::span<const std::uint16_t> indices,
                                        std::span<const zarn_formats::model3do::Vec3> vertices, bool& error) {
  std::vector<glm::vec3> points;
  points.reserve(indices.size());
  for (const std::uint16_t index : indices) {
    if (index >= vertices.size()) {
      error = true;
      break;
    }
    points.push_back(model_position(vertices[index]));
  }
  return points;
}

}  // namespace zarn_render::model
