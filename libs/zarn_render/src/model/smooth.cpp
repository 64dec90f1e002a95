#include "zarn_render/model/smooth.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <set>
#include <utility>

#include <glm/geometric.hpp>

#include "zarn_base/numeric.hpp"
#include "zarn_render/model/face_geometry.hpp"
#include "caps/disjoint_sets.hpp"

namespace zarn_render::model::smooth {
namespace {

constexpr float kKeyScale = 4096.0f;
constexpr float kChangedBelow = 0.9999f;
constexpr float kSignedScale = 127.0f;
constexpr float kHalf = 0.5f;

// Patches of fewer members keep their colours.
constexpr std::size_t kSmallestPatch = 3;
constexpr float kNoArea = 0.000001f;

using Corner = std::pair<std::size_t, std::size_t>;  // (face, vertex within the face)
using EdgeKey = std::pair<PositionKey, PositionKey>;

EdgeKey edge_key(PositionKey a, PositionKey b) { return a < b ? EdgeKey{a, b} : EdgeKey{b, a}; }

// The unit vector along `v`, or zero when its length's reciprocal is not a finite positive number.
glm::vec3 unit_or_zero(glm::vec3 v) {
  const float inverse = 1.0f / glm::length(v);
  return std::isfinite(inverse) && inverse > 0.0f ? v * inverse : glm::vec3{0.0f};
}

void write_normal(ModelVertex& vertex, glm::vec3 normal) {
  for (int c = 0; c < 3; ++c) {
    vertex.normal[static_cast<std::size_t>(c)] =
        zarn_base::saturate_cast<std::int8_t>(std::round(normal[c] * kSignedScale));
  }
}

// The angle of face `face`'s corner `w`.
float corner_angle(const SourceFace& face, std::size_t w) {
  const std::size_t n = face.vertices.size();
  const glm::vec3 at = face.vertices[w].position;
  const glm::vec3 to_prev = unit_or_zero(face.vertices[(w + n - 1) % n].position - at);
  const glm::vec3 to_next = unit_or_zero(face.vertices[(w + 1) % n].position - at);
  return std::acos(std::clamp(glm::dot(to_prev, to_next), -1.0f, 1.0f));
}

}  // namespace

PositionKey position_key(glm::vec3 position) {
  const auto quantise = [](float c) { return zarn_base::saturate_cast<std::int32_t>(std::round(c * kKeyScale)); };
  return {quantise(position.x), quantise(position.y), quantise(position.z)};
}

std::size_t smooth_all(std::span<SourceFace> faces, std::span<const std::uint8_t> mask) {
  std::size_t vertex_count = 0;
  for (const SourceFace& face : faces) {
    vertex_count += face.vertices.size();
  }
  if (faces.size() > kMaxFaces || vertex_count > kMaxVertices) {
    return 0;
  }
  const bool masked = !mask.empty();

  std::map<PositionKey, std::vector<Corner>> by_place;
  std::vector<std::vector<PositionKey>> keys(faces.size());
  std::vector<float> areas(faces.size());
  std::vector<glm::vec3> normals(faces.size());
  std::map<EdgeKey, std::vector<Corner>> edges;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const auto& vertices = faces[f].vertices;
    for (std::size_t v = 0; v < vertices.size(); ++v) {
      keys[f].push_back(position_key(vertices[v].position));
      by_place[keys[f].back()].emplace_back(f, v);
    }
    areas[f] = face_area(vertices);
    normals[f] = faces[f].normal;
  }
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const std::size_t n = keys[f].size();
    for (std::size_t k = 0; k < n; ++k) {
      edges[edge_key(keys[f][k], keys[f][(k + 1) % n])].emplace_back(f, k);
    }
  }

  std::map<Corner, std::vector<Corner>> links;
  for (const auto& [key, uses] : edges) {
    if (uses.size() != 2) {
      continue;
    }
    const auto [f1, k1] = uses[0];
    const auto [f2, k2] = uses[1];
    if (f1 == f2 || glm::dot(normals[f1], normals[f2]) < kSmoothDot) {
      continue;
    }
    const std::size_t n1 = keys[f1].size();
    const std::size_t n2 = keys[f2].size();
    for (const std::size_t j : {k1, (k1 + 1) % n1}) {
      const std::size_t partner = keys[f2][k2] == keys[f1][j] ? k2 : (k2 + 1) % n2;
      links[{f1, j}].emplace_back(f2, partner);
      links[{f2, partner}].emplace_back(f1, j);
    }
  }

  std::size_t count = 0;
  for (const auto& [key, corners] : by_place) {
    if (corners.size() > kMaxCornersAtPlace) {
      continue;
    }
    for (const auto& [f, v] : corners) {
      if (masked && mask[f] == 0) {
        continue;
      }
      std::vector<Corner> stack{{f, v}};
      std::set<Corner> fan;
      while (!stack.empty()) {
        const Corner corner = stack.back();
        stack.pop_back();
        if (glm::dot(normals[f], normals[corner.first]) < kSmoothDot || fan.contains(corner)) {
          continue;
        }
        fan.insert(corner);
        if (const auto found = links.find(corner); found != links.end()) {
          stack.insert(stack.end(), found->second.begin(), found->second.end());
        }
      }
      glm::vec3 sum{0.0f};
      for (const auto& [g, w] : fan) {
        sum += normals[g] * corner_angle(faces[g], w) * std::sqrt(areas[g]);
      }
      const float inverse = 1.0f / glm::length(sum);
      const glm::vec3 blended = std::isfinite(inverse) && inverse > 0.0f ? sum * inverse : normals[f];
      if (glm::dot(blended, normals[f]) < kChangedBelow) {
        ++count;
      }
      write_normal(faces[f].vertices[v], blended);
    }
  }
  return count;
}

std::size_t smooth_normals(std::span<SourceFace> faces) {
  if (std::ranges::none_of(faces, &SourceFace::added)) {
    return smooth_all(faces);
  }
  std::vector<std::size_t> plain_indices;
  std::vector<SourceFace> plain;
  std::vector<std::uint8_t> mask(faces.size(), 0);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    if (faces[f].added) {
      mask[f] = 1;
    } else {
      plain_indices.push_back(f);
      plain.push_back(faces[f]);
    }
  }
  std::vector<SourceFace> all(faces.begin(), faces.end());
  const std::size_t plain_count = smooth_all(plain);
  const std::size_t added_count = smooth_all(all, mask);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    faces[plain_indices[i]] = std::move(plain[i]);
  }
  for (std::size_t f = 0; f < faces.size(); ++f) {
    if (faces[f].added) {
      faces[f] = std::move(all[f]);
    }
  }
  return plain_count + added_count;
}

std::size_t even_hand_shading(std::span<const PieceFaces> pieces) {
  struct Listed {
    SourceFace* face;
    glm::vec3 offset;
  };
  std::vector<Listed> listed;
  for (const PieceFaces& piece : pieces) {
    for (SourceFace& face : piece.faces) {
      if (!face.added && !face.vertices.empty() && (face.vertices.front().layer & kPaletteColourBit) != 0) {
        listed.push_back({&face, piece.offset});
      }
    }
  }
  if (listed.empty() || listed.size() > kMaxFaces) {
    return 0;
  }

  std::map<EdgeKey, std::vector<std::size_t>> edges;
  for (std::size_t e = 0; e < listed.size(); ++e) {
    const auto& vertices = listed[e].face->vertices;
    const std::size_t n = vertices.size();
    for (std::size_t k = 0; k < n; ++k) {
      edges[edge_key(position_key(vertices[k].position + listed[e].offset),
                     position_key(vertices[(k + 1) % n].position + listed[e].offset))]
          .push_back(e);
    }
  }

  caps::DisjointSets sets(listed.size());
  for (const auto& [key, uses] : edges) {
    if (uses.size() != 2 || uses[0] == uses[1] ||
        glm::dot(listed[uses[0]].face->normal, listed[uses[1]].face->normal) < kSmoothDot) {
      continue;
    }
    sets.attach(static_cast<std::uint32_t>(uses[1]), sets.find(static_cast<std::uint32_t>(uses[0])));
  }
  std::map<std::size_t, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    groups[sets.find(static_cast<std::uint32_t>(i))].push_back(i);
  }

  std::array<float, 256> linear{};
  for (std::size_t i = 0; i < linear.size(); ++i) {
    const float v = static_cast<float>(i) / 255.0f;
    linear[i] = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  }
  const auto to_byte = [](float channel) {
    const float c = std::clamp(channel, 0.0f, 1.0f);
    const float srgb = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 0.41666666f) - 0.055f;
    return static_cast<std::uint8_t>(std::min(static_cast<std::uint32_t>(srgb * 255.0f + kHalf), 255u));
  };

  struct Record {
    glm::vec3 rgb;
    float luminance;
    float area;
  };
  std::size_t count = 0;
  for (const auto& [root, members] : groups) {
    if (members.size() < kSmallestPatch) {
      continue;
    }
    std::vector<Record> records;
    float total = 0.0f;
    for (const std::size_t m : members) {
      const auto& color = listed[m].face->vertices.front().color;
      const glm::vec3 rgb{linear[color[0]], linear[color[1]], linear[color[2]]};
      const float area = face_area(listed[m].face->vertices);
      records.push_back({rgb, 0.2126f * rgb.r + 0.7152f * rgb.g + 0.0722f * rgb.b, area});
      total += area;
    }
    std::ranges::stable_sort(records, [](const Record& a, const Record& b) {
      return std::strong_order(a.luminance, b.luminance) < 0;
    });
    if (!(total > 0.0f)) {
      continue;
    }
    float running = 0.0f;
    glm::vec3 sums{0.0f};
    for (const Record& record : records) {
      if (!(running < total * kHalf)) {
        break;
      }
      running += record.area;
      sums += record.rgb * record.area;
    }
    const glm::vec3 mean = sums / std::max(running, kNoArea);
    const std::array<std::uint8_t, 3> rgb{to_byte(mean.r), to_byte(mean.g), to_byte(mean.b)};
    for (const std::size_t m : members) {
      auto& vertices = listed[m].face->vertices;
      const auto& first = vertices.front().color;
      if (first[0] != rgb[0] || first[1] != rgb[1] || first[2] != rgb[2]) {
        ++count;
      }
      for (ModelVertex& vertex : vertices) {
        std::copy(rgb.begin(), rgb.end(), vertex.color.begin());
      }
    }
  }
  return count;
}

}  // namespace zarn_render::model::smooth
