#include "zarn_render/model/kit/paint_map.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "zarn_base/numeric.hpp"
#include "zarn_render/model/remaster_kernels.hpp"

namespace zarn_render::model::kit {
namespace {

constexpr float kUnsignedShortScale = 65535.0f;
constexpr float kFlatTriangleBelow = 1e-9f;

// One line of the map (a row or a column) read as a strided run of values.
struct Lines {
  const std::vector<float>* values;
  std::size_t count;   // number of lines
  std::size_t length;  // values along one line
  std::size_t line_step;
  std::size_t along_step;
  float at(std::size_t line, std::size_t position) const {
    return (*values)[line * line_step + position * along_step];
  }
  double variation(std::size_t line) const {
    double total = 0.0;
    for (std::size_t k = 1; k < length; ++k) {
      total += std::fabs(double{at(line, k)} - at(line, k - 1));
    }
    return total;
  }
};

Lines rows_of(const std::vector<float>& values, std::size_t width, std::size_t height) {
  return {&values, height, width, width, 1};
}

Lines columns_of(const std::vector<float>& values, std::size_t width, std::size_t height) {
  return {&values, width, height, 1, width};
}

glm::vec2 uv_of(const ModelVertex& vertex) {
  return {static_cast<float>(vertex.uv[0]) / kUnsignedShortScale, static_cast<float>(vertex.uv[1]) / kUnsignedShortScale};
}

std::uint32_t pack_rounded(glm::vec2 uv) {
  const auto half = [](float value) {
    return zarn_base::saturate_cast<std::uint16_t>(std::round(std::clamp(value, 0.0f, 1.0f) * kUnsignedShortScale));
  };
  return std::uint32_t{half(uv.x)} | (std::uint32_t{half(uv.y)} << 16);
}

}  // namespace

std::optional<PaintMap> PaintMap::create(std::size_t width, std::size_t height, std::span<const float> values) {
  if (width == 0 || height == 0 || values.size() / width != height || values.size() % width != 0) {
    return std::nullopt;
  }
  remaster::Grid<float> grid(width, height);
  std::ranges::copy(values, grid.cells.begin());
  std::vector<float> smoothed = remaster::binomial3(grid).cells;
  return PaintMap(width, height, std::move(smoothed));
}

float PaintMap::at(float u, float v) const {
  const float fx = std::max(std::clamp(u, 0.0f, 1.0f) * static_cast<float>(width_) - 0.5f, 0.0f);
  const float fy = std::max(std::clamp(v, 0.0f, 1.0f) * static_cast<float>(height_) - 0.5f, 0.0f);
  const float floor_x = std::floor(fx);
  const float floor_y = std::floor(fy);
  const auto base_x = static_cast<std::size_t>(floor_x);
  const auto base_y = static_cast<std::size_t>(floor_y);
  const std::size_t x0 = std::min(base_x, width_ - 1);
  const std::size_t x1 = std::min(base_x + 1, width_ - 1);
  const std::size_t y0 = std::min(base_y, height_ - 1);
  const std::size_t y1 = std::min(base_y + 1, height_ - 1);
  const float tx = fx - floor_x;
  const float ty = fy - floor_y;
  return (1.0f - ty) * ((1.0f - tx) * value(x0, y0) + tx * value(x1, y0)) +
         ty * ((1.0f - tx) * value(x0, y1) + tx * value(x1, y1));
}

std::pair<float, float> PaintMap::streaky(bool columns) const {
  const Lines lines = columns ? columns_of(values_, width_, height_) : rows_of(values_, width_, height_);
  const double divisor = static_cast<double>(std::max<std::size_t>(lines.length, 2) - 1);
  double sum = 0.0;
  for (std::size_t line = 0; line < lines.count; ++line) {
    const double net = std::fabs(double{lines.at(line, lines.length - 1)} - lines.at(line, 0));
    sum += (lines.variation(line) - net) / divisor;
  }
  const double mean = sum / static_cast<double>(std::max<std::size_t>(lines.count, 1));
  return {static_cast<float>(mean), static_cast<float>(sum)};
}

std::pair<float, float> PaintMap::stripe_lines(bool rows, std::size_t band) const {
  // Bands of rows are made of rows; bands of columns of columns.
  const Lines lines = rows ? rows_of(values_, width_, height_) : columns_of(values_, width_, height_);
  const std::size_t count = lines.count;
  const std::size_t length = lines.length;
  const std::size_t b = std::clamp<std::size_t>(band, 1, count);

  double total = 0.0;
  for (const float value : values_) {
    total += value;
  }
  const double mean = total / static_cast<double>(values_.size());

  // Per line: its variation along itself, its sum, and its difference from the next line.
  std::vector<double> variation(count), line_sum(count), next_difference(count, 0.0);
  for (std::size_t line = 0; line < count; ++line) {
    variation[line] = length < 2 ? 0.0 : lines.variation(line);
    double sum = 0.0;
    double difference = 0.0;
    for (std::size_t k = 0; k < length; ++k) {
      sum += lines.at(line, k);
      if (line + 1 < count) {
        difference += std::fabs(double{lines.at(line, k)} - lines.at(line + 1, k));
      }
    }
    line_sum[line] = sum;
    next_difference[line] = difference;
  }

  std::size_t best_start = 0;
  double best_score = -std::numeric_limits<double>::infinity();
  for (std::size_t start = 0; start + b <= count; ++start) {
    double along = 0.0;
    double sum = 0.0;
    double across = 0.0;
    for (std::size_t line = start; line < start + b; ++line) {
      along += variation[line];
      sum += line_sum[line];
      if (line + 1 < start + b) {
        across += next_difference[line];
      }
    }
    const double h = along / static_cast<double>(b);
    const double e = b == 1 ? 0.0 : across / static_cast<double>(b - 1);
    const double m = std::fabs(sum / static_cast<double>(b * length) - mean) * static_cast<double>(length);
    const double score = h - 2.0 * e - m;
    if (score >= best_score) {
      best_score = score;
      best_start = start;
    }
  }
  return {static_cast<float>(best_start) / static_cast<float>(count), static_cast<float>(count)};
}

std::uint32_t paint_at(std::span<const ModelVertex> face, glm::vec3 point) {
  if (face.empty()) {
    return 0;
  }
  glm::vec2 answer = uv_of(face[0]);
  float best = std::numeric_limits<float>::max();
  const glm::vec3 a = face[0].position;
  const glm::vec3 w = point - a;
  for (std::size_t i = 1; i + 1 < face.size(); ++i) {
    const glm::vec3 e1 = face[i].position - a;
    const glm::vec3 e2 = face[i + 1].position - a;
    const float d11 = glm::dot(e1, e1);
    const float d12 = glm::dot(e1, e2);
    const float d22 = glm::dot(e2, e2);
    const float den = d11 * d22 - d12 * d12;
    if (std::fabs(den) < kFlatTriangleBelow) {
      continue;
    }
    const float beta = (d22 * glm::dot(w, e1) - d12 * glm::dot(w, e2)) / den;
    const float gamma = (d11 * glm::dot(w, e2) - d12 * glm::dot(w, e1)) / den;
    const float alpha = 1.0f - beta - gamma;
    const float miss = std::max(-beta, 0.0f) + std::max(-gamma, 0.0f) + std::max(-alpha, 0.0f);
    if (miss < best) {
      best = miss;
      answer = alpha * uv_of(face[0]) + beta * uv_of(face[i]) + gamma * uv_of(face[i + 1]);
    }
  }
  return pack_rounded(answer);
}

}  // namespace zarn_render::model::kit
