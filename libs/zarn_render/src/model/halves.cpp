#include "zarn_render/model/halves.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vector_relational.hpp>

#include "zarn_render/model/face_geometry.hpp"

namespace zarn_render::model::halves {
namespace {

constexpr std::size_t kFewestPolygons = 2;
constexpr std::size_t kMostPolygons = 4096;
constexpr float kParallel = 0.9f;
constexpr float kLeastReach = 0.12f;
constexpr float kBandShare = 0.02f;
constexpr float kBandFloor = 0.06f;
constexpr float kOpenBelow = -0.45f;
constexpr float kLeastMeasure = 0.25f;
constexpr float kGreatestMeasure = 10.0f;
constexpr float kLongLifted = 1.5f;
constexpr float kLong = 2.0f;
constexpr float kRailShare = 1.5f;

constexpr float kSamples[] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
constexpr float kFaceBand = 0.15f;
constexpr float kEndFace = 0.7f;
constexpr float kSnapShare = 0.12f;
constexpr float kLeastLidArea = 0.001f;
constexpr float kStraight = 0.1f;
constexpr float kDistinct = 0.99f;
constexpr float kLeastRoundDepth = 0.6f;
constexpr float kRoundLow = 0.8f;
constexpr float kRoundHigh = 1.25f;
constexpr float kRayStart = 0.01f;
constexpr float kOpenRail = 0.5f;
constexpr float kLeastFaceArea = 1e-4f;

using Polygon = std::vector<glm::vec3>;

std::uint32_t find(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

// Even-odd crossing test of a point against an outline.
bool inside(std::span<const glm::vec2> outline, glm::vec2 p) {
  bool in = false;
  for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const glm::vec2 a = outline[i];
    const glm::vec2 b = outline[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      in = !in;
    }
  }
  return in;
}

glm::vec3 middle_line(const Cut& cut, glm::vec3 offset, float f) {
  return offset + cut.m + cut.u * (cut.umin + f * (cut.umax - cut.umin)) + cut.w * ((cut.wmin + cut.wmax) * 0.5f);
}

bool fans_cross(const Polygon& a, const caps::Triangle& t) {
  for (std::size_t k = 1; k + 1 < a.size(); ++k) {
    const glm::vec3 p[3] = {a[0], a[k], a[k + 1]};
    const auto& q = t.corners;
    for (int e = 0; e < 3; ++e) {
      if (caps::pierces(p[e], p[(e + 1) % 3], q[0], q[1], q[2]) ||
          caps::pierces(q[e], q[(e + 1) % 3], p[0], p[1], p[2])) {
        return true;
      }
    }
  }
  return false;
}

struct Shell {
  std::vector<std::size_t> faces;
  std::vector<Polygon> polygons;  // the faces' own points
  std::vector<OpenEdge> open;
};

bool own_face(const Shell& shell, std::size_t start, std::uint64_t id) {
  return id >= start && std::ranges::binary_search(shell.faces, static_cast<std::size_t>(id - start));
}

bool covered(const Model& model, const Shell& shell, const Cut& cut, glm::vec3 offset, std::size_t start) {
  int count = 0;
  for (const float f : kSamples) {
    const glm::vec3 p = middle_line(cut, offset, f);
    for (std::size_t id = 0; id < model.faces.size(); ++id) {
      const auto& face = model.faces[id];
      if (!face || own_face(shell, start, id) || std::abs(glm::dot(face->normal, cut.n)) <= kParallel) {
        continue;
      }
      if (glm::any(glm::lessThan(p, face->low - kFaceBand)) || glm::any(glm::greaterThan(p, face->high + kFaceBand))) {
        continue;
      }
      const glm::vec3 r = p - face->origin;
      if (std::abs(glm::dot(face->normal, r)) > kFaceBand) {
        continue;
      }
      if (inside(face->outline, {glm::dot(r, face->along), glm::dot(r, face->across)})) {
        ++count;
        break;
      }
    }
  }
  return count > 1;
}

// The lids copied from the shell's far faces, or none.
std::optional<std::vector<NewFace>> lid(const Shell& shell, const Cut& cut, float width) {
  const auto off = [&](glm::vec3 p) { return std::abs(glm::dot(cut.n, p - cut.m)); };
  std::vector<glm::vec3> snap;
  std::vector<std::size_t> far;
  for (std::size_t i = 0; i < shell.polygons.size(); ++i) {
    const Polygon& points = shell.polygons[i];
    const caps::Plane plane = caps::plane(points);
    const auto k = std::ranges::count_if(points, [&](glm::vec3 p) { return off(p) <= cut.band; });
    const bool end = std::abs(glm::dot(plane.normal, cut.u)) > kEndFace;
    if (!end && k == 0) {
      far.push_back(i);
      continue;
    }
    if (!end && k == 1) {
      return std::nullopt;
    }
    for (const glm::vec3& p : points) {
      if (off(p) <= cut.band) {
        snap.push_back(p);
      }
    }
  }
  if (far.empty() || snap.empty()) {
    return std::nullopt;
  }
  std::size_t best = far[0];
  caps::Plane g = caps::plane(shell.polygons[best]);
  for (const std::size_t i : far) {
    const caps::Plane plane = caps::plane(shell.polygons[i]);
    if (plane.area >= g.area) {
      best = i;
      g = plane;
    }
  }
  if (glm::dot(g.normal, cut.n) > -kEndFace) {
    return std::nullopt;
  }
  for (const std::size_t i : far) {
    for (const glm::vec3& p : shell.polygons[i]) {
      if (std::abs(glm::dot(g.normal, p - g.centre)) > cut.band) {
        return std::nullopt;
      }
    }
  }
  const float between = glm::length(g.normal - cut.n);
  const glm::vec3 h = (g.normal - cut.n) / between;
  const float c = (glm::dot(g.normal, g.centre) - glm::dot(cut.n, cut.m)) / between;
  const float limit = std::max(width * kSnapShare, cut.band);
  std::vector<NewFace> lids;
  for (const std::size_t i : far) {
    Polygon points;
    for (auto it = shell.polygons[i].rbegin(); it != shell.polygons[i].rend(); ++it) {
      const glm::vec3 reflected = *it - 2.0f * (glm::dot(h, *it) - c) * h;
      const glm::vec3* nearest = &snap[0];
      for (const glm::vec3& q : snap) {
        if (glm::dot(q - reflected, q - reflected) < glm::dot(*nearest - reflected, *nearest - reflected)) {
          nearest = &q;
        }
      }
      if (glm::length(*nearest - reflected) > limit) {
        return std::nullopt;
      }
      points.push_back(*nearest);
    }
    const caps::Plane plane = caps::plane(points);
    if (!(plane.area > kLeastLidArea) || !(glm::dot(plane.normal, cut.n) > kParallel)) {
      return std::nullopt;
    }
    lids.push_back({std::move(points), shell.faces[i], false});
  }
  return lids;
}

// The outcome of the mirror route and, for outcome 1, the mirrored faces.
Outcome mirror(const Shell& shell, const Cut& cut, const Model& model, glm::vec3 offset, std::size_t start,
               std::vector<NewFace>& made) {
  const auto off = [&](glm::vec3 p) { return std::abs(glm::dot(cut.n, p - cut.m)); };
  float r0 = std::numeric_limits<float>::max();
  float r1 = -std::numeric_limits<float>::max();
  for (const OpenEdge& edge : shell.open) {
    if (off(edge.a) <= cut.band && off(edge.b) <= cut.band &&
        std::abs(glm::dot(caps::unit_or_zero(edge.b - edge.a), cut.u)) >= kParallel) {
      for (const glm::vec3& x : {edge.a, edge.b}) {
        r0 = std::min(r0, glm::dot(cut.w, x - cut.m));
        r1 = std::max(r1, glm::dot(cut.w, x - cut.m));
      }
    }
  }
  if (r0 > r1) {
    return Outcome::NotRebuilt;
  }
  const float centre = (r0 + r1) * 0.5f;
  const float radius = (r1 - r0) * 0.5f;
  bool straight = true;
  std::vector<glm::vec3> normals;
  for (const Polygon& points : shell.polygons) {
    const glm::vec3 normal = caps::plane(points).normal;
    const float along = std::abs(glm::dot(normal, cut.u));
    if (along > kParallel) {
      continue;
    }
    straight = straight && along < kStraight;
    if (std::ranges::none_of(normals, [&](glm::vec3 k) { return glm::dot(normal, k) > kDistinct; })) {
      normals.push_back(normal);
    }
  }
  if (!straight || normals.size() < 3 || cut.depth < kLeastRoundDepth * radius) {
    return Outcome::NotRebuilt;
  }
  for (const Polygon& points : shell.polygons) {
    for (const glm::vec3& p : points) {
      const float d = std::hypot(glm::dot(cut.w, p - cut.m) - centre, glm::dot(cut.n, p - cut.m));
      if (d < kRoundLow * radius || d > kRoundHigh * radius) {
        return Outcome::NotRebuilt;
      }
    }
  }
  std::vector<NewFace> mirrored;
  glm::vec3 low(std::numeric_limits<float>::max());
  glm::vec3 high(-std::numeric_limits<float>::max());
  for (std::size_t i = 0; i < shell.polygons.size(); ++i) {
    Polygon points;
    for (auto it = shell.polygons[i].rbegin(); it != shell.polygons[i].rend(); ++it) {
      points.push_back(*it - 2.0f * (glm::dot(cut.n, *it) - glm::dot(cut.n, cut.m)) * cut.n);
      low = glm::min(low, points.back() + offset);
      high = glm::max(high, points.back() + offset);
    }
    mirrored.push_back({std::move(points), shell.faces[i], false});
  }
  for (const float f : kSamples) {
    const glm::vec3 from = middle_line(cut, offset, f) - kRayStart * cut.n;
    const auto hit = caps::first_hit(model.triangles, from, cut.n);
    if (hit && !own_face(shell, start, hit->id) && hit->t <= cut.depth) {
      return Outcome::Covered;
    }
  }
  for (const caps::Triangle& t : model.triangles) {
    if (own_face(shell, start, t.payload)) {
      continue;
    }
    glm::vec3 t_low = t.corners[0];
    glm::vec3 t_high = t.corners[0];
    for (const glm::vec3& q : t.corners) {
      t_low = glm::min(t_low, q);
      t_high = glm::max(t_high, q);
    }
    if (glm::any(glm::lessThan(t_high, low)) || glm::any(glm::greaterThan(t_low, high))) {
      continue;
    }
    for (const NewFace& face : mirrored) {
      Polygon moved = face.points;
      for (glm::vec3& p : moved) {
        p += offset;
      }
      if (fans_cross(moved, t)) {
        return Outcome::Covered;
      }
    }
  }
  std::vector<Polygon> added;
  for (const NewFace& face : mirrored) {
    added.push_back(face.points);
  }
  if (!make_whole(shell.polygons, cut, added)) {
    return Outcome::NotRebuilt;
  }
  made = std::move(mirrored);
  return Outcome::Mirrored;
}

}  // namespace

Model Model::of(std::span<const PiecePolygons> pieces) {
  Model model;
  for (const PiecePolygons& piece : pieces) {
    model.starts.push_back(model.faces.size());
    for (const Polygon& polygon : piece.polygons) {
      if (!piece.mend || polygon.size() < 3) {
        model.faces.emplace_back();
        continue;
      }
      const auto id = static_cast<std::uint64_t>(model.faces.size());
      for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
        caps::Triangle t;
        t.corners = {polygon[0] + piece.offset, polygon[k] + piece.offset, polygon[k + 1] + piece.offset};
        t.payload = id;
        model.triangles.push_back(t);
      }
      const glm::vec3 sum = newell_sum(polygon);
      const float length = glm::length(sum);
      if (!(length * 0.5f >= kLeastFaceArea)) {
        model.faces.emplace_back();
        continue;
      }
      FaceRecord record;
      record.normal = sum / length;
      record.origin = polygon[0] + piece.offset;
      std::tie(record.along, record.across) = caps::flat_frame(record.normal);
      record.low = record.high = record.origin;
      for (const glm::vec3& p : polygon) {
        const glm::vec3 r = p + piece.offset - record.origin;
        record.outline.emplace_back(glm::dot(r, record.along), glm::dot(r, record.across));
        record.low = glm::min(record.low, p + piece.offset);
        record.high = glm::max(record.high, p + piece.offset);
      }
      model.faces.emplace_back(std::move(record));
    }
  }
  return model;
}

bool make_whole(std::span<const std::vector<glm::vec3>> shell, const Cut& cut,
                std::span<const std::vector<glm::vec3>> added) {
  std::vector<Polygon> all(shell.begin(), shell.end());
  all.insert(all.end(), added.begin(), added.end());
  caps::Mesh mesh = caps::weld(all);
  std::vector<caps::EdgeUse> uses = caps::edge_uses(mesh.polygons);
  if (caps::split_edges(mesh, uses)) {
    uses = caps::edge_uses(mesh.polygons);
  }
  const auto off = [&](glm::vec3 p) { return std::abs(glm::dot(cut.n, p - cut.m)); };
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i + 1;
    while (j < uses.size() && uses[j].lo == uses[i].lo && uses[j].hi == uses[i].hi) {
      ++j;
    }
    if (j - i > 2 || (j - i == 2 && uses[i].forward == uses[i + 1].forward)) {
      return false;
    }
    if (j - i == 1) {
      const glm::vec3 a = mesh.points[uses[i].lo];
      const glm::vec3 b = mesh.points[uses[i].hi];
      if (off(a) <= cut.band && off(b) <= cut.band &&
          std::abs(glm::dot(caps::unit_or_zero(b - a), cut.u)) >= kOpenRail) {
        return false;
      }
    }
    i = j;
  }
  return true;
}

Shells shells(std::span<const std::vector<glm::vec3>> polygons) {
  Shells result;
  result.mesh = caps::weld(polygons);
  result.uses = caps::edge_uses(result.mesh.polygons);
  if (caps::split_edges(result.mesh, result.uses)) {
    result.uses = caps::edge_uses(result.mesh.polygons);
  }
  const auto faces = static_cast<std::uint32_t>(result.mesh.polygons.size());
  std::vector<std::uint32_t> parent(faces);
  for (std::uint32_t f = 0; f < faces; ++f) {
    parent[f] = f;
  }
  const auto& uses = result.uses;
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i + 1;
    while (j < uses.size() && uses[j].lo == uses[i].lo && uses[j].hi == uses[i].hi) {
      ++j;
    }
    if (j - i == 1) {
      const auto& use = uses[i];
      const glm::vec3 lo = result.mesh.points[use.lo];
      const glm::vec3 hi = result.mesh.points[use.hi];
      result.open.push_back({use.face, use.forward ? lo : hi, use.forward ? hi : lo});
    } else {
      const std::uint32_t root = find(parent, uses[i].face);
      for (std::size_t k = i + 1; k < j; ++k) {
        parent[find(parent, uses[k].face)] = root;
      }
    }
    i = j;
  }
  result.root.resize(faces);
  for (std::uint32_t f = 0; f < faces; ++f) {
    result.root[f] = find(parent, f);
  }
  return result;
}

std::optional<Cut> find_cut(const Shells& shells, std::uint32_t root) {
  std::vector<OpenEdge> open;
  for (const OpenEdge& edge : shells.open) {
    if (shells.root[edge.face] == root) {
      open.push_back(edge);
    }
  }
  std::vector<glm::vec3> points;
  for (std::size_t f = 0; f < shells.mesh.polygons.size(); ++f) {
    if (shells.root[f] == root) {
      for (const std::uint32_t p : shells.mesh.polygons[f]) {
        points.push_back(shells.mesh.points[p]);
      }
    }
  }
  if (open.empty() || points.empty()) {
    return std::nullopt;
  }
  const OpenEdge* longest = &open[0];
  for (const OpenEdge& edge : open) {
    const glm::vec3 e = edge.b - edge.a;
    const glm::vec3 l = longest->b - longest->a;
    if (glm::dot(e, e) >= glm::dot(l, l)) {
      longest = &edge;
    }
  }
  const glm::vec3 d = caps::unit_or_zero(longest->b - longest->a);
  if (d == glm::vec3(0.0f)) {
    return std::nullopt;
  }
  Cut cut;
  cut.m = (longest->a + longest->b) * 0.5f;
  const auto along = [](const OpenEdge& edge, glm::vec3 axis) {
    return std::abs(glm::dot(caps::unit_or_zero(edge.b - edge.a), axis)) >= kParallel;
  };
  bool started = false;
  glm::vec3 reach(0.0f);
  for (const OpenEdge& edge : open) {
    if (!along(edge, d)) {
      continue;
    }
    const glm::vec3 c = (edge.a + edge.b) * 0.5f - cut.m;
    const glm::vec3 v = c - d * glm::dot(c, d);
    if (!started || glm::length(v) >= glm::length(reach)) {
      reach = v;
    }
    started = true;
  }
  if (!started) {
    return std::nullopt;
  }
  cut.n = caps::unit_or_zero(glm::cross(d, reach));
  if (glm::length(reach) < kLeastReach || cut.n == glm::vec3(0.0f)) {
    return std::nullopt;
  }
  float mean = 0.0f;
  for (const glm::vec3& p : points) {
    mean += glm::dot(cut.n, p - cut.m);
  }
  if (mean / static_cast<float>(points.size()) > 0.0f) {
    cut.n = -cut.n;
  }
  const float t = glm::length(reach) * kBandShare + kBandFloor;
  const auto off = [&](glm::vec3 x) { return std::abs(glm::dot(cut.n, x - cut.m)); };
  glm::vec3 sum(0.0f);
  for (const OpenEdge& edge : open) {
    if (off(edge.a) <= t && off(edge.b) <= t && along(edge, d)) {
      const glm::vec3 e = edge.b - edge.a;
      sum += glm::dot(e, d) < 0.0f ? -e : e;
    }
  }
  cut.u = caps::unit_or_zero(sum - cut.n * glm::dot(sum, cut.n));
  if (cut.u == glm::vec3(0.0f)) {
    cut.u = d;
  }
  cut.w = glm::cross(cut.n, cut.u);
  cut.umin = cut.wmin = std::numeric_limits<float>::max();
  cut.umax = cut.wmax = cut.depth = -std::numeric_limits<float>::max();
  float rise = -std::numeric_limits<float>::max();
  for (const glm::vec3& p : points) {
    const glm::vec3 r = p - cut.m;
    cut.umin = std::min(cut.umin, glm::dot(cut.u, r));
    cut.umax = std::max(cut.umax, glm::dot(cut.u, r));
    cut.wmin = std::min(cut.wmin, glm::dot(cut.w, r));
    cut.wmax = std::max(cut.wmax, glm::dot(cut.w, r));
    cut.depth = std::max(cut.depth, -glm::dot(cut.n, r));
    rise = std::max(rise, glm::dot(cut.n, r));
  }
  cut.band = (cut.wmax - cut.wmin) * kBandShare + kBandFloor;
  if (rise > cut.band) {
    return std::nullopt;
  }
  // 0 low end, 1 high end, 2 middle.
  const auto end_of = [&](glm::vec3 x) {
    const float along_u = glm::dot(cut.u, x - cut.m);
    if (std::abs(along_u - cut.umin) <= cut.band) {
      return 0;
    }
    return std::abs(along_u - cut.umax) <= cut.band ? 1 : 2;
  };
  float rails = 0.0f;
  for (const OpenEdge& edge : open) {
    const bool rail = off(edge.a) <= cut.band && off(edge.b) <= cut.band && along(edge, cut.u);
    const int ea = end_of(edge.a);
    const int eb = end_of(edge.b);
    if (rail) {
      rails += glm::length(edge.b - edge.a);
    } else if (ea == 2 || eb == 2 || ea != eb) {
      return std::nullopt;
    } else if (off(edge.a) > cut.band || off(edge.b) > cut.band) {
      cut.lifted_end = true;
    }
  }
  if (rails < kRailShare * (cut.umax - cut.umin)) {
    return std::nullopt;
  }
  return cut;
}

Halves complete_piece(std::size_t index, std::span<const PiecePolygons> pieces, std::optional<Model>& cache) {
  Halves result;
  const auto& polygons = pieces[index].polygons;
  if (polygons.size() < kFewestPolygons || polygons.size() > kMostPolygons) {
    return result;
  }
  const Shells found = shells(polygons);
  std::vector<std::uint32_t> roots;
  for (const OpenEdge& edge : found.open) {
    roots.push_back(found.root[edge.face]);
  }
  std::ranges::sort(roots);
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  for (const std::uint32_t root : roots) {
    Verdict verdict;
    for (std::size_t f = 0; f < found.mesh.polygons.size(); ++f) {
      if (found.root[f] == root && !found.mesh.polygons[f].empty()) {
        verdict.faces.push_back(f);
      }
    }
    if (verdict.faces.size() < 2) {
      continue;
    }
    const std::optional<Cut> cut = find_cut(found, root);
    if (!cut) {
      verdict.outcome = Outcome::NoCut;
      result.verdicts.push_back(std::move(verdict));
      continue;
    }
    verdict.width = cut->wmax - cut->wmin;
    verdict.depth = cut->depth;
    verdict.length = cut->umax - cut->umin;
    const float k = cut->lifted_end ? kLongLifted : kLong;
    if (cut->n.y > kOpenBelow) {
      verdict.outcome = Outcome::OpenSideNotBelow;
    } else if (verdict.depth < kLeastMeasure || verdict.width < kLeastMeasure || verdict.width > kGreatestMeasure ||
               verdict.depth > kGreatestMeasure || verdict.length < std::max(verdict.width, verdict.depth) * k) {
      verdict.outcome = Outcome::OutOfProportion;
    } else {
      if (!cache) {
        cache = Model::of(pieces);
      }
      Shell shell;
      shell.faces = verdict.faces;
      for (const std::size_t f : shell.faces) {
        shell.polygons.push_back(polygons[f]);
      }
      for (const OpenEdge& edge : found.open) {
        if (found.root[edge.face] == root) {
          shell.open.push_back(edge);
        }
      }
      const glm::vec3 offset = pieces[index].offset;
      const std::size_t start = cache->starts[index];
      std::vector<NewFace> made;
      if (!cache->faces.empty() && covered(*cache, shell, *cut, offset, start)) {
        verdict.outcome = Outcome::Covered;
      } else if (auto lids = lid(shell, *cut, verdict.width)) {
        std::vector<Polygon> added;
        for (const NewFace& face : *lids) {
          added.push_back(face.points);
        }
        if (make_whole(shell.polygons, *cut, added)) {
          verdict.outcome = Outcome::Lidded;
          made = std::move(*lids);
        } else {
          verdict.outcome = mirror(shell, *cut, *cache, offset, start, made);
        }
      } else {
        verdict.outcome = mirror(shell, *cut, *cache, offset, start, made);
      }
      result.faces.insert(result.faces.end(), made.begin(), made.end());
    }
    result.verdicts.push_back(std::move(verdict));
  }
  return result;
}

std::vector<Halves> complete(std::span<const PiecePolygons> pieces) {
  std::vector<Halves> result(pieces.size());
  std::optional<Model> cache;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].mend) {
      result[i] = complete_piece(i, pieces, cache);
    }
  }
  return result;
}

}  // namespace zarn_render::model::halves
