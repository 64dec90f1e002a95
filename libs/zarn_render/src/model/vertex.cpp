#include "zarn_render/model/vertex.hpp"

#include <algorithm>
#include <cmath>

#include "zarn_base/numeric.hpp"

namespace zarn_render::model {
namespace {

constexpr float kSignedScale = 127.0f;
constexpr float kUnsignedShortScale = 65535.0f;
constexpr float kByteScale = 255.0f;
constexpr std::uint32_t kMaxFrames = 255;

// Clamping a NaN keeps it NaN; saturate_cast then gives 0.
float clamp_unit(float value) { return std::clamp(value, 0.0f, 1.0f); }
float clamp_signed_unit(float value) { return std::clamp(value, -1.0f, 1.0f); }

}  // namespace

std::array<std::int8_t, 4> pack_normal(glm::vec3 normal, float roughness) {
  using zarn_base::saturate_cast;
  return {saturate_cast<std::int8_t>(normal.x * kSignedScale), saturate_cast<std::int8_t>(normal.y * kSignedScale),
          saturate_cast<std::int8_t>(normal.z * kSignedScale),
          saturate_cast<std::int8_t>(std::round(roughness * kSignedScale))};
}

std::array<std::uint16_t, 2> pack_uv(glm::vec2 uv) {
  using zarn_base::saturate_cast;
  return {saturate_cast<std::uint16_t>(clamp_unit(uv.x) * kUnsignedShortScale),
          saturate_cast<std::uint16_t>(clamp_unit(uv.y) * kUnsignedShortScale)};
}

std::uint32_t layer_word(std::uint16_t layer, std::uint32_t frames, std::uint32_t flags) {
  return layer | (std::min(frames, kMaxFrames) << kFramesShift) | (flags & 0xFF000000u);
}

std::array<std::uint8_t, 4> pack_color(std::array<std::uint8_t, 3> rgb, float metallic) {
  return {rgb[0], rgb[1], rgb[2], zarn_base::saturate_cast<std::uint8_t>(std::round(metallic * kByteScale))};
}

std::uint32_t piece_word(std::uint16_t piece, std::optional<std::uint16_t> other_end) {
  const std::uint32_t high = other_end ? (std::uint32_t{*other_end} + 1u) & 0xFFFFu : 0u;
  return piece | (high << kOtherEndShift);
}

std::array<std::uint16_t, 4> pack_edge_dist(std::span<const float> distances) {
  std::array<std::uint16_t, 4> packed{};
  packed.fill(zarn_base::half_truncated(kNoEdgeDistance));
  for (std::size_t i = 0; i < std::min(distances.size(), kWornEdges); ++i) {
    packed[i] = zarn_base::half_truncated(distances[i]);
  }
  return packed;
}

std::array<std::int8_t, 4> pack_edge_weight(std::span<const float> weights) {
  std::array<std::int8_t, 4> packed{};
  for (std::size_t i = 0; i < std::min(weights.size(), kWornEdges); ++i) {
    packed[i] = zarn_base::saturate_cast<std::int8_t>(clamp_signed_unit(weights[i]) * kSignedScale);
  }
  return packed;
}

}  // namespace zarn_render::model
