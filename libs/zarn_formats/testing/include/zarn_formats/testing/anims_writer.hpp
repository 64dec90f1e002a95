// Writes `.anims` and `.surface` bytes for tests, benchmarks and fuzz seeds.
#pragma once

#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/anims.hpp"
#include "zarn_formats/surface.hpp"

namespace zarn_formats::testing {

// The header (magic, version 1, clip count) and each clip as given; the first clip starts at 16.
zarn_base::Bytes write_anims(const std::vector<anims::Clip>& clips);

// The header (magic, version 1, counts), the header text, the materials and the pieces. The unread
// fourth byte of a material and last two of a vertex record are written as `filler`.
zarn_base::Bytes write_surface(const surface::Surface& surface, std::uint8_t filler = 0);

}  // namespace zarn_formats::testing
