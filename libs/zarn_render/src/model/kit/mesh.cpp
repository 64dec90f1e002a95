#include "zarn_render/model/kit/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <numbers>

#include <glm/geometric.hpp>

#include "zarn_base/numeric.hpp"
#include "zarn_render/model/caps/geometry.hpp"

namespace zarn_render::model::kit {
namespace {

using caps::unit_or_zero;

constexpr std::uint32_t kTemplateLayer = 0x1001FFFFu;  // no texture, one frame, own finish
constexpr std::uint32_t kTeamWallLayer = 0x1401FFFFu;  // the same with team paint
constexpr std::uint32_t kLiveryBits = kLiveryBit | kEnemyBankBit;
constexpr float kTemplateEdgeDistance = 4096.0f;
constexpr float kSignedScale = 127.0f;

constexpr float kFlatness = 0.05f;
constexpr float kTurnSlack = 1e-6f;

constexpr float kBorderShare = 0.04f;
constexpr float kLeastBorder = 0.12f;
constexpr float kMostBorder = 0.3f;
constexpr float kInnerBorderShare = 0.6f;
constexpr float kLiftShare = 0.45f;
constexpr float kParallelLines = 0.05f;
constexpr float kShortestInnerEdge = 0.15f;
constexpr float kBorderKept = 0.9f;
constexpr float kBorderSlack = 1e-4f;
constexpr std::size_t kWornEdgesKept = 4;
constexpr std::int8_t kPlateEdgeWeight = 96;
constexpr std::int8_t kWallRoughness = 0x5b;
constexpr float kWallShade = 0.66f;
constexpr float kInnerWallShade = 0.42f;
constexpr std::uint8_t kWallMetallic = 38;

constexpr std::size_t kBoltCorners = 4;
constexpr float kLeastBoltedArea = 20.0f;
constexpr float kShortestBoltedSide = 3.0f;
constexpr float kBoltShare = 0.032f;
constexpr float kLeastBolt = 0.11f;
constexpr float kLargestBolt = 0.26f;
constexpr float kBoltTopShare = 0.35f;
constexpr float kBoltSlope = 0.65f;
constexpr float kHexApothem = 0.866f;
constexpr float kBoltHeightShare = 0.45f;
constexpr float kBoltInsetShare = 0.22f;
constexpr float kLargestBoltInset = 1.1f;
constexpr int kHexSides = 6;
constexpr std::array<std::uint8_t, 4> kBoltColour{116, 116, 110, 179};
constexpr std::int8_t kBoltRoughness = 0x35;

constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;

// The total order on floats that "longest first" sorts by.
bool longer(float a, float b) { return std::strong_order(a, b) == std::strong_ordering::greater; }

std::uint8_t shaded(std::uint8_t channel, float shade) {
  return zarn_base::saturate_cast<std::uint8_t>(std::round(static_cast<float>(channel) * shade));
}

std::array<std::uint16_t, 2> rounded_uv(std::uint32_t packed) {
  return {static_cast<std::uint16_t>(packed & 0xFFFFu), static_cast<std::uint16_t>(packed >> 16)};
}

// A wall's layer word: team paint, and the livery bits of a face painted from a livery.
std::uint32_t wall_layer(const KitFace& face) {
  std::uint32_t layer = (face.team_paint & 1u) != 0 ? kTeamWallLayer : kTemplateLayer;
  if ((face.vertices[0].layer & kLiveryBit) != 0) {
    layer = (layer & ~kLiveryBits) | (face.vertices[0].layer & kLiveryBits);
  }
  return layer;
}

}  // namespace

ModelVertex template_vertex(std::uint32_t piece_word) {
  ModelVertex vertex;
  vertex.layer = kTemplateLayer;
  vertex.edge_dist.fill(zarn_base::half_truncated(kTemplateEdgeDistance));
  vertex.piece = piece_word;
  return vertex;
}

std::array<std::int8_t, 4> normal_bytes(glm::vec3 direction, std::int8_t w) {
  const glm::vec3 unit = unit_or_zero(direction);
  if (unit == glm::vec3(0.0f)) {
    return {0, static_cast<std::int8_t>(kSignedScale), 0, w};
  }
  std::array<std::int8_t, 4> bytes = pack_normal(unit, 0.0f);
  bytes[3] = w;
  return bytes;
}

void Kit::tri(std::uint32_t a, std::uint32_t b, std::uint32_t c, glm::vec3 want) {
  const glm::vec3 pa = vertices[a].position;
  const glm::vec3 g = glm::cross(vertices[b].position - pa, vertices[c].position - pa);
  if (glm::dot(g, want) >= 0.0f) {
    indices.insert(indices.end(), {a, b, c});
  } else {
    indices.insert(indices.end(), {a, c, b});
  }
}

void flat_copy(Kit& kit, const std::vector<ModelVertex>& vertices) {
  const auto first = static_cast<std::uint32_t>(kit.vertices.size());
  kit.vertices.insert(kit.vertices.end(), vertices.begin(), vertices.end());
  for (std::uint32_t k = 1; k + 1 < vertices.size(); ++k) {
    kit.indices.insert(kit.indices.end(), {first, first + k + 1, first + k});
  }
}

std::optional<Polygon> convex(std::vector<glm::vec3> points, glm::vec3 normal) {
  const std::size_t n = points.size();
  if (n < 3) {
    return std::nullopt;
  }
  glm::vec3 centre(0.0f);
  for (const glm::vec3 p : points) {
    centre += p;
  }
  centre /= static_cast<float>(n);
  for (const glm::vec3 p : points) {
    if (!(std::fabs(glm::dot(normal, p - centre)) <= kFlatness)) {
      return std::nullopt;
    }
  }
  const auto turn = [&](std::size_t i) {
    const glm::vec3 prev = points[(i + n - 1) % n];
    const glm::vec3 next = points[(i + 1) % n];
    return glm::dot(normal, glm::cross(points[i] - prev, next - points[i]));
  };
  const float first_turn = turn(1);
  for (std::size_t i = 0; i < n; ++i) {
    if (!(turn(i) * first_turn >= -kTurnSlack)) {
      return std::nullopt;
    }
  }
  float area = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    area += 0.5f * glm::length(glm::cross(points[i] - centre, points[(i + 1) % n] - centre));
  }
  return Polygon{std::move(points), centre, area};
}

std::optional<PlateTop> plate(Kit& kit, const KitFace& face, const Polygon& polygon, float clearance) {
  const std::vector<glm::vec3>& outer = polygon.points;
  const std::size_t n = outer.size();
  const glm::vec3 normal = face.normal;
  const float border = std::clamp(std::sqrt(polygon.area) * kBorderShare, kLeastBorder, kMostBorder);

  std::vector<float> inset(n, 0.0f);
  bool any_inset = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= face.open_edges.size() || (face.open_edges[i] & 1u) != 0) {
      continue;
    }
    inset[i] = i < face.inner_edges.size() && face.inner_edges[i] != 0 ? kInnerBorderShare * border : border;
    any_inset = true;
  }
  if (!any_inset) {
    return std::nullopt;
  }
  bool lifted = face.open_edges.size() >= n;
  for (std::size_t i = 0; lifted && i < n; ++i) {
    lifted = (face.open_edges[i] & 1u) == 0;
  }
  const float lift = lifted ? std::min(kLiftShare * border, clearance) : 0.0f;

  // The inset lines: each edge moved inward by its inset.
  std::vector<glm::vec3> inward(n), start(n), direction(n);
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3 edge = outer[(i + 1) % n] - outer[i];
    inward[i] = unit_or_zero(glm::cross(normal, edge));
    if (glm::dot(inward[i], polygon.centre - outer[i]) < 0.0f) {
      inward[i] = -inward[i];
    }
    start[i] = outer[i] + inward[i] * inset[i];
    direction[i] = unit_or_zero(edge);
  }
  std::vector<glm::vec3> inner(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t before = (k + n - 1) % n;
    const float crossing = glm::dot(normal, glm::cross(direction[before], direction[k]));
    if (std::fabs(crossing) < kParallelLines) {
      inner[k] = outer[k] + inward[k] * inset[k];
    } else {
      const float along = glm::dot(normal, glm::cross(start[k] - start[before], direction[k])) / crossing;
      inner[k] = start[before] + direction[before] * along;
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t before = (k + n - 1) % n;
    const glm::vec3 inner_edge = inner[k] - inner[before];
    if (!(glm::dot(inner_edge, outer[k] - outer[before]) > 0.0f) || !(glm::length(inner_edge) >= kShortestInnerEdge)) {
      return std::nullopt;
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!(glm::dot(inner[k] - outer[i], inward[i]) >= kBorderKept * inset[i] - kBorderSlack)) {
        return std::nullopt;
      }
    }
  }

  PlateTop top{std::vector<glm::vec3>(n), lift};
  glm::vec3 top_mean(0.0f);
  for (std::size_t k = 0; k < n; ++k) {
    top.points[k] = inner[k] + normal * lift;
    top_mean += top.points[k] / static_cast<float>(n);
  }

  // The top's wear marks: its longest edges.
  struct EdgeField {
    glm::vec3 start;
    glm::vec3 inward;
    float length;
  };
  std::vector<EdgeField> fields(n);
  for (std::size_t k = 0; k < n; ++k) {
    const glm::vec3 edge = top.points[(k + 1) % n] - top.points[k];
    glm::vec3 in = unit_or_zero(glm::cross(normal, edge));
    if (glm::dot(in, top_mean - top.points[k]) < 0.0f) {
      in = -in;
    }
    fields[k] = {top.points[k], in, glm::length(edge)};
  }
  std::ranges::stable_sort(fields, longer, &EdgeField::length);
  fields.resize(std::min(fields.size(), kWornEdgesKept));

  const ModelVertex& first = face.vertices[0];
  const auto top_first = static_cast<std::uint32_t>(kit.vertices.size());
  for (std::size_t k = 0; k < n; ++k) {
    ModelVertex vertex = first;
    vertex.position = top.points[k];
    vertex.normal = face.vertices[std::min(k, face.vertices.size() - 1)].normal;
    vertex.uv = rounded_uv(paint_at(face.vertices, top.points[k] - normal * lift));
    vertex.edge_dist.fill(zarn_base::half_truncated(kTemplateEdgeDistance));
    vertex.edge_weight.fill(0);
    for (std::size_t j = 0; j < fields.size(); ++j) {
      vertex.edge_dist[j] =
          zarn_base::half_truncated(std::max(glm::dot(top.points[k] - fields[j].start, fields[j].inward), 0.0f));
      vertex.edge_weight[j] = kPlateEdgeWeight;
    }
    kit.vertices.push_back(vertex);
  }
  for (std::uint32_t k = 1; k + 1 < n; ++k) {
    kit.tri(top_first, top_first + k, top_first + k + 1, normal);
  }

  // Walls from the outline up to the top, darker along the cells' inner edges.
  ModelVertex wall = template_vertex(first.piece);
  wall.layer = wall_layer(face);
  for (std::size_t k = 0; k < n; ++k) {
    if (inset[k] == 0.0f && lift == 0.0f) {
      continue;
    }
    const std::size_t next = (k + 1) % n;
    glm::vec3 wall_normal = normal;
    if (lift != 0.0f) {
      wall_normal = unit_or_zero(glm::cross(outer[next] - outer[k], top.points[k] - outer[k]));
      const glm::vec3 outward = (outer[k] + outer[next]) * 0.5f - polygon.centre + normal;
      if (glm::dot(wall_normal, outward) < 0.0f) {
        wall_normal = -wall_normal;
      }
    }
    const float shade = k < face.inner_edges.size() && face.inner_edges[k] == 1 ? kInnerWallShade : kWallShade;
    wall.normal = pack_normal(wall_normal, 0.0f);
    wall.normal[3] = kWallRoughness;
    wall.color = {shaded(face.colour[0], shade), shaded(face.colour[1], shade), shaded(face.colour[2], shade),
                  kWallMetallic};
    const auto base = static_cast<std::uint32_t>(kit.vertices.size());
    for (const glm::vec3 corner : {outer[k], outer[next], top.points[next], top.points[k]}) {
      wall.position = corner;
      kit.vertices.push_back(wall);
    }
    kit.tri(base, base + 1, base + 2, wall_normal);
    kit.tri(base, base + 2, base + 3, wall_normal);
  }
  return top;
}

void bolts(Kit& kit, const KitFace& face, const std::vector<glm::vec3>& top, float area, float headroom,
           std::uint32_t& budget) {
  if (top.size() != kBoltCorners || !(area >= kLeastBoltedArea) || budget < kBoltCorners || (face.added & 1u) != 0) {
    return;
  }
  float shortest = glm::length(top[1] - top[0]);
  for (std::size_t k = 1; k < kBoltCorners; ++k) {
    shortest = std::min(shortest, glm::length(top[(k + 1) % kBoltCorners] - top[k]));
  }
  if (!(shortest >= kShortestBoltedSide)) {
    return;
  }
  const float radius = std::clamp(std::sqrt(area) * kBoltShare, kLeastBolt, kLargestBolt);
  const float top_radius = kBoltTopShare * radius;
  const float height = kBoltSlope * radius * kHexApothem * kBoltHeightShare;
  if (!(headroom >= height)) {
    return;
  }
  const glm::vec3 normal = face.normal;
  const glm::vec3 centre = (top[0] + top[1] + top[2] + top[3]) * 0.25f;
  const float inset = std::min(kBoltInsetShare * shortest, kLargestBoltInset);
  glm::vec3 u = unit_or_zero(top[1] - top[0]);
  if (u == glm::vec3(0.0f)) {
    u = {1.0f, 0.0f, 0.0f};
  }
  glm::vec3 v = unit_or_zero(glm::cross(normal, u));
  if (v == glm::vec3(0.0f)) {
    v = {0.0f, 0.0f, 1.0f};
  }
  ModelVertex vertex = template_vertex(face.vertices[0].piece);
  vertex.color = kBoltColour;
  for (const glm::vec3 corner : top) {
    const glm::vec3 foot = corner + unit_or_zero(centre - corner) * inset;
    std::array<glm::vec3, kHexSides> base{};
    std::array<glm::vec3, kHexSides> crown{};
    for (int i = 0; i < kHexSides; ++i) {
      const float phi = (static_cast<float>(i) + 0.5f) * kTurn / kHexSides;
      const glm::vec3 out = std::cos(phi) * u + std::sin(phi) * v;
      base[i] = foot + out * radius;
      crown[i] = foot + out * top_radius + normal * height;
    }
    for (int i = 0; i < kHexSides; ++i) {
      const int next = (i + 1) % kHexSides;
      glm::vec3 out = unit_or_zero((base[i] + base[next]) * 0.5f - foot);
      if (out == glm::vec3(0.0f)) {
        out = u;
      }
      glm::vec3 side_normal = unit_or_zero(normal * (kHexApothem * kBoltSlope * radius) + out * height);
      if (side_normal == glm::vec3(0.0f)) {
        side_normal = normal;
      }
      vertex.normal = normal_bytes(side_normal, kBoltRoughness);
      const auto first = static_cast<std::uint32_t>(kit.vertices.size());
      for (const glm::vec3 p : {base[i], base[next], crown[next], crown[i]}) {
        vertex.position = p;
        kit.vertices.push_back(vertex);
      }
      kit.tri(first, first + 1, first + 2, side_normal);
      kit.tri(first, first + 2, first + 3, side_normal);
    }
    vertex.normal = normal_bytes(normal, kBoltRoughness);
    const auto cap = static_cast<std::uint32_t>(kit.vertices.size());
    for (const glm::vec3 p : crown) {
      vertex.position = p;
      kit.vertices.push_back(vertex);
    }
    for (std::uint32_t k = 1; k + 1 < kHexSides; ++k) {
      kit.tri(cap, cap + k, cap + k + 1, normal);
    }
    ++kit.bolts;
    --budget;
  }
}

void cylinder(Kit& kit, std::uint32_t piece_word, const CylinderShape& shape, const Material& material) {
  const std::uint32_t n = shape.segments;
  const auto [f1, f2] = caps::flat_frame(shape.axis);
  ModelVertex vertex = template_vertex(piece_word);
  vertex.color = pack_color(material.colour, material.metallic);
  const auto roughness =
      zarn_base::saturate_cast<std::int8_t>(std::round(std::clamp(material.roughness, 0.0f, 1.0f) * kSignedScale));
  std::vector<glm::vec3> ring(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const float angle = kTurn * static_cast<float>(i) / static_cast<float>(n);
    ring[i] = std::cos(angle) * f1 + std::sin(angle) * f2;
  }
  const glm::vec3 rise = shape.axis * shape.height;
  const auto side = static_cast<std::uint32_t>(kit.vertices.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    vertex.normal = pack_normal(ring[i], 0.0f);
    vertex.normal[3] = roughness;
    vertex.position = shape.centre + ring[i] * shape.radius;
    kit.vertices.push_back(vertex);
    vertex.position += rise;
    kit.vertices.push_back(vertex);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t j = (i + 1) % n;
    kit.tri(side + 2 * i, side + 2 * j, side + 2 * j + 1, ring[i]);
    kit.tri(side + 2 * i, side + 2 * j + 1, side + 2 * i + 1, ring[i]);
  }
  vertex.normal = pack_normal(shape.axis, 0.0f);
  vertex.normal[3] = roughness;
  const auto cap = static_cast<std::uint32_t>(kit.vertices.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    vertex.position = shape.centre + rise + ring[i] * shape.radius;
    kit.vertices.push_back(vertex);
  }
  for (std::uint32_t k = 1; k + 1 < n; ++k) {
    kit.tri(cap, cap + k, cap + k + 1, shape.axis);
  }
}

}  // namespace zarn_render::model::kit
