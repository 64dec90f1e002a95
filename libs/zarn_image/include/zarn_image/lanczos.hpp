// Resampling of 8-bit RGBA pictures with a separable three-lobe Lanczos filter, widened by the
// reduction ratio when reducing, with the weights normalised per output pixel. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zarn_image {

// The Lanczos-3 weight at `x` source pixels: sinc(x)·sinc(x/3) inside |x| < 3, else 0.
double lanczos3(double x);

// `pixels` (width × height, 4 bytes each, rows top to bottom) resampled to out_width × out_height;
// an error when a side is 0 or the buffer does not hold width × height pixels.
std::expected<std::vector<std::uint8_t>, std::string> resize_rgba(std::span<const std::uint8_t> pixels,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::uint32_t out_width, std::uint32_t out_height);

}  // namespace zarn_image
