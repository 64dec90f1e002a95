#include "zarn_render/model/rounded.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "zarn_base/numeric.hpp"
#include "zarn_render/model/smooth.hpp"
#include "caps/disjoint_sets.hpp"

namespace zarn_render::model::rounded {
namespace {

constexpr float kNoFaceBelow = 1e-10f;
constexpr float kRoundBelow = 0.99f;
constexpr float kSmoothEdgeDot = 0.9994f;
constexpr float kShape = 0.55f;
constexpr float kFlatShare = 0.45f;
constexpr float kBulgePerLevel = 0.15f;
constexpr unsigned kMostLevel = 4;
constexpr std::size_t kMostPatchNormals = 64;
constexpr float kSameNormal = 0.999f;
constexpr float kGentleAbove = 0.5f;
constexpr std::size_t kFewestPatchTriangles = 6;
constexpr float kSignedScale = 127.0f;

using smooth::PositionKey;
using EdgeKey = std::pair<PositionKey, PositionKey>;

struct Triangle {
  std::array<std::uint32_t, 3> index{};
  std::array<glm::vec3, 3> p{};
  std::array<glm::vec3, 3> n{};
  std::array<bool, 3> smooth{};
  bool round = false;
};

struct Use {
  std::size_t triangle;
  int edge;
  glm::vec3 lo_normal;
  glm::vec3 hi_normal;
};

glm::vec3 unit_or_zero(glm::vec3 v) {
  const float inverse = 1.0f / glm::length(v);
  return std::isfinite(inverse) && inverse > 0.0f ? v * inverse : glm::vec3{0.0f};
}

glm::vec3 corner_normal(const ModelVertex& v) {
  return unit_or_zero(glm::vec3{static_cast<float>(v.normal[0]), static_cast<float>(v.normal[1]),
                                static_cast<float>(v.normal[2])});
}

float half_to_float(std::uint16_t bits) {
  const std::uint32_t sign = (bits & 0x8000u) << 16;
  const std::uint32_t exponent = (bits >> 10) & 0x1Fu;
  const std::uint32_t mantissa = bits & 0x3FFu;
  if (exponent == 0) {
    const float value = std::ldexp(static_cast<float>(mantissa), -24);
    return sign ? -value : value;
  }
  if (exponent == 31) {
    return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  }
  return std::bit_cast<float>(sign | ((exponent - 15 + 127) << 23) | (mantissa << 13));
}

// The corners of edge e: (e, e + 1 mod 3).
std::pair<int, int> ends(int edge) { return {edge, (edge + 1) % 3}; }

}  // namespace

std::pair<std::size_t, float> round(Mesh& mesh) {
  const std::size_t count = mesh.indices.size() / 3;
  std::vector<Triangle> tris(count);
  bool any_round = false;
  for (std::size_t t = 0; t < count; ++t) {
    Triangle& tri = tris[t];
    bool valid = true;
    for (int c = 0; c < 3; ++c) {
      tri.index[c] = mesh.indices[t * 3 + static_cast<std::size_t>(c)];
      valid = valid && tri.index[c] < mesh.vertices.size();
    }
    if (!valid) {
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      tri.p[c] = mesh.vertices[tri.index[c]].position;
      tri.n[c] = corner_normal(mesh.vertices[tri.index[c]]);
    }
    const glm::vec3 cross = glm::cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]);
    if (!(glm::dot(cross, cross) > kNoFaceBelow)) {
      continue;
    }
    const glm::vec3 face = -glm::normalize(cross);
    bool zero = false;
    bool off = false;
    for (const glm::vec3 n : tri.n) {
      zero = zero || n == glm::vec3{0.0f};
      off = off || std::abs(glm::dot(n, face)) < kRoundBelow;
    }
    tri.round = !zero && off;
    any_round = any_round || tri.round;
  }
  if (!any_round) {
    return {0, 0.0f};
  }

  const auto keyed = [](const Triangle& tri, int edge) {
    const auto [a, b] = ends(edge);
    const PositionKey ka = smooth::position_key(tri.p[a]);
    const PositionKey kb = smooth::position_key(tri.p[b]);
    // (key, lo corner, hi corner)
    return ka <= kb ? std::tuple{EdgeKey{ka, kb}, a, b} : std::tuple{EdgeKey{kb, ka}, b, a};
  };
  std::map<EdgeKey, std::vector<Use>> uses;
  for (std::size_t t = 0; t < count; ++t) {
    if (!tris[t].round) {
      continue;
    }
    for (int e = 0; e < 3; ++e) {
      const auto [key, lo, hi] = keyed(tris[t], e);
      uses[key].push_back({t, e, tris[t].n[lo], tris[t].n[hi]});
    }
  }

  caps::DisjointSets sets(count);
  const auto find = [&sets](std::size_t t) { return sets.find(static_cast<std::uint32_t>(t)); };
  for (const auto& [key, list] : uses) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (std::size_t j = i + 1; j < list.size(); ++j) {
        const Use& a = list[i];
        const Use& b = list[j];
        if (a.triangle == b.triangle || glm::dot(a.lo_normal, b.lo_normal) < kSmoothEdgeDot ||
            glm::dot(a.hi_normal, b.hi_normal) < kSmoothEdgeDot) {
          continue;
        }
        tris[a.triangle].smooth[static_cast<std::size_t>(a.edge)] = true;
        tris[b.triangle].smooth[static_cast<std::size_t>(b.edge)] = true;
        sets.attach(static_cast<std::uint32_t>(a.triangle), find(b.triangle));
      }
    }
  }

  struct Patch {
    float bulge = 0.0f;
    std::size_t triangles = 0;
    std::vector<glm::vec3> normals;
  };
  std::unordered_map<std::size_t, Patch> patches;
  for (std::size_t t = 0; t < count; ++t) {
    const Triangle& tri = tris[t];
    if (!tri.round) {
      continue;
    }
    float bulge = 0.0f;
    for (int e = 0; e < 3; ++e) {
      const auto [a, b] = ends(e);
      const glm::vec3 m = tri.p[a] + (tri.p[b] - tri.p[a]) * 0.5f;
      const float da = glm::dot(tri.n[a], m - tri.p[a]);
      const float db = glm::dot(tri.n[b], m - tri.p[b]);
      const glm::vec3 q = kFlatShare * m + kShape * (0.5f * (m - tri.n[a] * da) + 0.5f * (m - tri.n[b] * db));
      bulge = std::max(bulge, glm::length(q - (tri.p[a] + tri.p[b]) * 0.5f));
    }
    Patch& patch = patches[find(t)];
    patch.bulge = std::max(patch.bulge, bulge);
  }
  for (std::size_t t = 0; t < count; ++t) {
    if (!tris[t].round) {
      continue;
    }
    Patch& patch = patches[find(t)];
    ++patch.triangles;
    for (const glm::vec3 n : tris[t].n) {
      if (patch.normals.size() < kMostPatchNormals &&
          std::ranges::none_of(patch.normals, [&](glm::vec3 m) { return glm::dot(m, n) > kSameNormal; })) {
        patch.normals.push_back(n);
      }
    }
  }
  for (auto& [root, patch] : patches) {
    float smallest = 1.0f;
    for (const glm::vec3 a : patch.normals) {
      for (const glm::vec3 b : patch.normals) {
        smallest = std::min(smallest, glm::dot(a, b));
      }
    }
    if (smallest > kGentleAbove || patch.triangles < kFewestPatchTriangles) {
      patch.bulge = 0.0f;
    }
  }

  std::vector<std::uint32_t> out;
  float largest = 0.0f;
  for (std::size_t t = 0; t < count; ++t) {
    const Triangle& tri = tris[t];
    const unsigned level =
        tri.round ? zarn_base::saturate_cast<unsigned>(patches[find(t)].bulge / kBulgePerLevel) + 1u : 1u;
    if (level < 2) {
      out.insert(out.end(), tri.index.begin(), tri.index.end());
      continue;
    }
    const unsigned n = std::min(level, kMostLevel);
    const float nf = static_cast<float>(n);
    // Each edge's lo/hi corners and the normals stored for its key (the first use's).
    std::array<int, 3> lo{};
    std::array<int, 3> hi{};
    std::array<glm::vec3, 3> n_lo{};
    std::array<glm::vec3, 3> n_hi{};
    for (int e = 0; e < 3; ++e) {
      const auto [key, l, h] = keyed(tri, e);
      lo[static_cast<std::size_t>(e)] = l;
      hi[static_cast<std::size_t>(e)] = h;
      const Use& first = uses.at(key).front();
      n_lo[static_cast<std::size_t>(e)] = first.lo_normal;
      n_hi[static_cast<std::size_t>(e)] = first.hi_normal;
    }
    // Copies: appending below moves the vertex list.
    const ModelVertex v0 = mesh.vertices[tri.index[0]];
    const ModelVertex v1 = mesh.vertices[tri.index[1]];
    const ModelVertex v2 = mesh.vertices[tri.index[2]];
    std::vector<std::vector<std::uint32_t>> grid(n + 1, std::vector<std::uint32_t>(n + 1));
    for (unsigned r = n + 1; r-- > 0;) {
      for (unsigned c = 0; c <= n - r; ++c) {
        const unsigned k = n - r - c;
        grid[r][c] = static_cast<std::uint32_t>(mesh.vertices.size());
        if (r == n) {
          mesh.vertices.push_back(v0);
          continue;
        }
        if (c == n) {
          mesh.vertices.push_back(v1);
          continue;
        }
        if (k == n) {
          mesh.vertices.push_back(v2);
          continue;
        }
        const std::array<float, 3> w{static_cast<float>(r) / nf, static_cast<float>(c) / nf, static_cast<float>(k) / nf};
        const glm::vec3 p = w[0] * tri.p[0] + w[1] * tri.p[1] + w[2] * tri.p[2];
        glm::vec3 position = p;
        const int edge = k == 0 ? 0 : r == 0 ? 1 : c == 0 ? 2 : -1;
        if (edge >= 0) {
          const auto e = static_cast<std::size_t>(edge);
          if (tri.smooth[e]) {
            const glm::vec3 p_lo = tri.p[static_cast<std::size_t>(lo[e])];
            const glm::vec3 p_hi = tri.p[static_cast<std::size_t>(hi[e])];
            const float s = w[static_cast<std::size_t>(hi[e])];
            const glm::vec3 q = p_lo + s * (p_hi - p_lo);
            position = kFlatShare * q + kShape * ((1.0f - s) * (q - n_lo[e] * glm::dot(q - p_lo, n_lo[e])) +
                                                  s * (q - n_hi[e] * glm::dot(q - p_hi, n_hi[e])));
          }
        } else {
          float a = kShape;
          // The weight that vanishes on each edge: edge 0 w2, edge 1 w0, edge 2 w1.
          const std::array<float, 3> vanishing{w[2], w[0], w[1]};
          for (std::size_t e = 0; e < 3; ++e) {
            if (!tri.smooth[e]) {
              const float x = std::min(3.0f * vanishing[e], 1.0f);
              a *= x * x * (3.0f - 2.0f * x);
            }
          }
          glm::vec3 curved{0.0f};
          for (std::size_t i = 0; i < 3; ++i) {
            curved += w[i] * (p - tri.n[i] * glm::dot(p - tri.p[i], tri.n[i]));
          }
          position = (1.0f - a) * p + a * curved;
        }
        ModelVertex v = v0;
        v.position = position;
        const glm::vec3 normal = unit_or_zero(w[0] * tri.n[0] + w[1] * tri.n[1] + w[2] * tri.n[2]);
        for (std::size_t i = 0; i < 3; ++i) {
          v.normal[i] = zarn_base::saturate_cast<std::int8_t>(std::round(normal[static_cast<int>(i)] * kSignedScale));
        }
        for (std::size_t i = 0; i < 2; ++i) {
          v.uv[i] = zarn_base::saturate_cast<std::uint16_t>(
              std::round(w[0] * v0.uv[i] + w[1] * v1.uv[i] + w[2] * v2.uv[i]));
        }
        for (std::size_t i = 0; i < 4; ++i) {
          const float d = w[0] * half_to_float(v0.edge_dist[i]) + w[1] * half_to_float(v1.edge_dist[i]) +
                          w[2] * half_to_float(v2.edge_dist[i]);
          v.edge_dist[i] = zarn_base::half_truncated(std::max(d, 0.0f));
        }
        largest = std::max(largest, glm::length(position - p));
        mesh.vertices.push_back(v);
      }
    }
    for (unsigned r = n; r >= 1; --r) {
      for (unsigned c = 0; c <= n - r; ++c) {
        out.insert(out.end(), {grid[r][c], grid[r - 1][c + 1], grid[r - 1][c]});
        if (c < n - r) {
          out.insert(out.end(), {grid[r][c], grid[r][c + 1], grid[r - 1][c + 1]});
        }
      }
    }
  }
  const std::size_t added = out.size() / 3 - count;
  mesh.indices = std::move(out);
  return {added, largest};
}

}  // namespace zarn_render::model::rounded
