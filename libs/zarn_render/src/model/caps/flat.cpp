#include "zarn_render/model/caps/flat.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>

namespace zarn_render::model::caps {
namespace {

constexpr float kSmallestFlatArea = 1e-4f;
constexpr std::size_t kMostPartCorners = 24;
constexpr float kSmallHalfShare = 0.2f;
constexpr float kLeastHalfFacing = -0.2f;
constexpr float kKnownPlaneFacing = 0.98f;
constexpr float kFacingAbove = 0.05f;
constexpr float kSampleLift = 0.02f;
constexpr float kSampleInset = 0.3f;

Plane plane_of(std::span<const glm::vec3> points, std::span<const std::uint32_t> indices) {
  std::vector<glm::vec3> corners;
  corners.reserve(indices.size());
  for (const std::uint32_t i : indices) {
    corners.push_back(points[i]);
  }
  return plane(corners);
}

bool planar(const Plane& p) { return p.spread <= tolerance(p.area); }

// Whether the half of a polygon with plane `whole` can be one of its planar parts.
bool valid_half(std::span<const glm::vec3> points, std::span<const std::uint32_t> half, const Plane& whole,
                std::span<const KnownPlane> known, Plane& own) {
  own = plane_of(points, half);
  const float reach = tolerance(own.area);
  if (own.spread > reach) {
    return false;
  }
  if (half.size() <= 3 && own.area < kSmallHalfShare * whole.area) {
    return false;
  }
  if (!(glm::dot(own.normal, whole.normal) > kLeastHalfFacing)) {
    return false;
  }
  for (const KnownPlane& plane : known) {
    if (!(std::fabs(glm::dot(own.normal, plane.normal)) > kKnownPlaneFacing)) {
      continue;
    }
    const bool lies_in = std::all_of(half.begin(), half.end(), [&](std::uint32_t i) {
      return std::fabs(glm::dot(plane.normal, points[i] - plane.point)) <= reach;
    });
    if (lies_in) {
      return false;
    }
  }
  return true;
}

// The halves of a polygon cut at the diagonal (i, j): corners i .. j, and j .. n - 1, 0 .. i.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> halves(std::span<const std::uint32_t> polygon,
                                                                          std::size_t i, std::size_t j) {
  std::vector<std::uint32_t> a(polygon.begin() + static_cast<std::ptrdiff_t>(i),
                               polygon.begin() + static_cast<std::ptrdiff_t>(j) + 1);
  std::vector<std::uint32_t> b(polygon.begin() + static_cast<std::ptrdiff_t>(j), polygon.end());
  b.insert(b.end(), polygon.begin(), polygon.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  return {std::move(a), std::move(b)};
}

}  // namespace

std::optional<Flat> Flat::create(std::span<const glm::vec3> points, glm::vec3 offset) {
  if (points.size() < 3) {
    return std::nullopt;
  }
  const Plane p = plane(points);
  if (!(p.area >= kSmallestFlatArea)) {
    return std::nullopt;
  }
  Flat flat;
  const glm::vec3 n = p.normal;
  flat.normal = n;
  flat.origin = points[0] + offset;
  std::tie(flat.u, flat.v) = flat_frame(n);
  flat.min = points[0] + offset;
  flat.max = flat.min;
  flat.outline.reserve(points.size());
  for (const glm::vec3& point : points) {
    const glm::vec3 q = point + offset;
    flat.outline.push_back(flat.image(q));
    flat.min = glm::min(flat.min, q);
    flat.max = glm::max(flat.max, q);
  }
  return flat;
}

glm::vec2 Flat::image(glm::vec3 q) const {
  const glm::vec3 d = q - origin;
  return {glm::dot(d, u), glm::dot(d, v)};
}

bool Flat::inside(glm::vec3 q) const {
  if (outline.empty()) {
    return false;
  }
  const glm::vec2 p = image(q);
  bool odd = false;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const glm::vec2 a = outline[i];
    const glm::vec2 b = outline[(i + 1) % outline.size()];
    if ((p.y < a.y) != (p.y < b.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
      odd = !odd;
    }
  }
  return odd;
}

bool Flat::covers(glm::vec3 q, float reach) const {
  if (glm::any(glm::lessThan(q, min - reach)) || glm::any(glm::greaterThan(q, max + reach))) {
    return false;
  }
  if (!(std::fabs(glm::dot(normal, q - origin)) <= reach)) {
    return false;
  }
  return inside(q);
}

bool flat_parts(std::span<const glm::vec3> points, std::span<const std::uint32_t> polygon, int depth,
                std::span<const KnownPlane> known, std::vector<std::vector<std::uint32_t>>& parts) {
  const Plane whole = plane_of(points, polygon);
  if (planar(whole)) {
    parts.emplace_back(polygon.begin(), polygon.end());
    return true;
  }
  const std::size_t n = polygon.size();
  if (depth <= 0 || n < 4 || n > kMostPartCorners) {
    return false;
  }
  std::optional<std::pair<std::size_t, std::size_t>> chosen;
  float best = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) {
        continue;
      }
      const auto [a, b] = halves(polygon, i, j);
      for (const auto* half : {&a, &b}) {
        Plane own;
        if (valid_half(points, *half, whole, known, own) && (!chosen || own.area > best)) {
          chosen = {i, j};
          best = own.area;
        }
      }
    }
  }
  if (!chosen) {
    return false;
  }
  const auto [a, b] = halves(polygon, chosen->first, chosen->second);
  return flat_parts(points, a, depth - 1, known, parts) && flat_parts(points, b, depth - 1, known, parts);
}

const std::array<glm::vec3, 8>& view_directions() {
  static const std::array<glm::vec3, 8> directions = [] {
    constexpr float kTurnRadians = 6.2831855f;
    constexpr float kEighth = 0.125f;
    constexpr float kRise = 2.0f;
    std::array<glm::vec3, 8> list{};
    for (std::size_t k = 0; k < list.size(); ++k) {
      const float theta = static_cast<float>(k) * kTurnRadians * kEighth;
      const float sine = std::sin(theta);
      const float cosine = std::cos(theta);
      list[k] = glm::vec3(sine, kRise, cosine) / std::sqrt(sine * sine + cosine * cosine + kRise * kRise);
    }
    return list;
  }();
  return directions;
}

bool seen_from_above(std::span<const glm::vec3> points, glm::vec3 normal, std::span<const Triangle> occluders) {
  glm::vec3 centre(0.0f);
  for (const glm::vec3& p : points) {
    centre += p;
  }
  centre /= static_cast<float>(std::max<std::size_t>(points.size(), 1));
  std::vector<glm::vec3> samples{centre};
  for (const glm::vec3& p : points) {
    samples.push_back(p + (centre - p) * kSampleInset);
  }
  for (const glm::vec3& d : view_directions()) {
    if (!(glm::dot(normal, d) > kFacingAbove)) {
      continue;
    }
    if (occluders.empty()) {
      return true;
    }
    for (const glm::vec3& sample : samples) {
      const glm::vec3 origin = sample + normal * kSampleLift;
      const bool blocked = std::any_of(occluders.begin(), occluders.end(),
                                       [&](const Triangle& t) { return ray_hit(t, origin, d).has_value(); });
      if (!blocked) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace zarn_render::model::caps
