#include "zarn_render/surroundings.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace zarn_render::surroundings {
namespace {

constexpr int kWindow = 48;
constexpr int kSearch = 64;
const glm::vec3 kDefaultLight{0.3F, 0.26F, 0.2F};
const glm::vec3 kDefaultDark{0.22F, 0.19F, 0.15F};

struct Dry {
  float mean = 0;
  float deviation = 0;
  glm::vec3 light{0.0F};
  glm::vec3 dark{0.0F};
};

struct Sea {
  float bed = 0;
  glm::vec3 color{0.0F};
};

struct Point {
  float sea_share = 0;
  std::optional<Dry> dry;
  std::optional<Sea> sea;
};

// Point i of 128 spaced evenly round the edges, clockwise from the north-west corner.
glm::vec2 edge_point(size_t i, float width, float height) {
  const float perimeter = 2.0F * (width + height);
  const float t = perimeter * (static_cast<float>(i) + 0.5F) / static_cast<float>(kPoints);
  if (t < width) return {t, 0.0F};
  if (t < width + height) return {width, t - width};
  if (t < 2.0F * width + height) return {2.0F * width + height - t, height};
  return {0.0F, 2.0F * width + 2.0F * height - t};
}

// The nearest point round the ring (forward first at each distance) that has the member.
template <typename Member>
const Member* borrow(const std::array<Point, kPoints>& points, size_t i, std::optional<Member> Point::*member) {
  for (int distance = 1; distance <= kSearch; ++distance) {
    for (const int step : {distance, -distance}) {
      const size_t j = static_cast<size_t>(static_cast<long>(i + kPoints) + step) % kPoints;
      if (const auto& found = points[j].*member) return &*found;
    }
  }
  return nullptr;
}

}  // namespace

Surroundings Surroundings::measure(uint32_t width, uint32_t height, std::span<const float> heights,
                                   std::span<const glm::vec3> tile_colors, float sea_level) {
  const size_t tiles_across = width > 3 ? std::max<size_t>(width / 2, 1) : 1;
  const auto height_at = [&](size_t column, size_t row) {
    const size_t index = row * width + column;
    return index < heights.size() ? heights[index] : 0.0F;
  };
  const auto color_at = [&](size_t column, size_t row) {
    const size_t index = (row / 2) * tiles_across + column / 2;
    return index < tile_colors.size() ? tile_colors[index] : glm::vec3{0.0F};
  };

  struct DrySample {
    float height;
    glm::vec3 color;
    float luminance;
  };
  std::vector<DrySample> dry_samples;
  std::array<Point, kPoints> points{};
  for (size_t i = 0; i < kPoints; ++i) {
    const glm::vec2 at = edge_point(i, static_cast<float>(width), static_cast<float>(height));
    const long centre_x = std::lround(at.x);
    const long centre_z = std::lround(at.y);
    const long first_column = std::max(centre_x - kWindow, 0L);
    const long last_column = std::min(centre_x + kWindow, static_cast<long>(width) - 1);
    const long first_row = std::max(centre_z - kWindow, 0L);
    const long last_row = std::min(centre_z + kWindow, static_cast<long>(height) - 1);

    size_t visited = 0;
    size_t sea_count = 0;
    double sea_height = 0;
    glm::dvec3 sea_color{0.0};
    dry_samples.clear();
    for (long row = first_row; row <= last_row; ++row) {
      for (long column = first_column; column <= last_column; ++column) {
        ++visited;
        const float h = height_at(static_cast<size_t>(column), static_cast<size_t>(row));
        const glm::vec3 color = color_at(static_cast<size_t>(column), static_cast<size_t>(row));
        if (h < sea_level) {
          ++sea_count;
          sea_height += h;
          sea_color += glm::dvec3{color};
        } else {
          dry_samples.push_back({h, color, 0.2126F * color.r + 0.7152F * color.g + 0.0722F * color.b});
        }
      }
    }

    Point& point = points[i];
    point.sea_share = visited == 0 ? 0.0F : static_cast<float>(sea_count) / static_cast<float>(visited);
    if (sea_count > 0) {
      point.sea = Sea{static_cast<float>(sea_height / static_cast<double>(sea_count)),
                      glm::vec3{sea_color / static_cast<double>(sea_count)}};
    }
    if (!dry_samples.empty()) {
      const double count = static_cast<double>(dry_samples.size());
      double height_sum = 0;
      double luminance_sum = 0;
      for (const DrySample& sample : dry_samples) {
        height_sum += sample.height;
        luminance_sum += sample.luminance;
      }
      const double mean = height_sum / count;
      const double mean_luminance = luminance_sum / count;
      double spread = 0;
      glm::dvec3 light_sum{0.0};
      glm::dvec3 dark_sum{0.0};
      size_t light_count = 0;
      for (const DrySample& sample : dry_samples) {
        spread += (sample.height - mean) * (sample.height - mean);
        if (sample.luminance >= mean_luminance) {
          light_sum += glm::dvec3{sample.color};
          ++light_count;
        } else {
          dark_sum += glm::dvec3{sample.color};
        }
      }
      const size_t dark_count = dry_samples.size() - light_count;
      Dry dry{static_cast<float>(mean), static_cast<float>(std::sqrt(spread / count)), glm::vec3{0.0F},
              glm::vec3{0.0F}};
      if (light_count > 0) dry.light = glm::vec3{light_sum / static_cast<double>(light_count)};
      if (dark_count > 0) dry.dark = glm::vec3{dark_sum / static_cast<double>(dark_count)};
      if (light_count == 0) dry.light = dry.dark;
      if (dark_count == 0) dry.dark = dry.light;
      point.dry = dry;
    }
  }

  Surroundings block;
  for (size_t i = 0; i < kPoints; ++i) {
    const Point& point = points[i];
    Dry dry{std::max(sea_level, 0.0F) + 8.0F, 0.0F, kDefaultLight, kDefaultDark};
    if (point.dry) {
      dry = *point.dry;
    } else if (const Dry* nearest = borrow(points, i, &Point::dry)) {
      dry = *nearest;
    }
    Sea sea{std::max(sea_level - 16.0F, 0.0F), glm::vec3{0.0F}};
    if (point.sea) {
      sea = *point.sea;
    } else if (const Sea* nearest = borrow(points, i, &Point::sea)) {
      sea = *nearest;
    }
    block.shape[i] = {point.sea_share, dry.mean, sea.bed, dry.deviation};
    block.light[i] = {dry.light, 0.0F};
    block.dark[i] = {dry.dark, 0.0F};
    block.sea[i] = {sea.color, 0.0F};
  }
  return block;
}

}  // namespace zarn_render::surroundings
