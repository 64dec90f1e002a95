#include "zarn_render/model/joints.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <utility>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>

#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/texture_info.hpp"

namespace zarn_render::model::joints {
namespace {

constexpr float kLevel = 0.999f;
constexpr float kTolerance = 0.02f;
constexpr float kLeastSpan = 0.5f;
constexpr float kGreatestSpan = 8.0f;
constexpr float kBand = 0.25f;
constexpr float kHalfSize = 0.15f;
constexpr float kPivotMargin = 0.1f;
constexpr float kHullTurn = 1e-6f;
constexpr float kLeastSquaredLength = 1e-8f;
constexpr std::size_t kFewestChildren = 3;
constexpr std::size_t kFewestChildPolygons = 4;
constexpr std::size_t kFewestPlateCorners = 3;
constexpr std::size_t kMostPlateCorners = 8;

float turn(glm::vec3 a, glm::vec3 b, glm::vec3 p) {
  return (p.z - a.z) * (b.x - a.x) - (p.x - a.x) * (b.z - a.z);
}

// Whether the point lies on both sides of the plate's edges beyond the tolerance.
bool outside(const Polygon& plate, glm::vec3 p) {
  bool left = false;
  bool right = false;
  for (std::size_t i = 0; i < plate.size(); ++i) {
    const float t = turn(plate[i], plate[(i + 1) % plate.size()], p);
    left = left || t > kTolerance;
    right = right || t < -kTolerance;
  }
  return left && right;
}

float distance_to_outline(const Polygon& plate, float x, float z) {
  float best = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < plate.size(); ++i) {
    const glm::vec3 a = plate[i];
    const glm::vec3 b = plate[(i + 1) % plate.size()];
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float t = std::clamp(((x - a.x) * dx + (z - a.z) * dz) / std::max(dx * dx + dz * dz, kLeastSquaredLength),
                               0.0f, 1.0f);
    best = std::min(best, std::hypot(x - (a.x + t * dx), z - (a.z + t * dz)));
  }
  return best;
}

glm::vec3 fixed_offset(const zarn_formats::model3do::Vec3& offset) { return model_position(offset); }

std::vector<Polygon> hub_support(const zarn_formats::model3do::Model3do& model, std::span<const PiecePolygons> pieces,
                                 std::size_t index) {
  const auto& piece = model.pieces[index];
  const std::vector<Polygon>& own = pieces[index].polygons;
  if (own.size() != 1 || !piece.parent || is_effect_piece(piece.name) || piece.children.size() < kFewestChildren ||
      std::ranges::any_of(piece.primitives, [](const auto& p) { return p.texture.has_value(); })) {
    return {};
  }
  const Polygon& plate = own[0];
  if (plate.size() < kFewestPlateCorners || plate.size() > kMostPlateCorners ||
      std::abs(face_normal(plate).y) < kLevel) {
    return {};
  }
  glm::vec3 least = plate[0];
  glm::vec3 greatest = plate[0];
  for (const glm::vec3& p : plate) {
    least = glm::min(least, p);
    greatest = glm::max(greatest, p);
  }
  const glm::vec3 size = greatest - least;
  const float span = std::min(size.x, size.z);
  if (span < kLeastSpan || std::max(size.x, size.z) > kGreatestSpan || size.y > kTolerance) {
    return {};
  }
  for (const glm::vec3& p : plate) {
    if (outside(plate, p)) {
      return {};
    }
  }
  const float mid = (least.y + greatest.y) * 0.5f;
  float low = mid;
  float high = mid;
  int above = 0;
  int below = 0;
  Polygon extra;
  for (const std::size_t c : piece.children) {
    if (c >= model.pieces.size() || c >= pieces.size()) {
      return {};
    }
    const std::vector<Polygon>& polygons = pieces[c].polygons;
    if (is_effect_piece(model.pieces[c].name) || polygons.size() < kFewestChildPolygons) {
      return {};
    }
    const glm::vec3 at = fixed_offset(model.pieces[c].offset);
    if (std::abs(at.y - mid) > span) {
      return {};
    }
    glm::vec3 low_corner(std::numeric_limits<float>::max());
    glm::vec3 high_corner(-std::numeric_limits<float>::max());
    for (const Polygon& polygon : polygons) {
      for (const glm::vec3& p : polygon) {
        low_corner = glm::min(low_corner, p);
        high_corner = glm::max(high_corner, p);
      }
    }
    if (glm::any(glm::greaterThan(low_corner, glm::vec3(kPivotMargin))) ||
        glm::any(glm::lessThan(high_corner, glm::vec3(-kPivotMargin)))) {
      return {};
    }
    if (outside(plate, at)) {
      if (distance_to_outline(plate, at.x, at.z) > span * 0.5f || !overlaps(plate, polygons, at)) {
        return {};
      }
      for (const auto& [dx, dz] : {std::pair{-kHalfSize, -kHalfSize}, std::pair{-kHalfSize, kHalfSize},
                                  std::pair{kHalfSize, -kHalfSize}, std::pair{kHalfSize, kHalfSize}}) {
        extra.emplace_back(at.x + dx, mid, at.z + dz);
      }
    }
    above += at.y > mid + kBand ? 1 : 0;
    below += at.y < mid - kBand ? 1 : 0;
    high = std::max(high, at.y + kHalfSize);
    low = std::min(low, at.y - kHalfSize);
  }
  if (below < 2 || above < 1) {
    return {};
  }
  if (extra.empty()) {
    return extrude(plate, low, high);
  }
  extra.insert(extra.end(), plate.begin(), plate.end());
  const Polygon hull = convex_hull(std::move(extra));
  if (hull.empty()) {
    return {};
  }
  glm::vec3 hull_low = hull[0];
  glm::vec3 hull_high = hull[0];
  for (const glm::vec3& p : hull) {
    hull_low = glm::min(hull_low, p);
    hull_high = glm::max(hull_high, p);
  }
  if (std::max(hull_high.x - hull_low.x, hull_high.z - hull_low.z) > kGreatestSpan) {
    return {};
  }
  return extrude(hull, low, high);
}

}  // namespace

std::vector<std::vector<Polygon>> supports(const zarn_formats::model3do::Model3do& model,
                                           std::span<const PiecePolygons> pieces) {
  std::vector<std::vector<Polygon>> result(model.pieces.size());
  for (std::size_t i = 0; i < model.pieces.size() && i < pieces.size(); ++i) {
    result[i] = hub_support(model, pieces, i);
  }
  return result;
}

Polygon convex_hull(Polygon points) {
  if (points.size() > 1) {
    std::ranges::sort(points, [](glm::vec3 a, glm::vec3 b) {
      const auto x = std::strong_order(a.x, b.x);
      return x != 0 ? x < 0 : std::strong_order(a.z, b.z) < 0;
    });
    points.erase(std::unique(points.begin(), points.end(),
                             [](glm::vec3 a, glm::vec3 b) { return a.x == b.x && a.z == b.z; }),
                 points.end());
  }
  if (points.size() < 2) {
    return {};
  }
  const auto chain_turn = [](glm::vec3 a, glm::vec3 b, glm::vec3 p) {
    return (b.x - a.x) * (p.z - b.z) - (p.x - b.x) * (b.z - a.z);
  };
  Polygon chain;
  for (const glm::vec3& p : points) {
    while (chain.size() >= 2 && chain_turn(chain[chain.size() - 2], chain.back(), p) <= kHullTurn) {
      chain.pop_back();
    }
    chain.push_back(p);
  }
  chain.pop_back();
  const std::size_t lower = chain.size();
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    while (chain.size() >= lower + 2 && chain_turn(chain[chain.size() - 2], chain.back(), *it) <= kHullTurn) {
      chain.pop_back();
    }
    chain.push_back(*it);
  }
  chain.pop_back();
  return chain;
}

std::vector<Polygon> extrude(const Polygon& outline, float low, float high) {
  const std::size_t n = outline.size();
  Polygon bottom = outline;
  Polygon top = outline;
  for (glm::vec3& p : bottom) {
    p.y = low;
  }
  for (glm::vec3& p : top) {
    p.y = high;
  }
  if (n >= 2 && face_normal(bottom).y > 0.0f) {
    std::ranges::reverse(bottom);
  }
  if (n >= 2 && face_normal(top).y < 0.0f) {
    std::ranges::reverse(top);
  }
  glm::vec3 centroid(0.0f);
  for (const glm::vec3& p : outline) {
    centroid += p;
  }
  if (n > 0) {
    centroid /= static_cast<float>(n);
  }
  std::vector<Polygon> result{std::move(bottom), std::move(top)};
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3 a = outline[i];
    const glm::vec3 b = outline[(i + 1) % n];
    Polygon side{{a.x, low, a.z}, {b.x, low, b.z}, {b.x, high, b.z}, {a.x, high, a.z}};
    if (glm::dot(face_normal(side), (a + b) * 0.5f - centroid) < 0.0f) {
      std::ranges::reverse(side);
    }
    result.push_back(std::move(side));
  }
  return result;
}

bool overlaps(const Polygon& outline, std::span<const Polygon> polygons, glm::vec3 offset) {
  if (outline.empty()) {
    return std::ranges::any_of(polygons, [](const Polygon& p) { return !p.empty(); });
  }
  float area = 0.0f;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const glm::vec3 a = outline[i];
    const glm::vec3 b = outline[(i + 1) % outline.size()];
    area += a.x * b.z - a.z * b.x;
  }
  const float sign = area < 0.0f ? -1.0f : 1.0f;
  using Point = std::pair<float, float>;
  for (const Polygon& polygon : polygons) {
    std::vector<Point> points;
    for (const glm::vec3& p : polygon) {
      points.emplace_back(p.x + offset.x, p.z + offset.z);
    }
    for (std::size_t i = 0; i < outline.size() && !points.empty(); ++i) {
      const glm::vec3 a = outline[i];
      const glm::vec3 b = outline[(i + 1) % outline.size()];
      const auto inside = [&](Point q) {
        return sign * ((b.x - a.x) * (q.second - a.z) - (b.z - a.z) * (q.first - a.x));
      };
      std::vector<Point> kept;
      Point previous = points.back();
      for (const Point& q : points) {
        const float wp = inside(previous);
        const float wq = inside(q);
        if ((wp >= 0.0f) != (wq >= 0.0f)) {
          const float t = wp / (wp - wq);
          kept.emplace_back(previous.first + (q.first - previous.first) * t,
                            previous.second + (q.second - previous.second) * t);
        }
        if (wq >= 0.0f) {
          kept.push_back(q);
        }
        previous = q;
      }
      points = std::move(kept);
    }
    if (!points.empty()) {
      return true;
    }
  }
  return false;
}

}  // namespace zarn_render::model::joints
