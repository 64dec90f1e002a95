#include "zarn_data/testing/presentation_writers.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace zarn_data::testing {
namespace {

std::uint8_t shade(std::uint32_t value) { return static_cast<std::uint8_t>((value * 37u) & 0xFFu); }

void png_append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<zarn_base::Bytes*>(png_get_io_ptr(png));
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  out->insert(out->end(), bytes, bytes + length);
}

void png_flush(png_structp) {}

void png_throw(png_structp, png_const_charp message) { throw std::runtime_error(message); }

int gif_append(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<zarn_base::Bytes*>(gif->UserData);
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

void put_u16(zarn_base::Bytes& out, std::size_t at, std::uint16_t value) {
  out[at] = std::byte(value >> 8);
  out[at + 1] = std::byte(value & 0xFF);
}

void put_u32(zarn_base::Bytes& out, std::size_t at, std::uint32_t value) {
  put_u16(out, at, static_cast<std::uint16_t>(value >> 16));
  put_u16(out, at + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

constexpr std::uint32_t kHeadBytes = 54;
constexpr std::uint32_t kHheaBytes = 36;

}  // namespace

zarn_base::Bytes write_png(std::uint32_t width, std::uint32_t height, PngKind kind) {
  zarn_base::Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_throw, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, png_append, png_flush);
  int colour_type = PNG_COLOR_TYPE_RGBA;
  std::size_t channels = 4;
  switch (kind) {
    case PngKind::Gray:
      colour_type = PNG_COLOR_TYPE_GRAY;
      channels = 1;
      break;
    case PngKind::Rgb:
      colour_type = PNG_COLOR_TYPE_RGB;
      channels = 3;
      break;
    case PngKind::Rgba:
      break;
    case PngKind::Palette:
      colour_type = PNG_COLOR_TYPE_PALETTE;
      channels = 1;
      break;
  }
  png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (kind == PngKind::Palette) {
    png_color colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    png_set_PLTE(png, info, colours, 4);
  }
  png_write_info(png, info);
  std::vector<std::uint8_t> row(std::size_t{width} * channels);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::size_t c = 0; c < channels; ++c) {
        row[x * channels + c] = kind == PngKind::Palette ? static_cast<std::uint8_t>((x + y) % 4)
                                                          : shade(x + 3 * y + static_cast<std::uint32_t>(c));
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

zarn_base::Bytes write_jpeg(std::uint32_t width, std::uint32_t height, bool gray) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = gray ? 1 : 3;
  info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(std::size_t{width} * static_cast<std::size_t>(info.input_components));
  while (info.next_scanline < height) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      row[i] = shade(static_cast<std::uint32_t>(i) + info.next_scanline);
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  zarn_base::Bytes out(reinterpret_cast<std::byte*>(buffer), reinterpret_cast<std::byte*>(buffer) + size);
  std::free(buffer);
  return out;
}

zarn_base::Bytes write_gif(std::uint32_t width, std::uint32_t height, bool interlaced, std::optional<int> transparent) {
  zarn_base::Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_append, &error);
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 2, 0, map);
  if (transparent) {
    GraphicsControlBlock control{};
    control.TransparentColor = *transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
  }
  EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), interlaced, nullptr);
  std::vector<GifPixelType> line(width);
  // An interlaced image is written in its pass order.
  std::vector<std::uint32_t> order;
  if (interlaced) {
    const std::uint32_t starts[] = {0, 4, 2, 1};
    const std::uint32_t steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (std::uint32_t y = starts[pass]; y < height; y += steps[pass]) {
        order.push_back(y);
      }
    }
  } else {
    for (std::uint32_t y = 0; y < height; ++y) {
      order.push_back(y);
    }
  }
  for (const std::uint32_t y : order) {
    for (std::uint32_t x = 0; x < width; ++x) {
      line[x] = static_cast<GifPixelType>((x + y) % 4);
    }
    EGifPutLine(gif, line.data(), static_cast<int>(width));
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

zarn_base::Bytes write_font_tables(const FontTables& tables, std::uint32_t base_offset) {
  struct Table {
    const char* tag;
    std::uint32_t length;
  };
  std::vector<Table> records;
  if (tables.with_head) {
    records.push_back({"head", kHeadBytes});
  }
  if (tables.with_hhea) {
    records.push_back({"hhea", kHheaBytes});
  }
  if (tables.os2) {
    records.push_back({"OS/2", tables.os2->length});
  }
  const std::uint32_t directory_bytes = 12 + 16 * static_cast<std::uint32_t>(records.size());
  std::uint32_t total = directory_bytes;
  for (const auto& record : records) {
    total += (record.length + 3) & ~3u;
  }
  zarn_base::Bytes out(total);
  put_u32(out, 0, tables.version);
  put_u16(out, 4, static_cast<std::uint16_t>(records.size()));
  std::uint32_t offset = directory_bytes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::size_t record = 12 + 16 * i;
    std::memcpy(out.data() + record, records[i].tag, 4);
    put_u32(out, record + 8, base_offset + offset);
    put_u32(out, record + 12, records[i].length);
    const std::string tag = records[i].tag;
    if (tag == "head") {
      put_u32(out, offset, 0x00010000);
      put_u32(out, offset + 12, 0x5F0F3CF5);  // magic
      put_u16(out, offset + 18, tables.units_per_em);
    } else if (tag == "hhea") {
      put_u32(out, offset, 0x00010000);
      put_u16(out, offset + 4, static_cast<std::uint16_t>(tables.ascender));
      put_u16(out, offset + 6, static_cast<std::uint16_t>(tables.descender));
      put_u16(out, offset + 8, static_cast<std::uint16_t>(tables.line_gap));
    } else {
      const Os2Table& os2 = *tables.os2;
      const auto put_if = [&](std::uint32_t at, std::uint16_t value) {
        if (at + 2 <= os2.length) {
          put_u16(out, offset + at, value);
        }
      };
      put_if(0, os2.version);
      put_if(62, os2.fs_selection);
      put_if(68, static_cast<std::uint16_t>(os2.typo_ascender));
      put_if(70, static_cast<std::uint16_t>(os2.typo_descender));
      put_if(72, static_cast<std::uint16_t>(os2.typo_line_gap));
      put_if(88, static_cast<std::uint16_t>(os2.cap_height));
    }
    offset += (records[i].length + 3) & ~3u;
  }
  return out;
}

zarn_base::Bytes write_collection(const std::vector<FontTables>& fonts, std::optional<std::uint32_t> count) {
  const std::uint32_t header_bytes = 12 + 4 * static_cast<std::uint32_t>(fonts.size());
  zarn_base::Bytes out(header_bytes);
  std::memcpy(out.data(), "ttcf", 4);
  put_u32(out, 4, 0x00010000);
  put_u32(out, 8, count.value_or(static_cast<std::uint32_t>(fonts.size())));
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const auto base = static_cast<std::uint32_t>(out.size());
    put_u32(out, 12 + 4 * i, base);
    const auto font = write_font_tables(fonts[i], base);
    out.insert(out.end(), font.begin(), font.end());
  }
  return out;
}

}  // namespace zarn_data::testing
