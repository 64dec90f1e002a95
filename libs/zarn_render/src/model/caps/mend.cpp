#include "zarn_render/model/caps/mend.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include <glm/geometric.hpp>

#include "zarn_render/model/caps/flat.hpp"
#include "disjoint_sets.hpp"

namespace zarn_render::model::caps {
namespace {

constexpr std::size_t kMostTurns = 64;
constexpr std::size_t kMostIslandPoints = 256;  // larger loops are refused by the closing anyway
constexpr float kIslandFacing = -0.9f;
constexpr float kIslandHitReach = 0.05f;
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

struct OpenEdge {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint32_t face = 0;
};

// Calls `visit(first, end)` for each group of equal (lo, hi) in a sorted use list.
template <class Visit>
void for_each_group(std::span<const EdgeUse> uses, Visit visit) {
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t end = i + 1;
    while (end < uses.size() && uses[end].lo == uses[i].lo && uses[end].hi == uses[i].hi) {
      ++end;
    }
    visit(i, end);
    i = end;
  }
}

// The uses of the edge {a, b}.
std::span<const EdgeUse> group_of(std::span<const EdgeUse> uses, std::uint32_t a, std::uint32_t b) {
  const std::uint32_t lo = std::min(a, b);
  const std::uint32_t hi = std::max(a, b);
  const auto first = std::lower_bound(uses.begin(), uses.end(), std::pair(lo, hi), [](const EdgeUse& u, const auto& key) {
    return std::pair(u.lo, u.hi) < key;
  });
  auto last = first;
  while (last != uses.end() && last->lo == lo && last->hi == hi) {
    ++last;
  }
  return {first, last};
}

// Reverses the isolated wrongly wound polygons that cannot be seen from above either way; returns
// their numbers, ascending.
std::vector<std::uint32_t> turn_faces(std::span<const EdgeUse> uses, std::size_t index,
                                      std::span<const PiecePolygons> pieces, Mesh& mesh, std::uint64_t& clashing) {
  const std::size_t count = mesh.polygons.size();
  std::vector<std::uint32_t> agree(count, 0);
  std::vector<std::vector<std::uint32_t>> clash(count);
  for_each_group(uses, [&](std::size_t first, std::size_t end) {
    if (end - first != 2 || uses[first].face == uses[first + 1].face) {
      return;
    }
    const std::uint32_t a = uses[first].face;
    const std::uint32_t b = uses[first + 1].face;
    if (uses[first].forward != uses[first + 1].forward) {
      ++agree[a];
      ++agree[b];
    } else {
      clash[a].push_back(b);
      clash[b].push_back(a);
      ++clashing;
    }
  });
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t i = 0; i < count; ++i) {
    const bool alone = agree[i] == 0 && clash[i].size() >= 2 &&
                       std::all_of(clash[i].begin(), clash[i].end(), [&](std::uint32_t j) {
                         return agree[j] > 0 &&
                                std::all_of(clash[j].begin(), clash[j].end(), [&](std::uint32_t k) { return k == i; });
                       });
    if (alone) {
      candidates.push_back(i);
    }
  }
  std::vector<std::uint32_t> turned;
  if (candidates.empty()) {
    return turned;
  }
  const std::vector<Triangle> occluders = model_triangles(pieces);
  const PiecePolygons& piece = pieces[index];
  for (const std::uint32_t i : candidates) {
    std::vector<glm::vec3> moved;
    for (const glm::vec3& point : piece.polygons[i]) {
      moved.push_back(point + piece.offset);
    }
    const glm::vec3 n = plane(moved).normal;
    if (!seen_from_above(moved, n, occluders) && !seen_from_above(moved, -n, occluders)) {
      std::reverse(mesh.polygons[i].begin(), mesh.polygons[i].end());
      turned.push_back(i);
    }
  }
  return turned;
}

// Walks the open edges into loops; edges of chains that do not close count in `stranded`.
std::vector<Loop> walk_loops(std::span<const OpenEdge> open, std::span<const EdgeUse> uses, const Mesh& mesh,
                             std::uint64_t& stranded) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_start;  // (from, edge number)
  by_start.reserve(open.size());
  for (std::uint32_t e = 0; e < open.size(); ++e) {
    by_start.emplace_back(open[e].from, e);
  }
  std::sort(by_start.begin(), by_start.end());
  std::vector<bool> taken(open.size(), false);
  std::vector<std::uint32_t> position(mesh.points.size(), kNone);
  std::vector<Loop> loops;
  std::vector<std::uint32_t> stack;

  const auto starting_at = [&](std::uint32_t v) {
    std::vector<std::uint32_t> untaken;
    auto it = std::lower_bound(by_start.begin(), by_start.end(), std::pair(v, 0u));
    for (; it != by_start.end() && it->first == v; ++it) {
      if (!taken[it->second]) {
        untaken.push_back(it->second);
      }
    }
    return untaken;
  };
  // The edge that keeps the walk on its own rim: turn round v through the polygons from the one
  // the walk came in by, to the open edge leaving v.
  const auto turn_round = [&](std::uint32_t v, std::uint32_t face, std::span<const std::uint32_t> candidates) {
    for (std::size_t turns = 0; turns < kMostTurns; ++turns) {
      const auto& polygon = mesh.polygons[face];
      const auto at = std::find(polygon.begin(), polygon.end(), v);
      if (at == polygon.end()) {
        break;
      }
      const std::uint32_t w = polygon[static_cast<std::size_t>(at - polygon.begin() + 1) % polygon.size()];
      const std::span<const EdgeUse> group = group_of(uses, v, w);
      if (group.size() == 2 && group[0].forward != group[1].forward) {
        face = group[0].face == face ? group[1].face : group[0].face;
        continue;
      }
      if (group.size() == 1) {
        for (const std::uint32_t e : candidates) {
          if (open[e].to == w && open[e].face == face) {
            return e;
          }
        }
      }
      break;
    }
    return candidates.front();
  };

  for (std::uint32_t start = 0; start < open.size(); ++start) {
    if (taken[start]) {
      continue;
    }
    taken[start] = true;
    position[open[start].from] = 0;
    stack.assign(1, start);
    while (!stack.empty()) {
      const OpenEdge& top = open[stack.back()];
      const std::uint32_t v = top.to;
      if (position[v] != kNone) {
        const std::uint32_t k = position[v];
        Loop loop;
        for (std::size_t i = k; i < stack.size(); ++i) {
          const OpenEdge& edge = open[stack[i]];
          position[edge.from] = kNone;
          loop.vertices.push_back(edge.to);
          loop.faces.push_back(edge.face);
        }
        stack.resize(k);
        loops.push_back(std::move(loop));
        continue;
      }
      const std::vector<std::uint32_t> candidates = starting_at(v);
      if (candidates.empty()) {
        stranded += stack.size();
        for (const std::uint32_t e : stack) {
          position[open[e].from] = kNone;
        }
        stack.clear();
        break;
      }
      const std::uint32_t chosen = candidates.size() == 1 ? candidates.front() : turn_round(v, top.face, candidates);
      taken[chosen] = true;
      position[v] = static_cast<std::uint32_t>(stack.size());
      stack.push_back(chosen);
    }
  }
  return loops;
}

// The closing context of one piece.
Piece piece_context(std::size_t index, std::span<const PiecePolygons> pieces, const FlatTable& flats,
                    const Mesh& mesh, DisjointSets& shells, bool mend_on) {
  const PiecePolygons& own = pieces[index];
  Piece piece;
  piece.pieces = pieces;
  piece.flats = &flats;
  piece.mesh = &mesh;
  piece.index = index;
  piece.mend_on = mend_on;
  for (std::uint32_t i = 0; i < own.polygons.size(); ++i) {
    const auto& polygon = own.polygons[i];
    piece.shells.push_back(shells.find(i));
    glm::vec3 sum(0.0f);
    for (const glm::vec3& point : polygon) {
      sum += point;
    }
    piece.centres.push_back(sum / static_cast<float>(std::max<std::size_t>(polygon.size(), 1)));
    piece.normals.push_back(plane(polygon).normal);
    if (mesh.polygons[i].empty()) {
      continue;
    }
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
      piece.triangles.push_back({{polygon[0], polygon[k], polygon[k + 1]}, piece.normals.back(), i});
    }
  }
  return piece;
}

// For each loop, the loops that are its islands; `marked` says which loops are islands.
std::vector<std::vector<std::uint32_t>> find_islands(std::span<const Loop> loops, std::span<const Plane> planes,
                                                     const Mesh& mesh, std::span<const Triangle> triangles,
                                                     std::vector<bool>& marked) {
  const std::size_t count = loops.size();
  std::vector<std::vector<std::uint32_t>> islands(count);
  marked.assign(count, false);
  std::vector<std::optional<std::optional<Flat>>> outlines(count);  // made on first use
  const auto points_of = [&](const Loop& loop) {
    std::vector<glm::vec3> points;
    for (const std::uint32_t vertex : loop.vertices) {
      points.push_back(mesh.points[vertex]);
    }
    return points;
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (loops[i].vertices.size() > kMostIslandPoints) {
      continue;
    }
    const Plane& pi = planes[i];
    const std::vector<glm::vec3> points = points_of(loops[i]);
    std::optional<std::size_t> container;
    float smallest = std::numeric_limits<float>::infinity();
    for (std::size_t j = 0; j < count; ++j) {
      const Plane& pj = planes[j];
      if (j == i || !(pj.area > pi.area) || !(glm::dot(pj.normal, pi.normal) <= kIslandFacing) ||
          !(std::fabs(glm::dot(pj.normal, pi.centre - pj.centre)) <= tolerance(pj.area) + pj.spread + pi.spread) ||
          !(pj.area < smallest)) {
        continue;
      }
      if (!outlines[j]) {
        outlines[j] = Flat::create(points_of(loops[j]), glm::vec3(0.0f));
      }
      const std::optional<Flat>& outline = *outlines[j];
      if (!outline) {
        continue;
      }
      const auto inside = static_cast<std::size_t>(
          std::count_if(points.begin(), points.end(), [&](const glm::vec3& p) { return outline->inside(p); }));
      if (2 * inside > points.size()) {
        container = j;
        smallest = pj.area;
      }
    }
    if (!container) {
      continue;
    }
    const auto triangulated = triangulate(points, pi.normal);
    if (!triangulated) {
      continue;
    }
    const TriangleIndices* largest = nullptr;
    float largest_size = -1.0f;
    for (const TriangleIndices& t : *triangulated) {
      const float size = glm::length(glm::cross(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]));
      if (size >= largest_size) {
        largest_size = size;
        largest = &t;
      }
    }
    const glm::vec3 centroid = (points[(*largest)[0]] + points[(*largest)[1]] + points[(*largest)[2]]) / 3.0f;
    const std::optional<Hit> hit = first_hit(triangles, centroid, -planes[*container].normal);
    if (!hit || hit->t <= kIslandHitReach) {
      islands[*container].push_back(static_cast<std::uint32_t>(i));
      marked[i] = true;
    }
  }
  return islands;
}

}  // namespace

FlatTable flat_table(std::span<const PiecePolygons> pieces) {
  FlatTable table(pieces.size());
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    if (!pieces[p].mend) {
      continue;
    }
    for (const auto& polygon : pieces[p].polygons) {
      table[p].push_back(Flat::create(polygon, pieces[p].offset));
    }
  }
  return table;
}

std::vector<Mending> mend(std::span<const PiecePolygons> pieces, bool mend_on) {
  const FlatTable flats = flat_table(pieces);
  std::vector<Mending> results;
  results.reserve(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    results.push_back(pieces[i].mend ? mend_piece(i, pieces, flats, mend_on) : Mending{});
  }
  return results;
}

Mending mend_piece(std::size_t index, std::span<const PiecePolygons> pieces, const FlatTable& flats, bool mend_on) {
  const auto& polygons = pieces[index].polygons;
  Mending mending;
  if (polygons.empty() || polygons.size() > kMostMendedPolygons) {
    return mending;
  }
  Mesh mesh = weld(polygons);
  std::vector<EdgeUse> uses = edge_uses(mesh.polygons);
  if (split_edges(mesh, uses)) {
    uses = edge_uses(mesh.polygons);
  }
  mending.turned = turn_faces(uses, index, pieces, mesh, mending.clashing);
  if (!mending.turned.empty()) {
    uses = edge_uses(mesh.polygons);
  }

  DisjointSets shells(mesh.polygons.size());
  std::vector<OpenEdge> open;
  for_each_group(uses, [&](std::size_t first, std::size_t end) {
    const EdgeUse& use = uses[first];
    if (end - first == 1) {
      open.push_back(use.forward ? OpenEdge{use.lo, use.hi, use.face} : OpenEdge{use.hi, use.lo, use.face});
      return;
    }
    for (std::size_t k = first + 1; k < end; ++k) {
      shells.attach(uses[k].face, shells.find(use.face));
    }
  });
  if (open.empty()) {
    return mending;
  }

  const std::vector<Loop> loops = walk_loops(open, uses, mesh, mending.stranded);
  std::vector<Plane> planes;
  planes.reserve(loops.size());
  for (const Loop& loop : loops) {
    std::vector<glm::vec3> points;
    for (const std::uint32_t vertex : loop.vertices) {
      points.push_back(mesh.points[vertex]);
    }
    planes.push_back(plane(points));
  }
  Piece piece = piece_context(index, pieces, flats, mesh, shells, mend_on);
  std::vector<bool> marked;
  const auto islands = find_islands(loops, planes, mesh, piece.triangles, marked);

  for (std::size_t i = 0; i < loops.size(); ++i) {
    Hole hole;
    for (const std::uint32_t vertex : loops[i].vertices) {
      hole.points.push_back(mesh.points[vertex]);
    }
    hole.faces = loops[i].faces;
    if (marked[i]) {
      hole.outcome = kIsland;
    } else {
      std::vector<Loop> inner;
      for (const std::uint32_t j : islands[i]) {
        inner.push_back(loops[j]);
      }
      CloseResult result = piece.close(loops[i], inner);
      hole.caps = result.caps.size();
      hole.flag = result.backed ? 1 : 0;
      hole.outcome = result.outcome;
      std::move(result.caps.begin(), result.caps.end(), std::back_inserter(mending.caps));
    }
    mending.holes.push_back(std::move(hole));
  }
  return mending;
}

}  // namespace zarn_render::model::caps
