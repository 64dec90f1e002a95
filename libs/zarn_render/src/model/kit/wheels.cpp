#include "zarn_render/model/kit/wheels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <limits>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "../caps/disjoint_sets.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_render/model/caps/geometry.hpp"

namespace zarn_render::model::kit {
namespace {

using caps::unit_or_zero;

constexpr float kSideways = 0.9f;
constexpr float kCoplanar = 0.999f;
constexpr float kSamePlane = 0.05f;
constexpr float kSharedPoint = 0.01f;
constexpr std::size_t kSharedPoints = 2;
constexpr float kHullTurn = 1e-6f;
constexpr float kHullAreaSlack = 0.02f;
constexpr float kShortestEdgeSquared = 1e-8f;

constexpr std::uint32_t kFewestWheels = 2;
constexpr std::uint32_t kMostWheels = 12;
constexpr float kLowestPanel = 1.6f;
constexpr float kTrackGap = 0.06f;  // between the track and the panel's outline
constexpr float kTallestShare = 0.44f;
constexpr int kSizes = 5;
constexpr float kSizeStep = 1.0f / 16.0f;
constexpr float kTrackShare = 0.17f;
constexpr float kThinnestTrack = 0.18f;
constexpr float kTyreGap = 0.05f;
constexpr float kSmallestTyre = 0.4f;
constexpr float kFlatEdge = 1e-6f;
constexpr float kEdgeSlack = 1e-4f;
constexpr float kSpacingShare = 2.25f;
constexpr int kHeightSteps = 8;
constexpr float kHubShare = 0.16f;
constexpr float kThinnestHub = 0.12f;
constexpr float kWidestHub = 0.6f;
constexpr float kRimShare = 0.1f;
constexpr float kLeastRim = 0.06f;
constexpr float kMostRim = 0.4f;

constexpr std::uint32_t kTyreSegments = 20;
constexpr std::uint32_t kHubSegments = 16;
constexpr float kHubRadiusShare = 0.55f;
constexpr std::array<std::uint8_t, 4> kDarkColour{44, 43, 40, 26};
constexpr std::int8_t kDarkRoughness = 0x63;
constexpr std::array<std::uint8_t, 4> kBackColour{24, 24, 22, 26};
constexpr std::int8_t kBackRoughness = 0x72;
constexpr float kBackShift = 0.02f;
constexpr std::array<std::uint8_t, 4> kTrackColour{62, 60, 56, 115};
constexpr std::int8_t kTrackRoughness = 0x54;
constexpr int kArcPoints = 9;
constexpr std::size_t kPathPoints = 2 * kArcPoints;
constexpr float kShortestTrack = 0.001f;
constexpr float kLinkShare = 3.2f;
constexpr float kShortestLink = 0.6f;
constexpr float kFewestLinks = 8.0f;
constexpr float kMostLinks = 255.0f;
constexpr float kBandOverhang = 0.03f;
constexpr float kUnsignedShortScale = 65535.0f;

std::uint16_t unit_short(float value) {
  return zarn_base::saturate_cast<std::uint16_t>(std::round(std::clamp(value, 0.0f, 1.0f) * kUnsignedShortScale));
}

float cross2(glm::vec2 o, glm::vec2 a, glm::vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

std::vector<glm::vec2> hull(std::vector<glm::vec2> points) {
  std::ranges::sort(points, [](glm::vec2 a, glm::vec2 b) {
    const auto by_x = std::strong_order(a.x, b.x);
    return by_x != 0 ? by_x < 0 : std::strong_order(a.y, b.y) < 0;
  });
  std::vector<glm::vec2> kept;
  for (const glm::vec2 p : points) {
    if (kept.empty() || !(glm::length(p - kept.back()) <= kSharedPoint)) {
      kept.push_back(p);
    }
  }
  if (kept.size() < 3) {
    return kept;
  }
  std::vector<glm::vec2> chain;
  const auto add = [&](glm::vec2 p, std::size_t floor) {
    while (chain.size() >= floor + 2 && cross2(chain[chain.size() - 2], chain.back(), p) <= kHullTurn) {
      chain.pop_back();
    }
    chain.push_back(p);
  };
  for (const glm::vec2 p : kept) {
    add(p, 0);
  }
  const std::size_t lower = chain.size() - 1;
  for (std::size_t i = kept.size() - 1; i-- > 0;) {
    add(kept[i], lower);
  }
  chain.pop_back();
  return chain;
}

float flat_area(std::span<const glm::vec2> points) {
  float twice = 0.0f;
  for (std::size_t i = 0; i < points.size(); ++i) {
    twice += cross2({0, 0}, points[i], points[(i + 1) % points.size()]);
  }
  return std::fabs(twice) * 0.5f;
}

bool shares_edge(const Polygon& k, const Polygon& l) {
  std::size_t shared = 0;
  for (const glm::vec3 p : k.points) {
    shared += std::ranges::any_of(l.points, [&](glm::vec3 q) { return glm::length(p - q) <= kSharedPoint; }) ? 1 : 0;
  }
  return shared >= kSharedPoints;
}

// One edge of a flat outline: its first point and its unit normal into the outline.
struct Edge {
  glm::vec2 point;
  glm::vec2 inward;
};

std::vector<Edge> edges_of(std::span<const glm::vec2> outline) {
  glm::vec2 mean(0.0f);
  for (const glm::vec2 p : outline) {
    mean += p / static_cast<float>(outline.size());
  }
  std::vector<Edge> edges;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const glm::vec2 edge = outline[(i + 1) % outline.size()] - outline[i];
    const float squared = glm::dot(edge, edge);
    if (!(squared >= kShortestEdgeSquared)) {
      continue;
    }
    glm::vec2 inward = glm::vec2(-edge.y, edge.x) / std::sqrt(squared);
    if (glm::dot(inward, mean - outline[i]) < 0.0f) {
      inward = -inward;
    }
    edges.push_back({outline[i], inward});
  }
  return edges;
}

struct Interval {
  float low = -std::numeric_limits<float>::infinity();
  float high = std::numeric_limits<float>::infinity();
};

// The wheel centres at height b that keep a circle of `reach` inside every edge.
std::optional<Interval> free_interval(std::span<const Edge> edges, float b, float reach) {
  Interval interval;
  for (const Edge& edge : edges) {
    const float room = reach - (b - edge.point.y) * edge.inward.y;
    if (std::fabs(edge.inward.x) < kFlatEdge) {
      if (room > kEdgeSlack) {
        return std::nullopt;
      }
      continue;
    }
    const float bound = room / edge.inward.x + edge.point.x;
    if (edge.inward.x > 0.0f) {
      interval.low = std::max(interval.low, bound);
    } else {
      interval.high = std::min(interval.high, bound);
    }
  }
  if (!(interval.low <= interval.high)) {
    return std::nullopt;
  }
  return interval;
}

std::uint32_t wheel_count(const Interval& interval, float spacing) {
  return zarn_base::saturate_cast<std::uint32_t>(std::floor((interval.high - interval.low) / spacing) + 1.0f);
}

// A size's best height: (height, interval, count).
struct Fit {
  float height = 0.0f;
  Interval interval;
  std::uint32_t count = 0;
};

}  // namespace

std::vector<Panel> panels(std::span<const KitFace> faces, std::span<const std::optional<Polygon>> polygons,
                          glm::vec3 origin) {
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const KitFace& face = faces[i];
    if (face.role == kRoleSidePanel && (face.added & 1u) == 0 && std::fabs(face.normal.x) >= kSideways &&
        polygons[i] && face.normal.x * (polygons[i]->centre.x + origin.x) > 0.0f) {
      candidates.push_back(i);
    }
  }
  caps::DisjointSets groups(candidates.size());
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const KitFace& face_k = faces[candidates[k]];
    const Polygon& polygon_k = *polygons[candidates[k]];
    for (std::size_t l = k + 1; l < candidates.size(); ++l) {
      const Polygon& polygon_l = *polygons[candidates[l]];
      if (glm::dot(face_k.normal, faces[candidates[l]].normal) >= kCoplanar &&
          std::fabs(glm::dot(face_k.normal, polygon_l.centre - polygon_k.centre)) <= kSamePlane &&
          shares_edge(polygon_k, polygon_l)) {
        groups.attach(static_cast<std::uint32_t>(l), groups.find(static_cast<std::uint32_t>(k)));
      }
    }
  }

  std::vector<Panel> found;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const auto root = static_cast<std::uint32_t>(k);
    if (groups.find(root) != root) {
      continue;
    }
    // Every candidate of the group: a join can hang an earlier candidate's root under a later one.
    std::vector<std::size_t> members;
    for (std::size_t m = 0; m < candidates.size(); ++m) {
      if (groups.find(static_cast<std::uint32_t>(m)) == root) {
        members.push_back(candidates[m]);
      }
    }
    if (members.size() >= 2) {
      const auto [f1, f2] = caps::flat_frame(faces[members[0]].normal);
      const glm::vec3 corner = polygons[members[0]]->points[0];
      std::vector<glm::vec2> flat;
      float member_area = 0.0f;
      for (const std::size_t member : members) {
        member_area += polygons[member]->area;
        for (const glm::vec3 p : polygons[member]->points) {
          // Adding +0 makes every zero positive: the hull's sort keeps -0 apart from +0, which
          // would split one column of points in two and fold the hull.
          flat.emplace_back(glm::dot(p - corner, f1) + 0.0f, glm::dot(p - corner, f2) + 0.0f);
        }
      }
      const std::vector<glm::vec2> outline = hull(std::move(flat));
      if (outline.size() >= 3 && std::fabs(flat_area(outline) - member_area) <= kHullAreaSlack * member_area) {
        Panel panel{members, {}};
        for (const glm::vec2 p : outline) {
          panel.outline.push_back(corner + f1 * p.x + f2 * p.y);
        }
        found.push_back(std::move(panel));
        continue;
      }
    }
    for (const std::size_t member : members) {
      found.push_back({{member}, polygons[member]->points});
    }
  }
  return found;
}

std::optional<WheelRow> place_wheels(const Panel& panel, glm::vec3 normal, glm::vec3 origin,
                                     std::uint32_t wheels_left) {
  const std::size_t m = panel.outline.size();
  if (m < 3 || wheels_left < kFewestWheels) {
    return std::nullopt;
  }
  WheelRow row;
  row.origin = panel.outline[0];
  row.normal = normal;
  row.u = unit_or_zero(glm::vec3(0.0f, 0.0f, 1.0f) - normal * normal.z);
  if (row.u == glm::vec3(0.0f)) {
    return std::nullopt;
  }
  row.v = unit_or_zero(glm::cross(normal, row.u));
  if (row.v == glm::vec3(0.0f)) {
    row.v = {0.0f, 1.0f, 0.0f};
  }
  if (row.v.y < 0.0f) {
    row.v = -row.v;
  }

  std::vector<glm::vec2> flat;
  glm::vec2 low(std::numeric_limits<float>::max());
  glm::vec2 high(std::numeric_limits<float>::lowest());
  float mean_x = 0.0f;
  for (const glm::vec3 p : panel.outline) {
    const glm::vec2 q(glm::dot(p - row.origin, row.u), glm::dot(p - row.origin, row.v));
    flat.push_back(q);
    low = glm::min(low, q);
    high = glm::max(high, q);
    mean_x += p.x / static_cast<float>(m);
  }
  const float length = high.x - low.x;
  const float tall = high.y - low.y;
  if (!(tall >= kLowestPanel && length >= tall)) {
    return std::nullopt;
  }
  row.side = origin.x + mean_x;
  const std::vector<Edge> edges = edges_of(flat);
  const float radius = std::min(0.5f * tall - kTrackGap, kTallestShare * tall);
  const float centre_line = (low.y + high.y) / 2.0f;

  std::optional<WheelRow> remembered;
  for (int k = 0; k < kSizes; ++k) {
    WheelRow size = row;
    size.radius = radius * (1.0f - static_cast<float>(k) * kSizeStep);
    size.track = std::max(kTrackShare * size.radius, kThinnestTrack);
    size.inner = size.radius - size.track;
    size.tyre = size.inner - kTyreGap;
    if (size.tyre < kSmallestTyre) {
      break;
    }
    const float b0 = low.y + size.radius + kTrackGap;
    const float b1 = high.y - size.radius - kTrackGap;
    if (b1 < b0) {
      continue;
    }
    size.spacing = kSpacingShare * size.tyre;
    const float reach = size.radius + kTrackGap;
    std::optional<Fit> best;
    const auto try_height = [&](float b) {
      const std::optional<Interval> interval = free_interval(edges, b, reach);
      if (!interval) {
        return;
      }
      const std::uint32_t count = wheel_count(*interval, size.spacing);
      if (!best || count > best->count) {
        best = Fit{b, *interval, count};
      }
    };
    try_height(std::clamp(centre_line, b0, b1));
    for (int j = 0; j <= kHeightSteps; ++j) {
      try_height(b0 + (b1 - b0) * static_cast<float>(j) / kHeightSteps);
    }
    if (!best || best->count < 2) {
      continue;
    }
    size.height = best->height;
    size.low = best->interval.low;
    size.high = best->interval.high;
    size.count = best->count;
    if (best->count > 2) {
      remembered = size;
      break;
    }
    if (!remembered) {
      remembered = size;
    }
  }
  if (!remembered) {
    return std::nullopt;
  }
  remembered->count = std::min({remembered->count, wheels_left, kMostWheels});
  remembered->hub = std::clamp(kHubShare * remembered->tyre, kThinnestHub, kWidestHub);
  remembered->rim_step = std::clamp(kRimShare * remembered->tyre, kLeastRim, kMostRim);
  return remembered;
}

void wheels(Kit& kit, std::span<const KitFace> faces, const Panel& panel, const WheelRow& row,
            std::uint32_t& wheels_left, std::vector<bool>& used) {
  const glm::vec3 n = row.normal;
  const std::uint32_t panel_piece = faces[panel.faces[0]].vertices[0].piece;

  for (const std::size_t index : panel.faces) {
    const KitFace& face = faces[index];
    std::vector<ModelVertex> dark;
    for (const ModelVertex& source : face.vertices) {
      ModelVertex vertex = template_vertex(source.piece);
      vertex.position = source.position;
      vertex.normal = normal_bytes(face.normal, kDarkRoughness);
      vertex.color = kDarkColour;
      dark.push_back(vertex);
    }
    flat_copy(kit, dark);
  }

  const auto at = [&](float a, float b) { return row.origin + row.u * a + row.v * b; };
  const float cap_height = row.hub + row.rim_step;
  const float hub_radius = kHubRadiusShare * row.tyre;
  const auto last = static_cast<float>(row.count - 1);
  for (std::uint32_t i = 0; i < row.count; ++i) {
    const glm::vec3 centre = at(row.low + (row.high - row.low) * static_cast<float>(i) / last, row.height);
    cylinder(kit, panel_piece, {kTyreSegments, centre, n, row.tyre, row.hub}, kTyre);
    cylinder(kit, panel_piece, {kHubSegments, centre, n, hub_radius, cap_height}, kHub);
    const glm::vec3 cap_centre = centre + n * cap_height;
    for (std::size_t c = kit.vertices.size() - kHubSegments; c < kit.vertices.size(); ++c) {
      ModelVertex& vertex = kit.vertices[c];
      const glm::vec3 offset = (vertex.position - cap_centre) / hub_radius;
      vertex.uv = {unit_short(glm::dot(offset, row.u) * 0.5f + 0.5f), unit_short(glm::dot(offset, row.v) * 0.5f + 0.5f)};
      vertex.tread = {1.0f / row.tyre, row.side};
      vertex.layer |= kHubBit;
    }
    ++kit.wheels;
    --wheels_left;
  }

  // The track: half circles around the last and the first wheel, joined by straight runs.
  std::array<glm::vec2, kPathPoints> turn{};  // (cos, sin) of each path point
  std::array<float, kPathPoints> along{};     // a of its wheel
  for (int j = 0; j < kArcPoints; ++j) {
    const float step = static_cast<float>(j) / (kArcPoints - 1);
    const float back = (step - 0.5f) * std::numbers::pi_v<float>;
    const float front = (step + 0.5f) * std::numbers::pi_v<float>;
    turn[j] = {std::cos(back), std::sin(back)};
    along[j] = row.high;
    turn[j + kArcPoints] = {std::cos(front), std::sin(front)};
    along[j + kArcPoints] = row.low;
  }
  const auto path = [&](std::size_t i, float radius) {
    return at(along[i] + radius * turn[i].x, row.height + radius * turn[i].y);
  };
  const float middle = (row.inner + row.radius) / 2.0f;
  std::array<float, kPathPoints + 1> arc{};
  for (std::size_t i = 0; i < kPathPoints; ++i) {
    arc[i + 1] = arc[i] + glm::length(path((i + 1) % kPathPoints, middle) - path(i, middle));
  }
  const float total = std::max(arc[kPathPoints], kShortestTrack);
  const float links = std::clamp(std::round(total / std::max(kLinkShare * row.track, kShortestLink)), kFewestLinks,
                                 kMostLinks);
  ModelVertex link = template_vertex(panel_piece);
  link.color = kTrackColour;
  link.tread = {1.0f / total, row.side};
  const std::uint16_t link_v = unit_short(links / kMostLinks);
  const glm::vec3 width = n * (row.hub + kBandOverhang);
  const auto quad = [&](std::array<glm::vec3, 4> corners, std::array<glm::vec3, 4> normals,
                        std::array<float, 4> arcs, glm::vec3 want) {
    const auto first = static_cast<std::uint32_t>(kit.vertices.size());
    for (std::size_t c = 0; c < 4; ++c) {
      link.position = corners[c];
      link.normal = normal_bytes(normals[c], kTrackRoughness);
      link.uv = {unit_short(arcs[c] / total), link_v};
      kit.vertices.push_back(link);
    }
    kit.tri(first, first + 1, first + 2, want);
    kit.tri(first, first + 2, first + 3, want);
  };
  for (std::size_t i = 0; i < kPathPoints; ++i) {
    const std::size_t next = (i + 1) % kPathPoints;
    const glm::vec3 out_i = row.u * turn[i].x + row.v * turn[i].y;
    const glm::vec3 out_next = row.u * turn[next].x + row.v * turn[next].y;
    const std::array<float, 4> arcs{arc[i], arc[i + 1], arc[i + 1], arc[i]};
    const glm::vec3 outer_i = path(i, row.radius);
    const glm::vec3 outer_next = path(next, row.radius);
    quad({outer_i, outer_next, outer_next + width, outer_i + width}, {out_i, out_next, out_next, out_i}, arcs,
         (out_i + out_next) * 0.5f);
    const glm::vec3 inner_i = path(i, row.inner);
    const glm::vec3 inner_next = path(next, row.inner);
    quad({inner_i, inner_next, inner_next + width, inner_i + width}, {-out_i, -out_next, -out_next, -out_i}, arcs,
         -(out_i + out_next) * 0.5f);
    quad({inner_i + width, inner_next + width, outer_next + width, outer_i + width}, {n, n, n, n}, arcs, n);
  }

  for (const std::size_t index : panel.faces) {
    const KitFace& face = faces[index];
    const auto first = static_cast<std::uint32_t>(kit.vertices.size());
    for (const ModelVertex& source : face.vertices) {
      ModelVertex vertex = template_vertex(source.piece);
      vertex.position = source.position + n * kBackShift;
      vertex.normal = normal_bytes(-n, kBackRoughness);
      vertex.color = kBackColour;
      kit.vertices.push_back(vertex);
    }
    for (std::uint32_t k = 1; k + 1 < face.vertices.size(); ++k) {
      kit.tri(first, first + k, first + k + 1, -n);
    }
    used[index] = true;
  }
}

void side_panels(Kit& kit, std::span<const KitFace> faces, std::span<const std::optional<Polygon>> polygons,
                 glm::vec3 origin, std::uint32_t& wheels_left, std::vector<bool>& used) {
  for (const Panel& panel : panels(faces, polygons, origin)) {
    const std::optional<WheelRow> row = place_wheels(panel, faces[panel.faces[0]].normal, origin, wheels_left);
    if (row) {
      wheels(kit, faces, panel, *row, wheels_left, used);
    }
  }
}

}  // namespace zarn_render::model::kit
