// Test helper: PNG pictures and skin folders for the skin tests and the fuzz seeds.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_skins::testing {

// A PNG of the given libpng colour type and bit depth whose pixels are all `sample` (one value per
// channel of that colour type, as many as it has); for palette pictures `palette` holds the one
// colour and `transparency`, when not 255, gives it a tRNS alpha.
zarn_base::Bytes png(std::uint32_t width, std::uint32_t height, int colour_type, int bit_depth,
                     std::vector<std::uint16_t> sample, std::uint8_t transparency = 255);
// An opaque RGBA picture of one colour.
zarn_base::Bytes opaque_png(std::uint32_t side, std::array<std::uint8_t, 3> rgb = {40, 90, 160});

// Writes a file, making its parent folders.
void write_file(const std::filesystem::path& path, std::string_view content);
void write_file(const std::filesystem::path& path, const zarn_base::Bytes& content);

}  // namespace zarn_skins::testing
