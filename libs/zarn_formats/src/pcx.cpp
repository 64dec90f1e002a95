#include "zarn_formats/pcx.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zarn_formats/bin.hpp"

namespace zarn_formats::pcx {
namespace {

constexpr std::string_view kWhat = "PCX";
constexpr std::uint8_t kManufacturer = 10;
constexpr std::uint64_t kHeaderBytes = 128;
constexpr std::uint64_t kPaletteBytes = 768;
constexpr std::uint8_t kPaletteMarker = 12;
// A trailing palette needs the header, one byte of pixels, its marker and its colours.
constexpr std::uint64_t kMinBytesWithPalette = 897;
constexpr std::uint64_t kMaxDecodedBytes = 64ull << 20;
constexpr std::uint64_t kMaxPixels = 16ull << 20;
// The most one byte of run-length data can yield: a run of 63.
constexpr std::uint64_t kMaxRunBytes = 63;
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::uint8_t kRunCountMask = 0x3F;
constexpr std::uint8_t kOpaqueAlpha = 255;

struct Header {
  std::uint8_t encoding = 0;
  std::uint8_t bits = 0;
  std::uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  std::uint8_t planes = 0;
  std::uint16_t bytes_per_line = 0;
};

template <class T>
std::expected<void, FormatError> read_field(zarn_base::ByteView data, std::uint64_t offset, T& out) {
  auto value = bin::read_le<T>(data, offset);
  if (!value) {
    return std::unexpected(value.error());
  }
  out = *value;
  return {};
}

// The fields are read in file order, so a short file fails at the first field it lacks. The
// version byte is not read: it may hold anything.
std::expected<Header, FormatError> read_header(zarn_base::ByteView data) {
  Header h;
  std::expected<void, FormatError> result;
  const auto next = [&](std::uint64_t offset, auto& field) {
    if (result) {
      result = read_field(data, offset, field);
    }
  };
  next(2, h.encoding);
  next(3, h.bits);
  next(4, h.xmin);
  next(6, h.ymin);
  next(8, h.xmax);
  next(10, h.ymax);
  next(65, h.planes);
  next(66, h.bytes_per_line);
  if (!result) {
    return std::unexpected(result.error());
  }
  return h;
}

std::expected<std::vector<std::uint8_t>, FormatError> decode_runs(zarn_base::ByteView data, std::uint64_t end,
                                                                  std::uint64_t decoded_bytes) {
  std::vector<std::uint8_t> decoded;
  decoded.reserve(decoded_bytes);
  const auto* bytes = zarn_base::as_u8(data.data());
  std::uint64_t pos = kHeaderBytes;
  while (decoded.size() < decoded_bytes) {
    if (pos >= end) {
      return std::unexpected(FormatError::eof(pos, 1));
    }
    const std::uint8_t b = bytes[pos];
    if (b < kRunFlag) {
      decoded.push_back(b);
      ++pos;
      continue;
    }
    const std::uint64_t count = b & kRunCountMask;
    if (count == 0 || count > decoded_bytes - decoded.size()) {
      return std::unexpected(FormatError::invalid(kWhat, "invalid pixel run length"));
    }
    if (pos + 1 >= end) {
      return std::unexpected(FormatError::eof(pos + 1, 1));
    }
    decoded.insert(decoded.end(), count, bytes[pos + 1]);
    pos += 2;
  }
  return decoded;
}

}  // namespace

std::expected<PcxImage, FormatError> PcxImage::parse(zarn_base::ByteView data) {
  const std::uint64_t n = data.size();
  if (n == 0) {
    return std::unexpected(FormatError::eof(0, 1));
  }
  if (zarn_base::as_u8(data.data())[0] != kManufacturer) {
    return std::unexpected(FormatError::invalid(kWhat, "bad manufacturer byte"));
  }
  const auto header = read_header(data);
  if (!header) {
    return std::unexpected(header.error());
  }
  const Header& h = *header;
  if (h.bits != 8 || h.xmax < h.xmin || h.ymax < h.ymin || h.encoding > 1 || (h.planes != 1 && h.planes != 3)) {
    return std::unexpected(FormatError::invalid(
        kWhat, fmt::format("unsupported: {} bpp, {} planes, encoding {}", h.bits, h.planes, h.encoding)));
  }
  const std::uint32_t width = std::uint32_t{h.xmax} - h.xmin + 1;
  const std::uint32_t height = std::uint32_t{h.ymax} - h.ymin + 1;
  const std::uint64_t bpl = h.bytes_per_line;
  if (bpl < width) {
    return std::unexpected(
        FormatError::invalid(kWhat, fmt::format("scanline has {} bytes for {} pixels", bpl, width)));
  }

  const auto* bytes = zarn_base::as_u8(data.data());
  const bool trailing_palette =
      h.planes == 1 && n >= kMinBytesWithPalette && bytes[n - kPaletteBytes - 1] == kPaletteMarker;
  const std::uint64_t end = trailing_palette ? n - kPaletteBytes - 1 : n;

  const std::uint64_t decoded_bytes = bpl * h.planes * height;
  const std::uint64_t encoded_bytes = end < kHeaderBytes ? 0 : end - kHeaderBytes;
  const std::uint64_t most_decodable = encoded_bytes * (h.encoding == 1 ? kMaxRunBytes : 1);
  if (decoded_bytes > kMaxDecodedBytes || std::uint64_t{width} * height > kMaxPixels ||
      decoded_bytes > most_decodable) {
    return std::unexpected(
        FormatError::invalid(kWhat, "image exceeds decode limit or cannot fit in the encoded data"));
  }

  std::vector<std::uint8_t> decoded;
  if (h.encoding == 1) {
    auto runs = decode_runs(data, end, decoded_bytes);
    if (!runs) {
      return std::unexpected(runs.error());
    }
    decoded = std::move(*runs);
  } else {
    decoded.assign(bytes + kHeaderBytes, bytes + kHeaderBytes + decoded_bytes);
  }

  PcxImage picture;
  picture.width = width;
  picture.height = height;
  if (h.planes == 1) {
    Indexed indexed{image::IndexedImage(width, height, 0), {}};
    if (trailing_palette) {
      indexed.palette = image::Palette::parse(data.subspan(n - kPaletteBytes)).value();
    } else {
      for (std::size_t i = 0; i < image::Palette::kColours; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        indexed.palette.colours[i] = {level, level, level};
      }
    }
    for (std::uint64_t y = 0; y < height; ++y) {
      std::copy_n(decoded.begin() + static_cast<std::ptrdiff_t>(y * bpl), width,
                  indexed.image.pixels.begin() + static_cast<std::ptrdiff_t>(y * width));
    }
    std::fill(indexed.image.opaque.begin(), indexed.image.opaque.end(), 1);
    picture.pixels = std::move(indexed);
    return picture;
  }

  Rgb rgb;
  rgb.rgb.resize(std::size_t{width} * height * 3);
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint64_t row = y * 3 * bpl;
    for (std::uint64_t x = 0; x < width; ++x) {
      std::uint8_t* out = rgb.rgb.data() + (y * width + x) * 3;
      out[0] = decoded[row + x];
      out[1] = decoded[row + bpl + x];
      out[2] = decoded[row + 2 * bpl + x];
    }
  }
  picture.pixels = std::move(rgb);
  return picture;
}

std::vector<std::uint8_t> PcxImage::to_rgba() const {
  if (const auto* indexed = std::get_if<Indexed>(&pixels)) {
    std::vector<std::uint8_t> rgba(indexed->image.pixels.size() * 4);
    for (std::size_t i = 0; i < indexed->image.pixels.size(); ++i) {
      const image::Rgb& colour = indexed->palette.colours[indexed->image.pixels[i]];
      rgba[4 * i] = colour[0];
      rgba[4 * i + 1] = colour[1];
      rgba[4 * i + 2] = colour[2];
      rgba[4 * i + 3] = kOpaqueAlpha;
    }
    return rgba;
  }
  const auto& triples = std::get<Rgb>(pixels).rgb;
  const std::size_t count = triples.size() / 3;  // a trailing partial triple is dropped
  std::vector<std::uint8_t> rgba(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    rgba[4 * i] = triples[3 * i];
    rgba[4 * i + 1] = triples[3 * i + 1];
    rgba[4 * i + 2] = triples[3 * i + 2];
    rgba[4 * i + 3] = kOpaqueAlpha;
  }
  return rgba;
}

}  // namespace zarn_formats::pcx
