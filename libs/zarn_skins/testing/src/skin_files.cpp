#include "zarn_skins/testing/skin_files.hpp"

#include <png.h>

#include <fstream>
#include <stdexcept>

namespace zarn_skins::testing {
namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<zarn_base::Bytes*>(png_get_io_ptr(png));
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  out->insert(out->end(), bytes, bytes + length);
}

void flush(png_structp) {}

int channels(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette index
  }
}

}  // namespace

zarn_base::Bytes png(std::uint32_t width, std::uint32_t height, int colour_type, int bit_depth,
                     std::vector<std::uint16_t> sample, std::uint8_t transparency) {
  zarn_base::Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("test PNG could not be written");
  }
  png_set_write_fn(png, &out, append, flush);
  png_set_IHDR(png, info, width, height, bit_depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_color colour{static_cast<png_byte>(sample.at(0)), static_cast<png_byte>(sample.at(1)),
                     static_cast<png_byte>(sample.at(2))};
    png_set_PLTE(png, info, &colour, 1);
    if (transparency != 255) {
      png_byte alpha = transparency;
      png_set_tRNS(png, info, &alpha, 1, nullptr);
    }
    sample = {0};
  }
  png_write_info(png, info);
  if (bit_depth == 16) {
    png_set_swap(png);  // rows below are little-endian 16-bit samples
  }
  const int per_pixel = channels(colour_type);
  const std::size_t sample_bytes = bit_depth == 16 ? 2 : 1;
  std::vector<png_byte> row(std::size_t{width} * per_pixel * sample_bytes);
  for (std::size_t x = 0; x < width; ++x) {
    for (int c = 0; c < per_pixel; ++c) {
      const std::uint16_t value = sample.at(static_cast<std::size_t>(c));
      const std::size_t at = (x * per_pixel + static_cast<std::size_t>(c)) * sample_bytes;
      row[at] = static_cast<png_byte>(value & 0xFF);
      if (sample_bytes == 2) {
        row[at + 1] = static_cast<png_byte>(value >> 8);
      }
    }
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

zarn_base::Bytes opaque_png(std::uint32_t side, std::array<std::uint8_t, 3> rgb) {
  return png(side, side, PNG_COLOR_TYPE_RGB_ALPHA, 8, {rgb[0], rgb[1], rgb[2], 255});
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void write_file(const std::filesystem::path& path, const zarn_base::Bytes& content) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

}  // namespace zarn_skins::testing
