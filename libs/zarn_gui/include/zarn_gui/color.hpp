// Colours of the interface layer: 8-bit RGBA with alpha premultiplied, the one colour form of every
// shape, vertex, style colour and texture. Straight colours enter through `premultiply`. Any thread.
#pragma once

#include <cstdint>

namespace zarn_gui {

// Premultiplied: a colour channel is never meant to exceed alpha, except for additive colours (alpha 0,
// some colour), which brighten what lies beneath.
struct Color32 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  friend bool operator==(const Color32&, const Color32&) = default;

  static constexpr Color32 transparent() { return {0, 0, 0, 0}; }
  static constexpr Color32 white() { return {255, 255, 255, 255}; }
  static constexpr Color32 black() { return {0, 0, 0, 255}; }

  // The colour at opacity `factor` (clamped to 0..1): each byte × factor, rounded to nearest.
  Color32 multiplied(float factor) const;
  // Packed as the vertex buffers hold it: R in the lowest byte, A in the highest.
  uint32_t packed() const;
  static Color32 unpacked(uint32_t packed);
};

// The premultiplied form of a straight colour: each colour byte × a / 255, rounded to nearest.
constexpr Color32 premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const auto times_alpha = [a](uint8_t channel) {
    return static_cast<uint8_t>((static_cast<uint32_t>(channel) * a + 127U) / 255U);
  };
  return {times_alpha(r), times_alpha(g), times_alpha(b), a};
}

}  // namespace zarn_gui
