// Writes DDS texture bytes for tests, benchmarks and fuzz seeds.
#pragma once

#include <cstdint>
#include <random>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/dds.hpp"

namespace zarn_formats::testing {

// Pixel-format flags beyond what the format implies.
inline constexpr std::uint32_t kDdsLuminance = 0x20000;

// A 128-byte DDS header for the given sides, declared mip count and format (a FourCC for the block
// formats; bits and masks, with the alpha flag when the alpha mask is not 0, for uncompressed).
zarn_base::Bytes dds_header(std::uint32_t width, std::uint32_t height, std::uint32_t mip_count,
                            const dds::DdsFormat& format, std::uint32_t extra_flags = 0);

// A header followed by `texels`.
zarn_base::Bytes write_dds(std::uint32_t width, std::uint32_t height, std::uint32_t mip_count,
                           const dds::DdsFormat& format, zarn_base::ByteView texels, std::uint32_t extra_flags = 0);

// The bytes every level of a full chain of that format needs, summed over `levels` levels.
std::uint64_t dds_chain_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                              const dds::DdsFormat& format);

// `count` bytes from a seeded generator: the same seed gives the same bytes.
zarn_base::Bytes random_bytes(std::size_t count, std::uint32_t seed);

// A picture of smooth gradients with some noise, as textures look; the same seed gives the same picture.
dds::DdsImage gradient_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

}  // namespace zarn_formats::testing
