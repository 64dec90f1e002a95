// Frame readback: copies a finished frame (the window surface's texture or an off-screen target)
// from the card into plain 8-bit RGBA pixels. The renderer's encode_readback and finish_readback are
// these two halves; screenshots and off-screen pictures use them. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"

namespace zarn_render {

// Pixels read back: 8-bit RGBA, rows from the top down without padding, alpha always 255.
struct Picture {
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
};

// A copy encoded but not yet read: the staging buffer and the shape of its rows.
struct PendingReadback {
  gpu::Buffer buffer;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytes_per_row = 0;
};

// width × 4 rounded up to the GPU layer's copy alignment of 256 bytes (1 → 256, 64 → 256, 65 → 512).
uint32_t readback_bytes_per_row(uint32_t width);

// Packs padded rows into a picture's pixels: BGRA bytes are swapped into RGBA when `bgra`, the fourth
// byte is never read and alpha is 255. `padded` holds at least bytes_per_row × height bytes.
std::vector<uint8_t> unpad_rows(std::span<const uint8_t> padded, uint32_t width, uint32_t height,
                                uint32_t bytes_per_row, bool bgra);

// Adds a copy of the texture (which allows copying from it) into a new staging buffer to the frame's
// encoder. An error of the copy goes to an open error scope or the uncaptured-error handler.
PendingReadback encode_readback(const gpu::Device& device, const gpu::CommandEncoder& encoder,
                                const gpu::Texture& texture);

// After the encoder holding the copy was submitted: waits for the card, reads the buffer and gives
// the picture, in the byte order of the surface format of `gpu`. None (with an error line in the
// log) when the wait or the mapping fails. Blocks until the card has finished.
std::optional<Picture> finish_readback(const gpu::Gpu& gpu, PendingReadback pending);

}  // namespace zarn_render
