#include "zarn_render/model/edges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include <glm/geometric.hpp>

#include "zarn_base/numeric.hpp"

namespace zarn_render::model {
namespace {

constexpr float kKeyScale = 8.0f;

constexpr float kTwinFacing = -0.95f;
constexpr float kOpenTwinCentres = 0.05f;
constexpr float kWornTwinCentres = 0.5f;
constexpr float kInsidePlane = 0.2f;
constexpr float kInsideMargin = -0.25f;
constexpr float kNearWithin = 0.15f;
constexpr float kParallelFrom = 0.96f;
constexpr float kTinyLengthSquared = 1e-9f;

constexpr float kDegenerateEdge = 1e-6f;
constexpr float kFlatFold = 0.7072f;
constexpr float kOpenWeight = 0.45f;
constexpr float kWeightScale = 1.6f;
constexpr float kLightestWeight = 0.3f;
constexpr float kConcaveShare = -0.8f;

using CornerKey = std::array<std::int32_t, 3>;
using EdgeKey = std::array<std::int32_t, 6>;

CornerKey corner_key(glm::vec3 point) {
  const auto quantise = [](float c) { return zarn_base::saturate_cast<std::int32_t>(std::round(c * kKeyScale)); };
  return {quantise(point.x), quantise(point.y), quantise(point.z)};
}

EdgeKey edge_key(glm::vec3 from, glm::vec3 to) {
  CornerKey a = corner_key(from);
  CornerKey b = corner_key(to);
  if (b < a) {
    std::swap(a, b);
  }
  return {a[0], a[1], a[2], b[0], b[1], b[2]};
}

struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& key) const noexcept {
    std::size_t hash = 0;
    for (const std::int32_t part : key) {
      hash = hash * 1000003u ^ std::hash<std::int32_t>{}(part);
    }
    return hash;
  }
};

glm::vec3 unit_or_zero(glm::vec3 v) {
  const float length = glm::length(v);
  return length > 0.0f && std::isfinite(length) ? v / length : glm::vec3{0.0f};
}

// The edges and centroids of one call.
struct Piece {
  FaceRefs faces;
  std::vector<glm::vec3> centres;
  std::unordered_map<EdgeKey, std::vector<std::size_t>, EdgeKeyHash> edges;

  explicit Piece(FaceRefs refs) : faces(refs) {
    centres.reserve(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const auto& points = faces[f].get().points;
      glm::vec3 sum{0.0f};
      for (const glm::vec3 point : points) {
        sum += point;
      }
      centres.push_back(sum / static_cast<float>(points.size() < 2 ? 1 : points.size()));
      for (std::size_t e = 0; e < points.size(); ++e) {
        edges[edge_key(points[e], points[(e + 1) % points.size()])].push_back(f);
      }
    }
  }

  const Face& face(std::size_t f) const { return faces[f].get(); }

  // p lies on face k's plane and no further than a quarter unit outside any of its edges.
  bool inside(glm::vec3 p, std::size_t k) const {
    const Face& other = face(k);
    if (other.points.empty() || std::abs(glm::dot(p - other.points[0], other.normal)) > kInsidePlane) {
      return false;
    }
    const std::size_t n = other.points.size();
    for (std::size_t e = 0; e < n; ++e) {
      const glm::vec3 a = other.points[e];
      const glm::vec3 b = other.points[(e + 1) % n];
      glm::vec3 m = unit_or_zero(glm::cross(other.normal, b - a));
      if (glm::dot(centres[k] - a, m) < 0.0f) {
        m = -m;
      }
      if (glm::dot(p - a, m) <= kInsideMargin) {
        return false;
      }
    }
    return true;
  }

  // Some edge of face k passes within 0.15 of p.
  bool near(glm::vec3 p, std::size_t k) const {
    const auto& points = face(k).points;
    const std::size_t n = points.size();
    for (std::size_t e = 0; e < n; ++e) {
      const glm::vec3 a = points[e];
      const glm::vec3 along = points[(e + 1) % n] - a;
      const float t = std::clamp(glm::dot(p - a, along) / std::max(glm::dot(along, along), kTinyLengthSquared), 0.0f, 1.0f);
      if (glm::length(a + t * along - p) <= kNearWithin) {
        return true;
      }
    }
    return false;
  }

  bool facing_twins(std::size_t cur, std::size_t k, float centres_within) const {
    return glm::dot(face(cur).normal, face(k).normal) < kTwinFacing &&
           glm::length(centres[cur] - centres[k]) < centres_within;
  }
};

bool ignored(const std::vector<bool>& added, std::size_t cur, std::size_t k) { return added[k] && !added[cur]; }

}  // namespace

std::vector<std::vector<bool>> open_edges(FaceRefs faces, const std::vector<bool>& back,
                                          const std::vector<bool>& added) {
  const Piece piece(faces);
  const auto twin = [&](std::size_t cur, std::size_t k) {
    return (back[cur] || back[k]) && piece.facing_twins(cur, k, kOpenTwinCentres) &&
           piece.face(cur).points.size() == piece.face(k).points.size();
  };
  const auto skip = [&](std::size_t cur, std::size_t k) { return k == cur || twin(cur, k) || ignored(added, cur, k); };

  std::vector<std::vector<bool>> open(faces.size());
  for (std::size_t cur = 0; cur < faces.size(); ++cur) {
    const Face& face = piece.face(cur);
    const std::size_t n = face.points.size();
    for (std::size_t e = 0; e < n; ++e) {
      const glm::vec3 a = face.points[e];
      const glm::vec3 b = face.points[(e + 1) % n];
      bool closed = false;
      if (const auto found = piece.edges.find(edge_key(a, b)); found != piece.edges.end()) {
        closed = std::ranges::any_of(found->second, [&](std::size_t k) { return !skip(cur, k); });
      }
      if (!closed && faces.size() <= kEdgeScanMaxFaces) {
        const glm::vec3 middle = (a + b) * 0.5f;
        for (std::size_t k = 0; k < faces.size() && !closed; ++k) {
          if (skip(cur, k)) {
            continue;
          }
          const bool across = glm::dot(piece.face(k).normal, face.normal) < kParallelFrom && piece.inside(a, k) &&
                              piece.inside(b, k) && piece.inside(middle, k);
          closed = across || (piece.near(middle, k) && piece.near(0.75f * a + 0.25f * b, k) &&
                              piece.near(0.25f * a + 0.75f * b, k));
        }
      }
      open[cur].push_back(!closed);
    }
  }
  return open;
}

std::vector<std::vector<WornEdge>> worn_edges(FaceRefs faces, const std::vector<bool>& added) {
  const Piece piece(faces);
  const auto skip = [&](std::size_t cur, std::size_t k) {
    return k == cur || piece.facing_twins(cur, k, kWornTwinCentres) || ignored(added, cur, k);
  };

  std::vector<std::vector<WornEdge>> marks(faces.size());
  for (std::size_t cur = 0; cur < faces.size(); ++cur) {
    const Face& face = piece.face(cur);
    const std::size_t n = face.points.size();
    for (std::size_t e = 0; e < n; ++e) {
      const glm::vec3 a = face.points[e];
      const glm::vec3 b = face.points[(e + 1) % n];
      if (glm::dot(b - a, b - a) < kDegenerateEdge) {
        continue;
      }
      glm::vec3 inward = unit_or_zero(glm::cross(face.normal, b - a));
      if (glm::dot(piece.centres[cur] - a, inward) < 0.0f) {
        inward = -inward;
      }
      std::vector<std::size_t> neighbours;
      if (const auto found = piece.edges.find(edge_key(a, b)); found != piece.edges.end()) {
        std::ranges::copy_if(found->second, std::back_inserter(neighbours),
                             [&](std::size_t k) { return !skip(cur, k); });
      }
      if (neighbours.size() == 1 && glm::dot(face.normal, piece.face(neighbours[0]).normal) >= kFlatFold) {
        continue;
      }
      if (neighbours.empty() && faces.size() <= kEdgeScanMaxFaces) {
        const glm::vec3 middle = (a + b) * 0.5f;
        for (std::size_t k = 0; k < faces.size(); ++k) {
          if (!skip(cur, k) && glm::dot(piece.face(k).normal, face.normal) < kParallelFrom && piece.inside(a, k) &&
              piece.inside(b, k) && piece.inside(middle, k)) {
            neighbours.push_back(k);
          }
        }
      }
      if (neighbours.empty()) {
        marks[cur].push_back({a, inward, kOpenWeight});
        continue;
      }
      std::size_t chosen = neighbours[0];
      for (const std::size_t k : neighbours) {
        if (glm::dot(face.normal, piece.face(k).normal) < glm::dot(face.normal, piece.face(chosen).normal)) {
          chosen = k;
        }
      }
      const glm::vec3 other = piece.face(chosen).normal;
      const float d = glm::dot(face.normal, other);
      if (d > kParallelFrom) {
        continue;
      }
      const float s = std::clamp((1.0f - d) * kWeightScale, kLightestWeight, 1.0f);
      marks[cur].push_back({a, inward, glm::dot(inward, other) < 0.0f ? s : kConcaveShare * s});
    }
    std::ranges::stable_sort(marks[cur], std::ranges::greater{}, [](const WornEdge& m) { return std::abs(m.weight); });
    if (marks[cur].size() > kWornEdges) {
      marks[cur].resize(kWornEdges);
    }
  }
  return marks;
}

}  // namespace zarn_render::model
