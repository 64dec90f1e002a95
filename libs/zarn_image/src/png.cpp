#include "zarn_image/png.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

namespace zarn_image {
namespace {

// The decoder's state for one picture. libpng reports errors by a long jump back into
// `decode`; nothing with a destructor lives in the frames it jumps over.
struct Reader {
  zarn_base::ByteView data;
  std::size_t offset = 0;
  char message[256] = {};
};

void on_error(png_structp png, png_const_charp message) {
  auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
  std::strncpy(reader->message, message != nullptr ? message : "PNG error", sizeof reader->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (length > reader->data.size() - reader->offset) {
    png_error(png, "unexpected end of PNG data");
  }
  std::memcpy(out, reader->data.data() + reader->offset, length);
  reader->offset += length;
}

struct ReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStruct() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Reads the header and, when `pixels` is given, the whole picture as RGBA into it (sized by the
// caller from the header). Returns false with the reader's message on failure.
bool decode(ReadStruct& read, Reader& reader, const PngLimits& limits, PngSize& size, std::vector<std::uint8_t>* pixels,
            std::vector<png_bytep>& rows) {
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
  if (read.png == nullptr) {
    std::strncpy(reader.message, "out of memory", sizeof reader.message - 1);
    return false;
  }
  read.info = png_create_info_struct(read.png);
  if (read.info == nullptr) {
    std::strncpy(reader.message, "out of memory", sizeof reader.message - 1);
    return false;
  }
  if (setjmp(png_jmpbuf(read.png))) {
    return false;
  }
  png_set_user_limits(read.png, limits.max_width, limits.max_height);
  png_set_chunk_malloc_max(read.png, static_cast<png_alloc_size_t>(limits.max_memory_bytes));
  png_set_read_fn(read.png, &reader, on_read);
  png_read_info(read.png, read.info);
  size.width = png_get_image_width(read.png, read.info);
  size.height = png_get_image_height(read.png, read.info);
  if (pixels == nullptr) {
    return true;
  }
  const std::uint64_t bytes = std::uint64_t{size.width} * size.height * 4;
  if (bytes > limits.max_memory_bytes) {
    png_error(read.png, "picture exceeds the decoder's memory limit");
  }
  const png_byte colour_type = png_get_color_type(read.png, read.info);
  png_set_expand(read.png);
  png_set_strip_16(read.png);
  if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(read.png);
  }
  if ((colour_type & PNG_COLOR_MASK_ALPHA) == 0 && png_get_valid(read.png, read.info, PNG_INFO_tRNS) == 0) {
    png_set_add_alpha(read.png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(read.png);
  png_read_update_info(read.png, read.info);
  if (png_get_rowbytes(read.png, read.info) != std::size_t{size.width} * 4) {
    png_error(read.png, "unexpected pixel layout after conversion");
  }
  pixels->resize(static_cast<std::size_t>(bytes));
  for (std::uint32_t y = 0; y < size.height; ++y) {
    rows[y] = pixels->data() + std::size_t{y} * size.width * 4;
  }
  png_read_image(read.png, rows.data());
  png_read_end(read.png, nullptr);
  return true;
}

}  // namespace

std::expected<PngSize, std::string> png_size(zarn_base::ByteView data, const PngLimits& limits) {
  ReadStruct read;
  Reader reader{.data = data};
  PngSize size{};
  std::vector<png_bytep> rows;
  if (!decode(read, reader, limits, size, nullptr, rows)) {
    return std::unexpected(std::string(reader.message));
  }
  return size;
}

std::expected<std::vector<std::uint8_t>, std::string> png_rgba(zarn_base::ByteView data, const PngLimits& limits) {
  auto size = png_size(data, limits);
  if (!size) {
    return std::unexpected(std::move(size.error()));
  }
  ReadStruct read;
  Reader reader{.data = data};
  std::vector<std::uint8_t> pixels;
  pixels.reserve(std::size_t{size->width} * size->height * 4);
  std::vector<png_bytep> rows(size->height);
  PngSize again{};
  if (!decode(read, reader, limits, again, &pixels, rows)) {
    return std::unexpected(std::string(reader.message));
  }
  return pixels;
}

}  // namespace zarn_image
