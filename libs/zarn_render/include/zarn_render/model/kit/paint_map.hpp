// Paint maps: a smoothed lightness image of one model texture that the kit parts follow (plate
// seams along quiet lines, texture coordinates of new corners) and the brushed layout of long
// faces measures. Made once per texture by the texture library; immutable, so any thread may read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/vertex.hpp"

namespace zarn_render::model::kit {

class PaintMap {
 public:
  // A map of `values` (one a texel, in rows) smoothed with a 3 x 3 binomial kernel, edges clamped;
  // none when a side is 0 or the count is not width x height.
  static std::optional<PaintMap> create(std::size_t width, std::size_t height, std::span<const float> values);

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  // The smoothed values, one a texel in rows.
  std::span<const float> values() const { return values_; }
  // The smoothed value of the texel at (column x, row y); both must lie inside the map.
  float value(std::size_t x, std::size_t y) const { return values_[y * width_ + x]; }

  // The smoothed value at texture coordinates (u, v), bilinearly interpolated; outside 0..1 the
  // coordinates are clamped.
  float at(float u, float v) const;

  // How much the paint rises and falls along the lines beyond its net change from end to end:
  // (mean over the lines, sum over the lines). `columns` false measures along the rows.
  std::pair<float, float> streaky(bool columns) const;

  // The most stripe-like band of `band` adjacent lines (0 counts as 1, more than the lines as all
  // of them): (the band's start as a fraction of the line count, the line count). `rows` false
  // takes bands of columns. Ties go to the later start.
  std::pair<float, float> stripe_lines(bool rows, std::size_t band) const;

 private:
  PaintMap(std::size_t width, std::size_t height, std::vector<float> values)
      : width_(width), height_(height), values_(std::move(values)) {}

  std::size_t width_;
  std::size_t height_;
  std::vector<float> values_;
};

// The packed texture coordinates (u low, v high, each times 65535) of a point on or near a face,
// interpolated over the fan triangle that fits the point best. A face without vertices gives 0.
std::uint32_t paint_at(std::span<const ModelVertex> face, glm::vec3 point);

}  // namespace zarn_render::model::kit
