// The vector and matrix types of records shared with shaders: 16-byte vectors and 4 x 4 matrices of
// 32-bit values, so records match the WGSL declarations byte for byte without padding. Plain types,
// without the GPU library, so CPU-side modules pack records too.
#pragma once

#include <array>
#include <cstdint>

namespace zarn_render {

using Vec4 = std::array<float, 4>;
using UVec4 = std::array<uint32_t, 4>;
// A 4 x 4 matrix in WGSL's order: column after column (element [column * 4 + row]).
using Mat4 = std::array<float, 16>;

}  // namespace zarn_render
