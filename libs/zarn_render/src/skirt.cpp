#include "zarn_render/skirt.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zarn_render::sky {
namespace {

constexpr float kRingGrowth = 0.15F;
constexpr float kSpacingShare = 0.2F;
constexpr uint32_t kMinCornerSegments = 2;
constexpr uint32_t kMaxCornerSegments = 12;
constexpr float kPerimeterEnd = 8.0F;
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0F;

bool positive(float value) { return value > 0.0F && std::isfinite(value); }

// How many multiples of `step` (0, step, 2 step, ...) lie below `end`.
uint64_t count_below(float end, float step) { return static_cast<uint64_t>(std::ceil(end / step)); }

struct Ring {
  float distance;
  float spacing;
  uint32_t segments;
};

Ring ring_at(float distance) {
  const float spacing = ring_spacing(distance);
  return {distance, spacing, corner_segments(distance, spacing)};
}

uint64_t ring_point_count(const Ring& ring, float width, float height) {
  const uint64_t corners = ring.distance > 0.0F ? 4ULL * ring.segments : 0;
  return 2 * count_below(width, ring.spacing) + 2 * count_below(height, ring.spacing) + corners;
}

class RingBuilder {
 public:
  RingBuilder(SkirtGeometry& geometry, float width, float height) : out_(geometry), width_(width), height_(height) {}

  void build(const Ring& ring) {
    points_.clear();
    const float d = ring.distance;
    const float b = ring.spacing;
    for (uint64_t k = 0; k < count_below(width_, b); ++k) {
      const float x = static_cast<float>(k) * b;
      add({x, -d}, x / width_);
    }
    corner(ring, {width_, 0.0F}, -1.0F, 1.0F);
    for (uint64_t k = 0; k < count_below(height_, b); ++k) {
      const float z = static_cast<float>(k) * b;
      add({width_ + d, z}, 2.0F + z / height_);
    }
    corner(ring, {width_, height_}, 0.0F, 3.0F);
    add_descending(width_, b, [&](float x) { return glm::vec2{x, height_ + d}; }, width_, 4.0F);
    corner(ring, {0.0F, height_}, 1.0F, 5.0F);
    add_descending(height_, b, [&](float z) { return glm::vec2{-d, z}; }, height_, 6.0F);
    corner(ring, {0.0F, 0.0F}, 2.0F, 7.0F);
    out_.rings.push_back(points_);
  }

 private:
  void add(glm::vec2 at, float parameter) {
    points_.push_back({parameter, static_cast<uint32_t>(out_.vertices.size())});
    out_.vertices.push_back(at);
  }

  // A side walked backwards: `side`, then the multiples of b below it down to above 0.
  template <typename Place>
  void add_descending(float side, float b, Place place, float length, float base) {
    add(place(side), base);
    for (uint64_t k = count_below(side, b) - 1; k >= 1; --k) {
      const float along = static_cast<float>(k) * b;
      add(place(along), base + (side - along) / length);
    }
  }

  // A quarter circle of radius d round `centre`, starting at `quarters` x 90 degrees.
  void corner(const Ring& ring, glm::vec2 centre, float quarters, float base) {
    if (ring.distance <= 0.0F) return;
    const auto n = static_cast<float>(ring.segments);
    for (uint32_t k = 0; k < ring.segments; ++k) {
      const float angle = (quarters + static_cast<float>(k) / n) * kQuarterTurn;
      add(centre + ring.distance * glm::vec2{std::cos(angle), std::sin(angle)}, base + static_cast<float>(k) / n);
    }
  }

  SkirtGeometry& out_;
  float width_;
  float height_;
  std::vector<RingPoint> points_;
};

// Stitches the band between two loops: each step reaches the next point of whichever loop comes
// first in perimeter order (the inner one on a tie).
void stitch(const std::vector<RingPoint>& inner, const std::vector<RingPoint>& outer, std::vector<uint32_t>& indices) {
  const size_t inner_count = inner.size();
  const size_t outer_count = outer.size();
  const auto next_parameter = [](const std::vector<RingPoint>& loop, size_t at) {
    return at + 1 < loop.size() ? loop[at + 1].parameter : kPerimeterEnd + loop.front().parameter;
  };
  size_t i = 0;
  size_t o = 0;
  while (i < inner_count || o < outer_count) {
    const bool advance_inner =
        i < inner_count && (o >= outer_count || next_parameter(outer, o) >= next_parameter(inner, i));
    const uint32_t inner_now = inner[i % inner_count].vertex;
    const uint32_t outer_now = outer[o % outer_count].vertex;
    if (advance_inner) {
      indices.insert(indices.end(), {inner_now, inner[(i + 1) % inner_count].vertex, outer_now});
      ++i;
    } else {
      indices.insert(indices.end(), {inner_now, outer[(o + 1) % outer_count].vertex, outer_now});
      ++o;
    }
  }
}

}  // namespace

std::vector<float> ring_distances(float reach) {
  std::vector<float> distances{0.0F};
  if (!positive(reach)) return distances;
  const float end = std::min(reach, kMaxSkirtReach);
  float d = 0.0F;
  while (d < end) {
    d = std::min(d + std::max(kRingGrowth * d, kSkirtStep), end);
    distances.push_back(d);
  }
  return distances;
}

float ring_spacing(float distance) {
  const float limit = std::max(kSpacingShare * distance, kSkirtStep);
  float spacing = kSkirtStep;
  while (spacing * 2.0F <= limit) spacing *= 2.0F;
  return spacing;
}

uint32_t corner_segments(float distance, float spacing) {
  const double wanted = std::ceil(static_cast<double>(distance) * std::numbers::pi / 2.0 / spacing);
  return static_cast<uint32_t>(
      std::clamp(wanted, static_cast<double>(kMinCornerSegments), static_cast<double>(kMaxCornerSegments)));
}

SkirtGeometry skirt_geometry(float width, float height, float reach) {
  SkirtGeometry geometry;
  if (!positive(width) || !positive(height) || !positive(reach)) return geometry;
  std::vector<Ring> rings;
  uint64_t vertex_count = 0;
  for (const float d : ring_distances(reach)) {
    rings.push_back(ring_at(d));
    vertex_count += ring_point_count(rings.back(), width, height);
    if (vertex_count > kMaxSkirtVertices) return geometry;
  }
  geometry.vertices.reserve(vertex_count);
  // Each band has as many triangles as its two loops have points.
  geometry.indices.reserve(3 * 2 * vertex_count);
  RingBuilder builder(geometry, width, height);
  for (const Ring& ring : rings) builder.build(ring);
  for (size_t k = 1; k < geometry.rings.size(); ++k) stitch(geometry.rings[k - 1], geometry.rings[k], geometry.indices);
  return geometry;
}

std::optional<SkirtSize> skirt_size(std::optional<glm::uvec2> map_samples, float reach, bool space, bool void_beyond) {
  if (!map_samples) return std::nullopt;
  const float r = reach > 0.0F && !space && !void_beyond ? std::min(reach, kMaxSkirtReach) : 0.0F;
  return SkirtSize{static_cast<float>(map_samples->x) * kSkirtStep, static_cast<float>(map_samples->y) * kSkirtStep,
                   r};
}

}  // namespace zarn_render::sky
