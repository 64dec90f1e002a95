#include "zarn_render/renderer_rules.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <string_view>

#include "zarn_base/numeric.hpp"

namespace zarn_render::rules {
namespace {

constexpr uint64_t kFnvBasis = 14695981039346656037ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;
constexpr std::size_t kHashStride = 97;
constexpr uint64_t kOffsetModX = 100003;
constexpr uint64_t kOffsetModZ = 100019;
constexpr unsigned kOffsetShiftZ = 24;

bool both_support(const SampleSupport& support, uint32_t count) {
  return support.supports && support.supports(SampleFormat::Rgba16Float, count) &&
         support.supports(SampleFormat::Depth32Float, count);
}

uint32_t rounded_side(float value) {
  return std::max<uint32_t>(zarn_base::saturate_cast<uint32_t>(std::round(value)), 1);
}

}  // namespace

SampleChoice negotiate_samples(uint32_t requested, const SampleSupport& support) {
  const uint32_t compared = requested <= 1 ? 1 : requested;
  uint32_t count = 1;
  if (support.adapter_features) {
    if (requested >= 8) {
      count = both_support(support, 8) ? 8 : 4;
    } else if (requested >= 4) {
      count = 4;
    } else if (requested >= 2) {
      count = both_support(support, 2) ? 2 : 1;
    }
  } else {
    count = requested < 4 ? 1 : 4;
  }
  SampleChoice choice{.count = count};
  if (count != compared) {
    choice.info = fmt::format("{}x antialiasing is not supported here: using {}x", requested, count);
  }
  return choice;
}

std::array<float, 2> cloud_field_offset(uint32_t width, uint32_t height, std::span<const uint8_t> heights) {
  uint64_t h = kFnvBasis ^ ((uint64_t{width} << 32) | height);
  for (std::size_t i = 0; i < heights.size(); i += kHashStride) {
    h = (h ^ heights[i]) * kFnvPrime;
  }
  return {static_cast<float>(h % kOffsetModX), static_cast<float>((h >> kOffsetShiftZ) % kOffsetModZ)};
}

float share_below_sea(std::span<const uint8_t> heights, float sea_level) {
  const float line = sea_level - 1.0F;
  const auto below = std::count_if(heights.begin(), heights.end(), [line](uint8_t b) { return float(b) < line; });
  return static_cast<float>(below) / static_cast<float>(std::max<std::size_t>(heights.size(), 1));
}

float top_height(std::span<const float> drawn, std::span<const uint8_t> heights) {
  if (!drawn.empty()) {
    float top = 0.0F;
    for (float value : drawn) top = std::max(top, value);
    return top;
  }
  if (!heights.empty()) return float(*std::max_element(heights.begin(), heights.end()));
  return 0.0F;
}

bool fog_usable(const FogCells& fog, uint32_t largest_side) {
  if (!fog.cells || fog.width == 0 || fog.height == 0) return false;
  if (fog.width > largest_side || fog.height > largest_side) return false;
  const uint64_t needed = uint64_t{fog.width} * fog.height * 4;
  return fog.cells->size() >= needed;
}

float fog_mean_brightness(const FogCells& fog) {
  const uint64_t cells = uint64_t{fog.width} * fog.height;
  const std::span<const uint8_t> bytes = *fog.cells;
  double sum = 0.0;
  for (uint64_t i = 0; i < cells; ++i) {
    const float r = float(bytes[i * 4]) / 255.0F;
    const float g = float(bytes[i * 4 + 1]) / 255.0F;
    const float base = 0.2F + 0.3F * std::max(r, g);
    sum += base + r * (1.0F - base);
  }
  return static_cast<float>(sum / static_cast<double>(cells));
}

std::array<float, 4> fog_uniform(const FogCells& fog, float mean_brightness) {
  return {1.0F / std::max(float(fog.width) * fog.cell_size, 1.0F),
          1.0F / std::max(float(fog.height) * fog.cell_size, 1.0F), 1.0F, mean_brightness};
}

bool strands_on(bool allowed, bool world_has_strands, const char* env_value) {
  return allowed && world_has_strands && (env_value == nullptr || std::string_view(env_value) != "0");
}

std::array<uint32_t, 2> post_size(uint32_t width, uint32_t height, float scale,
                                  std::optional<std::array<uint32_t, 2>> fixed) {
  if (fixed) return {std::max<uint32_t>((*fixed)[0], 1), std::max<uint32_t>((*fixed)[1], 1)};
  return {rounded_side(float(width) * scale), rounded_side(float(height) * scale)};
}

}  // namespace zarn_render::rules
