#include "zarn_gui/color.hpp"

#include <algorithm>
#include <cmath>

namespace zarn_gui {

Color32 Color32::multiplied(float factor) const {
  const float k = std::clamp(std::isnan(factor) ? 0.0F : factor, 0.0F, 1.0F);
  const auto scale = [k](uint8_t channel) {
    return static_cast<uint8_t>(std::min(255.0F, std::floor(static_cast<float>(channel) * k + 0.5F)));
  };
  return {scale(r), scale(g), scale(b), scale(a)};
}

uint32_t Color32::packed() const {
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8U) | (static_cast<uint32_t>(b) << 16U) |
         (static_cast<uint32_t>(a) << 24U);
}

Color32 Color32::unpacked(uint32_t packed) {
  return {static_cast<uint8_t>(packed & 0xFFU), static_cast<uint8_t>((packed >> 8U) & 0xFFU),
          static_cast<uint8_t>((packed >> 16U) & 0xFFU), static_cast<uint8_t>(packed >> 24U)};
}

}  // namespace zarn_gui
