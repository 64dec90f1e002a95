#include "zarn_render/model/kit/grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "zarn_render/model/caps/geometry.hpp"

namespace zarn_render::model::kit {
namespace {

using caps::unit_or_zero;

constexpr float kParallelSides = 0.995f;
constexpr float kCellLength = 12.0f;
constexpr std::size_t kMostBands = 3;
constexpr float kCutEnd = 0.04f;  // cut lines stop this far short of the face's sides
constexpr int kCandidates = 13;
constexpr float kSearchWidth = 0.6f;  // of a band, around the even cut
constexpr std::size_t kFewestSteps = 2;
constexpr std::size_t kMostSteps = 128;
constexpr float kShiftCost = 0.01f;  // per band moved
constexpr float kLargestCost = 0.015f;
constexpr float kUnsignedShortScale = 65535.0f;

glm::vec2 unpacked(std::uint32_t packed) {
  return {static_cast<float>(packed & 0xFFFFu) / kUnsignedShortScale,
          static_cast<float>(packed >> 16) / kUnsignedShortScale};
}

// How much the paint varies along the cut beyond its net change, per step.
float unevenness(const KitFace& face, const PaintMap& paint, std::pair<glm::vec3, glm::vec3> ends) {
  const glm::vec2 t0 = unpacked(paint_at(face.vertices, ends.first));
  const glm::vec2 t1 = unpacked(paint_at(face.vertices, ends.second));
  const glm::vec2 texels = (t1 - t0) * glm::vec2(static_cast<float>(paint.width()), static_cast<float>(paint.height()));
  const float length = std::ceil(glm::length(texels));
  const std::size_t steps = std::isfinite(length) ? std::clamp(static_cast<std::size_t>(std::max(length, 0.0f)),
                                                               kFewestSteps, kMostSteps)
                                                  : kFewestSteps;
  const float s0 = paint.at(t0.x, t0.y);
  float previous = s0;
  float variation = 0.0f;
  for (std::size_t j = 1; j <= steps; ++j) {
    const glm::vec2 t = t0 + (t1 - t0) * (static_cast<float>(j) / static_cast<float>(steps));
    const float s = paint.at(t.x, t.y);
    variation += std::fabs(s - previous);
    previous = s;
  }
  return (variation - std::fabs(previous - s0)) / static_cast<float>(steps);
}

// Bands along one pair of opposite sides: one per 12 units of their mean length, up to 3, when the
// two other sides run parallel.
std::size_t bands(glm::vec3 side_a, glm::vec3 side_b, float length_a, float length_b) {
  if (!(glm::dot(unit_or_zero(side_a), unit_or_zero(side_b)) > kParallelSides)) {
    return 1;
  }
  const float count = std::floor((length_a + length_b) / 2.0f / kCellLength);
  return count >= static_cast<float>(kMostBands) ? kMostBands : std::max<std::size_t>(static_cast<std::size_t>(count), 1);
}

}  // namespace

std::vector<float> parts(const KitFace& face, std::size_t n, const CutLine& line) {
  std::vector<float> cuts{0.0f};
  const auto band_count = static_cast<float>(n);
  for (std::size_t i = 1; i < n; ++i) {
    const float even = static_cast<float>(i) / band_count;
    if (face.paint == nullptr) {
      cuts.push_back(even);
      continue;
    }
    float best_cost = std::numeric_limits<float>::max();
    float best = even;
    for (int k = 0; k < kCandidates; ++k) {
      const float x = even + (static_cast<float>(k) / (kCandidates - 1) - 0.5f) * kSearchWidth / band_count;
      const float cost = unevenness(face, *face.paint, line(x)) + std::fabs(x - even) * kShiftCost * band_count;
      if (cost < best_cost) {
        best_cost = cost;
        best = x;
      }
    }
    if (best_cost <= kLargestCost) {
      cuts.push_back(best);
    }
  }
  cuts.push_back(1.0f);
  return cuts;
}

bool grid(Kit& kit, const KitFace& face, const Polygon& polygon, float clearance, std::uint32_t& bolts_left) {
  const std::vector<glm::vec3>& p = polygon.points;
  const std::size_t across_a = bands(p[3] - p[0], p[2] - p[1], glm::length(p[1] - p[0]), glm::length(p[2] - p[3]));
  const std::size_t across_b = bands(p[1] - p[0], p[2] - p[3], glm::length(p[2] - p[1]), glm::length(p[3] - p[0]));
  if (across_a * across_b == 1) {
    return false;
  }
  const auto bilinear = [&](float a, float b) {
    return p[0] * ((1 - a) * (1 - b)) + p[1] * (a * (1 - b)) + p[2] * (a * b) + p[3] * ((1 - a) * b);
  };
  const std::vector<float> cuts_a =
      parts(face, across_a, [&](float x) { return std::pair{bilinear(x, kCutEnd), bilinear(x, 1 - kCutEnd)}; });
  const std::vector<float> cuts_b =
      parts(face, across_b, [&](float x) { return std::pair{bilinear(kCutEnd, x), bilinear(1 - kCutEnd, x)}; });
  const std::size_t columns = cuts_a.size() - 1;
  const std::size_t rows = cuts_b.size() - 1;
  if (columns * rows == 1) {
    return false;
  }

  // An edge on the face's outline is open as the face's own edge is (open when it has no byte).
  const auto outer_open = [&](std::size_t edge) -> std::uint8_t {
    return edge < face.open_edges.size() ? face.open_edges[edge] & 1u : 1u;
  };
  KitFace cell = face;
  for (std::size_t j = 0; j < rows; ++j) {
    for (std::size_t i = 0; i < columns; ++i) {
      const float a0 = cuts_a[i];
      const float a1 = cuts_a[i + 1];
      const float b0 = cuts_b[j];
      const float b1 = cuts_b[j + 1];
      std::vector<glm::vec3> corners{bilinear(a0, b0), bilinear(a1, b0), bilinear(a1, b1), bilinear(a0, b1)};
      cell.vertices.assign(4, face.vertices[0]);
      for (std::size_t k = 0; k < 4; ++k) {
        const std::uint32_t uv = paint_at(face.vertices, corners[k]);
        cell.vertices[k].position = corners[k];
        cell.vertices[k].uv = {static_cast<std::uint16_t>(uv & 0xFFFFu), static_cast<std::uint16_t>(uv >> 16)};
      }
      const bool first_row = j == 0;
      const bool last_row = j + 1 == rows;
      const bool first_column = i == 0;
      const bool last_column = i + 1 == columns;
      cell.open_edges = {first_row ? outer_open(0) : std::uint8_t{0}, last_column ? outer_open(1) : std::uint8_t{0},
                         last_row ? outer_open(2) : std::uint8_t{0}, first_column ? outer_open(3) : std::uint8_t{0}};
      cell.inner_edges = {std::uint8_t{!first_row}, std::uint8_t{!last_column}, std::uint8_t{!last_row},
                          std::uint8_t{!first_column}};

      const std::optional<Polygon> shape = convex(std::move(corners), face.normal);
      const std::optional<PlateTop> top = shape ? plate(kit, cell, *shape, clearance) : std::nullopt;
      if (!top) {
        const auto v = static_cast<std::uint32_t>(kit.vertices.size());
        kit.vertices.insert(kit.vertices.end(), cell.vertices.begin(), cell.vertices.end());
        kit.indices.insert(kit.indices.end(), {v, v + 2, v + 1, v, v + 3, v + 2});
        continue;
      }
      ++kit.plates;
      bolts(kit, cell, top->points, shape->area, clearance - top->lift, bolts_left);
    }
  }
  return true;
}

}  // namespace zarn_render::model::kit
