#include "zarn_formats/dds.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_formats/bin.hpp"
#include "zarn_formats/testing/dds_writer.hpp"
#include "zarn_formats/testing/le_buffer.hpp"

extern char** environ;

namespace zarn_formats::dds {
namespace {

using testing::dds_chain_bytes;
using testing::patch;
using testing::random_bytes;
using testing::write_dds;

[[maybe_unused]] std::string invalid(const std::string& detail) { return "Invalid { what: \"DDS\", detail: \"" + detail + "\" }"; }

template <class T>
[[maybe_unused]] std::string outcome(const std::expected<T, FormatError>& result) {
  return result ? "ok" : result.error().debug();
}

// ImageMagick's own DDS reader: an independent decoder to check ours against.
std::optional<std::filesystem::path> imagemagick() {
  for (const char* candidate : {"/usr/bin/convert-im6.q16", "/usr/bin/convert-im6", "/usr/bin/convert"}) {
    if (std::filesystem::exists(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

// The RGBA bytes ImageMagick decodes from a DDS file, or none when it fails.
std::optional<std::vector<std::uint8_t>> decode_with_imagemagick(const zarn_base::Bytes& file) {
  const auto tool = imagemagick();
  if (!tool) {
    return std::nullopt;
  }
  zarn_base::testing::TempDir dir;
  const auto input = dir.write("in.dds", file);
  const auto output = dir / "out.rgba";
  const std::string input_arg = "dds:" + input.string();
  const std::string output_arg = "rgba:" + output.string();
  std::vector<std::string> args = {tool->string(), input_arg, "-depth", "8", output_arg};
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, tool->c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return std::nullopt;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  std::ifstream in(output, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}


DdsImage flat_image(std::uint32_t width, std::uint32_t height, Texel colour) {
  DdsImage image{{}, width, height};
  for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
    image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
  }
  return image;
}

Texel texel(const DdsImage& image, std::uint32_t x, std::uint32_t y) {
  const auto* at = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
  return {at[0], at[1], at[2], at[3]};
}

// The largest difference of any channel of any texel.
int largest_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  int largest = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
  }
  return largest;
}

zarn_base::Bytes header_of(std::uint32_t width, std::uint32_t height, std::uint32_t mips, const DdsFormat& format) {
  return testing::dds_header(width, height, mips, format);
}

TEST(DdsHeader, RefusesWhatItCannotRead) {
  struct Case {
    std::string name;
    std::function<void(zarn_base::Bytes&)> damage;
    std::string expected;
  };
  const Case cases[] = {
      {"127 bytes", [](auto& b) { b.resize(127); }, invalid("not a DDS texture")},
      {"header size 123", [](auto& b) { patch<std::uint32_t>(b, 4, 123); }, invalid("not a DDS texture")},
      {"magic without its blank", [](auto& b) { b[3] = std::byte{'X'}; }, invalid("not a DDS texture")},
      {"width 0", [](auto& b) { patch<std::uint32_t>(b, 16, 0); }, invalid("bad size 0x8")},
      {"width 16385", [](auto& b) { patch<std::uint32_t>(b, 16, 16385); }, invalid("bad size 16385x8")},
      {"height 16385", [](auto& b) { patch<std::uint32_t>(b, 12, 16385); }, invalid("bad size 8x16385")},
      {"FourCC DX10", [](auto& b) { patch<std::uint32_t>(b, 84, 0x30315844); },
       invalid("unsupported compression \"DX10\"")},
      {"FourCC DXT2", [](auto& b) { patch<std::uint32_t>(b, 84, 0x32545844); },
       invalid("unsupported compression \"DXT2\"")},
      {"FourCC with odd bytes", [](auto& b) { patch<std::uint32_t>(b, 84, 0xFF0A2241); },
       invalid("unsupported compression \"A\\\"\\n\xEF\xBF\xBD\"")},
      {"12-bit texels",
       [](auto& b) {
         patch<std::uint32_t>(b, 80, 0);
         patch<std::uint32_t>(b, 88, 12);
       },
       invalid("12-bit texels")},
      {"largest sides", [](auto& b) { patch<std::uint32_t>(b, 12, 16384), patch<std::uint32_t>(b, 16, 16384); }, "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = header_of(8, 8, 1, Dxt5{});
    c.damage(bytes);
    EXPECT_EQ(outcome(Header::parse(bytes)), c.expected);
  }
}

TEST(DdsHeader, CountsUsableLevelsAndReadsMasks) {
  auto zero_mips = Header::parse(header_of(8, 8, 0, Dxt1{})).value();
  EXPECT_EQ(zero_mips.levels, 1u);
  EXPECT_EQ(zero_mips.mip_count, 1u);
  auto too_many = Header::parse(header_of(256, 64, 20, Dxt1{})).value();
  EXPECT_EQ(too_many.levels, 9u);
  EXPECT_EQ(too_many.mip_count, 20u);

  auto luminance = Header::parse(testing::dds_header(4, 4, 1, Uncompressed{8, 0xFF, 0, 0, 0}, testing::kDdsLuminance))
                       .value();
  EXPECT_EQ(luminance.format, (DdsFormat{Uncompressed{8, 0xFF, 0xFF, 0xFF, 0}}));
  // The alpha mask counts only with its flag.
  auto no_alpha_flag = header_of(4, 4, 1, Uncompressed{32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000});
  patch<std::uint32_t>(no_alpha_flag, 80, 0x40);
  EXPECT_EQ(Header::parse(no_alpha_flag).value().format, (DdsFormat{Uncompressed{32, 0xFF, 0xFF00, 0xFF0000, 0}}));
}

TEST(DdsHeader, LevelRangesFollowEachOther) {
  Header header = Header::parse(header_of(10, 3, 4, Dxt1{})).value();
  // 10x3: 3x1 blocks, 5x1: 2x1, 2x1: 1x1, 1x1: 1x1; 8 bytes a block.
  EXPECT_EQ(header.level_range(0), (LevelRange{128, 24}));
  EXPECT_EQ(header.level_range(1), (LevelRange{152, 16}));
  EXPECT_EQ(header.level_range(3), (LevelRange{176, 8}));
  EXPECT_EQ(header.level_range(40), (LevelRange{128 + 24 + 16 + 8 * 38, 8}));
  header.format = Uncompressed{24, 0xFF, 0xFF00, 0xFF0000, 0};
  EXPECT_EQ(header.level_range(1), (LevelRange{128 + 90, 15}));
}

TEST(DdsDecode, MatchesAnIndependentDecoder) {
  ASSERT_TRUE(imagemagick()) << "ImageMagick (the imagemagick package) is needed to check the decoder";
  struct Case {
    std::string name;
    DdsFormat format;
    std::uint32_t width, height;
    bool end_points_only;  // no interpolated colour or alpha: the decoders must agree exactly
  };
  const Case cases[] = {
      {"DXT1", Dxt1{}, 32, 16, false},          {"DXT1 partial blocks", Dxt1{}, 13, 7, false},
      {"DXT3", Dxt3{}, 16, 24, false},          {"DXT5", Dxt5{}, 24, 16, false},
      {"DXT5 partial blocks", Dxt5{}, 6, 9, false}, {"DXT1 end points", Dxt1{}, 16, 16, true},
      {"DXT3 end points", Dxt3{}, 16, 16, true}, {"DXT5 end points", Dxt5{}, 16, 16, true},
  };
  std::uint32_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t size = dds_chain_bytes(c.width, c.height, 1, c.format);
    auto blocks = random_bytes(size, ++seed);
    if (c.end_points_only) {
      const std::size_t block = std::holds_alternative<Dxt1>(c.format) ? 8 : 16;
      for (std::size_t at = 0; at < blocks.size(); at += block) {
        for (std::size_t i = block - 4; i < block; ++i) {
          blocks[at + i] &= std::byte{0x55};  // colour indices 0 or 1
        }
        if (std::holds_alternative<Dxt5>(c.format)) {
          zarn_base::Bytes mask = {std::byte{0x49}, std::byte{0x92}, std::byte{0x24}};  // alpha indices 0 or 1
          for (std::size_t i = 0; i < 6; ++i) {
            blocks[at + 2 + i] &= mask[i % 3];
          }
        }
      }
    }
    const auto file = write_dds(c.width, c.height, 1, c.format, blocks);
    const auto ours = decode(file, 0).value();
    const auto theirs = decode_with_imagemagick(file);
    ASSERT_TRUE(theirs) << "ImageMagick could not read the file";
    EXPECT_EQ(ours.width, c.width);
    EXPECT_EQ(ours.height, c.height);
    EXPECT_LE(largest_difference(ours.pixels, *theirs), c.end_points_only ? 0 : 1);
  }
}

TEST(DdsDecode, ReadsBlockModesAndUncompressedTexels) {
  // BC1 with colour0 = colour1: index 3 is transparent black, index 2 the colour itself.
  zarn_base::Bytes equal = {std::byte{0x1F}, std::byte{0xF8}, std::byte{0x1F}, std::byte{0xF8},
                            std::byte{0xE4}, std::byte{0},    std::byte{0},    std::byte{0}};
  auto texels = dxt1(equal, true).value();
  EXPECT_EQ(texels[0], (Texel{255, 0, 255, 255}));
  EXPECT_EQ(texels[2], (Texel{255, 0, 255, 255}));
  EXPECT_EQ(texels[3], (Texel{0, 0, 0, 0}));
  EXPECT_EQ(dxt1(equal, false).value()[3], (Texel{255, 0, 255, 255}));  // four colours without the mode
  EXPECT_EQ(dxt1(zarn_base::ByteView(equal).first(7), true).error().debug(), "Eof { offset: 0, needed: 8 }");

  struct Case {
    std::string name;
    Uncompressed format;
    std::uint32_t extra_flags;
    zarn_base::Bytes texel;
    Texel expected;
  };
  const Case cases[] = {
      {"8-bit luminance", {8, 0xFF, 0, 0, 0}, testing::kDdsLuminance, {std::byte{0x80}}, {128, 128, 128, 255}},
      {"16-bit 5:6:5 white", {16, 0xF800, 0x07E0, 0x001F, 0}, 0, {std::byte{0xFF}, std::byte{0xFF}},
       {255, 255, 255, 255}},
      {"16-bit green 0x20", {16, 0xF800, 0x07E0, 0x001F, 0}, 0, {std::byte{0x00}, std::byte{0x04}}, {0, 129, 0, 255}},
      {"24-bit BGR", {24, 0xFF0000, 0xFF00, 0xFF, 0}, 0, {std::byte{1}, std::byte{2}, std::byte{3}}, {3, 2, 1, 255}},
      {"32-bit with alpha", {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0,
       {std::byte{9}, std::byte{8}, std::byte{7}, std::byte{6}}, {9, 8, 7, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = decode(write_dds(1, 1, 1, c.format, c.texel, c.extra_flags), 0).value();
    EXPECT_EQ(texel(image, 0, 0), c.expected);
  }
}

TEST(DdsDecode, FallsBackToLevelZeroWhenALevelIsMissing) {
  const auto chain = random_bytes(dds_chain_bytes(64, 64, 7, Dxt5{}), 3);
  auto file = write_dds(64, 64, 7, Dxt5{}, chain);
  const Header header = Header::parse(file).value();
  EXPECT_EQ(decode(file, 5).value().width, 2u);
  EXPECT_EQ(decode(file, 99).value().width, 1u);  // past the last level: the last level

  file.resize(header.level_range(3).offset + 5);  // cut inside level 3
  const auto fallback = decode(file, 5).value();
  EXPECT_EQ(fallback.width, 64u);
  EXPECT_EQ(fallback, decode(file, 0).value());
  EXPECT_EQ(decode(file, 2).value().width, 16u);

  file.resize(header.level_range(0).offset + 100);  // cut inside level 0
  EXPECT_EQ(outcome(decode(file, 5)), invalid("texels missing"));
  EXPECT_EQ(outcome(decode(file, 0)), invalid("texels missing"));
}

TEST(DdsDecode, Bc3BlocksDecodeAsInAFile) {
  const auto blocks = random_bytes(dds_chain_bytes(10, 6, 1, Dxt5{}), 11);
  const auto from_file = decode(write_dds(10, 6, 1, Dxt5{}, blocks), 0).value();
  EXPECT_EQ(decode_bc3(blocks, 10, 6).value(), from_file.pixels);

  // A run that ends early leaves the texels no block reaches transparent black.
  const auto partial = decode_bc3(zarn_base::ByteView(blocks).first(16 * 2 + 7), 10, 6).value();
  EXPECT_EQ(std::vector<std::uint8_t>(partial.begin(), partial.begin() + 8 * 4),
            std::vector<std::uint8_t>(from_file.pixels.begin(), from_file.pixels.begin() + 8 * 4));
  EXPECT_EQ(std::vector<std::uint8_t>(partial.begin() + 8 * 4, partial.begin() + 10 * 4),
            std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(outcome(decode_bc3(blocks, 0, 6)), invalid("bad size 0x6"));
  EXPECT_EQ(outcome(decode_bc3(blocks, 6, 0)), invalid("bad size 6x0"));
}

TEST(DdsEncode, AlphaAndColourBlocks) {
  std::array<std::uint8_t, 16> alphas;
  alphas.fill(7);
  EXPECT_EQ(encode_alpha_block(alphas), (AlphaBlock{7, 7, 0, 0, 0, 0, 0, 0}));

  // Two alphas: the end points themselves, in the eight-value mode (a0 = the larger).
  alphas = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  const AlphaBlock two = encode_alpha_block(alphas);
  EXPECT_EQ(two[0], 255);
  EXPECT_EQ(two[1], 0);
  EXPECT_EQ(alpha_table(255, 0), (std::array<std::uint8_t, 8>{255, 0, 219, 182, 146, 109, 73, 36}));
  EXPECT_EQ(alpha_table(10, 20), (std::array<std::uint8_t, 8>{10, 20, 12, 14, 16, 18, 0, 255}));

  BlockTexels flat;
  flat.fill(Texel{200, 100, 50, 255});
  const ColourBlock one_colour = encode_colour_block(flat);
  EXPECT_EQ(one_colour[0] | one_colour[1] << 8, one_colour[2] | one_colour[3] << 8);
  EXPECT_EQ((std::array<std::uint8_t, 4>{one_colour[4], one_colour[5], one_colour[6], one_colour[7]}),
            (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

  // Two exact 5:6:5 colours come back exactly, on the block's end points.
  BlockTexels two_colours;
  for (std::size_t i = 0; i < 16; ++i) {
    two_colours[i] = i % 3 == 0 ? Texel{255, 0, 0, 255} : Texel{0, 0, 255, 255};
  }
  const ColourBlock encoded = encode_colour_block(two_colours);
  const auto decoded = dxt1(std::as_bytes(std::span(encoded)), false).value();
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(decoded[i], two_colours[i]) << i;
  }

  // colour_block puts the larger end point first and measures its palette choices.
  const MeasuredBlock measured = colour_block(two_colours, 0x001F, 0xF800);
  EXPECT_EQ(measured.block[0] | measured.block[1] << 8, 0xF800);
  EXPECT_EQ(measured.error, 0u);
  EXPECT_EQ(colour_block(flat, 0, 0).error, 16u * (200 * 200 + 100 * 100 + 50 * 50));
}

TEST(DdsEncode, Bc3IsDeterministicAndClose) {
  const DdsImage picture = testing::gradient_picture(67, 45, 5);
  const Bc3Level level = encode_bc3(picture).value();
  EXPECT_EQ(level.size(), 17u * 12u * 16u);
  EXPECT_EQ(encode_bc3(picture).value(), level);
  EXPECT_EQ(encode_bc3(DdsImage(picture)).value(), level);

  const auto round_trip = decode_bc3(level, picture.width, picture.height).value();
  double squared = 0;
  for (std::size_t i = 0; i < round_trip.size(); ++i) {
    const double difference = static_cast<double>(round_trip[i]) - picture.pixels[i];
    squared += difference * difference;
  }
  const double rms = std::sqrt(squared / static_cast<double>(round_trip.size()));
  EXPECT_LT(rms, 4.0);
  EXPECT_LE(largest_difference(round_trip, picture.pixels), 24);

  EXPECT_TRUE(encode_bc3(DdsImage{{}, 0, 5}).value().empty());
  EXPECT_EQ(outcome(encode_bc3(DdsImage{std::vector<std::uint8_t>(15), 2, 2})), invalid("texels missing"));
}

TEST(DdsEncode, ChainsHalveDownToOneTexel) {
  const auto levels = bc3_levels(testing::gradient_picture(16, 4, 2)).value();
  std::vector<std::size_t> sizes;
  for (const auto& level : levels) {
    sizes.push_back(level.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4 * 16, 2 * 16, 16, 16, 16}));  // 16x4 8x2 4x1 2x1 1x1
  EXPECT_EQ(outcome(bc3_levels(DdsImage{})), invalid("bad size 0x0"));
}

TEST(DdsTranscode, KeepsOrRebuildsTheFilesOwnBlocks) {
  // A 512x512 BC3 file with all ten levels.
  const auto chain = random_bytes(dds_chain_bytes(512, 512, 10, Dxt5{}), 21);
  const auto file = write_dds(512, 512, 10, Dxt5{}, chain);
  const auto own = to_bc3_levels(file, 512).value();
  ASSERT_EQ(own.size(), 10u);
  EXPECT_TRUE(std::equal(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(own[0].size()), own[0].begin()));
  const auto from_level_one = to_bc3_levels(file, 256).value();
  ASSERT_EQ(from_level_one.size(), 9u);
  EXPECT_EQ(from_level_one[0], own[1]);
  EXPECT_EQ(from_level_one[8], own[9]);

  // No level of 1024: decoded, enlarged once and encoded again.
  const auto enlarged = to_bc3_levels(file, 1024).value();
  EXPECT_EQ(enlarged.size(), 11u);
  EXPECT_EQ(enlarged, bc3_levels(enlarge(decode(file, 0).value()).value()).value());

  EXPECT_EQ(to_bc3_levels(file, 1).value().size(), 1u);
  EXPECT_EQ(outcome(to_bc3_levels(file, 0)), invalid("a side of 0 (not a power of two)"));
  EXPECT_EQ(outcome(to_bc3_levels(file, 48)), invalid("a side of 48 (not a power of two)"));

  // A missing level of the chain: the picture is resampled instead.
  auto cut = file;
  cut.resize(Header::parse(file).value().level_range(9).offset);
  EXPECT_EQ(to_bc3_levels(cut, 256).value(), bc3_levels(decode(cut, 1).value()).value());
}

// The RGB root-mean-square and the largest alpha difference between two pictures' texels.
struct Difference {
  double rms = 0;
  int worst_alpha = 0;
};
Difference compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  Difference result;
  double squared = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int difference = int{a[i]} - int{b[i]};
    if (i % 4 == 3) {
      result.worst_alpha = std::max(result.worst_alpha, std::abs(difference));
    } else {
      squared += difference * difference;
    }
  }
  result.rms = std::sqrt(squared / static_cast<double>(a.size() / 4 * 3));
  return result;
}

// One 4x4 BC1 picture transcoded to BC3, compared with the BC1 picture.
Difference transcode_bc1_block(const zarn_base::Bytes& block) {
  const Header bc1 = Header::parse(header_of(4, 4, 1, Dxt1{})).value();
  const auto original = decode(write_dds(4, 4, 1, Dxt1{}, block), 0).value();
  return compare(decode_bc3(blocks_to_bc3(bc1, block).value(), 4, 4).value(), original.pixels);
}

TEST(DdsTranscode, Bc1AndBc2BlocksBecomeCloseBc3Blocks) {
  const auto blocks = random_bytes(8 * 300, 8);
  double worst[3] = {};
  for (std::size_t n = 0; n < 300; ++n) {
    zarn_base::Bytes block(blocks.begin() + static_cast<std::ptrdiff_t>(8 * n),
                           blocks.begin() + static_cast<std::ptrdiff_t>(8 * n + 8));
    const auto colour0 = bin::u16_at(block, 0).value();
    const auto colour1 = bin::u16_at(block, 2).value();
    const int kind = static_cast<int>(n % 3);  // 0: four colours, 1: three opaque colours, 2: transparent texels
    const bool four = kind == 0;
    if (colour0 == colour1 || (colour0 > colour1) != four) {
      patch<std::uint16_t>(block, 0, four ? std::max(colour0, colour1) | 1 : std::min(colour0, colour1) & 0xFFFE);
      patch<std::uint16_t>(block, 2, four ? std::min(colour0, colour1) & 0xFFFE : std::max(colour0, colour1) | 1);
    }
    if (kind == 1) {
      for (std::size_t i = 4; i < 8; ++i) {  // index 3 becomes 2
        for (int shift = 0; shift < 8; shift += 2) {
          if ((std::to_integer<unsigned>(block[i]) >> shift & 3) == 3) {
            block[i] &= static_cast<std::byte>(~(1u << shift));
          }
        }
      }
    } else if (kind == 2) {
      block[4] |= std::byte{0x03};
    }
    const Difference difference = transcode_bc1_block(block);
    EXPECT_EQ(difference.worst_alpha, 0) << n;
    worst[kind] = std::max(worst[kind], difference.rms);
  }
  // Four colours carry over unchanged. Three colours on a line (c0, c1 and their mean) fit a
  // four-colour block only approximately when neither end point can be extrapolated, and black
  // transparent texels pull a random block's line further off.
  EXPECT_EQ(worst[0], 0.0);
  EXPECT_LT(worst[1], 20.0);
  EXPECT_LT(worst[2], 80.0);

  const auto bc2 = random_bytes(dds_chain_bytes(64, 64, 1, Dxt3{}), 9);
  const auto file = write_dds(64, 64, 1, Dxt3{}, bc2);
  const Header header = Header::parse(file).value();
  const auto level = blocks_to_bc3(header, bc2).value();
  const Difference difference = compare(decode_bc3(level, 64, 64).value(), decode(file, 0).value().pixels);
  EXPECT_EQ(difference.rms, 0.0);  // the colour half is copied
  EXPECT_LE(difference.worst_alpha, 19);

  // Four-colour BC1 blocks keep their colour half; three-colour ones are re-expressed exactly when
  // an extrapolated end point fits.
  const Header bc1 = Header::parse(header_of(4, 4, 1, Dxt1{})).value();
  const zarn_base::Bytes four = {std::byte{0x00}, std::byte{0xF8}, std::byte{0x1F}, std::byte{0x00},
                                 std::byte{0x1B}, std::byte{0xE4}, std::byte{0x1B}, std::byte{0xE4}};
  const auto kept = blocks_to_bc3(bc1, four).value();
  EXPECT_EQ(zarn_base::Bytes(kept.begin() + 8, kept.end()), four);
  EXPECT_EQ(kept[0], std::byte{255});
  EXPECT_EQ(kept[1], std::byte{255});

  const zarn_base::Bytes three = {std::byte{0x08}, std::byte{0x42}, std::byte{0x10}, std::byte{0x84},
                                  std::byte{0x24}, std::byte{0x12}, std::byte{0x00}, std::byte{0x00}};
  const auto rebuilt = blocks_to_bc3(bc1, three).value();
  EXPECT_EQ(decode_bc3(rebuilt, 4, 4).value(),
            [&] {
              std::vector<std::uint8_t> pixels;
              const BlockTexels reference = dxt1(three, true).value();
              for (const Texel& t : reference) {
                pixels.insert(pixels.end(), t.begin(), t.end());
              }
              return pixels;
            }());
}

TEST(DdsResample, HalvesEnlargesAndResizes) {
  const DdsImage column = testing::gradient_picture(1, 5, 3);
  const DdsImage halved = halve(column).value();
  EXPECT_EQ(halved.width, 1u);
  EXPECT_EQ(halved.height, 2u);
  for (std::size_t channel = 0; channel < 4; ++channel) {
    EXPECT_EQ(texel(halved, 0, 1)[channel],
              (2 * texel(column, 0, 2)[channel] + 2 * texel(column, 0, 3)[channel] + 2) >> 2);
  }

  const DdsImage flat = flat_image(3, 2, {10, 200, 30, 40});
  EXPECT_EQ(enlarge(flat).value(), flat_image(6, 4, {10, 200, 30, 40}));
  EXPECT_EQ(resize(flat, 5, 7).value(), flat_image(5, 7, {10, 200, 30, 40}));

  // A hard edge enlarged stays within the colours on either side (no ringing).
  DdsImage edge = flat_image(4, 1, {0, 0, 0, 0});
  for (std::uint32_t x = 2; x < 4; ++x) {
    edge.pixels[x * 4] = 255;
  }
  const DdsImage doubled = enlarge(edge).value();
  std::vector<int> reds;
  for (std::uint32_t x = 0; x < 8; ++x) {
    reds.push_back(texel(doubled, x, 0)[0]);
  }
  EXPECT_EQ(reds, (std::vector<int>{0, 0, 0, 52, 203, 255, 255, 255}));

  // Bilinear steps: a 2-texel ramp sampled at 3 places.
  DdsImage ramp = flat_image(2, 1, {0, 0, 0, 0});
  ramp.pixels[4] = 240;
  const DdsImage three = resize(ramp, 3, 1).value();
  EXPECT_EQ((std::vector<int>{texel(three, 0, 0)[0], texel(three, 1, 0)[0], texel(three, 2, 0)[0]}),
            (std::vector<int>{0, 120, 240}));

  // Resizing halves first while it can.
  const DdsImage big = testing::gradient_picture(64, 32, 4);
  EXPECT_EQ(resize(big, 16, 8).value(), halve(halve(big).value()).value());

  for (const DdsImage& bad : {DdsImage{{}, 0, 3}, DdsImage{{}, 3, 0}}) {
    EXPECT_EQ(outcome(halve(bad)), invalid(fmt::format("bad size {}x{}", bad.width, bad.height)));
    EXPECT_EQ(outcome(enlarge(bad)), invalid(fmt::format("bad size {}x{}", bad.width, bad.height)));
    EXPECT_EQ(outcome(resize(bad, 4, 4)), invalid(fmt::format("bad size {}x{}", bad.width, bad.height)));
  }
  EXPECT_EQ(outcome(resize(flat, 0, 4)), invalid("bad size 0x4"));
  EXPECT_EQ(outcome(halve(DdsImage{std::vector<std::uint8_t>(8), 2, 2})), invalid("texels missing"));
}

}  // namespace
}  // namespace zarn_formats::dds
