#include "zarn_render/model/connectors.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <glm/geometric.hpp>

#include "zarn_base/log.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_base/text.hpp"

namespace zarn_render::model::connectors {
namespace {

struct Definition {
  std::string_view a;
  std::string_view b;
  std::optional<float> radius;
};

struct Row {
  std::string_view model;
  std::vector<Definition> definitions;
};

const std::vector<Row>& table() {
  static const std::vector<Row> rows{
      {"armck", {{"pelvis", "rfoot", 1.7f}, {"pelvis", "lfoot", 1.7f}}},
      {"armack", {{"torso", "rthigh", {}}, {"torso", "lthigh", {}}}},
      {"corpyro", {{"pelvis", "torso", {}}}},
      {"corthud", {{"pelvis", "torso", {}}}},
      {"corack", {{"pelvis", "lforeleg", {}}, {"pelvis", "rforeleg", {}}}},
      {"armpw", {{"luparm", "lloarm", {}}, {"ruparm", "rloarm", {}}}},
      {"corcom", {{"ruparm", "biggun", {}}}},
      {"cordecom", {{"ruparm", "biggun", {}}}},
      {"corfast", {{"luleg", "llleg", {}}, {"ruleg", "rlleg", {}}}},
      {"armsnipe", {{"torso", "leftshoulder", {}}}},
      {"corkrog", {{"torso", "head", 2.4f}}},
  };
  return rows;
}

constexpr float kTurn = 6.2831855f;
constexpr float kEdgeDistance = 4096.0f;
constexpr float kReach = 0.3f;
constexpr float kMostReach = 0.6f;
constexpr float kRadiusShare = 0.28f;
constexpr float kSmallestRadius = 0.6f;
constexpr float kLargestRadius = 3.0f;
constexpr float kRodShare = 0.6f;
constexpr float kSleeveGap = 1.0f;
constexpr float kSleeveShare = 0.45f;
constexpr float kFlatDeterminant = 0.000001f;
constexpr float kWeightSlack = 0.0001f;

std::optional<glm::vec3> normalised(glm::vec3 v) {
  const float length = glm::length(v);
  if (!(length > 0.0f) || !std::isfinite(length)) {
    return std::nullopt;
  }
  return v / length;
}

// An orthonormal pair around the unit direction d (the branchless construction).
std::pair<glm::vec3, glm::vec3> basis(glm::vec3 d) {
  const float s = std::copysign(1.0f, d.z);
  const float a = -1.0f / (s + d.z);
  const float b = d.x * d.y * a;
  return {{1.0f + s * d.x * d.x * a, s * b, -s * d.x}, {b, s + d.y * d.y * a, -d.y}};
}

float angle(int segment) { return (static_cast<float>(segment) / static_cast<float>(kSegments)) * kTurn; }

ModelVertex vertex(glm::vec3 model_position, glm::vec3 normal, const Material& material, std::uint16_t piece,
                   std::uint16_t other, std::span<const glm::vec3> offsets) {
  ModelVertex v;
  v.position = model_position - offsets[piece];
  v.normal = pack_normal(normal, material.roughness);
  v.layer = layer_word(kNoLayer, 1, kOwnFinishBit);
  v.color = pack_color(material.colour, material.metallic);
  v.piece = piece_word(piece, other);
  v.edge_dist.fill(zarn_base::half_truncated(kEdgeDistance));
  return v;
}

struct Bounds {
  glm::vec3 low{std::numeric_limits<float>::max()};
  glm::vec3 high{std::numeric_limits<float>::lowest()};
  bool empty = true;
};

Bounds bounds_of(const Polygons& polygons) {
  Bounds bounds;
  for (const auto& polygon : polygons) {
    for (const glm::vec3 point : polygon) {
      bounds.low = glm::min(bounds.low, point);
      bounds.high = glm::max(bounds.high, point);
      bounds.empty = false;
    }
  }
  return bounds;
}

std::string_view bare_name(std::string_view model) {
  if (const auto slash = model.find_last_of("/\\"); slash != std::string_view::npos) {
    model.remove_prefix(slash + 1);
  }
  if (model.ends_with(".3do") || model.ends_with(".3DO")) {
    model.remove_suffix(4);
  }
  return model;
}

std::optional<std::uint16_t> find_piece(std::span<const std::string> names, std::string_view name) {
  for (std::size_t i = 0; i < names.size() && i <= std::numeric_limits<std::uint16_t>::max(); ++i) {
    if (zarn_base::ascii_iequals(names[i], name)) {
      return static_cast<std::uint16_t>(i);
    }
  }
  return std::nullopt;
}

}  // namespace

void face(Connectors& out, std::vector<Corner> corners, glm::vec3 outward) {
  glm::vec3 sum{0.0f};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const glm::vec3 p = corners[i].model_position;
    const glm::vec3 q = corners[(i + 1) % corners.size()].model_position;
    sum += glm::vec3{(p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y)};
  }
  const glm::vec3 n = normalised(sum).value_or(glm::vec3{0, 1, 0});
  if (glm::dot(n, outward) > 0.0f && corners.size() >= 2) {
    std::ranges::reverse(corners);
  }
  const auto first = static_cast<std::uint32_t>(out.vertices.size());
  for (const Corner& corner : corners) {
    out.vertices.push_back(corner.vertex);
  }
  for (std::uint32_t i = 2; i < corners.size(); ++i) {
    out.indices.insert(out.indices.end(), {first, first + i, first + i - 1});
  }
}

void tube(Connectors& out, const TubeEnd& a, const TubeEnd& b, const Material& material,
          std::span<const glm::vec3> offsets, float radius) {
  const glm::vec3 d = normalised(b.position - a.position).value_or(glm::vec3{0, 1, 0});
  const auto [b1, b2] = basis(d);
  const auto ring = [&](int segment) { return b1 * std::cos(angle(segment)) + b2 * std::sin(angle(segment)); };
  for (int g = 0; g < kSegments; ++g) {
    const glm::vec3 r0 = ring(g);
    const glm::vec3 r1 = ring(g + 1);
    const auto corner = [&](const TubeEnd& end, glm::vec3 direction) {
      const glm::vec3 at = end.position + radius * direction;
      return Corner{at, vertex(at, direction, material, end.piece, end.other, offsets)};
    };
    face(out, {corner(a, r0), corner(a, r1), corner(b, r1), corner(b, r0)}, normalised(r0 + r1).value_or(r0));
  }
}

std::vector<float> heights(std::span<const std::vector<glm::vec3>> polygons, float x, float z) {
  std::vector<float> found;
  for (const auto& polygon : polygons) {
    for (std::size_t j = 2; j < polygon.size(); ++j) {
      const glm::vec3 p0 = polygon[0];
      const glm::vec3 p1 = polygon[j - 1];
      const glm::vec3 p2 = polygon[j];
      const float det = (p1.x - p0.x) * (p2.z - p0.z) - (p2.x - p0.x) * (p1.z - p0.z);
      if (std::abs(det) < kFlatDeterminant) {
        continue;
      }
      // Barycentric weights of (x, z) in the triangle's projection onto the x-z plane.
      const float a = ((p1.x - x) * (p2.z - z) - (p2.x - x) * (p1.z - z)) / det;
      const float b = ((p2.x - x) * (p0.z - z) - (p0.x - x) * (p2.z - z)) / det;
      if (a >= -kWeightSlack && b >= -kWeightSlack && a + b <= 1.0f + kWeightSlack) {
        found.push_back(a * p0.y + b * p1.y + (1.0f - a - b) * p2.y);
      }
    }
  }
  return found;
}

Connectors build(std::string_view model, std::span<const std::string> names, std::span<const Polygons> polygons,
                 std::span<const glm::vec3> offsets) {
  Connectors out;
  const std::string_view bare = bare_name(model);
  const auto row = std::ranges::find_if(table(), [&](const Row& r) { return zarn_base::ascii_iequals(r.model, bare); });
  if (row == table().end()) {
    return out;
  }
  const std::size_t pieces = std::min({names.size(), polygons.size(), offsets.size()});
  const std::span<const std::string> known = names.first(pieces);
  for (const Definition& definition : row->definitions) {
    const auto a = find_piece(known, definition.a);
    const auto b = find_piece(known, definition.b);
    if (!a || !b) {
      zarn_base::log::logger("zarn_render::model::connectors")
          ->warn("connector {}/{} of {}: no such piece", definition.a, definition.b, model);
      continue;
    }
    const auto placed = [&](std::uint16_t piece) {
      Polygons moved = polygons[piece];
      for (auto& polygon : moved) {
        for (glm::vec3& point : polygon) {
          point += offsets[piece];
        }
      }
      return moved;
    };
    const Polygons shape_a = placed(*a);
    const Polygons shape_b = placed(*b);
    const Bounds box_a = bounds_of(shape_a);
    const Bounds box_b = bounds_of(shape_b);
    if (box_a.empty || box_b.empty) {
      continue;
    }
    const float x = offsets[*b].x;
    const float z = offsets[*b].z;
    const std::vector<float> ha = heights(shape_a, x, z);
    const std::vector<float> hb = heights(shape_b, x, z);
    if (ha.empty() && hb.empty()) {
      continue;
    }
    const bool hangs_below = box_b.low.y + box_b.high.y < box_a.low.y + box_a.high.y;
    const float w = hangs_below ? -1.0f : 1.0f;
    const float p = hangs_below ? (ha.empty() ? box_a.low.y : std::ranges::min(ha))
                                : (ha.empty() ? box_a.high.y : std::ranges::max(ha));
    const float o = hangs_below ? (hb.empty() ? box_b.high.y : std::ranges::max(hb))
                                : (hb.empty() ? box_b.low.y : std::ranges::min(hb));
    const float ya = p - std::min(kReach * (box_a.high.y - box_a.low.y), kMostReach) * w;
    const float yb = o + std::min(kReach * (box_b.high.y - box_b.low.y), kMostReach) * w;
    const glm::vec3 extent_a = box_a.high - box_a.low;
    const glm::vec3 extent_b = box_b.high - box_b.low;
    const float radius = definition.radius.value_or(
        std::clamp(kRadiusShare * std::min({extent_a.x, extent_a.z, extent_b.x, extent_b.z}), kSmallestRadius,
                   kLargestRadius));
    const float gap = (o - p) * w;
    const float ym = p + kSleeveShare * (o - p);

    const TubeEnd end_a{*a, {x, ya, z}, *b};
    tube(out, end_a, TubeEnd{*b, {x, yb, z}, *a}, kRod, offsets, kRodShare * radius);
    if (gap >= kSleeveGap) {
      const TubeEnd middle{*a, {x, ym, z}, *b};
      tube(out, end_a, middle, kSleeve, offsets, radius);
      const glm::vec3 d = normalised(middle.position - end_a.position).value_or(glm::vec3{0, -1, 0});
      const auto [b1, b2] = basis(d);
      const auto ring = [&](int segment) { return b1 * std::cos(angle(segment)) + b2 * std::sin(angle(segment)); };
      const auto corner = [&](int segment, float r) {
        const glm::vec3 at = middle.position + r * ring(segment);
        return Corner{at, vertex(at, d, kSleeve, *a, *b, offsets)};
      };
      const float inner = kRodShare * radius;
      for (int g = 0; g < kSegments; ++g) {
        face(out, {corner(g, inner), corner(g + 1, inner), corner(g + 1, radius), corner(g, radius)}, d);
      }
    }
  }
  return out;
}

}  // namespace zarn_render::model::connectors
