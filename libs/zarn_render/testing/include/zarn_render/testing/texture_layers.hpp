// Test helpers reading GPU data back: one mip level of one layer of an array texture (8-bit RGBA or
// BC3 blocks) and the bytes of a buffer. They wait for the card.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"

namespace zarn_render::testing {

// The level's bytes packed without row padding: 4 bytes a texel for RGBA, 16 bytes a 4 x 4 block for
// BC3 (`blocks`), rows from the top. The texture must allow copying from it.
std::expected<std::vector<std::uint8_t>, std::string> read_layer(const gpu::Gpu& gpu, const gpu::Texture& texture,
                                                                 std::uint32_t layer, std::uint32_t level,
                                                                 bool blocks);

// Maps a buffer made for reading on the CPU (its copies submitted) and gives its first `size` bytes;
// the buffer is unmapped again.
std::expected<std::vector<std::uint8_t>, std::string> map_read(const gpu::Gpu& gpu, const gpu::Buffer& buffer,
                                                               std::uint64_t size);

// The first `size` bytes of a buffer that allows copying from it.
std::expected<std::vector<std::uint8_t>, std::string> read_buffer(const gpu::Gpu& gpu, const gpu::Buffer& buffer,
                                                                  std::uint64_t size);

}  // namespace zarn_render::testing
