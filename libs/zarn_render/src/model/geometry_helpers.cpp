#include "zarn_render/model/geometry_helpers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <glm/geometric.hpp>

#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"
#include "zarn_render/model/face_geometry.hpp"

namespace zarn_render::model {
namespace {

// Lone sheets: corners are compared at 1/8 model unit; a sheet is long from 14 units and thin when
// its height over the longest edge is at most 40 % of that edge; the pyramids rise 2.5 % of it.
constexpr float kEdgeKeyScale = 8.0f;
constexpr float kLongSheetFrom = 14.0f;
constexpr float kThinShare = 0.4f;
constexpr float kPyramidRise = 0.025f;

// Ground plates: flat within 0.01, at the ground within 0.5, facing down.
constexpr float kFlatWithin = 0.01f;
constexpr float kGroundWithin = 0.5f;
constexpr float kFacingDownBelow = -0.99f;
constexpr std::size_t kPlateCorners = 4;

// Treads: a face shorter than half a unit along its first edge runs no texture.
constexpr float kShortestTread = 0.5f;

// Logo quads: a quad within 5 % of a parallelogram stays whole; others become 6 x 6 faces.
constexpr float kParallelogramWithin = 0.05f;
constexpr int kGridSide = 6;

using CornerKey = std::array<std::int32_t, 3>;
using EdgeKey = std::pair<CornerKey, CornerKey>;

CornerKey corner_key(glm::vec3 point) {
  const auto quantise = [](float c) { return zarn_base::saturate_cast<std::int32_t>(std::round(c * kEdgeKeyScale)); };
  return {quantise(point.x), quantise(point.y), quantise(point.z)};
}

EdgeKey edge_key(glm::vec3 from, glm::vec3 to) {
  CornerKey a = corner_key(from);
  CornerKey b = corner_key(to);
  return a < b ? EdgeKey{a, b} : EdgeKey{b, a};
}

std::vector<CornerKey> sorted_corners(const std::vector<glm::vec3>& points) {
  std::vector<CornerKey> keys;
  keys.reserve(points.size());
  for (const glm::vec3& point : points) {
    keys.push_back(corner_key(point));
  }
  std::ranges::sort(keys);
  return keys;
}

FacePair triangle_of(const FacePair& sheet, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
  FacePair triangle;
  triangle.source.origin = sheet.source.origin;
  triangle.face.palette_index = sheet.face.palette_index;
  triangle.face.points = {a, b, c};
  triangle.face.normal = face_normal(triangle.face.points);
  return triangle;
}

glm::vec3 bilinear(const std::vector<glm::vec3>& c, float a, float b) {
  return (1.0f - a) * (1.0f - b) * c[0] + a * (1.0f - b) * c[1] + a * b * c[2] + (1.0f - a) * b * c[3];
}

glm::vec2 bilinear(const std::array<glm::vec2, 4>& c, float a, float b) {
  return (1.0f - a) * (1.0f - b) * c[0] + a * (1.0f - b) * c[1] + a * b * c[2] + (1.0f - a) * b * c[3];
}

}  // namespace

std::vector<FacePair> build_faces(std::span<const DrawnPrimitive> drawn, std::span<const ExtraPolygon> extras,
                                  std::span<const std::size_t> turned) {
  std::vector<FacePair> faces;
  faces.reserve(drawn.size() + extras.size());
  for (std::size_t i = 0; i < drawn.size() + extras.size(); ++i) {
    FacePair pair;
    if (i < drawn.size()) {
      pair.source.origin = i;
      pair.source.texture_name = drawn[i].texture;
      pair.face.palette_index = drawn[i].palette_index;
      pair.face.points = drawn[i].points;
    } else {
      const ExtraPolygon& extra = extras[i - drawn.size()];
      // Mending names its source among the drawn primitives; a source it does not have leaves the
      // face unpainted rather than reaching past the list.
      if (extra.source < drawn.size()) {
        const DrawnPrimitive& source = drawn[extra.source];
        pair.source.origin = extra.source;
        pair.source.texture_name = source.texture;
        pair.source.source_polygon = source.points;
        pair.face.palette_index = source.palette_index;
      }
      pair.face.back = extra.back;
      pair.face.added = true;
      pair.face.points = extra.points;
    }
    if (std::ranges::find(turned, i) != turned.end()) {
      std::vector<glm::vec2> uvs = polygon_uvs(pair.face.points, face_normal(pair.face.points));
      std::ranges::reverse(uvs);
      std::ranges::reverse(pair.face.points);
      pair.source.given_uvs = std::move(uvs);
    }
    pair.face.normal = face_normal(pair.face.points);
    faces.push_back(std::move(pair));
  }
  return faces;
}

void thicken_lone_sheets(std::vector<FacePair>& faces) {
  std::vector<std::pair<EdgeKey, std::size_t>> edges;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const auto& points = faces[f].face.points;
    for (std::size_t i = 0; i < points.size(); ++i) {
      edges.emplace_back(edge_key(points[i], points[(i + 1) % points.size()]), f);
    }
  }
  std::ranges::sort(edges);
  const auto sharing = [&](const EdgeKey& key) {
    return std::ranges::equal_range(edges, key, std::less<>{}, [](const auto& entry) { return entry.first; });
  };

  std::vector<bool> taken(faces.size(), false);
  std::vector<FacePair> triangles;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const FacePair& sheet = faces[f];
    const auto& points = sheet.face.points;
    if (taken[f] || sheet.source.texture_name || sheet.face.plain || sheet.face.added || points.size() < 3) {
      continue;
    }
    float longest = 0.0f;
    for (std::size_t i = 0; i < points.size(); ++i) {
      longest = std::max(longest, glm::distance(points[i], points[(i + 1) % points.size()]));
    }
    const float area = 0.5f * glm::length(newell_sum(points));
    if (!(longest >= kLongSheetFrom && 2.0f * area / longest <= kThinShare * longest)) {
      continue;
    }
    const std::vector<CornerKey> corners = sorted_corners(points);
    std::vector<std::size_t> twins;
    bool lone = true;
    for (std::size_t i = 0; i < points.size() && lone; ++i) {
      for (const auto& [key, other] : sharing(edge_key(points[i], points[(i + 1) % points.size()]))) {
        if (other == f || std::ranges::find(twins, other) != twins.end()) {
          continue;
        }
        if (sorted_corners(faces[other].face.points) == corners) {
          twins.push_back(other);
        } else if (!faces[other].face.added) {
          lone = false;
          break;
        }
      }
    }
    if (!lone) {
      continue;
    }
    taken[f] = true;
    for (const std::size_t twin : twins) {
      taken[twin] = true;
    }
    glm::vec3 centre(0.0f);
    for (const glm::vec3& point : points) {
      centre += point;
    }
    centre /= static_cast<float>(points.size());
    const glm::vec3 rise = sheet.face.normal * (kPyramidRise * longest);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const glm::vec3 p = points[i];
      const glm::vec3 q = points[(i + 1) % points.size()];
      triangles.push_back(triangle_of(sheet, p, q, centre + rise));
      triangles.push_back(triangle_of(sheet, q, p, centre - rise));
    }
  }
  if (triangles.empty()) {
    return;
  }
  std::vector<FacePair> kept;
  kept.reserve(faces.size() + triangles.size());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    if (!taken[f]) {
      kept.push_back(std::move(faces[f]));
    }
  }
  std::ranges::move(triangles, std::back_inserter(kept));
  faces = std::move(kept);
}

std::optional<std::size_t> unflagged_ground_plate(const zarn_formats::model3do::Piece& piece, float origin_height) {
  if (piece.primitives.size() != 1) {
    return std::nullopt;
  }
  const auto& primitive = piece.primitives[0];
  if (primitive.texture || primitive.indices.size() != kPlateCorners) {
    return std::nullopt;
  }
  bool bad_index = false;
  const std::vector<glm::vec3> corners = primitive_points(primitive.indices, piece.vertices, bad_index);
  if (bad_index) {
    return std::nullopt;
  }
  const float height = corners[0].y;
  if (!std::ranges::all_of(corners, [&](glm::vec3 c) { return std::fabs(c.y - height) <= kFlatWithin; })) {
    return std::nullopt;
  }
  if (piece.parent && !(std::fabs(height + origin_height) <= kGroundWithin)) {
    return std::nullopt;
  }
  if (!(face_normal(corners).y < kFacingDownBelow)) {
    return std::nullopt;
  }
  return 0;
}

glm::vec2 tread_of(std::span<const glm::vec3> points, float origin_x) {
  if (points.size() < 2) {
    return {0.0f, 0.0f};
  }
  const glm::vec3 edge = points[1] - points[0];
  const float reciprocal = 1.0f / glm::length(edge);
  const glm::vec3 axis = std::isfinite(reciprocal) && reciprocal > 0.0f ? edge * reciprocal : glm::vec3(1.0f, 0.0f, 0.0f);
  float low = 0.0f;
  float high = 0.0f;
  float sum_x = 0.0f;
  for (const glm::vec3& point : points) {
    const float along = glm::dot(point - points[0], axis);
    low = std::min(low, along);
    high = std::max(high, along);
    sum_x += point.x;
  }
  const float extent = high - low;
  if (!(extent >= kShortestTread)) {
    return {0.0f, 0.0f};
  }
  return {axis.z / extent, origin_x + sum_x / static_cast<float>(points.size())};
}

std::vector<FacePair> even_grid(const FacePair& pair) {
  const auto& c = pair.face.points;
  const bool logo = pair.source.texture_name &&
                    zarn_base::ascii_lower(*pair.source.texture_name).find("logo") != std::string::npos;
  if (!logo || c.size() != 4 || pair.source.source_polygon) {
    return {pair};
  }
  const float skew = glm::length((c[0] + c[2]) - (c[1] + c[3]));
  const float diagonal = std::max(glm::distance(c[2], c[0]), glm::distance(c[3], c[1]));
  if (skew < kParallelogramWithin * diagonal) {
    return {pair};
  }
  std::array<glm::vec2, 4> uvs{glm::vec2{0, 0}, glm::vec2{1, 0}, glm::vec2{1, 1}, glm::vec2{0, 1}};
  if (pair.source.given_uvs && pair.source.given_uvs->size() == 4) {
    std::ranges::copy(*pair.source.given_uvs, uvs.begin());
  }
  std::vector<FacePair> cells;
  cells.reserve(kGridSide * kGridSide);
  const auto side = static_cast<float>(kGridSide);
  for (int s = 0; s < kGridSide; ++s) {
    for (int t = 0; t < kGridSide; ++t) {
      const float a0 = static_cast<float>(s) / side;
      const float a1 = static_cast<float>(s + 1) / side;
      const float b0 = static_cast<float>(t) / side;
      const float b1 = static_cast<float>(t + 1) / side;
      FacePair cell = pair;
      cell.face.points = {bilinear(c, a0, b0), bilinear(c, a1, b0), bilinear(c, a1, b1), bilinear(c, a0, b1)};
      cell.source.given_uvs = std::vector<glm::vec2>{bilinear(uvs, a0, b0), bilinear(uvs, a1, b0),
                                                     bilinear(uvs, a1, b1), bilinear(uvs, a0, b1)};
      cells.push_back(std::move(cell));
    }
  }
  return cells;
}

}  // namespace zarn_render::model
