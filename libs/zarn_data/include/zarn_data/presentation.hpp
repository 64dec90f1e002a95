// Fonts and pictures that mod themes bring, read from outside with hard limits before anything
// uses them: a bounded file read, the theme font check and the picture decoder (PNG, JPEG, GIF)
// with its side and allocation limits. Errors are texts to show or log. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_data::presentation {

inline constexpr std::uint64_t kMaxThemeFontBytes = 16 * 1024 * 1024;
inline constexpr std::uint64_t kMaxThemePictureBytes = 16 * 1024 * 1024;
inline constexpr std::uint32_t kMaxPictureSide = 2048;
inline constexpr std::uint64_t kMaxDecoderBytes = 64 * 1024 * 1024;

enum class PixelFormat : std::uint8_t { Gray, GrayAlpha, Rgb, Rgba };

// A decoded picture: 8 bits per channel, rows top to bottom, no padding.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::Rgba;
  std::vector<std::uint8_t> pixels;

  // The same picture as 8-bit RGBA (opaque where the format has no alpha).
  Picture to_rgba() const;

  friend bool operator==(const Picture&, const Picture&) = default;
};

// The file's whole content when it holds at most `limit_bytes`; a larger file is refused from its
// size before any byte is read ("it weighs 20.0 MB (the most is 16.0 MB)"), and a file that grows
// while read is cut off one byte past the limit and refused the same way. Else the system's text.
std::expected<zarn_base::Bytes, std::string> read_bounded(const std::filesystem::path& path,
                                                          std::uint64_t limit_bytes);

// A theme font's bytes: at most 16 MiB and a font `font::reads` accepts.
std::expected<zarn_base::Bytes, std::string> read_theme_font(const std::filesystem::path& path);

// A theme picture as RGBA: at most 16 MiB, decoded within 2048 pixels a side and 64 MiB.
std::expected<Picture, std::string> read_theme_picture(const std::filesystem::path& path);

// Decodes a PNG, JPEG or GIF (the first image) recognised by its signature, in the file's own pixel
// format (GIF gives RGBA); width and height at most `max_side`, no decoder allocation above
// `max_alloc_bytes`. Else "not a PNG, JPEG or GIF picture" or the decoder's own text.
std::expected<Picture, std::string> decode(zarn_base::ByteView data, std::uint32_t max_side,
                                           std::uint64_t max_alloc_bytes);

}  // namespace zarn_data::presentation
