// Colour byte conversions shared by the CPU-side terrain, water and preview code: palette bytes
// to linear light and linear light back to sRGB bytes. Pure functions: any thread.
#pragma once

#include <array>
#include <cstdint>

#include "zarn_formats/image.hpp"

namespace zarn_render::colour {

// The 256 sRGB bytes in linear light: v = i / 255; v / 12.92 up to 0.04045, else
// ((v + 0.055) / 1.055)^2.4.
const std::array<float, 256>& srgb_to_linear();

using Linear = std::array<float, 3>;  // linear RGB

// Every palette entry in linear light.
std::array<Linear, 256> linear_palette(const zarn_formats::image::Palette& palette);

// Linear light encoded with the sRGB transfer function: clamped to 0..1, 12.92 c up to 0.0031308,
// else 1.055 c^(1/2.4) - 0.055. NaN gives 0.
float linear_to_srgb(float linear);

// The sRGB byte of a linear value: trunc(encoded x 255 + 0.5), at most 255.
uint8_t srgb_byte(float linear);

}  // namespace zarn_render::colour
