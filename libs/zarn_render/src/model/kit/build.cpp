#include "zarn_render/model/kit/build.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <glm/geometric.hpp>

#include "zarn_base/numeric.hpp"
#include "zarn_render/model/caps/geometry.hpp"
#include "zarn_render/model/kit/grid.hpp"
#include "zarn_render/model/kit/wheels.hpp"

namespace zarn_render::model::kit {
namespace {

using caps::unit_or_zero;

constexpr float kInsideMargin = 0.05f;
constexpr float kTowardCentre = 0.15f;
constexpr float kParallel = 0.99f;
constexpr float kTwinDepth = 0.4f;
constexpr float kBehindSlack = 0.01f;
constexpr float kRoomDepth = 0.4f;
constexpr float kLeastRoom = 0.09f;
constexpr float kRoomGap = 0.03f;
constexpr float kStraightVertex = 0.995f;
constexpr float kSignedScale = 127.0f;
constexpr float kQuantum = 64.0f;
constexpr float kSmoothNeighbour = 0.7072f;
constexpr float kLargestShare = 2.0f;
constexpr float kLeastPlateArea = 5.0f;

// A convex polygon's edges seen along a normal: each edge's first point and its unit direction
// across it into the polygon. Made once per container, as the searches test many points against it.
struct EdgeLines {
  std::vector<std::pair<glm::vec3, glm::vec3>> edges;
  glm::vec3 centre{0.0f};
};

EdgeLines edge_lines(const Polygon& polygon, glm::vec3 normal) {
  const std::vector<glm::vec3>& p = polygon.points;
  EdgeLines lines{{}, polygon.centre};
  lines.edges.reserve(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    glm::vec3 across = unit_or_zero(glm::cross(normal, p[(i + 1) % p.size()] - p[i]));
    if (glm::dot(polygon.centre - p[i], across) < 0.0f) {
      across = -across;
    }
    lines.edges.emplace_back(p[i], across);
  }
  return lines;
}

bool inside(const EdgeLines& lines, glm::vec3 point) {
  return std::ranges::none_of(lines.edges, [&](const auto& edge) {
    return glm::dot(point - edge.first, edge.second) <= -kInsideMargin;
  });
}

bool overlaps(const EdgeLines& container, const Polygon& other, glm::vec3 normal) {
  const auto hits = [&](glm::vec3 x) {
    return inside(container, x - normal * glm::dot(normal, x - container.centre));
  };
  if (hits(other.centre)) {
    return true;
  }
  return std::ranges::any_of(other.points,
                             [&](glm::vec3 p) { return hits(p + (other.centre - p) * kTowardCentre); });
}

bool is_added(const KitFace& face) { return (face.added & 1u) != 0; }

float farthest(const Polygon& polygon) {
  float radius = 0.0f;
  for (const glm::vec3 p : polygon.points) {
    radius = std::max(radius, glm::length(p - polygon.centre));
  }
  return radius;
}

std::vector<glm::vec3> positions(const KitFace& face) {
  std::vector<glm::vec3> points;
  points.reserve(face.vertices.size());
  for (const ModelVertex& vertex : face.vertices) {
    points.push_back(vertex.position);
  }
  return points;
}

std::vector<bool> bent_vertices(const KitFace& face) {
  std::vector<bool> bent;
  for (const ModelVertex& vertex : face.vertices) {
    const glm::vec3 stored(vertex.normal[0], vertex.normal[1], vertex.normal[2]);
    bent.push_back(glm::dot(unit_or_zero(stored / kSignedScale), face.normal) <= kStraightVertex);
  }
  return bent;
}

using Key = std::array<std::int64_t, 3>;

Key key_of(glm::vec3 p) {
  const auto quantised = [](float value) { return zarn_base::saturate_cast<std::int64_t>(std::round(value * kQuantum)); };
  return {quantised(p.x), quantised(p.y), quantised(p.z)};
}

// A bent face of role 1 is still smooth-edged when it shares an edge with a smooth neighbour and is
// more than twice as large as every neighbour it shares one with.
bool neighbours_allow(std::span<const KitFace> faces, std::span<const std::optional<Polygon>> polygons,
                      std::size_t i) {
  const KitFace& face = faces[i];
  std::vector<Key> keys;
  for (const ModelVertex& vertex : face.vertices) {
    keys.push_back(key_of(vertex.position));
  }
  bool shares = false;
  for (std::size_t j = 0; j < faces.size(); ++j) {
    const KitFace& other = faces[j];
    if (j == i || other.vertices.empty() || (is_added(other) && !is_added(face)) ||
        !(glm::dot(face.normal, other.normal) >= kSmoothNeighbour)) {
      continue;
    }
    std::size_t common = 0;
    for (const ModelVertex& vertex : other.vertices) {
      common += std::ranges::find(keys, key_of(vertex.position)) != keys.end() ? 1 : 0;
    }
    if (common < 2) {
      continue;
    }
    shares = true;
    if (!polygons[j] || polygons[i]->area < kLargestShare * polygons[j]->area) {
      return false;
    }
  }
  return shares;
}

bool smooth_edged(std::span<const KitFace> faces, std::span<const std::optional<Polygon>> polygons, std::size_t i) {
  const std::vector<bool> bent = bent_vertices(faces[i]);
  const auto count = std::ranges::count(bent, true);
  if (count == 0) {
    return true;
  }
  const std::size_t n = bent.size();
  if (count == 2 && n >= 4) {
    for (std::size_t k = 0; k < n; ++k) {
      if (bent[k] && bent[(k + 1) % n]) {
        return true;
      }
    }
  }
  return faces[i].role == kRolePlate && neighbours_allow(faces, polygons, i);
}

Polygon moved(const Polygon& polygon, glm::vec3 offset) {
  Polygon out = polygon;
  for (glm::vec3& p : out.points) {
    p += offset;
  }
  out.centre += offset;
  return out;
}

// One plate over the face, bolted when asked; a flat copy when no plate fits.
void one_plate(Kit& kit, const KitFace& face, const Polygon& polygon, float clearance, bool bolted,
               std::uint32_t& bolts_left) {
  const std::optional<PlateTop> top = plate(kit, face, polygon, clearance);
  if (!top) {
    flat_copy(kit, face.vertices);
    return;
  }
  ++kit.plates;
  if (bolted) {
    bolts(kit, face, top->points, polygon.area, clearance - top->lift, bolts_left);
  }
}

}  // namespace

std::optional<Neighbour> Neighbour::create(std::size_t piece, std::vector<glm::vec3> points, glm::vec3 normal) {
  std::optional<Polygon> polygon = convex(std::move(points), normal);
  if (!polygon) {
    return std::nullopt;
  }
  const float radius = farthest(*polygon);
  return Neighbour{std::move(*polygon), piece, normal, radius};
}

std::vector<float> clearances(std::span<const KitFace> faces, std::span<const std::optional<Polygon>> polygons,
                              const Context& context) {
  const std::size_t n = faces.size();
  if (n > kMostSearchedFaces) {
    return std::vector<float>(n, 0.0f);
  }
  std::vector<float> room(n, std::numeric_limits<float>::infinity());
  for (std::size_t i = 0; i < n; ++i) {
    if (!polygons[i]) {
      continue;
    }
    const Polygon& own = *polygons[i];
    const glm::vec3 normal = faces[i].normal;
    const EdgeLines own_lines = edge_lines(own, normal);
    for (std::size_t j = i + 1; j < n; ++j) {
      if (!polygons[j] || !(glm::dot(normal, faces[j].normal) >= kParallel) ||
          !(std::fabs(glm::dot(normal, polygons[j]->centre - own.centre)) <= kTwinDepth)) {
        continue;
      }
      const bool j_contains = polygons[j]->area > own.area;
      if (!(j_contains ? overlaps(edge_lines(*polygons[j], normal), own, normal)
                       : overlaps(own_lines, *polygons[j], normal))) {
        continue;
      }
      const bool added_i = is_added(faces[i]);
      const bool added_j = is_added(faces[j]);
      if (added_j && !added_i) {
        room[j] = 0.0f;
      } else if (added_i && !added_j) {
        room[i] = 0.0f;
      } else {
        room[i] = 0.0f;
        room[j] = 0.0f;
      }
    }
    if (room[i] == 0.0f) {
      continue;
    }
    const Polygon placed = moved(own, context.origin);
    const float radius = farthest(placed);
    const EdgeLines placed_lines = edge_lines(placed, normal);
    for (const Neighbour& neighbour : context.neighbours) {
      if (neighbour.piece == context.piece) {
        continue;
      }
      const glm::vec3 d = neighbour.polygon.centre - placed.centre;
      const float depth = glm::dot(normal, d);
      if (!(glm::dot(normal, neighbour.normal) >= kParallel) || !(depth >= -kBehindSlack && depth <= kRoomDepth) ||
          !(glm::length(d) <= radius + neighbour.radius)) {
        continue;
      }
      const bool neighbour_contains = neighbour.polygon.area > own.area;
      if (neighbour_contains ? overlaps(edge_lines(neighbour.polygon, normal), placed, normal)
                             : overlaps(placed_lines, neighbour.polygon, normal)) {
        room[i] = std::min(room[i], depth >= kLeastRoom ? depth - kRoomGap : 0.0f);
      }
    }
  }
  return room;
}

bool inside(const Polygon& polygon, glm::vec3 normal, glm::vec3 point) {
  return inside(edge_lines(polygon, normal), point);
}

bool overlaps(const Polygon& container, const Polygon& other, glm::vec3 normal) {
  return overlaps(edge_lines(container, normal), other, normal);
}

Kit build(std::span<const KitFace> faces, const Context& context, Allowance& allowance) {
  std::vector<std::optional<Polygon>> polygons;
  polygons.reserve(faces.size());
  for (const KitFace& face : faces) {
    polygons.push_back(convex(positions(face), face.normal));
  }
  const std::vector<float> room = clearances(faces, polygons, context);

  Kit kit;
  std::vector<bool> used(faces.size(), false);
  side_panels(kit, faces, polygons, context.origin, allowance.wheels, used);

  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (used[i]) {
      continue;
    }
    const KitFace& face = faces[i];
    const std::optional<Polygon>& polygon = polygons[i];
    const bool plated = polygon && room[i] > 0.0f && (face.role == kRoleBoltedPlate || face.role == kRolePlate) &&
                        polygon->area >= kLeastPlateArea && smooth_edged(faces, polygons, i);
    if (!plated) {
      flat_copy(kit, face.vertices);
    } else if (face.role == kRolePlate) {
      one_plate(kit, face, *polygon, room[i], false, allowance.bolts);
    } else if (polygon->points.size() != 4 || !grid(kit, face, *polygon, room[i], allowance.bolts)) {
      one_plate(kit, face, *polygon, room[i], true, allowance.bolts);
    }
  }
  return kit;
}

}  // namespace zarn_render::model::kit
