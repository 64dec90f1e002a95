#include "zarn_render/colour.hpp"

#include <algorithm>
#include <cmath>

namespace zarn_render::colour {

namespace {

constexpr float kLinearEnd = 0.04045F;     // encoded values up to here are linear
constexpr float kEncodedEnd = 0.0031308F;  // linear values up to here encode linearly
constexpr float kLinearSlope = 12.92F;
constexpr float kGamma = 2.4F;

std::array<float, 256> make_table() {
  std::array<float, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const float v = static_cast<float>(i) / 255.0F;
    table[i] = v <= kLinearEnd ? v / kLinearSlope : std::pow((v + 0.055F) / 1.055F, kGamma);
  }
  return table;
}

}  // namespace

const std::array<float, 256>& srgb_to_linear() {
  static const std::array<float, 256> table = make_table();
  return table;
}

std::array<Linear, 256> linear_palette(const zarn_formats::image::Palette& palette) {
  const auto& table = srgb_to_linear();
  std::array<Linear, 256> out{};
  for (std::size_t k = 0; k < out.size(); ++k) {
    const auto& rgb = palette.colours[k];
    out[k] = {table[rgb[0]], table[rgb[1]], table[rgb[2]]};
  }
  return out;
}

float linear_to_srgb(float linear) {
  if (std::isnan(linear)) return 0.0F;
  const float c = std::clamp(linear, 0.0F, 1.0F);
  return c <= kEncodedEnd ? c * kLinearSlope : 1.055F * std::pow(c, 1.0F / kGamma) - 0.055F;
}

uint8_t srgb_byte(float linear) {
  const float scaled = std::trunc(linear_to_srgb(linear) * 255.0F + 0.5F);
  return static_cast<uint8_t>(std::min(scaled, 255.0F));
}

}  // namespace zarn_render::colour
