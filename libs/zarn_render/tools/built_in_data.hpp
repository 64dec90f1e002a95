// Shared by the build-time generators of the renderer's built-in data (the ground detail pictures,
// the foliage art): square PNGs encoded in memory, bytes written as C++ array text, and the
// generated source put in place whole.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zarn_render::tools {

// A `side` x `side` picture of libpng's simplified `format` (PNG_FORMAT_GA, PNG_FORMAT_RGBA) as a
// PNG file in `png`; false when the encoder fails.
inline bool encode_png(const std::vector<uint8_t>& texels, uint32_t side, uint32_t format, std::vector<uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = side;
  image.height = side;
  image.format = format;
  png_alloc_size_t bytes = 0;
  if (png_image_write_to_memory(&image, nullptr, &bytes, 0, texels.data(), 0, nullptr) == 0) return false;
  png.resize(bytes);
  return png_image_write_to_memory(&image, png.data(), &bytes, 0, texels.data(), 0, nullptr) != 0;
}

// "alignas(4) constexpr char {name}[] = ..." holding the bytes, as octal escapes of three digits that
// never run into the next character, 40 to a line.
inline std::string embed_bytes(const std::string& name, const uint8_t* bytes, std::size_t size) {
  std::string code = "alignas(4) constexpr char " + name + "[] =\n\"";
  for (std::size_t i = 0; i < size; ++i) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\%03o", bytes[i]);
    code += escape;
    if (i % 40 == 39) code += "\"\n\"";
  }
  return code + "\";\n";
}

// Writes a sibling file, then renames it over `out`, so the build never sees half a source.
inline void write_whole(const std::filesystem::path& out, const std::string& code) {
  const std::filesystem::path temporary = out.string() + ".new";
  std::ofstream(temporary, std::ios::binary) << code;
  std::filesystem::rename(temporary, out);
}

}  // namespace zarn_render::tools
