// The GPU textures of the model texture library's arrays: each family of arrays (classic paint,
// redrawn paint, finish) is split over one or two banks, 2D array textures of one label, side, mip
// count and format, one layer per texture frame. Made on the thread that owns the library.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_render/handles.hpp"

namespace zarn_render::model {

struct BankSet {
  std::string_view label;
  std::uint32_t side = 0;
  std::uint32_t mip_levels = 0;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
};

inline constexpr BankSet kClassicPaint{"classic model paint", 64, 7, WGPUTextureFormat_RGBA8UnormSrgb};
inline constexpr BankSet kSolvanePaint{"Solvane model paint", 128, 8, WGPUTextureFormat_RGBA8UnormSrgb};
inline constexpr BankSet kSolvaneFinish{"Solvane model finish", 128, 8, WGPUTextureFormat_RGBA8Unorm};

// "{label} (bank {number})", banks numbered from 1.
std::string bank_label(const BankSet& set, std::size_t number);

// One 2D array texture per bank, in order: side x side x the bank's layer count, the set's mip levels
// and format, one sample, for sampling and as a copy destination. A set or a layer count the device
// cannot make (no layers, more mip levels than the side allows, more layers than the device's limit)
// gives the reason; a bank refused for want of card memory is also logged and counted. The banks
// can be copied from (read back in checks).
std::expected<std::vector<gpu::Texture>, std::string> bank_textures(const gpu::Instance& instance,
                                                                    const gpu::Device& device, const BankSet& set,
                                                                    std::span<const std::uint32_t> layers);

}  // namespace zarn_render::model
