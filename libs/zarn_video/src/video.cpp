#include "zarn_video/video.hpp"

#include <algorithm>
#include <cstring>

namespace zarn_video::video {
namespace {

constexpr std::uint32_t kBlock = 4;
constexpr std::array<std::uint32_t, 64> kRunLengths = [] {
  std::array<std::uint32_t, 64> lengths{};
  for (std::uint32_t i = 0; i < 59; ++i) lengths[i] = i + 1;
  lengths[59] = 128;
  lengths[60] = 256;
  lengths[61] = 512;
  lengths[62] = 1024;
  lengths[63] = 2048;
  return lengths;
}();

enum BlockKind : std::uint32_t { kTwoColour = 0, kFull = 1, kSkip = 2, kSolid = 3 };
enum class FullMode { Full, Double, Half };

inline void set_row(std::uint8_t* row, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  row[0] = a;
  row[1] = b;
  row[2] = c;
  row[3] = d;
}

}  // namespace

std::vector<std::uint8_t> VideoFrame::expand(unsigned line_count) const {
  std::array<std::array<std::uint8_t, 4>, 256> colours{};
  for (std::size_t i = 0; i < 256; ++i) {
    colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 255};
  }
  const unsigned lines = line_count == 2 ? 2 : 1;
  const std::size_t row_bytes = std::size_t{width} * 4;
  std::vector<std::uint8_t> rgba(row_bytes * height * lines);
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* out = rgba.data() + y * lines * row_bytes;
    const std::uint8_t* in = pixels.data() + y * width;
    for (std::size_t x = 0; x < width; ++x) {
      std::memcpy(out + 4 * x, colours[in[x]].data(), 4);
    }
    if (lines == 2) {
      std::memcpy(out + row_bytes, out, row_bytes);
    }
  }
  return rgba;
}

std::expected<void, VideoError> decode_frame(bits::BitReader& reader, huffman::VideoTrees& trees,
                                             std::span<std::uint8_t> buffer, std::uint32_t width,
                                             std::uint32_t height, bool smk4) {
  const std::uint32_t per_row = width / kBlock;
  const std::uint64_t blocks = std::uint64_t{per_row} * (height / kBlock);
  std::uint64_t block = 0;
  while (block < blocks) {
    const auto type = trees.type_.decode(reader);
    if (!type) {
      return std::unexpected(type.error());
    }
    const std::uint32_t kind = *type & 3;
    const std::uint64_t end = std::min<std::uint64_t>(block + kRunLengths[(*type >> 2) & 63], blocks);
    const auto data = static_cast<std::uint8_t>(*type >> 8);
    FullMode mode = FullMode::Full;
    if (kind == kFull && smk4) {
      const auto doubled = reader.bit();
      if (!doubled) return std::unexpected(doubled.error());
      if (*doubled) {
        mode = FullMode::Double;
      } else {
        const auto half = reader.bit();
        if (!half) return std::unexpected(half.error());
        mode = *half ? FullMode::Half : FullMode::Full;
      }
    }
    if (kind == kSkip) {
      block = end;
      continue;
    }
    for (; block < end; ++block) {
      const std::size_t x = (block % per_row) * kBlock;
      const std::size_t y = (block / per_row) * kBlock;
      std::uint8_t* rows[kBlock];
      for (std::size_t r = 0; r < kBlock; ++r) rows[r] = buffer.data() + (y + r) * width + x;
      switch (kind) {
        case kTwoColour: {
          const auto colours = trees.mclr.decode(reader);
          if (!colours) return std::unexpected(colours.error());
          const auto map = trees.mmap.decode(reader);
          if (!map) return std::unexpected(map.error());
          const auto high = static_cast<std::uint8_t>(*colours >> 8);
          const auto low = static_cast<std::uint8_t>(*colours & 0xFF);
          for (std::size_t r = 0; r < kBlock; ++r) {
            for (std::size_t column = 0; column < kBlock; ++column) {
              rows[r][column] = ((*map >> (4 * r + column)) & 1) != 0 ? high : low;
            }
          }
          break;
        }
        case kFull: {
          if (mode == FullMode::Full) {
            for (std::size_t r = 0; r < kBlock; ++r) {
              const auto a = trees.full.decode(reader);
              if (!a) return std::unexpected(a.error());
              const auto b = trees.full.decode(reader);
              if (!b) return std::unexpected(b.error());
              set_row(rows[r], *b & 0xFF, *b >> 8, *a & 0xFF, *a >> 8);
            }
          } else {
            for (std::size_t r = 0; r < kBlock; r += 2) {
              const auto a = trees.full.decode(reader);
              if (!a) return std::unexpected(a.error());
              if (mode == FullMode::Double) {
                set_row(rows[r], *a & 0xFF, *a & 0xFF, *a >> 8, *a >> 8);
              } else {
                const auto b = trees.full.decode(reader);
                if (!b) return std::unexpected(b.error());
                set_row(rows[r], *b & 0xFF, *b >> 8, *a & 0xFF, *a >> 8);
              }
              std::memcpy(rows[r + 1], rows[r], kBlock);
            }
          }
          break;
        }
        default:  // solid
          for (std::size_t r = 0; r < kBlock; ++r) std::memset(rows[r], data, kBlock);
          break;
      }
    }
  }
  return {};
}

}  // namespace zarn_video::video
