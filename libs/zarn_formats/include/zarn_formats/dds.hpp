// DDS textures and block compression: reads DDS files (BC1, BC2 and BC3 blocks, or uncompressed
// texels through channel masks) and turns them into RGBA pictures or BC3 mip chains of a requested
// square side, with a deterministic BC3 encoder and the resampling filters that reach that side.
// Used by the model library (on its loader thread) and by the menu theme. Opens no file, keeps no
// state and starts no thread: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <variant>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/error.hpp"

namespace zarn_formats::dds {

struct Dxt1 {
  friend bool operator==(const Dxt1&, const Dxt1&) = default;
};
struct Dxt3 {
  friend bool operator==(const Dxt3&, const Dxt3&) = default;
};
struct Dxt5 {
  friend bool operator==(const Dxt5&, const Dxt5&) = default;
};
// Texels of bits/8 little-endian bytes, each channel picked out by its mask (a zero mask gives 0
// for a colour and 255 for alpha).
struct Uncompressed {
  std::uint32_t bits = 32;  // 8, 16, 24 or 32
  std::uint32_t red_mask = 0;
  std::uint32_t green_mask = 0;
  std::uint32_t blue_mask = 0;
  std::uint32_t alpha_mask = 0;
  friend bool operator==(const Uncompressed&, const Uncompressed&) = default;
};
using DdsFormat = std::variant<Dxt1, Dxt3, Dxt5, Uncompressed>;

// The byte range of one mip level within the file.
struct LevelRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  friend bool operator==(const LevelRange&, const LevelRange&) = default;
};

inline constexpr std::uint64_t kHeaderBytes = 128;
inline constexpr std::uint32_t kMaxSide = 16384;

struct Header {
  DdsFormat format;
  std::uint64_t data_offset = kHeaderBytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t levels = 1;     // the usable levels: the declared count, at most a full chain
  std::uint32_t mip_count = 1;  // the declared count, at least 1

  // Checks and reads the header. Fails with Invalid "DDS": "not a DDS texture", "bad size {w}x{h}",
  // "unsupported compression {fourcc}" or "{bits}-bit texels".
  static std::expected<Header, FormatError> parse(zarn_base::ByteView bytes);

  // Where level `level` lies in the file (levels follow each other, largest first). Checks nothing
  // against the file: the range may reach past its end.
  LevelRange level_range(std::uint32_t level) const;

  // The sides of level `level`: each side halved `level` times, at least 1.
  std::uint32_t level_width(std::uint32_t level) const;
  std::uint32_t level_height(std::uint32_t level) const;

  friend bool operator==(const Header&, const Header&) = default;
};

// A picture of width × height texels, row-major, four bytes each: red, green, blue, alpha.
struct DdsImage {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const DdsImage&, const DdsImage&) = default;
};

// One texel (red, green, blue, alpha) and the 16 texels of a 4×4 block, row by row.
using Texel = std::array<std::uint8_t, 4>;
using BlockTexels = std::array<Texel, 16>;
using AlphaBlock = std::array<std::uint8_t, 8>;
using ColourBlock = std::array<std::uint8_t, 8>;
// One BC3 level: 16-byte blocks (alpha half, then colour half), row-major.
using Bc3Level = zarn_base::Bytes;

// Decodes mip level `level` (clamped to the last usable one) of a DDS file. A level whose bytes lie
// beyond the file falls back to level 0; when level 0 is missing: Invalid "texels missing".
// Header errors as Header::parse.
std::expected<DdsImage, FormatError> decode(zarn_base::ByteView bytes, std::uint32_t level);

// The texels of a width × height picture held in BC3 blocks. A trailing partial block is ignored;
// texels no block reaches stay (0, 0, 0, 0). A zero side: Invalid "bad size {w}x{h}".
std::expected<std::vector<std::uint8_t>, FormatError> decode_bc3(zarn_base::ByteView blocks, std::uint32_t width,
                                                                 std::uint32_t height);

// The BC3 chain (side × side down to 1×1) of a DDS file's picture: the file's own levels when it
// has that side, else its picture resampled. Fails for a side that is not a power of two
// ("a side of {side} (not a power of two)") or as `decode`.
std::expected<std::vector<Bc3Level>, FormatError> to_bc3_levels(zarn_base::ByteView bytes, std::uint32_t side);

// The BC3 chain of a picture and all its halvings down to 1×1. A zero side: "bad size {w}x{h}";
// fewer texels than the sides need: "texels missing".
std::expected<std::vector<Bc3Level>, FormatError> bc3_levels(const DdsImage& image);

// One BC3 level of a picture; deterministic (the same picture gives the same bytes). A picture
// with a zero side gives an empty level; fewer texels than the sides need: "texels missing".
std::expected<Bc3Level, FormatError> encode_bc3(const DdsImage& image);

// Resampling to width × height (halving and enlarging by steps, then bilinear), halving (2×2
// means) and enlarging (Catmull-Rom, clamped against ringing). The picture must have both sides at
// least 1 and all its texels, and `resize` targets must be at least 1: else "bad size {w}x{h}" or
// "texels missing".
std::expected<DdsImage, FormatError> resize(const DdsImage& image, std::uint32_t width, std::uint32_t height);
std::expected<DdsImage, FormatError> halve(const DdsImage& image);
std::expected<DdsImage, FormatError> enlarge(const DdsImage& image);

// The 16 texels of an 8-byte BC1 colour block. With `transparent_mode`, a block whose colour0 is
// not above colour1 has three colours and transparent black. Fewer than 8 bytes: Eof {0, 8}.
std::expected<BlockTexels, FormatError> dxt1(zarn_base::ByteView block, bool transparent_mode);

// The eight alpha values of a BC3 alpha block with end points a0 and a1.
std::array<std::uint8_t, 8> alpha_table(std::uint8_t a0, std::uint8_t a1);

// A BC3 alpha block for 16 alphas (texel 0 first).
AlphaBlock encode_alpha_block(const std::array<std::uint8_t, 16>& alphas);

// A four-colour BC1 colour block for 16 texels (alpha ignored).
ColourBlock encode_colour_block(const BlockTexels& texels);

// A colour block with end points a and b (5:6:5; the larger becomes colour0), each texel on its
// nearest palette entry, and the summed squared RGB error of that choice.
struct MeasuredBlock {
  ColourBlock block{};
  std::uint64_t error = 0;
};
MeasuredBlock colour_block(const BlockTexels& texels, std::uint16_t a, std::uint16_t b);

// One level of the file's own BC1, BC2 or BC3 blocks transcoded to BC3. `level` holds the
// level's bytes; blocks beyond its whole blocks are ignored. An uncompressed header: Invalid.
std::expected<Bc3Level, FormatError> blocks_to_bc3(const Header& header, zarn_base::ByteView level);

}  // namespace zarn_formats::dds
