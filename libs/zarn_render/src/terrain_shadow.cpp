#include "zarn_render/terrain_shadow.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zarn_base/numeric.hpp"

namespace zarn_render::terrain_shadow {

namespace {

// A light whose horizontal part is this short or shorter is straight overhead.
constexpr float kOverhead = 0.001F;
constexpr float kOverheadTan = 10000.0F;
// A light that moved this far (length of the difference of unit vectors) refills at once.
constexpr float kJump = 0.009F;
// A changed region reaches at most this far from where heights changed.
constexpr float kMaxReachUnits = 8192.0F;
// A changed region is grown by two texels on each side.
constexpr float kRegionMarginTexels = 2.0F;
constexpr float kCellUnits = 16.0F;

// lava_nearness: the box filter's radius in cells and its passes.
constexpr int32_t kNearRadius = 8;
constexpr int kNearPasses = 2;

Light normalised(const Light& light) {
  const float length = std::hypot(light[0], light[1], light[2]);
  if (!(length > 0.0F) || !std::isfinite(length)) return {0.0F, 0.0F, 0.0F};
  return {light[0] / length, light[1] / length, light[2] / length};
}

// How far the light's shadows reach across the ground per unit of height.
std::array<float, 2> reach_per_height(const Light& light) {
  const float horizontal = std::hypot(light[0], light[2]);
  if (horizontal <= kOverhead) return {0.0F, 0.0F};
  const float y = std::max(light[1], kMinTan * horizontal);
  return {light[0] / y, light[2] / y};
}

// Every row, then every column, blurred with the box of the cell and kNearRadius on each side,
// positions past an edge using the edge cell.
void box_blur(std::vector<float>& values, uint32_t width, uint32_t height) {
  const auto blur_line = [](float* first, uint32_t length, std::size_t stride, std::vector<float>& scratch) {
    scratch.assign(length, 0.0F);
    const auto at = [&](int64_t i) { return first[std::size_t(std::clamp<int64_t>(i, 0, length - 1)) * stride]; };
    float sum = 0.0F;
    for (int32_t k = -kNearRadius; k <= kNearRadius; ++k) sum += at(k);
    for (uint32_t i = 0; i < length; ++i) {
      scratch[i] = sum / float(2 * kNearRadius + 1);
      sum += at(int64_t{i} + kNearRadius + 1) - at(int64_t{i} - kNearRadius);
    }
    for (uint32_t i = 0; i < length; ++i) first[std::size_t{i} * stride] = scratch[i];
  };
  std::vector<float> scratch;
  for (uint32_t row = 0; row < height; ++row) blur_line(values.data() + std::size_t{row} * width, width, 1, scratch);
  for (uint32_t column = 0; column < width; ++column) blur_line(values.data() + column, height, width, scratch);
}

}  // namespace

std::array<std::byte, kParamsBytes> params_bytes(const Params& params) {
  std::array<std::byte, kParamsBytes> bytes{};
  std::memcpy(bytes.data(), &params, kParamsBytes);
  return bytes;
}

GroundMapSize ground_map_size(uint32_t width, uint32_t height) {
  const float extent_x = float(std::max(width, 1U)) * kCellUnits;
  const float extent_z = float(std::max(height, 1U)) * kCellUnits;
  GroundMapSize out;
  out.texel = std::max(std::max(extent_x, extent_z) / float(kMaxSideTexels), kMinTexelUnits);
  out.size = {std::max(zarn_base::saturate_cast<uint32_t>(std::ceil(extent_x / out.texel)), 1U),
              std::max(zarn_base::saturate_cast<uint32_t>(std::ceil(extent_z / out.texel)), 1U)};
  return out;
}

std::array<uint32_t, 2> Fill::workgroups() const {
  return {(count[0] + kWorkgroupSide - 1) / kWorkgroupSide, (count[1] + kWorkgroupSide - 1) / kWorkgroupSide};
}

void ShadowPlan::set_map(uint32_t width, uint32_t height, float max_height) {
  map_ = ground_map_size(width, height);
  cells_ = {std::max(width, 1U), std::max(height, 1U)};
  max_height_ = max_height;
  last_light_.reset();
  pending_ = false;
}

void ShadowPlan::mark_changed(float min_x, float min_z, float max_x, float max_z) {
  if (pending_) {
    pending_min_ = {std::min(pending_min_[0], min_x), std::min(pending_min_[1], min_z)};
    pending_max_ = {std::max(pending_max_[0], max_x), std::max(pending_max_[1], max_z)};
  } else {
    pending_min_ = {min_x, min_z};
    pending_max_ = {max_x, max_z};
  }
  pending_ = true;
}

std::optional<Fill> ShadowPlan::update(Light light, bool follow) {
  const Light wanted = normalised(light);
  std::optional<Fill> out;
  bool whole = false;
  if (!last_light_) {
    whole = true;
  } else if (follow) {
    const Light& last = *last_light_;
    const float moved = std::hypot(wanted[0] - last[0], wanted[1] - last[1], wanted[2] - last[2]);
    const auto w_new = reach_per_height(wanted);
    const auto w_last = reach_per_height(last);
    const float drift = std::hypot(w_new[0] - w_last[0], w_new[1] - w_last[1]);
    whole = moved >= kJump || map_.texel <= max_height_ * drift;
  }
  if (whole) {
    out = fill(wanted, true);
    last_light_ = wanted;
  } else if (pending_) {
    out = fill(*last_light_, false);
  }
  pending_ = false;
  return out;
}

std::optional<Fill> ShadowPlan::fill(const Light& light, bool whole) const {
  Fill out;
  Params& params = out.params;
  params.size = map_.size;
  params.cells = cells_;
  params.texel = map_.texel;
  params.max_height = max_height_;
  const float horizontal = std::hypot(light[0], light[2]);
  if (horizontal > kOverhead) {
    params.dir = {light[0] / horizontal, light[2] / horizontal};
    params.tan_elevation = std::max(light[1] / horizontal, kMinTan);
  } else {
    params.dir = {1.0F, 0.0F};
    params.tan_elevation = kOverheadTan;
  }
  if (whole) {
    out.count = map_.size;
    return out;
  }
  const float reach = std::min(max_height_ / params.tan_elevation, kMaxReachUnits);
  const float margin = kRegionMarginTexels * map_.texel;
  for (int axis = 0; axis < 2; ++axis) {
    const float toward = params.dir[axis] * reach;
    const auto texel_of = [&](float world) {
      return std::min(zarn_base::saturate_cast<uint32_t>(std::floor(std::max(world, 0.0F) / map_.texel)),
                      map_.size[axis]);
    };
    const uint32_t first = texel_of(pending_min_[axis] - margin - std::max(toward, 0.0F));
    const uint32_t last = texel_of(pending_max_[axis] + margin + std::max(-toward, 0.0F));
    const uint32_t end = std::min(last + 1, map_.size[axis]);
    params.origin[axis] = first;
    out.count[axis] = end > first ? end - first : 0;
  }
  if (out.count[0] == 0 || out.count[1] == 0) return std::nullopt;
  return out;
}

std::vector<uint8_t> lava_nearness(uint32_t width, uint32_t height, std::span<const uint8_t> heights,
                                   float sea_level) {
  const std::size_t cells = std::size_t{width} * height;
  if (width == 0 || height == 0 || heights.size() < cells) return {};
  std::vector<float> wet(cells);
  for (std::size_t i = 0; i < cells; ++i) wet[i] = float(heights[i]) < sea_level - 1.0F ? 1.0F : 0.0F;
  for (int pass = 0; pass < kNearPasses; ++pass) box_blur(wet, width, height);
  std::vector<uint8_t> out(cells);
  for (std::size_t i = 0; i < cells; ++i) {
    out[i] = static_cast<uint8_t>(
        std::min(zarn_base::saturate_cast<uint32_t>(std::min(2.0F * wet[i], 1.0F) * 255.0F + 0.5F), 255U));
  }
  return out;
}

}  // namespace zarn_render::terrain_shadow
