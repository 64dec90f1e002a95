#include "zarn_formats/dds.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "zarn_base/text.hpp"
#include "zarn_formats/bin.hpp"

namespace zarn_formats::dds {
namespace {

constexpr std::string_view kWhat = "DDS";
constexpr std::uint32_t kMagic = 0x20534444;  // "DDS "
constexpr std::uint32_t kHeaderSize = 124;

struct Field {
  enum : std::uint64_t {
    kMagic = 0,
    kHeaderSize = 4,
    kHeight = 12,
    kWidth = 16,
    kMipCount = 28,
    kPixelFlags = 80,
    kFourCc = 84,
    kBits = 88,
    kRedMask = 92,
    kGreenMask = 96,
    kBlueMask = 100,
    kAlphaMask = 104,
  };
};

constexpr std::uint32_t kFlagAlphaMask = 0x1;
constexpr std::uint32_t kFlagFourCc = 0x4;
constexpr std::uint32_t kFlagLuminance = 0x20000;

constexpr std::uint64_t kBc1BlockBytes = 8;
constexpr std::uint64_t kBc3BlockBytes = 16;
constexpr std::uint32_t kBlockSide = 4;
constexpr std::uint32_t kTexelBytes = 4;

FormatError invalid(std::string detail) { return FormatError::invalid(kWhat, std::move(detail)); }
FormatError bad_size(std::uint32_t width, std::uint32_t height) {
  return invalid(fmt::format("bad size {}x{}", width, height));
}
FormatError texels_missing() { return invalid("texels missing"); }

std::uint32_t blocks_across(std::uint32_t side) { return (side + kBlockSide - 1) / kBlockSide; }
std::uint32_t halved(std::uint32_t side, std::uint32_t times) { return times >= 32 ? 1 : std::max(side >> times, 1u); }

std::uint64_t block_bytes(const DdsFormat& format) {
  return std::holds_alternative<Dxt1>(format) ? kBc1BlockBytes : kBc3BlockBytes;
}

std::uint64_t level_bytes(const DdsFormat& format, std::uint32_t width, std::uint32_t height) {
  if (const auto* plain = std::get_if<Uncompressed>(&format)) {
    return std::uint64_t{width} * height * (plain->bits / 8);
  }
  return std::uint64_t{blocks_across(width)} * blocks_across(height) * block_bytes(format);
}


// 5:6:5 end points widened to 8 bits by repeating their top bits.
Texel expand_565(std::uint16_t colour) {
  const auto red = static_cast<std::uint8_t>(colour >> 11 & 0x1F);
  const auto green = static_cast<std::uint8_t>(colour >> 5 & 0x3F);
  const auto blue = static_cast<std::uint8_t>(colour & 0x1F);
  return {static_cast<std::uint8_t>(red << 3 | red >> 2), static_cast<std::uint8_t>(green << 2 | green >> 4),
          static_cast<std::uint8_t>(blue << 3 | blue >> 2), 255};
}

std::uint16_t quantise_565(int red, int green, int blue) {
  const int red5 = (red * 31 + 127) / 255;
  const int green6 = (green * 63 + 127) / 255;
  const int blue5 = (blue * 31 + 127) / 255;
  return static_cast<std::uint16_t>(red5 << 11 | green6 << 5 | blue5);
}

// The four-colour palette of two 5:6:5 end points: c0, c1, then the thirds, rounded.
std::array<Texel, 4> four_colours(std::uint16_t colour0, std::uint16_t colour1) {
  const Texel c0 = expand_565(colour0);
  const Texel c1 = expand_565(colour1);
  std::array<Texel, 4> palette{c0, c1, {}, {}};
  for (std::size_t channel = 0; channel < 3; ++channel) {
    palette[2][channel] = static_cast<std::uint8_t>((2 * c0[channel] + c1[channel] + 1) / 3);
    palette[3][channel] = static_cast<std::uint8_t>((c0[channel] + 2 * c1[channel] + 1) / 3);
  }
  palette[2][3] = palette[3][3] = 255;
  return palette;
}

std::uint32_t squared_distance(const Texel& a, const Texel& b) {
  std::uint32_t sum = 0;
  for (std::size_t channel = 0; channel < 3; ++channel) {
    const int difference = int{a[channel]} - int{b[channel]};
    sum += static_cast<std::uint32_t>(difference * difference);
  }
  return sum;
}

ColourBlock pack_colour_block(std::uint16_t colour0, std::uint16_t colour1, const std::array<std::uint8_t, 16>& indices) {
  std::uint32_t packed = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    packed |= std::uint32_t{indices[i]} << (2 * i);
  }
  return {static_cast<std::uint8_t>(colour0), static_cast<std::uint8_t>(colour0 >> 8),
          static_cast<std::uint8_t>(colour1), static_cast<std::uint8_t>(colour1 >> 8),
          static_cast<std::uint8_t>(packed),  static_cast<std::uint8_t>(packed >> 8),
          static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)};
}

std::uint16_t colour0_of(const std::uint8_t* block) { return static_cast<std::uint16_t>(block[0] | block[1] << 8); }
std::uint16_t colour1_of(const std::uint8_t* block) { return static_cast<std::uint16_t>(block[2] | block[3] << 8); }
std::uint8_t colour_index(const std::uint8_t* block, std::size_t texel) {
  return static_cast<std::uint8_t>(block[4 + texel / 4] >> (2 * (texel % 4)) & 0x3);
}

// dxt1 on a block the caller has bounds-checked.
BlockTexels decode_colour(const std::uint8_t* block, bool transparent_mode) {
  const std::uint16_t colour0 = colour0_of(block);
  const std::uint16_t colour1 = colour1_of(block);
  std::array<Texel, 4> palette;
  if (!transparent_mode || colour0 > colour1) {
    palette = four_colours(colour0, colour1);
  } else {
    const Texel c0 = expand_565(colour0);
    const Texel c1 = expand_565(colour1);
    palette = {c0, c1, Texel{}, Texel{0, 0, 0, 0}};
    for (std::size_t channel = 0; channel < 3; ++channel) {
      palette[2][channel] = static_cast<std::uint8_t>((c0[channel] + c1[channel]) >> 1);
    }
    palette[2][3] = 255;
  }
  BlockTexels texels;
  for (std::size_t i = 0; i < 16; ++i) {
    texels[i] = palette[colour_index(block, i)];
  }
  return texels;
}

// The 16 alphas of a BC3 alpha block.
std::array<std::uint8_t, 16> decode_alpha(const std::uint8_t* block) {
  const auto table = alpha_table(block[0], block[1]);
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    bits |= std::uint64_t{block[2 + i]} << (8 * i);
  }
  std::array<std::uint8_t, 16> alphas;
  for (std::size_t i = 0; i < 16; ++i) {
    alphas[i] = table[bits >> (3 * i) & 0x7];
  }
  return alphas;
}

// The 16 explicit alphas of a BC2 block.
std::array<std::uint8_t, 16> explicit_alphas(const std::uint8_t* block) {
  std::array<std::uint8_t, 16> alphas;
  for (std::size_t j = 0; j < 8; ++j) {
    alphas[2 * j] = static_cast<std::uint8_t>((block[j] & 0x0F) * 17);
    alphas[2 * j + 1] = static_cast<std::uint8_t>((block[j] >> 4) * 17);
  }
  return alphas;
}

BlockTexels decode_block(const DdsFormat& format, const std::uint8_t* block) {
  if (std::holds_alternative<Dxt1>(format)) {
    return decode_colour(block, true);
  }
  BlockTexels texels = decode_colour(block + 8, false);
  const auto alphas = std::holds_alternative<Dxt3>(format) ? explicit_alphas(block) : decode_alpha(block);
  for (std::size_t i = 0; i < 16; ++i) {
    texels[i][3] = alphas[i];
  }
  return texels;
}

// Writes a decoded block into the picture, dropping texels outside it.
void place_block(std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height, std::uint32_t block_x,
                 std::uint32_t block_y, const BlockTexels& texels) {
  for (std::uint32_t i = 0; i < 16; ++i) {
    const std::uint64_t x = std::uint64_t{block_x} * kBlockSide + i % kBlockSide;
    const std::uint64_t y = std::uint64_t{block_y} * kBlockSide + i / kBlockSide;
    if (x >= width || y >= height) {
      continue;
    }
    std::copy(texels[i].begin(), texels[i].end(), pixels.begin() + static_cast<std::ptrdiff_t>((y * width + x) * kTexelBytes));
  }
}

std::uint8_t channel_value(std::uint32_t value, std::uint32_t mask, bool is_alpha) {
  if (mask == 0) {
    return is_alpha ? 255 : 0;
  }
  const int shift = std::countr_zero(mask);
  const std::uint64_t field = (value & mask) >> shift;
  return static_cast<std::uint8_t>(field * 255 / (std::uint64_t{mask} >> shift));
}

DdsImage decode_level(const Header& header, const std::uint8_t* data, std::uint32_t width, std::uint32_t height) {
  DdsImage image{std::vector<std::uint8_t>(std::uint64_t{width} * height * kTexelBytes, 0), width, height};
  if (const auto* plain = std::get_if<Uncompressed>(&header.format)) {
    const std::uint32_t texel_bytes = plain->bits / 8;
    for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
      std::uint32_t value = 0;
      for (std::uint32_t b = 0; b < texel_bytes; ++b) {
        value |= std::uint32_t{data[i * texel_bytes + b]} << (8 * b);
      }
      std::uint8_t* texel = image.pixels.data() + i * kTexelBytes;
      texel[0] = channel_value(value, plain->red_mask, false);
      texel[1] = channel_value(value, plain->green_mask, false);
      texel[2] = channel_value(value, plain->blue_mask, false);
      texel[3] = channel_value(value, plain->alpha_mask, true);
    }
    return image;
  }
  const std::uint64_t size = block_bytes(header.format);
  const std::uint32_t across = blocks_across(width);
  const std::uint32_t down = blocks_across(height);
  for (std::uint32_t by = 0; by < down; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      const std::uint8_t* block = data + (std::uint64_t{by} * across + bx) * size;
      place_block(image.pixels, width, height, bx, by, decode_block(header.format, block));
    }
  }
  return image;
}

// Whether a picture has both sides and all its texels.
std::expected<void, FormatError> check_image(const DdsImage& image) {
  if (image.width == 0 || image.height == 0) {
    return std::unexpected(bad_size(image.width, image.height));
  }
  if (image.pixels.size() / kTexelBytes / image.width < image.height) {
    return std::unexpected(texels_missing());
  }
  return {};
}

const std::uint8_t* texel_at(const DdsImage& image, std::uint32_t x, std::uint32_t y) {
  return image.pixels.data() + (std::uint64_t{y} * image.width + x) * kTexelBytes;
}

DdsImage halve_checked(const DdsImage& image) {
  const std::uint32_t width = std::max(image.width / 2, 1u);
  const std::uint32_t height = std::max(image.height / 2, 1u);
  DdsImage out{std::vector<std::uint8_t>(std::uint64_t{width} * height * kTexelBytes), width, height};
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t y0 = std::min(2 * y, image.height - 1);
    const std::uint32_t y1 = std::min(2 * y + 1, image.height - 1);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t x0 = std::min(2 * x, image.width - 1);
      const std::uint32_t x1 = std::min(2 * x + 1, image.width - 1);
      const std::uint8_t* a = texel_at(image, x0, y0);
      const std::uint8_t* b = texel_at(image, x1, y0);
      const std::uint8_t* c = texel_at(image, x0, y1);
      const std::uint8_t* d = texel_at(image, x1, y1);
      std::uint8_t* target = out.pixels.data() + (std::uint64_t{y} * width + x) * kTexelBytes;
      for (std::size_t channel = 0; channel < kTexelBytes; ++channel) {
        target[channel] = static_cast<std::uint8_t>((a[channel] + b[channel] + c[channel] + d[channel] + 2) >> 2);
      }
    }
  }
  return out;
}

// The Catmull-Rom taps of one output position: source positions (before clamping) and weights,
// which sum to 128.
struct Taps {
  std::array<std::int64_t, 4> at;
  std::array<std::int64_t, 4> weight;
};
Taps taps_for(std::int64_t output) {
  const std::int64_t k = output / 2;
  if (output % 2 == 0) {
    return {{k - 2, k - 1, k, k + 1}, {-3, 29, 111, -9}};
  }
  return {{k - 1, k, k + 1, k + 2}, {-9, 111, 29, -3}};
}

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
    --quotient;
  }
  return quotient;
}

DdsImage enlarge_checked(const DdsImage& image) {
  const std::uint32_t width = image.width * 2;
  const std::uint32_t height = image.height * 2;
  DdsImage out{std::vector<std::uint8_t>(std::uint64_t{width} * height * kTexelBytes), width, height};
  const auto clamp_to = [](std::int64_t at, std::uint32_t side) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(at, 0, std::int64_t{side} - 1));
  };
  constexpr std::int64_t kScale = 128 * 128;
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps rows = taps_for(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps columns = taps_for(x);
      std::uint8_t* target = out.pixels.data() + (std::uint64_t{y} * width + x) * kTexelBytes;
      for (std::size_t channel = 0; channel < kTexelBytes; ++channel) {
        std::int64_t sum = 0;
        int lowest = 255;
        int highest = 0;
        for (std::size_t ty = 0; ty < 4; ++ty) {
          const std::uint32_t source_y = clamp_to(rows.at[ty], image.height);
          for (std::size_t tx = 0; tx < 4; ++tx) {
            const std::uint32_t source_x = clamp_to(columns.at[tx], image.width);
            const int value = texel_at(image, source_x, source_y)[channel];
            sum += rows.weight[ty] * columns.weight[tx] * value;
            // The two middle taps of each direction bound the result against ringing.
            if ((ty == 1 || ty == 2) && (tx == 1 || tx == 2)) {
              lowest = std::min(lowest, value);
              highest = std::max(highest, value);
            }
          }
        }
        const std::int64_t rounded = floor_div(sum + kScale / 2, kScale);
        target[channel] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(rounded, lowest, highest));
      }
    }
  }
  return out;
}

// The bilinear source position of output `x` of `target` on a side of `source`, in 8.8 fixed point.
std::int64_t source_position(std::uint32_t x, std::uint32_t source, std::uint32_t target) {
  const std::int64_t numerator = std::int64_t{source} * 256 * (2 * std::int64_t{x} + 1);
  return floor_div(numerator, 2 * std::int64_t{target}) - 128;
}

DdsImage bilinear(const DdsImage& image, std::uint32_t width, std::uint32_t height) {
  DdsImage out{std::vector<std::uint8_t>(std::uint64_t{width} * height * kTexelBytes), width, height};
  const auto clamp_to = [](std::int64_t at, std::uint32_t side) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(at, 0, std::int64_t{side} - 1));
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::int64_t sy = source_position(y, image.height, height);
    const std::int64_t fy = sy - floor_div(sy, 256) * 256;
    const std::uint32_t y0 = clamp_to(floor_div(sy, 256), image.height);
    const std::uint32_t y1 = clamp_to(floor_div(sy, 256) + 1, image.height);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::int64_t sx = source_position(x, image.width, width);
      const std::int64_t fx = sx - floor_div(sx, 256) * 256;
      const std::uint32_t x0 = clamp_to(floor_div(sx, 256), image.width);
      const std::uint32_t x1 = clamp_to(floor_div(sx, 256) + 1, image.width);
      const std::uint8_t* p00 = texel_at(image, x0, y0);
      const std::uint8_t* p01 = texel_at(image, x1, y0);
      const std::uint8_t* p10 = texel_at(image, x0, y1);
      const std::uint8_t* p11 = texel_at(image, x1, y1);
      std::uint8_t* target = out.pixels.data() + (std::uint64_t{y} * width + x) * kTexelBytes;
      for (std::size_t channel = 0; channel < kTexelBytes; ++channel) {
        const std::int64_t top = (256 - fx) * p00[channel] + fx * p01[channel];
        const std::int64_t bottom = (256 - fx) * p10[channel] + fx * p11[channel];
        target[channel] = static_cast<std::uint8_t>((top * (256 - fy) + bottom * fy + 32768) >> 16);
      }
    }
  }
  return out;
}

DdsImage resize_checked(const DdsImage& image, std::uint32_t width, std::uint32_t height) {
  DdsImage current = image;
  while (std::uint64_t{current.width} >= 2ull * width && std::uint64_t{current.height} >= 2ull * height) {
    current = halve_checked(current);
  }
  while (2ull * current.width <= width && 2ull * current.height <= height) {
    current = enlarge_checked(current);
  }
  if (current.width == width && current.height == height) {
    return current;
  }
  return bilinear(current, width, height);
}

Bc3Level encode_checked(const DdsImage& image) {
  const std::uint32_t across = blocks_across(image.width);
  const std::uint32_t down = blocks_across(image.height);
  Bc3Level level;
  level.reserve(std::uint64_t{across} * down * kBc3BlockBytes);
  for (std::uint32_t by = 0; by < down; ++by) {
    for (std::uint32_t bx = 0; bx < across; ++bx) {
      BlockTexels texels;
      std::array<std::uint8_t, 16> alphas;
      for (std::uint32_t i = 0; i < 16; ++i) {
        // Edge texels repeat into partial blocks.
        const std::uint32_t x = std::min(bx * kBlockSide + i % kBlockSide, image.width - 1);
        const std::uint32_t y = std::min(by * kBlockSide + i / kBlockSide, image.height - 1);
        const std::uint8_t* texel = texel_at(image, x, y);
        texels[i] = {texel[0], texel[1], texel[2], texel[3]};
        alphas[i] = texel[3];
      }
      for (const std::uint8_t byte : encode_alpha_block(alphas)) {
        level.push_back(std::byte{byte});
      }
      for (const std::uint8_t byte : encode_colour_block(texels)) {
        level.push_back(std::byte{byte});
      }
    }
  }
  return level;
}

std::vector<Bc3Level> chain_checked(const DdsImage& image) {
  std::vector<Bc3Level> levels;
  DdsImage current = image;
  while (true) {
    levels.push_back(encode_checked(current));
    if (current.width == 1 && current.height == 1) {
      return levels;
    }
    current = halve_checked(current);
  }
}

constexpr AlphaBlock kOpaqueAlpha{255, 255, 0, 0, 0, 0, 0, 0};

void append(Bc3Level& level, const std::array<std::uint8_t, 8>& half) {
  for (const std::uint8_t byte : half) {
    level.push_back(std::byte{byte});
  }
}

std::uint64_t block_error(const BlockTexels& reference, const BlockTexels& decoded) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    sum += squared_distance(reference[i], decoded[i]);
  }
  return sum;
}

// A BC1 block of three opaque colours rebuilt as a four-colour block: keep one end point and
// extrapolate the other so that the old colours land on palette entries again, or re-encode.
ColourBlock three_colours_as_four(const std::uint8_t* block) {
  const BlockTexels reference = decode_colour(block, true);
  const std::uint16_t colour0 = colour0_of(block);
  const std::uint16_t colour1 = colour1_of(block);
  const Texel c0 = expand_565(colour0);
  const Texel c1 = expand_565(colour1);

  ColourBlock best = encode_colour_block(reference);
  std::uint64_t best_error = block_error(reference, decode_colour(best.data(), false));

  // keep: the end point kept as colour0; toward: the one extrapolated past; remap: old index -> new.
  const auto try_extrapolated = [&](std::uint16_t kept, const Texel& keep, const Texel& toward,
                                    const std::array<std::uint8_t, 3>& remap) {
    std::array<int, 3> extrapolated{};
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const int value = static_cast<int>(floor_div(3 * toward[channel] - keep[channel] + 1, 2));
      if (value < 0 || value > 255) {
        return;
      }
      extrapolated[channel] = value;
    }
    std::array<std::uint8_t, 16> indices;
    for (std::size_t i = 0; i < 16; ++i) {
      indices[i] = remap[colour_index(block, i)];
    }
    const ColourBlock candidate =
        pack_colour_block(kept, quantise_565(extrapolated[0], extrapolated[1], extrapolated[2]), indices);
    const std::uint64_t error = block_error(reference, decode_colour(candidate.data(), false));
    if (error < best_error) {
      best = candidate;
      best_error = error;
    }
  };
  try_extrapolated(colour0, c0, c1, {0, 3, 2});
  try_extrapolated(colour1, c1, c0, {3, 0, 2});
  return best;
}

void transcode_bc1(const std::uint8_t* block, Bc3Level& out) {
  const std::uint16_t colour0 = colour0_of(block);
  const std::uint16_t colour1 = colour1_of(block);
  if (colour0 > colour1) {
    append(out, kOpaqueAlpha);
    append(out, {block[0], block[1], block[2], block[3], block[4], block[5], block[6], block[7]});
    return;
  }
  bool transparent = false;
  for (std::size_t i = 0; i < 16; ++i) {
    transparent = transparent || colour_index(block, i) == 3;
  }
  if (transparent) {
    const BlockTexels texels = decode_colour(block, true);
    std::array<std::uint8_t, 16> alphas;
    for (std::size_t i = 0; i < 16; ++i) {
      alphas[i] = texels[i][3];
    }
    append(out, encode_alpha_block(alphas));
    append(out, encode_colour_block(texels));
    return;
  }
  append(out, kOpaqueAlpha);
  append(out, three_colours_as_four(block));
}

}  // namespace

std::expected<Header, FormatError> Header::parse(zarn_base::ByteView bytes) {
  if (bytes.size() < kHeaderBytes) {
    return std::unexpected(invalid("not a DDS texture"));
  }
  const auto field = [&](std::uint64_t offset) { return bin::load_le<std::uint32_t>(bytes.data() + offset); };
  if (field(Field::kMagic) != kMagic || field(Field::kHeaderSize) != kHeaderSize) {
    return std::unexpected(invalid("not a DDS texture"));
  }
  Header header;
  header.height = field(Field::kHeight);
  header.width = field(Field::kWidth);
  if (header.width < 1 || header.width > kMaxSide || header.height < 1 || header.height > kMaxSide) {
    return std::unexpected(bad_size(header.width, header.height));
  }
  const std::uint32_t flags = field(Field::kPixelFlags);
  if (flags & kFlagFourCc) {
    const auto fourcc = zarn_base::as_chars(bytes.subspan(Field::kFourCc, 4));
    if (fourcc == "DXT1") {
      header.format = Dxt1{};
    } else if (fourcc == "DXT3") {
      header.format = Dxt3{};
    } else if (fourcc == "DXT5") {
      header.format = Dxt5{};
    } else {
      return std::unexpected(invalid(fmt::format("unsupported compression {}", zarn_base::debug_quoted(zarn_base::utf8_lossy(fourcc)))));
    }
  } else {
    const std::uint32_t bits = field(Field::kBits);
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
      return std::unexpected(invalid(fmt::format("{}-bit texels", bits)));
    }
    Uncompressed plain{bits, field(Field::kRedMask), field(Field::kGreenMask), field(Field::kBlueMask), 0};
    if (flags & kFlagLuminance) {
      plain.green_mask = plain.blue_mask = plain.red_mask;
    }
    if (flags & kFlagAlphaMask) {
      plain.alpha_mask = field(Field::kAlphaMask);
    }
    header.format = plain;
  }
  header.mip_count = std::max(field(Field::kMipCount), 1u);
  const std::uint32_t full_chain = static_cast<std::uint32_t>(std::bit_width(std::max(header.width, header.height)));
  header.levels = std::min(header.mip_count, full_chain);
  return header;
}

std::uint32_t Header::level_width(std::uint32_t level) const { return halved(width, level); }
std::uint32_t Header::level_height(std::uint32_t level) const { return halved(height, level); }

LevelRange Header::level_range(std::uint32_t level) const {
  // Past level 31 every level is 1×1, so the sum is closed-form there.
  constexpr std::uint32_t kDistinctLevels = 32;
  std::uint64_t offset = data_offset;
  for (std::uint32_t k = 0; k < std::min(level, kDistinctLevels); ++k) {
    offset += level_bytes(format, level_width(k), level_height(k));
  }
  if (level > kDistinctLevels) {
    offset += std::uint64_t{level - kDistinctLevels} * level_bytes(format, 1, 1);
  }
  return {offset, level_bytes(format, level_width(level), level_height(level))};
}

std::expected<DdsImage, FormatError> decode(zarn_base::ByteView bytes, std::uint32_t level) {
  const auto header = Header::parse(bytes);
  if (!header) {
    return std::unexpected(header.error());
  }
  std::uint32_t chosen = std::min(level, header->levels - 1);
  LevelRange range = header->level_range(chosen);
  if (range.offset + range.length > bytes.size() && chosen != 0) {
    chosen = 0;
    range = header->level_range(0);
  }
  if (range.offset + range.length > bytes.size()) {
    return std::unexpected(texels_missing());
  }
  return decode_level(*header, zarn_base::as_u8(bytes.data() + range.offset), header->level_width(chosen),
                      header->level_height(chosen));
}

std::expected<std::vector<std::uint8_t>, FormatError> decode_bc3(zarn_base::ByteView blocks, std::uint32_t width,
                                                                 std::uint32_t height) {
  if (width == 0 || height == 0) {
    return std::unexpected(bad_size(width, height));
  }
  std::vector<std::uint8_t> pixels(std::uint64_t{width} * height * kTexelBytes, 0);
  const std::uint32_t across = blocks_across(width);
  const std::uint64_t needed = std::uint64_t{across} * blocks_across(height);
  const std::uint64_t count = std::min<std::uint64_t>(blocks.size() / kBc3BlockBytes, needed);
  for (std::uint64_t n = 0; n < count; ++n) {
    const std::uint8_t* block = zarn_base::as_u8(blocks.data() + n * kBc3BlockBytes);
    place_block(pixels, width, height, static_cast<std::uint32_t>(n % across), static_cast<std::uint32_t>(n / across),
                decode_block(Dxt5{}, block));
  }
  return pixels;
}

std::expected<std::vector<Bc3Level>, FormatError> to_bc3_levels(zarn_base::ByteView bytes, std::uint32_t side) {
  if (!std::has_single_bit(side)) {
    return std::unexpected(invalid(fmt::format("a side of {} (not a power of two)", side)));
  }
  const auto header = Header::parse(bytes);
  if (!header) {
    return std::unexpected(header.error());
  }
  const std::uint32_t chain_length = static_cast<std::uint32_t>(std::countr_zero(side)) + 1;
  if (!std::holds_alternative<Uncompressed>(header->format)) {
    for (std::uint32_t first = 0; first < header->levels; ++first) {
      if (header->level_width(first) != side || header->level_height(first) != side) {
        continue;
      }
      if (first + chain_length > header->levels) {
        break;
      }
      std::vector<Bc3Level> chain;
      for (std::uint32_t k = first; k < first + chain_length; ++k) {
        const LevelRange range = header->level_range(k);
        if (range.offset + range.length > bytes.size()) {
          break;
        }
        auto level = blocks_to_bc3(*header, bytes.subspan(range.offset, range.length));
        if (!level) {
          return std::unexpected(level.error());
        }
        chain.push_back(std::move(*level));
      }
      if (chain.size() == chain_length) {
        return chain;
      }
      break;
    }
  }

  std::uint32_t source_level = 0;
  for (std::uint32_t k = 0; k < header->levels; ++k) {
    if (std::max(header->level_width(k), header->level_height(k)) >= side) {
      source_level = k;
    }
  }
  const auto picture = decode(bytes, source_level);
  if (!picture) {
    return std::unexpected(picture.error());
  }
  return chain_checked(resize_checked(*picture, side, side));
}

std::expected<std::vector<Bc3Level>, FormatError> bc3_levels(const DdsImage& image) {
  if (auto checked = check_image(image); !checked) {
    return std::unexpected(checked.error());
  }
  return chain_checked(image);
}

std::expected<Bc3Level, FormatError> encode_bc3(const DdsImage& image) {
  if (image.width == 0 || image.height == 0) {
    return Bc3Level{};
  }
  if (auto checked = check_image(image); !checked) {
    return std::unexpected(checked.error());
  }
  return encode_checked(image);
}

std::expected<DdsImage, FormatError> resize(const DdsImage& image, std::uint32_t width, std::uint32_t height) {
  if (auto checked = check_image(image); !checked) {
    return std::unexpected(checked.error());
  }
  if (width == 0 || height == 0) {
    return std::unexpected(bad_size(width, height));
  }
  return resize_checked(image, width, height);
}

std::expected<DdsImage, FormatError> halve(const DdsImage& image) {
  if (auto checked = check_image(image); !checked) {
    return std::unexpected(checked.error());
  }
  return halve_checked(image);
}

std::expected<DdsImage, FormatError> enlarge(const DdsImage& image) {
  if (auto checked = check_image(image); !checked) {
    return std::unexpected(checked.error());
  }
  return enlarge_checked(image);
}

std::expected<BlockTexels, FormatError> dxt1(zarn_base::ByteView block, bool transparent_mode) {
  if (block.size() < kBc1BlockBytes) {
    return std::unexpected(FormatError::eof(0, kBc1BlockBytes));
  }
  return decode_colour(zarn_base::as_u8(block.data()), transparent_mode);
}

std::array<std::uint8_t, 8> alpha_table(std::uint8_t a0, std::uint8_t a1) {
  std::array<std::uint8_t, 8> table{a0, a1, 0, 0, 0, 0, 0, 0};
  if (a0 > a1) {
    for (int k = 1; k <= 6; ++k) {
      table[static_cast<std::size_t>(k + 1)] = static_cast<std::uint8_t>(((7 - k) * a0 + k * a1 + 3) / 7);
    }
  } else {
    for (int k = 1; k <= 4; ++k) {
      table[static_cast<std::size_t>(k + 1)] = static_cast<std::uint8_t>(((5 - k) * a0 + k * a1 + 2) / 5);
    }
    table[6] = 0;
    table[7] = 255;
  }
  return table;
}

AlphaBlock encode_alpha_block(const std::array<std::uint8_t, 16>& alphas) {
  const auto [lowest, highest] = std::minmax_element(alphas.begin(), alphas.end());
  if (*lowest == *highest) {
    return {*lowest, *lowest, 0, 0, 0, 0, 0, 0};
  }
  const auto table = alpha_table(*highest, *lowest);
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    std::uint64_t best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (std::size_t k = 0; k < 8; ++k) {
      const int distance = std::abs(int{table[k]} - int{alphas[i]});
      if (distance < best_distance) {
        best = k;
        best_distance = distance;
      }
    }
    bits |= best << (3 * i);
  }
  AlphaBlock block{*highest, *lowest};
  for (std::size_t i = 0; i < 6; ++i) {
    block[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  return block;
}

MeasuredBlock colour_block(const BlockTexels& texels, std::uint16_t a, std::uint16_t b) {
  const std::uint16_t colour0 = std::max(a, b);
  const std::uint16_t colour1 = std::min(a, b);
  std::array<std::uint8_t, 16> indices{};
  std::uint64_t error = 0;
  if (colour0 == colour1) {
    const Texel only = expand_565(colour0);
    for (const Texel& texel : texels) {
      error += squared_distance(texel, only);
    }
    return {pack_colour_block(colour0, colour1, indices), error};
  }
  const auto palette = four_colours(colour0, colour1);
  for (std::size_t i = 0; i < 16; ++i) {
    std::uint32_t best_distance = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint32_t distance = squared_distance(texels[i], palette[k]);
      if (distance < best_distance) {
        best_distance = distance;
        indices[i] = static_cast<std::uint8_t>(k);
      }
    }
    error += best_distance;
  }
  return {pack_colour_block(colour0, colour1, indices), error};
}

ColourBlock encode_colour_block(const BlockTexels& texels) {
  // Principal axis of the colours: integer covariance of 16× deviations, then power iteration.
  std::array<std::int64_t, 3> sums{};
  for (const Texel& texel : texels) {
    for (std::size_t c = 0; c < 3; ++c) {
      sums[c] += texel[c];
    }
  }
  std::array<std::array<std::int64_t, 3>, 3> products{};
  for (const Texel& texel : texels) {
    std::array<std::int64_t, 3> deviation;
    for (std::size_t c = 0; c < 3; ++c) {
      deviation[c] = 16 * std::int64_t{texel[c]} - sums[c];
    }
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) {
        products[r][c] += deviation[r] * deviation[c];
      }
    }
  }
  std::array<std::array<double, 3>, 3> matrix;
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      matrix[r][c] = static_cast<double>(products[r][c]);
    }
  }
  std::array<double, 3> axis{1, 0, 0};
  if (products[2][2] > products[0][0] && products[2][2] > products[1][1]) {
    axis = {0, 0, 1};
  } else if (products[1][1] > products[0][0]) {
    axis = {0, 1, 0};
  }
  constexpr int kPowerRounds = 8;
  for (int round = 0; round < kPowerRounds; ++round) {
    std::array<double, 3> next{};
    for (std::size_t r = 0; r < 3; ++r) {
      next[r] = matrix[r][0] * axis[0] + matrix[r][1] * axis[1] + matrix[r][2] * axis[2];
    }
    const double largest = std::max({std::abs(next[0]), std::abs(next[1]), std::abs(next[2])});
    if (largest == 0) {
      break;
    }
    for (std::size_t r = 0; r < 3; ++r) {
      axis[r] = next[r] / largest;
    }
  }

  std::size_t high = 0;
  std::size_t low = 0;
  double high_projection = -std::numeric_limits<double>::infinity();
  double low_projection = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < 16; ++i) {
    const double projection = texels[i][0] * axis[0] + texels[i][1] * axis[1] + texels[i][2] * axis[2];
    if (projection > high_projection) {
      high_projection = projection;
      high = i;
    }
    if (projection < low_projection) {
      low_projection = projection;
      low = i;
    }
  }
  const auto quantised = [](const Texel& texel) { return quantise_565(texel[0], texel[1], texel[2]); };
  MeasuredBlock best = colour_block(texels, quantised(texels[high]), quantised(texels[low]));

  // Least-squares refit of both end points to the first candidate's palette choices.
  constexpr std::array<double, 4> kWeightOfIndex{1.0, 0.0, 2.0 / 3.0, 1.0 / 3.0};
  double tt = 0, tu = 0, uu = 0;
  std::array<double, 3> tc{}, uc{};
  for (std::size_t i = 0; i < 16; ++i) {
    const double t = kWeightOfIndex[colour_index(best.block.data(), i)];
    const double u = 1 - t;
    tt += t * t;
    tu += t * u;
    uu += u * u;
    for (std::size_t c = 0; c < 3; ++c) {
      tc[c] += t * texels[i][c];
      uc[c] += u * texels[i][c];
    }
  }
  const double determinant = tt * uu - tu * tu;
  if (std::abs(determinant) < 1e-9) {
    return best.block;
  }
  std::array<int, 3> at_one{}, at_zero{};
  const auto to_channel = [](double value) {
    return static_cast<int>(std::clamp(std::round(value), 0.0, 255.0));
  };
  for (std::size_t c = 0; c < 3; ++c) {
    at_one[c] = to_channel((uu * tc[c] - tu * uc[c]) / determinant);
    at_zero[c] = to_channel((tt * uc[c] - tu * tc[c]) / determinant);
  }
  const MeasuredBlock refit = colour_block(texels, quantise_565(at_one[0], at_one[1], at_one[2]),
                                           quantise_565(at_zero[0], at_zero[1], at_zero[2]));
  return refit.error < best.error ? refit.block : best.block;
}

std::expected<Bc3Level, FormatError> blocks_to_bc3(const Header& header, zarn_base::ByteView level) {
  if (std::holds_alternative<Uncompressed>(header.format)) {
    return std::unexpected(invalid("uncompressed texels are not blocks"));
  }
  if (std::holds_alternative<Dxt5>(header.format)) {
    return Bc3Level(level.begin(), level.end());
  }
  const std::uint64_t size = block_bytes(header.format);
  const std::uint64_t count = level.size() / size;
  Bc3Level out;
  out.reserve(count * kBc3BlockBytes);
  for (std::uint64_t n = 0; n < count; ++n) {
    const std::uint8_t* block = zarn_base::as_u8(level.data() + n * size);
    if (std::holds_alternative<Dxt1>(header.format)) {
      transcode_bc1(block, out);
    } else {
      append(out, encode_alpha_block(explicit_alphas(block)));
      append(out, {block[8], block[9], block[10], block[11], block[12], block[13], block[14], block[15]});
    }
  }
  return out;
}

}  // namespace zarn_formats::dds
