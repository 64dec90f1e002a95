#include "zarn_render/model/backs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>

#include <glm/geometric.hpp>
#include <tbb/parallel_for.h>

#include "zarn_render/model/caps/geometry.hpp"
#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/sight.hpp"

namespace zarn_render::model::halves {
namespace {

constexpr std::size_t kMostTriangles = 60000;
constexpr std::uint32_t kLargestGrid = 160;
constexpr float kCell = 0.6f;
constexpr float kThreshold = 0.75f;
constexpr float kFloorBand = 0.5f;
constexpr float kFloorFacing = 0.7f;
constexpr std::size_t kMostShellPolygons = 4096;
constexpr std::uint8_t kLiftedSheet = 4;
constexpr float kElevations[] = {-12.0f, 2.0f, 16.0f, 32.0f, 52.0f, 75.0f};

using Sight = sight::Tri<Of>;

std::vector<glm::vec3> directions() {
  std::vector<glm::vec3> result;
  constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
  for (std::size_t ring = 0; ring < 6; ++ring) {
    const float e = kElevations[ring] * kDegree;
    const float h = ring % 2 == 0 ? 0.0f : 0.5f;
    for (int k = 0; k < 10; ++k) {
      const float a = (static_cast<float>(k) + h) * 36.0f * kDegree;
      result.emplace_back(-std::sin(a) * std::cos(e), -std::sin(e), -std::cos(a) * std::cos(e));
    }
  }
  return result;
}

bool named(const std::vector<std::uint32_t>& list, std::size_t f) {
  return std::ranges::binary_search(list, static_cast<std::uint32_t>(f));
}

}  // namespace

void give_backs(std::span<const PiecePolygons> pieces, std::span<caps::Mending> mendings, std::span<Halves> halves,
                Spread spread) {
  const std::size_t count = std::min({pieces.size(), mendings.size(), halves.size()});
  std::vector<Sight> triangles;
  for (std::size_t p = 0; p < count; ++p) {
    const PiecePolygons& piece = pieces[p];
    if (!piece.mend) {
      continue;
    }
    std::vector<std::uint32_t> turned = mendings[p].turned;
    std::ranges::sort(turned);
    for (std::size_t f = 0; f < piece.polygons.size(); ++f) {
      const auto& polygon = piece.polygons[f];
      if (polygon.size() < 3) {
        continue;
      }
      glm::vec3 normal = caps::unit_or_zero(-newell_sum(polygon));
      if (named(turned, f)) {
        normal = -normal;
      }
      for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
        triangles.push_back({{polygon[0] + piece.offset, polygon[k] + piece.offset, polygon[k + 1] + piece.offset},
                             normal,
                             {Of::Kind::Face, p, f}});
      }
    }
    const auto& caps_list = mendings[p].caps;
    for (std::size_t c = 0; c < caps_list.size(); ++c) {
      const caps::Cap& cap = caps_list[c];
      for (const auto& t : cap.triangles) {
        if (t[0] >= cap.points.size() || t[1] >= cap.points.size() || t[2] >= cap.points.size()) {
          continue;
        }
        const std::array<glm::vec3, 3> corners{cap.points[t[0]] + piece.offset, cap.points[t[1]] + piece.offset,
                                               cap.points[t[2]] + piece.offset};
        triangles.push_back({corners, caps::unit_or_zero(-newell_sum(corners)), {Of::Kind::Cap, p, c}});
      }
    }
  }
  if (triangles.empty() || triangles.size() > kMostTriangles) {
    return;
  }
  float floor = std::numeric_limits<float>::max();
  for (const Sight& t : triangles) {
    for (const glm::vec3& corner : t.corners) {
      floor = std::min(floor, corner.y);
    }
  }
  floor += kFloorBand;

  // Each view into its own list; the lists are added in view order, so the sums do not depend on
  // how the views were spread.
  const std::vector<glm::vec3> views = directions();
  std::vector<std::vector<float>> values(views.size(), std::vector<float>(triangles.size(), 0.0f));
  const auto render = [&](std::size_t v) {
    sight::look<Of>(triangles, views[v], kLargestGrid, values[v], kCell);
  };
  if (spread == Spread::Pool) {
    tbb::parallel_for(std::size_t{0}, views.size(), render);
  } else {
    for (std::size_t v = 0; v < views.size(); ++v) {
      render(v);
    }
  }
  std::map<Of, float> scores;
  for (const auto& view : values) {
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      if (view[i] > 0.0f) {
        scores[triangles[i].payload] += view[i];
      }
    }
  }

  std::vector<std::vector<std::size_t>> backs(count);
  std::vector<std::vector<std::size_t>> cap_backs(count);
  for (const auto& [of, score] : scores) {
    if (!(score >= kThreshold)) {
      continue;
    }
    if (of.kind == Of::Kind::Cap) {
      cap_backs[of.piece].push_back(of.index);
      continue;
    }
    const PiecePolygons& piece = pieces[of.piece];
    const auto& polygon = piece.polygons[of.index];
    const caps::Plane plane = caps::plane(polygon);
    const bool low = std::ranges::all_of(polygon, [&](glm::vec3 p) { return p.y + piece.offset.y <= floor; });
    if (!(std::abs(plane.normal.y) > kFloorFacing && low)) {
      backs[of.piece].push_back(of.index);
    }
  }

  for (std::size_t p = 0; p < count; ++p) {
    const PiecePolygons& piece = pieces[p];
    const std::size_t own = piece.polygons.size() - std::min(piece.polygons.size(), halves[p].faces.size());
    if (!piece.mend || piece.polygons.size() > kMostShellPolygons) {
      continue;
    }
    const auto& holes = mendings[p].holes;
    if (std::ranges::none_of(holes, [](const caps::Hole& h) { return h.outcome == kLiftedSheet && !h.faces.empty(); })) {
      continue;
    }
    const Shells found = shells(piece.polygons);
    for (const caps::Hole& hole : holes) {
      if (hole.outcome != kLiftedSheet || hole.faces.empty() || hole.faces[0] >= found.root.size()) {
        continue;
      }
      const std::uint32_t shell = found.root[hole.faces[0]];
      std::vector<std::size_t> members;
      bool above = false;
      for (std::size_t f = 0; f < piece.polygons.size() && f < found.root.size(); ++f) {
        if (piece.polygons[f].size() >= 3 && found.root[f] == shell) {
          members.push_back(f);
          above = above || std::ranges::any_of(piece.polygons[f],
                                               [&](glm::vec3 q) { return q.y + piece.offset.y > floor; });
        }
      }
      if (members.size() == own && above) {
        backs[p].insert(backs[p].end(), members.begin(), members.end());
      }
    }
  }

  for (std::size_t p = 0; p < count; ++p) {
    auto& list = backs[p];
    if (list.empty()) {
      continue;
    }
    std::ranges::sort(list);
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::vector<std::uint32_t> turned = mendings[p].turned;
    std::ranges::sort(turned);
    const std::size_t own = pieces[p].polygons.size() - std::min(pieces[p].polygons.size(), halves[p].faces.size());
    const std::vector<NewFace> added = halves[p].faces;
    for (const std::size_t f : list) {
      std::vector<glm::vec3> q = pieces[p].polygons[f];
      if (named(turned, f)) {
        std::ranges::reverse(q);
      }
      std::reverse(q.begin() + 1, q.end());
      const std::size_t source = f < own ? f : added[f - own].source;
      halves[p].faces.push_back({std::move(q), source, true});
    }
    halves[p].verdicts.push_back({list, 0.0f, 0.0f, 0.0f, Outcome::Backed});
  }

  for (std::size_t p = 0; p < count; ++p) {
    auto& list = cap_backs[p];
    std::ranges::sort(list);
    list.erase(std::unique(list.begin(), list.end()), list.end());
    auto& caps_list = mendings[p].caps;
    for (const std::size_t c : list) {
      const caps::Cap cap = caps_list[c];
      caps::Cap back;
      back.points = cap.points;
      if (cap.convex) {
        if (back.points.size() > 1) {
          std::reverse(back.points.begin() + 1, back.points.end());
        }
        for (std::uint32_t k = 1; k + 1 < back.points.size(); ++k) {
          back.triangles.push_back({0, k, k + 1});
        }
      } else {
        for (const auto& t : cap.triangles) {
          back.triangles.push_back({t[0], t[2], t[1]});
        }
      }
      back.borders = cap.borders;
      back.normal = -cap.normal;
      back.convex = cap.convex;
      back.underside = cap.underside;
      back.upward = true;
      caps_list.push_back(std::move(back));
    }
  }
}

}  // namespace zarn_render::model::halves
