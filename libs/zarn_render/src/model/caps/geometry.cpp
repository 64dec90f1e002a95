#include "zarn_render/model/caps/geometry.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vector_relational.hpp>

#include "zarn_render/model/face_geometry.hpp"
#include "disjoint_sets.hpp"

namespace zarn_render::model::caps {
namespace {

constexpr float kWeldReach = 0.05f;
constexpr float kWeldReachSquared = kWeldReach * kWeldReach;
constexpr float kSplitReach = 0.08f;
constexpr float kSplitReachSquared = 0.0064f;
constexpr float kShortestSplitEdgeSquared = 1e-8f;
constexpr float kTurn = 1e-9f;
constexpr float kNearCornerSquared = 1e-10f;
constexpr std::size_t kBestEarFrom = 16;
constexpr float kSmallestPierceNormal = 1e-6f;
constexpr float kPierceBand = 0.01f;
constexpr float kPierceInset = 0.02f;
constexpr float kSmallestDeterminant = 1e-9f;
constexpr float kNearestHit = 0.001f;

// A key whose integer order is the total order of floats (negative zero before positive zero).
std::int32_t total_order(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  return bits ^ ((bits >> 31) & 0x7FFFFFFF);
}

struct BitKey {
  std::uint32_t x, y, z;
  friend bool operator==(const BitKey&, const BitKey&) = default;
};

struct BitKeyHash {
  std::size_t operator()(const BitKey& key) const {
    std::uint64_t h = key.x;
    h = h * 0x9E3779B97F4A7C15ull ^ key.y;
    h = h * 0x9E3779B97F4A7C15ull ^ key.z;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

glm::vec2 image(glm::vec3 p, glm::vec3 u, glm::vec3 w) { return {glm::dot(p, u), -glm::dot(p, w)}; }

float cross2(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

// (b - a) x (c - a).
float turn(glm::vec2 a, glm::vec2 b, glm::vec2 c) { return cross2(b - a, c - a); }

glm::vec2 unit2_or_zero(glm::vec2 v) {
  const float reciprocal = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
  return std::isfinite(reciprocal) && reciprocal > 0.0f ? v * reciprocal : glm::vec2(0.0f);
}

// The largest cosine of the ear's three angles: small for a well-shaped ear.
float ear_quality(glm::vec2 a, glm::vec2 b, glm::vec2 c) {
  const glm::vec2 ab = unit2_or_zero(b - a);
  const glm::vec2 bc = unit2_or_zero(c - b);
  const glm::vec2 ca = unit2_or_zero(a - c);
  const float at_a = glm::dot(ab, -ca);
  const float at_b = glm::dot(-ab, bc);
  const float at_c = glm::dot(-bc, ca);
  return std::max({at_a, at_b, at_c});
}

bool self_crossing(std::span<const glm::vec2> q) {
  const std::size_t n = q.size();
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec2 a = q[i];
    const glm::vec2 b = q[(i + 1) % n];
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) {
        continue;
      }
      const glm::vec2 c = q[j];
      const glm::vec2 d = q[(j + 1) % n];
      if (turn(a, b, c) * turn(a, b, d) < 0.0f && turn(c, d, a) * turn(c, d, b) < 0.0f) {
        return true;
      }
    }
  }
  return false;
}

// Whether p lies inside the ear a, b, c (not at one of its corners).
bool inside_ear(glm::vec2 p, glm::vec2 a, glm::vec2 b, glm::vec2 c) {
  for (const glm::vec2 corner : {a, b, c}) {
    const glm::vec2 d = p - corner;
    if (d.x * d.x + d.y * d.y <= kNearCornerSquared) {
      return false;
    }
  }
  return !(turn(a, b, p) < -kTurn || turn(b, c, p) < -kTurn || turn(c, a, p) < -kTurn);
}

std::optional<std::vector<TriangleIndices>> clip_ears(std::span<const glm::vec2> q) {
  std::vector<std::uint32_t> left(q.size());
  std::iota(left.begin(), left.end(), 0u);
  std::vector<TriangleIndices> triangles;
  const auto is_ear = [&](std::size_t k) {
    const std::size_t m = left.size();
    const std::uint32_t a = left[(k + m - 1) % m];
    const std::uint32_t b = left[k];
    const std::uint32_t c = left[(k + 1) % m];
    if (!(turn(q[a], q[b], q[c]) > kTurn)) {
      return false;
    }
    for (const std::uint32_t other : left) {
      if (other != a && other != b && other != c && inside_ear(q[other], q[a], q[b], q[c])) {
        return false;
      }
    }
    return true;
  };
  while (left.size() > 3) {
    const std::size_t m = left.size();
    std::optional<std::size_t> chosen;
    if (m > kBestEarFrom) {
      for (std::size_t k = 0; k < m && !chosen; ++k) {
        if (is_ear(k)) {
          chosen = k;
        }
      }
    } else {
      float best = 0.0f;
      for (std::size_t k = 0; k < m; ++k) {
        if (!is_ear(k)) {
          continue;
        }
        const float quality = ear_quality(q[left[(k + m - 1) % m]], q[left[k]], q[left[(k + 1) % m]]);
        if (!chosen || quality < best) {
          chosen = k;
          best = quality;
        }
      }
    }
    if (!chosen) {
      return std::nullopt;
    }
    const std::size_t k = *chosen;
    triangles.push_back({left[(k + m - 1) % m], left[k], left[(k + 1) % m]});
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
  }
  if (turn(q[left[0]], q[left[1]], q[left[2]]) > kTurn) {
    triangles.push_back({left[0], left[1], left[2]});
  }
  return triangles;
}

}  // namespace

glm::vec3 unit_or_zero(glm::vec3 v) {
  const float reciprocal = 1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return std::isfinite(reciprocal) && reciprocal > 0.0f ? v * reciprocal : glm::vec3(0.0f);
}

std::pair<glm::vec3, glm::vec3> flat_frame(glm::vec3 n) {
  // s copies the sign of n.z, so a normal of (0, 0, -1) (and -0) still gets a finite frame.
  const float s = std::copysign(1.0f, n.z);
  const float a = -1.0f / (s + n.z);
  const float b = n.x * n.y * a;
  const float c = s + n.y * n.y * a;
  return {{b, c, -n.y}, {-n.y * n.y - n.z * c, n.x * n.y + n.z * b, n.x * c - n.y * b}};
}

float tolerance(float area) {
  constexpr float kPerRootArea = 0.06f;
  constexpr float kLeast = 0.2f;
  return std::max(std::sqrt(area) * kPerRootArea, kLeast);
}

Mesh weld(std::span<const std::vector<glm::vec3>> polygons) {
  // Equal points by their bit patterns.
  std::unordered_map<BitKey, std::uint32_t, BitKeyHash> seen;
  std::vector<glm::vec3> unique;
  std::vector<std::vector<std::uint32_t>> corners;
  corners.reserve(polygons.size());
  for (const auto& polygon : polygons) {
    std::vector<std::uint32_t>& numbers = corners.emplace_back();
    numbers.reserve(polygon.size());
    for (const glm::vec3& point : polygon) {
      const BitKey key{std::bit_cast<std::uint32_t>(point.x), std::bit_cast<std::uint32_t>(point.y),
                       std::bit_cast<std::uint32_t>(point.z)};
      const auto [it, added] = seen.try_emplace(key, static_cast<std::uint32_t>(unique.size()));
      if (added) {
        unique.push_back(point);
      }
      numbers.push_back(it->second);
    }
  }

  // Near points, swept along x.
  std::vector<std::uint32_t> by_x(unique.size());
  std::iota(by_x.begin(), by_x.end(), 0u);
  std::stable_sort(by_x.begin(), by_x.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return total_order(unique[a].x) < total_order(unique[b].x); });
  // A join keeps the smaller root number, so a welded group takes its first-listed point.
  DisjointSets sets(unique.size());
  const auto join = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = sets.find(a);
    const std::uint32_t rb = sets.find(b);
    if (ra != rb) {
      sets.parent[std::max(ra, rb)] = std::min(ra, rb);
    }
  };
  for (std::size_t p = 0; p < by_x.size(); ++p) {
    const glm::vec3 a = unique[by_x[p]];
    for (std::size_t q = p + 1; q < by_x.size() && !(unique[by_x[q]].x - a.x > kWeldReach); ++q) {
      const glm::vec3 d = unique[by_x[q]] - a;
      if ((d.x * d.x + d.y * d.y) + d.z * d.z <= kWeldReachSquared) {
        join(by_x[p], by_x[q]);
      }
    }
  }

  Mesh mesh;
  constexpr std::uint32_t kUnnumbered = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> root_number(unique.size(), kUnnumbered);
  std::vector<std::uint32_t> number(unique.size());
  for (std::uint32_t i = 0; i < unique.size(); ++i) {
    const std::uint32_t root = sets.find(i);
    if (root_number[root] == kUnnumbered) {
      root_number[root] = static_cast<std::uint32_t>(mesh.points.size());
      mesh.points.push_back(unique[root]);
    }
    number[i] = root_number[root];
  }

  mesh.polygons.reserve(corners.size());
  for (const auto& numbers : corners) {
    std::vector<std::uint32_t>& polygon = mesh.polygons.emplace_back();
    for (const std::uint32_t corner : numbers) {
      if (polygon.empty() || polygon.back() != number[corner]) {
        polygon.push_back(number[corner]);
      }
    }
    while (polygon.size() > 1 && polygon.back() == polygon.front()) {
      polygon.pop_back();
    }
    std::vector<std::uint32_t> sorted = polygon;
    std::sort(sorted.begin(), sorted.end());
    if (polygon.size() < 3 || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      polygon.clear();
    }
  }
  return mesh;
}

std::vector<EdgeUse> edge_uses(std::span<const std::vector<std::uint32_t>> polygons) {
  std::vector<EdgeUse> uses;
  for (std::size_t f = 0; f < polygons.size(); ++f) {
    const auto& polygon = polygons[f];
    for (std::size_t k = 0; k < polygon.size(); ++k) {
      const std::uint32_t a = polygon[k];
      const std::uint32_t b = polygon[(k + 1) % polygon.size()];
      if (a != b) {
        uses.push_back({std::min(a, b), std::max(a, b), static_cast<std::uint32_t>(f), a < b});
      }
    }
  }
  std::sort(uses.begin(), uses.end());
  return uses;
}

bool split_edges(Mesh& mesh, std::span<const EdgeUse> uses) {
  const auto group_end = [&](std::size_t i) {
    std::size_t j = i + 1;
    while (j < uses.size() && uses[j].lo == uses[i].lo && uses[j].hi == uses[i].hi) {
      ++j;
    }
    return j;
  };
  std::vector<EdgeUse> open;
  for (std::size_t i = 0; i < uses.size();) {
    const std::size_t end = group_end(i);
    if (end - i == 1) {
      open.push_back(uses[i]);
    }
    i = end;
  }
  if (open.empty()) {
    return false;
  }

  std::vector<std::uint32_t> ends;
  for (const EdgeUse& use : open) {
    ends.push_back(use.lo);
    ends.push_back(use.hi);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::stable_sort(ends.begin(), ends.end(), [&](std::uint32_t a, std::uint32_t b) {
    return total_order(mesh.points[a].x) < total_order(mesh.points[b].x);
  });
  std::vector<float> xs;
  xs.reserve(ends.size());
  for (const std::uint32_t v : ends) {
    xs.push_back(mesh.points[v].x);
  }

  struct Split {
    std::uint32_t face, enter, leave;
    std::vector<std::uint32_t> points;
  };
  std::vector<Split> splits;
  for (const EdgeUse& use : open) {
    const std::uint32_t enter = use.forward ? use.lo : use.hi;
    const std::uint32_t leave = use.forward ? use.hi : use.lo;
    const glm::vec3 a = mesh.points[enter];
    const glm::vec3 b = mesh.points[leave];
    const glm::vec3 d = b - a;
    const float length_squared = glm::dot(d, d);
    if (length_squared < kShortestSplitEdgeSquared) {
      continue;
    }
    const float end_margin = kSplitReach / std::sqrt(length_squared);
    const glm::vec3 low = glm::min(a, b) - kSplitReach;
    const glm::vec3 high = glm::max(a, b) + kSplitReach;
    const auto first = std::lower_bound(xs.begin(), xs.end(), low.x,
                                        [](float x, float v) { return total_order(x) < total_order(v); });
    const auto last = std::upper_bound(xs.begin(), xs.end(), high.x,
                                       [](float v, float x) { return total_order(v) < total_order(x); });
    const auto& polygon = mesh.polygons[use.face];
    std::vector<std::pair<float, std::uint32_t>> found;
    for (auto it = first; it < last; ++it) {
      const std::uint32_t v = ends[static_cast<std::size_t>(it - xs.begin())];
      const glm::vec3 p = mesh.points[v];
      if (v == enter || v == leave || glm::any(glm::lessThan(p, low)) || glm::any(glm::greaterThan(p, high))) {
        continue;
      }
      const float t = glm::dot(d, p - a) / length_squared;
      if (!(t > end_margin && t < 1.0f - end_margin)) {
        continue;
      }
      const glm::vec3 off = p - (a + d * t);
      if (glm::dot(off, off) > kSplitReachSquared || std::find(polygon.begin(), polygon.end(), v) != polygon.end()) {
        continue;
      }
      found.emplace_back(t, v);
    }
    if (found.empty()) {
      continue;
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    Split split{use.face, enter, leave, {}};
    for (const auto& entry : found) {
      split.points.push_back(entry.second);
    }
    splits.push_back(std::move(split));
  }

  for (const Split& split : splits) {
    auto& polygon = mesh.polygons[split.face];
    for (std::size_t j = 0; j < polygon.size(); ++j) {
      if (polygon[j] == split.enter && polygon[(j + 1) % polygon.size()] == split.leave) {
        polygon.insert(polygon.begin() + static_cast<std::ptrdiff_t>(j + 1), split.points.begin(), split.points.end());
        break;
      }
    }
  }
  return !splits.empty();
}

Plane plane(std::span<const glm::vec3> points) {
  Plane result;
  const glm::vec3 sum = -newell_sum(points);
  result.area = 0.5f * std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
  result.normal = unit_or_zero(sum);
  if (points.empty()) {
    return result;
  }
  glm::vec3 total(0.0f);
  for (const glm::vec3& p : points) {
    total += p;
  }
  result.centre = total / static_cast<float>(points.size());
  for (const glm::vec3& p : points) {
    result.spread = std::max(result.spread, std::fabs(glm::dot(result.normal, p - result.centre)));
  }
  return result;
}

std::optional<std::vector<TriangleIndices>> triangulate(std::span<const glm::vec3> points, glm::vec3 normal) {
  const std::size_t n = points.size();
  if (n == 0) {
    return std::nullopt;
  }
  std::size_t reference = 0;
  float longest = -1.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3 e = points[(i + 1) % n] - points[i];
    const float length = glm::dot(e, e);
    if (length >= longest) {
      longest = length;
      reference = i;
    }
  }
  const glm::vec3 e = points[(reference + 1) % n] - points[reference];
  glm::vec3 u = unit_or_zero(e - normal * glm::dot(e, normal));
  if (u == glm::vec3(0.0f)) {
    u = flat_frame(normal).first;
  }
  const glm::vec3 w = glm::cross(normal, u);
  if (n < 3) {
    return std::nullopt;
  }
  std::vector<glm::vec2> q;
  q.reserve(n);
  for (const glm::vec3& p : points) {
    q.push_back(image(p, u, w));
  }
  if (self_crossing(q)) {
    return std::nullopt;
  }
  bool convex = true;
  for (std::size_t i = 0; i < n && convex; ++i) {
    convex = turn(q[i], q[(i + 1) % n], q[(i + 2) % n]) >= -kTurn;
  }
  std::vector<TriangleIndices> triangles;
  if (convex) {
    for (std::uint32_t i = 1; i + 1 < n; ++i) {
      if (turn(q[0], q[i], q[i + 1]) > kTurn) {
        triangles.push_back({0, i, i + 1});
      }
    }
  } else {
    auto clipped = clip_ears(q);
    if (!clipped) {
      return std::nullopt;
    }
    triangles = std::move(*clipped);
  }
  if (triangles.empty()) {
    return std::nullopt;
  }
  return triangles;
}

bool pierces(glm::vec3 a, glm::vec3 b, glm::vec3 t0, glm::vec3 t1, glm::vec3 t2) {
  glm::vec3 n = glm::cross(t1 - t0, t2 - t0);
  const float length = glm::length(n);
  if (length < kSmallestPierceNormal) {
    return false;
  }
  n /= length;
  const float da = glm::dot(n, a - t0);
  const float db = glm::dot(n, b - t0);
  if ((da > -kPierceBand && db > -kPierceBand) || (da < kPierceBand && db < kPierceBand)) {
    return false;
  }
  const glm::vec3 x = a + (b - a) * (da / (da - db));
  const std::array<glm::vec3, 3> corners{t0, t1, t2};
  for (std::size_t k = 0; k < 3; ++k) {
    const glm::vec3 start = corners[k];
    const glm::vec3 inward = unit_or_zero(glm::cross(n, corners[(k + 1) % 3] - start));
    if (!(glm::dot(inward, x - start) > kPierceInset)) {
      return false;
    }
  }
  return true;
}

std::optional<float> ray_hit(const Triangle& triangle, glm::vec3 origin, glm::vec3 direction) {
  const glm::vec3 c0 = triangle.corners[0];
  const glm::vec3 e1 = triangle.corners[1] - c0;
  const glm::vec3 e2 = triangle.corners[2] - c0;
  const glm::vec3 p = glm::cross(direction, e2);
  const float det = glm::dot(e1, p);
  if (!(std::fabs(det) >= kSmallestDeterminant)) {
    return std::nullopt;
  }
  const glm::vec3 s = origin - c0;
  const float u = glm::dot(s, p) / det;
  if (!(u >= 0.0f && u <= 1.0f)) {
    return std::nullopt;
  }
  const glm::vec3 q = glm::cross(s, e1);
  const float v = glm::dot(direction, q) / det;
  if (!(v >= 0.0f) || u + v > 1.0f) {
    return std::nullopt;
  }
  const float t = glm::dot(e2, q) / det;
  if (!(t > kNearestHit)) {
    return std::nullopt;
  }
  return t;
}

std::optional<Hit> first_hit(std::span<const Triangle> triangles, glm::vec3 origin, glm::vec3 direction) {
  std::optional<Hit> nearest;
  for (const Triangle& triangle : triangles) {
    const std::optional<float> t = ray_hit(triangle, origin, direction);
    if (t && (!nearest || *t < nearest->t)) {
      nearest = Hit{*t, triangle.payload};
    }
  }
  return nearest;
}

}  // namespace zarn_render::model::caps
