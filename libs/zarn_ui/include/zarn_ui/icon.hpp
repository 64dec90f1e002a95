// The program's own emblem as RGBA pixels at any square size, from eleven built-in pictures (16 to
// 512 pixels). Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zarn_ui::icon {

// The sides of the built-in pictures, smallest first.
inline constexpr std::array<uint32_t, 11> kEmblemSides{16, 20, 24, 32, 40, 48, 64, 96, 128, 256, 512};

// max(size, 1)² pixels, 4 bytes each (R, G, B, A, unpremultiplied), rows top to bottom: the built-in
// picture of that side, or the smallest larger one (the largest for sizes above 512) resampled with
// the Lanczos-3 filter. Decodes (and resamples) on every call: callers keep the result.
std::vector<uint8_t> emblem_rgba(uint32_t size);

}  // namespace zarn_ui::icon
