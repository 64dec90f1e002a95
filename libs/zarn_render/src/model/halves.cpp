#include "zarn_render/model/halves.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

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

std::uint32_t find(std::vector<std::uint32_t>& parent, std::uint32_t x) {
  while (parent[x] != x) {
    parent[x] = parent[parent[x]];
    x = parent[x];
  }
  return x;
}

}  // namespace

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

Halves complete_piece(std::size_t index, std::span<const PiecePolygons> pieces) {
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
      // The missing half is not rebuilt here yet.
      verdict.outcome = Outcome::NotRebuilt;
    }
    result.verdicts.push_back(std::move(verdict));
  }
  return result;
}

std::vector<Halves> complete(std::span<const PiecePolygons> pieces) {
  std::vector<Halves> result(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].mend) {
      result[i] = complete_piece(i, pieces);
    }
  }
  return result;
}

}  // namespace zarn_render::model::halves
