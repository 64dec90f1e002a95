#include "zarn_render/model/caps/close.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_set>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vector_relational.hpp>

namespace zarn_render::model::caps {
namespace {

constexpr std::size_t kMostLoopPoints = 256;
constexpr float kSmallestLoopArea = 0.001f;
constexpr float kSlitWidth = 0.3f;              // 4 x area / perimeter below it: a slit
constexpr float kSideWallFacing = 0.5f;
constexpr float kUndersideBelow = -0.45f;        // a loop normal.y at least this is no underside rim
constexpr float kUpwardAbove = 0.45f;
constexpr float kFacingBand = 0.05f;
constexpr float kSampleStep = 0.3f;
constexpr float kSameFacing = 0.95f;
constexpr float kUndersideReach = 0.05f;
constexpr std::size_t kBehindTests = 6;
constexpr float kBehindLift = 0.01f;
constexpr float kBehindPerRootArea = 0.25f;
constexpr float kBehindBase = 2.0f;
constexpr float kBehindFacing = 0.3f;
constexpr float kConvexTurn = 1e-6f;
constexpr float kPierceWiden = 0.1f;
constexpr std::size_t kMostSmallestAreaPoints = 24;
constexpr float kSmallestTriangleArea = 1e-6f;
constexpr float kLeastTriangleFacing = -0.2f;
constexpr float kBridgeEndReach = 1e-4f;
constexpr float kKnownSameNormal = 0.999f;
constexpr float kKnownSamePlane = 0.001f;
constexpr int kFlatPartsDepth = 4;

using Candidate = std::vector<Patch>;

struct Box {
  glm::vec3 low{std::numeric_limits<float>::max()};
  glm::vec3 high{-std::numeric_limits<float>::max()};
  void add(glm::vec3 p) {
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  Box widened(float by) const { return {low - by, high + by}; }
  bool meets(glm::vec3 other_low, glm::vec3 other_high) const {
    return !glm::any(glm::lessThan(high, other_low)) && !glm::any(glm::greaterThan(low, other_high));
  }
};

Box box_of(const Triangle& t) {
  Box box;
  for (const glm::vec3& c : t.corners) {
    box.add(c);
  }
  return box;
}

glm::vec3 triangle_normal(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
  const std::array<glm::vec3, 3> corners{a, b, c};
  return plane(corners).normal;
}

float cross_length(glm::vec3 a, glm::vec3 b, glm::vec3 c) { return glm::length(glm::cross(b - a, c - a)); }

// The patch of a whole outline: its sources are the loop's faces.
Patch whole_outline(std::vector<glm::vec3> points, std::span<const std::uint32_t> faces,
                    std::vector<TriangleIndices> triangles, bool planar) {
  Patch patch;
  patch.points = std::move(points);
  patch.sources.assign(faces.begin(), faces.end());
  patch.triangles = std::move(triangles);
  patch.planar = planar;
  return patch;
}

// The triangles of least total area over the polygon's corners (at most 24), read back depth
// first; none when one is too small or turned against the loop.
std::optional<std::vector<TriangleIndices>> smallest_area(std::span<const glm::vec3> p, glm::vec3 normal) {
  const std::size_t n = p.size();
  std::vector<float> cost(n * n, 0.0f);
  std::vector<std::uint32_t> split(n * n, 0);
  for (std::size_t span = 2; span < n; ++span) {
    for (std::size_t i = 0; i + span < n; ++i) {
      const std::size_t j = i + span;
      float best = std::numeric_limits<float>::infinity();
      for (std::size_t k = i + 1; k < j; ++k) {
        const float c = cost[i * n + k] + cost[k * n + j] + 0.5f * cross_length(p[i], p[k], p[j]);
        if (c < best) {
          best = c;
          split[i * n + j] = static_cast<std::uint32_t>(k);
        }
      }
      cost[i * n + j] = best;
    }
  }
  std::vector<TriangleIndices> triangles;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans{{0u, static_cast<std::uint32_t>(n - 1)}};
  while (!spans.empty()) {
    const auto [i, j] = spans.back();
    spans.pop_back();
    if (j < i + 2) {
      continue;
    }
    const std::uint32_t k = split[i * n + j];
    if (0.5f * cross_length(p[i], p[k], p[j]) < kSmallestTriangleArea ||
        glm::dot(triangle_normal(p[i], p[k], p[j]), normal) < kLeastTriangleFacing) {
      return std::nullopt;
    }
    triangles.push_back({i, k, j});
    spans.emplace_back(i, k);  // read after (k, j)
    spans.emplace_back(k, j);
  }
  return triangles;
}

// One loop's closing: the state shared by its candidates.
class Closing {
 public:
  Closing(Piece& piece, const Loop& loop, std::span<const Loop> islands) : piece_(piece) {
    const PiecePolygons& own = piece.pieces[piece.index];
    offset_ = own.offset;
    bordering_.insert(loop.faces.begin(), loop.faces.end());
    for (const Loop& island : islands) {
      bordering_.insert(island.faces.begin(), island.faces.end());
    }
  }

  bool slit = false;
  bool underside = false;

  // Judges one candidate: a result, or none when it is refused as a whole (its reason in `refusal`).
  std::optional<CloseResult> judge(const Candidate& candidate, std::uint8_t& refusal);

 private:
  std::vector<Sample> samples_of(const Patch& patch, const Plane& q) const;
  std::vector<NearbyFlat> nearby_flats(const Patch& patch) const;
  bool faces_inwards(const Patch& patch, const Plane& q) const;
  bool on_own_underside(std::span<const Sample> samples) const;
  bool face_behind(const Patch& patch, const Plane& q) const;
  bool cuts_through(const Patch& patch) const;

  Piece& piece_;
  glm::vec3 offset_{0.0f};
  std::unordered_set<std::uint32_t> bordering_;
};

std::vector<Sample> Closing::samples_of(const Patch& patch, const Plane& q) const {
  std::vector<Sample> samples;
  const auto& p = patch.points;
  for (const TriangleIndices& t : patch.triangles) {
    samples.push_back({(p[t[0]] + p[t[1]] + p[t[2]]) / 3.0f, triangle_normal(p[t[0]], p[t[1]], p[t[2]])});
  }
  for (std::size_t k = 0; k < p.size(); ++k) {
    const glm::vec3 middle = (p[k] + p[(k + 1) % p.size()]) * 0.5f;
    const glm::vec3 inward = q.centre - middle;
    const glm::vec3 point = middle + unit_or_zero(inward) * std::min(glm::length(inward), kSampleStep);
    samples.push_back({point, q.normal});
  }
  return samples;
}

std::vector<NearbyFlat> Closing::nearby_flats(const Patch& patch) const {
  Box box;
  for (const glm::vec3& p : patch.points) {
    box.add(p + offset_);
  }
  box = box.widened(kOnFlatReach);
  std::vector<NearbyFlat> nearby;
  const FlatTable& table = *piece_.flats;
  for (std::size_t owner = 0; owner < table.size(); ++owner) {
    const bool own = owner == piece_.index;
    for (std::size_t i = 0; i < table[owner].size(); ++i) {
      const std::optional<Flat>& flat = table[owner][i];
      if (!flat || !box.meets(flat->min, flat->max) ||
          (own && bordering_.contains(static_cast<std::uint32_t>(i)))) {
        continue;
      }
      nearby.push_back({&*flat, own ? 1 : 0});
    }
  }
  return nearby;
}

bool Closing::faces_inwards(const Patch& patch, const Plane& q) const {
  float total = 0.0f;
  float front = 0.0f;
  float back = 0.0f;
  const auto& p = patch.points;
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (k >= patch.sources.size() || !patch.sources[k]) {
      continue;
    }
    const auto next = static_cast<std::uint32_t>((k + 1) % p.size());
    const auto here = static_cast<std::uint32_t>(k);
    glm::vec3 normal = q.normal;
    for (const TriangleIndices& t : patch.triangles) {
      const bool has_here = t[0] == here || t[1] == here || t[2] == here;
      const bool has_next = t[0] == next || t[1] == next || t[2] == next;
      if (has_here && has_next) {
        normal = triangle_normal(p[t[0]], p[t[1]], p[t[2]]);
        break;
      }
    }
    const glm::vec3 middle = (p[k] + p[next]) * 0.5f;
    const float d = glm::dot(normal, piece_.centres[*patch.sources[k]] - middle);
    const float length = glm::distance(p[k], p[next]);
    total += length;
    if (d > kFacingBand) {
      front += length;
    } else if (d < -kFacingBand) {
      back += length;
    }
  }
  return front > back && front > total * 0.5f;
}

bool Closing::on_own_underside(std::span<const Sample> samples) const {
  const auto& own = (*piece_.flats)[piece_.index];
  std::size_t count = 0;
  for (const Sample& sample : samples) {
    const glm::vec3 q = sample.point + offset_;
    const bool on = std::any_of(own.begin(), own.end(), [&](const std::optional<Flat>& flat) {
      return flat && std::fabs(glm::dot(flat->normal, sample.normal)) > kSameFacing && flat->covers(q, kUndersideReach);
    });
    count += on ? 1 : 0;
  }
  return 4 * count > samples.size();
}

bool Closing::face_behind(const Patch& patch, const Plane& q) const {
  const auto& p = patch.points;
  std::vector<std::size_t> order(patch.triangles.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto size_of = [&](std::size_t i) {
    const TriangleIndices& t = patch.triangles[i];
    return cross_length(p[t[0]], p[t[1]], p[t[2]]);
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return size_of(a) > size_of(b); });
  order.resize(std::min(order.size(), kBehindTests));
  if (order.empty()) {
    return false;
  }
  const float reach = std::sqrt(q.area) * kBehindPerRootArea + kBehindBase;
  struct Ray {
    glm::vec3 start, normal;
  };
  std::vector<Ray> rays;
  Box box;
  for (const std::size_t i : order) {
    const TriangleIndices& t = patch.triangles[i];
    const glm::vec3 normal = triangle_normal(p[t[0]], p[t[1]], p[t[2]]);
    const glm::vec3 start = (p[t[0]] + p[t[1]] + p[t[2]]) / 3.0f + normal * kBehindLift;
    rays.push_back({start, normal});
    box.add(start - normal * kBehindLift);
    box.add(start);
    box.add(start - normal * reach);
  }
  std::vector<Triangle> near;
  for (const Triangle& t : piece_.triangles) {
    const Box own = box_of(t);
    if (box.meets(own.low, own.high)) {
      near.push_back(t);
    }
  }
  std::size_t count = 0;
  for (const Ray& ray : rays) {
    const std::optional<Hit> hit = first_hit(near, ray.start, -ray.normal);
    if (hit && hit->t <= reach && glm::dot(piece_.normals[hit->id], ray.normal) > kBehindFacing) {
      ++count;
    }
  }
  return 2 * count > rays.size();
}

bool Closing::cuts_through(const Patch& patch) const {
  Box box;
  for (const glm::vec3& point : patch.points) {
    box.add(point);
  }
  box = box.widened(kPierceWiden);
  const auto& p = patch.points;
  for (const Triangle& t : piece_.triangles) {
    const Box own = box_of(t);
    if (!box.meets(own.low, own.high)) {
      continue;
    }
    const auto& c = t.corners;
    for (const TriangleIndices& i : patch.triangles) {
      const std::array<glm::vec3, 3> q{p[i[0]], p[i[1]], p[i[2]]};
      for (std::size_t e = 0; e < 3; ++e) {
        if (pierces(c[e], c[(e + 1) % 3], q[0], q[1], q[2]) || pierces(q[e], q[(e + 1) % 3], c[0], c[1], c[2])) {
          return true;
        }
      }
    }
  }
  return false;
}

std::optional<CloseResult> Closing::judge(const Candidate& candidate, std::uint8_t& refusal) {
  CloseResult result;
  std::optional<std::uint8_t> first_reason;
  for (const Patch& patch : candidate) {
    const Plane q = plane(patch.points);
    if (q.area < kSmallestLoopArea || q.normal == glm::vec3(0.0f)) {
      continue;
    }
    const bool upward = q.normal.y > kUpwardAbove && !slit;
    if (upward) {
      bool seen = true;
      if (piece_.mend_on) {
        std::vector<glm::vec3> moved;
        for (const glm::vec3& point : patch.points) {
          moved.push_back(point + offset_);
        }
        seen = seen_from_above(moved, q.normal, piece_.model_occluders());
      }
      if (seen) {
        first_reason = first_reason.value_or(kSeenFromAbove);
        continue;
      }
    }
    if (!slit && faces_inwards(patch, q)) {
      refusal = kFacingInwards;
      return std::nullopt;
    }
    const std::vector<Sample> samples = samples_of(patch, q);
    const std::vector<NearbyFlat> nearby = nearby_flats(patch);
    if (2 * Piece::judge(samples, nearby, offset_, 1, Facing::kEither) > samples.size()) {
      first_reason = first_reason.value_or(kOnOwnFace);
      continue;
    }
    if (underside && on_own_underside(samples)) {
      refusal = kFlatSheet;
      return std::nullopt;
    }
    if (face_behind(patch, q)) {
      refusal = kFaceBehind;
      return std::nullopt;
    }
    const std::size_t same = Piece::judge(samples, nearby, offset_, 0, Facing::kSame);
    if (2 * same > samples.size() || (upward && same > 0)) {
      first_reason = first_reason.value_or(kOnOtherPiece);
      continue;
    }
    if (!result.backed && 2 * Piece::judge(samples, nearby, offset_, 0, Facing::kOpposite) > samples.size()) {
      result.backed = true;
    }
    bool convex = false;
    if (patch.planar) {
      convex = true;
      const auto& p = patch.points;
      const std::size_t m = p.size();
      for (std::size_t k = 0; k < m && convex; ++k) {
        const glm::vec3 in = p[k] - p[(k + m - 1) % m];
        const glm::vec3 out = p[(k + 1) % m] - p[k];
        convex = glm::dot(glm::cross(in, out), q.normal) <= kConvexTurn;
      }
    } else if (cuts_through(patch)) {
      refusal = kCutsThrough;
      return std::nullopt;
    }
    Cap cap;
    cap.points = patch.points;
    cap.triangles = patch.triangles;
    for (const auto& source : patch.sources) {
      if (source) {
        cap.borders.push_back(*source);
      }
    }
    cap.normal = q.normal;
    cap.convex = convex;
    cap.underside = underside;
    cap.upward = upward;
    result.caps.push_back(std::move(cap));
  }
  result.outcome = !result.caps.empty() ? kClosed : first_reason.value_or(kUnusable);
  return result;
}

// The outline of a loop with its islands bridged in, or none when an island has no valid bridge.
std::optional<Patch> bridged_outline(const Mesh& mesh, const Loop& loop, std::span<const Loop> islands,
                                     glm::vec3 normal) {
  const auto [u, v] = flat_frame(normal);
  const auto flat = [&](glm::vec3 p) { return glm::vec2(glm::dot(p, u), glm::dot(p, v)); };
  const auto turn = [](glm::vec2 a, glm::vec2 b, glm::vec2 c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  Patch outline;
  for (std::size_t k = 0; k < loop.vertices.size(); ++k) {
    outline.points.push_back(mesh.points[loop.vertices[k]]);
    outline.sources.emplace_back(loop.faces[k]);
  }
  std::vector<std::vector<glm::vec3>> island_points;
  for (const Loop& island : islands) {
    auto& points = island_points.emplace_back();
    for (const std::uint32_t vertex : island.vertices) {
      points.push_back(mesh.points[vertex]);
    }
  }
  for (std::size_t which = 0; which < islands.size(); ++which) {
    const auto& inner = island_points[which];
    const std::size_t count = inner.size();
    // Edges a bridge may not cross: the outline's and the islands' not yet merged.
    std::vector<std::pair<glm::vec2, glm::vec2>> edges;
    for (std::size_t k = 0; k < outline.points.size(); ++k) {
      edges.emplace_back(flat(outline.points[k]), flat(outline.points[(k + 1) % outline.points.size()]));
    }
    for (std::size_t other = which; other < islands.size(); ++other) {
      const auto& points = island_points[other];
      for (std::size_t k = 0; k < points.size(); ++k) {
        edges.emplace_back(flat(points[k]), flat(points[(k + 1) % points.size()]));
      }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<float> distance;
    for (std::size_t a = 0; a < outline.points.size(); ++a) {
      for (std::size_t b = 0; b < count; ++b) {
        const glm::vec3 d = inner[b] - outline.points[a];
        pairs.emplace_back(a, b);
        distance.push_back(glm::dot(d, d));
      }
    }
    std::vector<std::size_t> order(pairs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return distance[x] < distance[y]; });
    std::optional<std::pair<std::size_t, std::size_t>> bridge;
    for (const std::size_t index : order) {
      const auto [a, b] = pairs[index];
      const glm::vec2 from = flat(outline.points[a]);
      const glm::vec2 to = flat(inner[b]);
      const auto near_end = [&](glm::vec2 p) {
        return glm::distance(p, from) <= kBridgeEndReach || glm::distance(p, to) <= kBridgeEndReach;
      };
      const bool crosses = std::any_of(edges.begin(), edges.end(), [&](const auto& edge) {
        const auto [c, d] = edge;
        if (near_end(c) || near_end(d)) {
          return false;
        }
        return turn(from, to, c) * turn(from, to, d) < 0.0f && turn(c, d, from) * turn(c, d, to) < 0.0f;
      });
      if (!crosses) {
        bridge = pairs[index];
        break;
      }
    }
    if (!bridge) {
      return std::nullopt;
    }
    const auto [a, b] = *bridge;
    Patch merged;
    for (std::size_t k = 0; k <= a; ++k) {
      merged.points.push_back(outline.points[k]);
      merged.sources.push_back(k == a ? std::nullopt : outline.sources[k]);
    }
    for (std::size_t m = 0; m <= count; ++m) {
      merged.points.push_back(inner[(b + m) % count]);
      merged.sources.push_back(m == count ? std::nullopt : std::optional(islands[which].faces[(b + m) % count]));
    }
    for (std::size_t k = a; k < outline.points.size(); ++k) {
      merged.points.push_back(outline.points[k]);
      merged.sources.push_back(outline.sources[k]);
    }
    outline = std::move(merged);
  }
  return outline;
}

}  // namespace

std::vector<Triangle> model_triangles(std::span<const PiecePolygons> pieces) {
  std::vector<Triangle> triangles;
  for (const PiecePolygons& piece : pieces) {
    for (std::size_t i = 0; i < piece.polygons.size(); ++i) {
      const auto& polygon = piece.polygons[i];
      if (polygon.size() < 3) {
        continue;
      }
      const glm::vec3 normal = plane(polygon).normal;
      for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
        triangles.push_back({{polygon[0] + piece.offset, polygon[k] + piece.offset, polygon[k + 1] + piece.offset},
                             normal,
                             i});
      }
    }
  }
  return triangles;
}

std::span<const Triangle> Piece::model_occluders() {
  if (!occluders) {
    occluders = model_triangles(pieces);
  }
  return *occluders;
}

std::size_t Piece::judge(std::span<const Sample> samples, std::span<const NearbyFlat> nearby, glm::vec3 offset,
                         int key, Facing facing) {
  if (std::none_of(nearby.begin(), nearby.end(), [&](const NearbyFlat& n) { return n.key == key; })) {
    return 0;
  }
  std::size_t count = 0;
  for (const Sample& sample : samples) {
    const glm::vec3 q = sample.point + offset;
    for (const NearbyFlat& entry : nearby) {
      if (entry.key != key) {
        continue;
      }
      const float d = glm::dot(sample.normal, entry.flat->normal);
      const bool faces = facing == Facing::kSame       ? d > kSameFacing
                         : facing == Facing::kOpposite ? d < -kSameFacing
                                                       : std::fabs(d) > kSameFacing;
      if (faces && entry.flat->covers(q, kOnFlatReach)) {
        ++count;
        break;
      }
    }
  }
  return count;
}

CloseResult Piece::close(const Loop& loop, std::span<const Loop> islands) {
  const std::size_t n = loop.vertices.size();
  if (n < 3 || n > kMostLoopPoints) {
    return {{}, kUnusable, false};
  }
  std::vector<glm::vec3> points;
  points.reserve(n);
  for (const std::uint32_t vertex : loop.vertices) {
    points.push_back(mesh->points[vertex]);
  }
  const Plane p = plane(points);
  float perimeter = 0.0f;
  for (std::size_t k = 0; k < n; ++k) {
    perimeter += glm::distance(points[k], points[(k + 1) % n]);
  }
  if (p.area < kSmallestLoopArea || p.normal == glm::vec3(0.0f)) {
    return {{}, kUnusable, false};
  }
  const float reach = tolerance(p.area);
  const bool planar = p.spread <= reach;
  Closing closing(*this, loop, islands);
  std::vector<Candidate> candidates;

  if (islands.empty() && 4.0f * p.area / perimeter < kSlitWidth) {
    closing.slit = true;
    if (auto triangles = triangulate(points, p.normal)) {
      candidates.push_back({whole_outline(points, loop.faces, std::move(*triangles), false)});
    }
  } else {
    // Whether the shells bordering the loop reach beyond its plane: an opening of a body, not the
    // rim of a sheet.
    std::unordered_set<std::uint32_t> shell_set;
    for (const std::uint32_t face : loop.faces) {
      shell_set.insert(shells[face]);
    }
    bool off_plane = false;
    for (std::size_t i = 0; i < mesh->polygons.size() && !off_plane; ++i) {
      if (!shell_set.contains(shells[i])) {
        continue;
      }
      for (const std::uint32_t vertex : mesh->polygons[i]) {
        if (std::fabs(glm::dot(p.normal, mesh->points[vertex] - p.centre)) > p.spread + reach) {
          off_plane = true;
          break;
        }
      }
    }
    float walls = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
      if (std::fabs(glm::dot(normals[loop.faces[k]], p.normal)) < kSideWallFacing) {
        walls += glm::distance(points[k], points[(k + 1) % n]);
      }
    }
    if (!off_plane) {
      if (!mend_on || p.normal.y >= kUndersideBelow || walls <= perimeter * 0.5f) {
        return {{}, kFlatSheet, false};
      }
      closing.underside = true;
    }

    if (!islands.empty()) {
      const auto within = [&](const Loop& l) {
        return std::all_of(l.vertices.begin(), l.vertices.end(), [&](std::uint32_t vertex) {
          return std::fabs(glm::dot(p.normal, mesh->points[vertex] - p.centre)) <= reach;
        });
      };
      if (!within(loop) || !std::all_of(islands.begin(), islands.end(), within)) {
        return {{}, kIsland, false};
      }
      std::optional<Patch> outline = bridged_outline(*mesh, loop, islands, p.normal);
      if (!outline) {
        return {{}, kIsland, false};
      }
      auto triangles = triangulate(outline->points, p.normal);
      if (!triangles) {
        return {{}, kIsland, false};
      }
      outline->triangles = std::move(*triangles);
      outline->planar = true;
      candidates.push_back({std::move(*outline)});
    } else if (planar) {
      if (auto triangles = triangulate(points, p.normal)) {
        candidates.push_back({whole_outline(points, loop.faces, std::move(*triangles), true)});
      }
    } else {
      std::vector<KnownPlane> known;
      for (const std::uint32_t face : loop.faces) {
        const auto& welded = mesh->polygons[face];
        if (welded.empty()) {
          continue;
        }
        const KnownPlane entry{mesh->points[welded[0]], normals[face]};
        const bool repeated = std::any_of(known.begin(), known.end(), [&](const KnownPlane& earlier) {
          return glm::dot(earlier.normal, entry.normal) > kKnownSameNormal &&
                 std::fabs(glm::dot(earlier.normal, entry.point - earlier.point)) < kKnownSamePlane;
        });
        if (!repeated) {
          known.push_back(entry);
        }
      }
      std::vector<std::uint32_t> all(n);
      std::iota(all.begin(), all.end(), 0u);
      std::vector<std::vector<std::uint32_t>> parts;
      if (flat_parts(points, all, kFlatPartsDepth, known, parts)) {
        Candidate candidate;
        for (const auto& part : parts) {
          Patch patch;
          for (std::size_t k = 0; k < part.size(); ++k) {
            const std::uint32_t i = part[k];
            const std::uint32_t j = part[(k + 1) % part.size()];
            patch.points.push_back(points[i]);
            patch.sources.push_back(j == (i + 1) % n ? std::optional(loop.faces[i]) : std::nullopt);
          }
          auto triangles = triangulate(patch.points, plane(patch.points).normal);
          if (!triangles) {
            candidate.clear();
            break;
          }
          patch.triangles = std::move(*triangles);
          patch.planar = true;
          candidate.push_back(std::move(patch));
        }
        if (!candidate.empty()) {
          candidates.push_back(std::move(candidate));
        }
      }
    }
  }

  std::uint8_t outcome = planar ? kPlanarRefused : kBentRefused;
  std::size_t judged = 0;
  bool single_planar = false;
  const auto try_candidate = [&](const Candidate& candidate) {
    ++judged;
    single_planar = single_planar || (candidate.size() == 1 && candidate[0].planar);
    return closing.judge(candidate, outcome);
  };
  for (const Candidate& candidate : candidates) {
    if (auto result = try_candidate(candidate)) {
      return std::move(*result);
    }
  }
  if (!islands.empty() || single_planar || judged > 1) {
    return {{}, outcome, false};
  }
  std::optional<std::vector<TriangleIndices>> fallback;
  if (n <= kMostSmallestAreaPoints) {
    fallback = smallest_area(points, p.normal);
  }
  if (!fallback && closing.underside && judged == 0) {
    fallback = triangulate(points, p.normal);
  }
  if (fallback) {
    if (auto result = try_candidate({whole_outline(points, loop.faces, std::move(*fallback), false)})) {
      return std::move(*result);
    }
  }
  return {{}, outcome, false};
}

}  // namespace zarn_render::model::caps
