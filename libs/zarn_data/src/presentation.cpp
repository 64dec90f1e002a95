// Mod theme files: the bounded read, the theme font and picture checks, and the picture decoders
// (libpng, libjpeg, giflib), each run with the side and allocation limits.
#include "zarn_data/presentation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fmt/format.h>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include "zarn_base/file.hpp"
#include "zarn_data/font.hpp"

namespace zarn_data::presentation {
namespace {

constexpr double kBytesPerMegabyte = 1048576.0;
constexpr std::size_t kReadChunkBytes = 1 << 16;
constexpr std::size_t kDecoderMessageBytes = 256;

std::string weighs(std::uint64_t size, std::uint64_t limit) {
  return fmt::format("it weighs {:.1f} MB (the most is {:.1f} MB)", static_cast<double>(size) / kBytesPerMegabyte,
                     static_cast<double>(limit) / kBytesPerMegabyte);
}

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::size_t channels(PixelFormat format) {
  switch (format) {
    case PixelFormat::Gray:
      return 1;
    case PixelFormat::GrayAlpha:
      return 2;
    case PixelFormat::Rgb:
      return 3;
    case PixelFormat::Rgba:
      return 4;
  }
  return 4;
}

// Whether a picture of these sides and channels fits within the allocation limit.
bool fits_allocation(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel,
                     std::uint64_t max_alloc) {
  return width * height * bytes_per_pixel <= max_alloc;  // sides are at most 2^32 each: no overflow below 2^64 / 4
}

std::string allocation_text(std::uint64_t width, std::uint64_t height, std::uint64_t max_alloc) {
  return fmt::format("a {}x{} picture needs more than the decoder's {} bytes", width, height, max_alloc);
}

// ---- PNG ----------------------------------------------------------------------------------------

struct PngSource {
  zarn_base::ByteView data;
  std::size_t offset = 0;
  char message[2 * kDecoderMessageBytes + 4] = {};  // the error and the warning in parentheses
  char warning[kDecoderMessageBytes] = {};  // the last warning, which often says why an error came
};

void png_fail(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  if (source->warning[0] != '\0') {
    std::snprintf(source->message, sizeof source->message, "%s (%s)", message, source->warning);
  } else {
    std::snprintf(source->message, sizeof source->message, "%s", message);
  }
  png_longjmp(png, 1);
}

void png_warn(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->warning, sizeof source->warning, "%s", message);
}

void png_read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->data.size() - source->offset) {
    png_error(png, "the PNG data ends early");
  }
  std::memcpy(out, source->data.data() + source->offset, length);
  source->offset += length;
}

// Runs libpng between its setjmp and the end; only plain values live in this frame, and the
// picture's buffer belongs to the caller, so a longjmp skips no destructor.
bool run_png(png_structp png, png_infop info, PngSource& source, std::uint32_t max_side, std::uint64_t max_alloc,
             Picture& picture, std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_set_error_fn(png, &source, png_fail, png_warn);
  png_set_read_fn(png, &source, png_read_bytes);
  png_set_user_limits(png, max_side, max_side);
  png_set_chunk_malloc_max(png, static_cast<png_alloc_size_t>(max_alloc));
  png_read_info(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
    png_set_tRNS_to_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::uint32_t width = png_get_image_width(png, info);
  const std::uint32_t height = png_get_image_height(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
      picture.format = PixelFormat::Gray;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      picture.format = PixelFormat::GrayAlpha;
      break;
    case PNG_COLOR_TYPE_RGB:
      picture.format = PixelFormat::Rgb;
      break;
    default:
      picture.format = PixelFormat::Rgba;
      break;
  }
  if (row_bytes != width * channels(picture.format) || !fits_allocation(row_bytes, height, 1, max_alloc)) {
    std::snprintf(source.message, sizeof source.message, "%s", allocation_text(width, height, max_alloc).c_str());
    return false;
  }
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(row_bytes * height);
  rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[y] = picture.pixels.data() + row_bytes * y;
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

std::expected<Picture, std::string> decode_png(zarn_base::ByteView data, std::uint32_t max_side,
                                               std::uint64_t max_alloc) {
  PngSource source{.data = data};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, png_fail, png_warn);
  if (png == nullptr) {
    return std::unexpected(std::string("the PNG decoder could not start"));
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::unexpected(std::string("the PNG decoder could not start"));
  }
  Picture picture;
  std::vector<png_bytep> rows;
  const bool decoded = run_png(png, info, source, max_side, max_alloc, picture, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!decoded) {
    return std::unexpected(std::string(source.message));
  }
  return picture;
}

// ---- JPEG ---------------------------------------------------------------------------------------

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

void jpeg_fail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

bool run_jpeg(jpeg_decompress_struct& info, JpegErrors& errors, zarn_base::ByteView data, std::uint32_t max_side,
              std::uint64_t max_alloc, Picture& picture) {
  if (setjmp(errors.jump)) {
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = static_cast<long>(max_alloc);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width > max_side || info.image_height > max_side) {
    std::snprintf(errors.message, sizeof errors.message, "the JPEG picture is %ux%u, above the limit of %u a side",
                  info.image_width, info.image_height, max_side);
    return false;
  }
  if (info.jpeg_color_space == JCS_GRAYSCALE) {
    info.out_color_space = JCS_GRAYSCALE;
    picture.format = PixelFormat::Gray;
  } else {
    info.out_color_space = JCS_RGB;
    picture.format = PixelFormat::Rgb;
  }
  jpeg_start_decompress(&info);
  const std::uint64_t row_bytes = std::uint64_t{info.output_width} * info.output_components;
  if (info.output_components != static_cast<int>(channels(picture.format)) ||
      !fits_allocation(row_bytes, info.output_height, 1, max_alloc)) {
    std::snprintf(errors.message, sizeof errors.message, "%s",
                  allocation_text(info.output_width, info.output_height, max_alloc).c_str());
    return false;
  }
  picture.width = info.output_width;
  picture.height = info.output_height;
  picture.pixels.resize(row_bytes * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture.pixels.data() + row_bytes * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  return true;
}

std::expected<Picture, std::string> decode_jpeg(zarn_base::ByteView data, std::uint32_t max_side,
                                                std::uint64_t max_alloc) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_fail;
  errors.manager.emit_message = jpeg_quiet;
  Picture picture;
  const bool decoded = run_jpeg(info, errors, data, max_side, max_alloc, picture);
  jpeg_destroy_decompress(&info);
  if (!decoded) {
    return std::unexpected(std::string(errors.message));
  }
  return picture;
}

// ---- GIF ----------------------------------------------------------------------------------------

struct GifSource {
  zarn_base::ByteView data;
  std::size_t offset = 0;
};

int gif_read_bytes(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const std::size_t wanted = length < 0 ? 0 : static_cast<std::size_t>(length);
  const std::size_t count = std::min(wanted, source->data.size() - source->offset);
  std::memcpy(out, source->data.data() + source->offset, count);
  source->offset += count;
  return static_cast<int>(count);
}

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? std::string(text) : fmt::format("GIF error {}", code);
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int ignored = 0;
    if (gif != nullptr) {
      DGifCloseFile(gif, &ignored);
    }
  }
};

constexpr int kGifTransparencyFlag = 0x01;
constexpr int kGifControlBytes = 4;

// The first image of the file on a canvas of the logical screen, as RGBA; the screen and the
// image's own sides are checked before anything is allocated for them.
std::expected<Picture, std::string> decode_gif(zarn_base::ByteView data, std::uint32_t max_side,
                                               std::uint64_t max_alloc) {
  GifSource source{.data = data};
  int code = 0;
  GifCloser file{DGifOpen(&source, gif_read_bytes, &code)};
  if (file.gif == nullptr) {
    return std::unexpected(gif_error(code));
  }
  GifFileType* gif = file.gif;
  const auto screen_width = static_cast<std::uint32_t>(gif->SWidth);
  const auto screen_height = static_cast<std::uint32_t>(gif->SHeight);
  if (gif->SWidth <= 0 || gif->SHeight <= 0 || screen_width > max_side || screen_height > max_side) {
    return std::unexpected(fmt::format("the GIF picture is {}x{}, outside 1 to {} a side", gif->SWidth,
                                       gif->SHeight, max_side));
  }
  if (!fits_allocation(screen_width, screen_height, 4 + 1, max_alloc)) {
    return std::unexpected(allocation_text(screen_width, screen_height, max_alloc));
  }
  int transparent = -1;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      return std::unexpected(gif_error(gif->Error));
    }
    if (record == TERMINATE_RECORD_TYPE) {
      return std::unexpected(std::string("the GIF file holds no image"));
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int function = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &function, &block) == GIF_ERROR) {
        return std::unexpected(gif_error(gif->Error));
      }
      if (function == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= kGifControlBytes) {
        transparent = (block[1] & kGifTransparencyFlag) != 0 ? block[4] : -1;
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
          return std::unexpected(gif_error(gif->Error));
        }
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) {
      continue;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
      return std::unexpected(gif_error(gif->Error));
    }
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0 ||
        static_cast<std::uint32_t>(desc.Width) > max_side || static_cast<std::uint32_t>(desc.Height) > max_side) {
      return std::unexpected(fmt::format("the GIF image is {}x{}, outside 1 to {} a side", desc.Width,
                                         desc.Height, max_side));
    }
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr) {
      return std::unexpected(std::string("the GIF image has no colour table"));
    }
    Picture picture{.width = screen_width, .height = screen_height, .format = PixelFormat::Rgba, .pixels = {}};
    picture.pixels.assign(std::size_t{screen_width} * screen_height * 4, 0);
    std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
    const auto put_row = [&](int y) {
      const int canvas_y = desc.Top + y;
      for (int x = 0; x < desc.Width; ++x) {
        const int canvas_x = desc.Left + x;
        const int index = line[static_cast<std::size_t>(x)];
        if (canvas_x >= gif->SWidth || canvas_y >= gif->SHeight || index == transparent ||
            index >= colours->ColorCount) {
          continue;
        }
        const GifColorType& colour = colours->Colors[index];
        std::uint8_t* pixel = picture.pixels.data() + (std::size_t{static_cast<std::uint32_t>(canvas_y)} * screen_width +
                                                       static_cast<std::uint32_t>(canvas_x)) * 4;
        pixel[0] = colour.Red;
        pixel[1] = colour.Green;
        pixel[2] = colour.Blue;
        pixel[3] = 255;
      }
    };
    const auto read_row = [&](int y) -> bool {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
        return false;
      }
      put_row(y);
      return true;
    };
    if (desc.Interlace) {
      constexpr int kPassStart[] = {0, 4, 2, 1};
      constexpr int kPassStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kPassStart[pass]; y < desc.Height; y += kPassStep[pass]) {
          if (!read_row(y)) {
            return std::unexpected(gif_error(gif->Error));
          }
        }
      }
    } else {
      for (int y = 0; y < desc.Height; ++y) {
        if (!read_row(y)) {
          return std::unexpected(gif_error(gif->Error));
        }
      }
    }
    return picture;
  }
}

bool starts_with(zarn_base::ByteView data, std::string_view signature) {
  return data.size() >= signature.size() &&
         std::memcmp(data.data(), signature.data(), signature.size()) == 0;
}

}  // namespace

Picture Picture::to_rgba() const {
  if (format == PixelFormat::Rgba) {
    return *this;
  }
  const std::size_t in_channels = channels(format);
  const std::size_t count = std::size_t{width} * height;
  Picture out{.width = width, .height = height, .format = PixelFormat::Rgba, .pixels = {}};
  out.pixels.resize(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* in = pixels.data() + i * in_channels;
    std::uint8_t* px = out.pixels.data() + i * 4;
    switch (format) {
      case PixelFormat::Gray:
        px[0] = px[1] = px[2] = in[0];
        px[3] = 255;
        break;
      case PixelFormat::GrayAlpha:
        px[0] = px[1] = px[2] = in[0];
        px[3] = in[1];
        break;
      case PixelFormat::Rgb:
        px[0] = in[0];
        px[1] = in[1];
        px[2] = in[2];
        px[3] = 255;
        break;
      case PixelFormat::Rgba:
        break;
    }
  }
  return out;
}

std::expected<zarn_base::Bytes, std::string> read_bounded(const std::filesystem::path& path,
                                                          std::uint64_t limit_bytes) {
  zarn_base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    return std::unexpected(system_text(errno));
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) {
    return std::unexpected(system_text(errno));
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > limit_bytes) {
    return std::unexpected(weighs(size, limit_bytes));
  }
  zarn_base::Bytes bytes;
  const std::uint64_t most = limit_bytes + 1;
  bytes.reserve(static_cast<std::size_t>(size));
  std::array<std::byte, kReadChunkBytes> chunk{};
  while (bytes.size() < most) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), most - bytes.size()));
    const ssize_t got = ::read(file.get(), chunk.data(), wanted);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(system_text(errno));
    }
    if (got == 0) {
      break;
    }
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  if (bytes.size() > limit_bytes) {
    return std::unexpected(weighs(bytes.size(), limit_bytes));
  }
  return bytes;
}

std::expected<zarn_base::Bytes, std::string> read_theme_font(const std::filesystem::path& path) {
  auto bytes = read_bounded(path, kMaxThemeFontBytes);
  if (!bytes) {
    return bytes;
  }
  if (!font::reads(*bytes)) {
    return std::unexpected(std::string("not a TrueType or OpenType font the interface reads"));
  }
  return bytes;
}

std::expected<Picture, std::string> read_theme_picture(const std::filesystem::path& path) {
  const auto bytes = read_bounded(path, kMaxThemePictureBytes);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  auto picture = decode(*bytes, kMaxPictureSide, kMaxDecoderBytes);
  if (!picture) {
    return picture;
  }
  return picture->to_rgba();
}

std::expected<Picture, std::string> decode(zarn_base::ByteView data, std::uint32_t max_side,
                                           std::uint64_t max_alloc_bytes) {
  if (starts_with(data, "\x89PNG\r\n\x1a\n")) {
    return decode_png(data, max_side, max_alloc_bytes);
  }
  if (starts_with(data, "\xFF\xD8\xFF")) {
    return decode_jpeg(data, max_side, max_alloc_bytes);
  }
  if (starts_with(data, "GIF87a") || starts_with(data, "GIF89a")) {
    return decode_gif(data, max_side, max_alloc_bytes);
  }
  return std::unexpected(std::string("not a PNG, JPEG or GIF picture"));
}

}  // namespace zarn_data::presentation
