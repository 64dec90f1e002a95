// Ground detail materials: the world keyword tables, the uniform and grade a world change gives, and
// the detail layers built from pictures.
#include "zarn_render/terrain_detail.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "zarn_base/testing/log_capture.hpp"

namespace zarn_render::terrain_detail {
namespace {

enum LookRow { kLookMetal = 1, kLookLava, kLookIce, kLookMoon, kLookAcid, kLookDesert, kLookTemperate, kLookOther };

// Each look row told apart by its grade vec4 (desaturation, value swing, patch, region) and dry value.
int look_row(const WorldLook& look) {
  const std::array<std::pair<Vec4, float>, 8> rows = {{{{0.045F, 0.04F, 160, 900}, 1.0F},
                                                       {{0.05F, 0.06F, 150, 900}, 1.12F},
                                                       {{0.045F, 0.05F, 200, 1200}, 1.06F},
                                                       {{0.045F, 0.06F, 140, 900}, 1.12F},
                                                       {{0, 0.07F, 170, 1000}, 1.1F},
                                                       {{0.045F, 0.06F, 200, 1200}, 1.1F},
                                                       {{0.12F, 0.08F, 170, 1100}, 1.1F},
                                                       {{0.045F, 0.05F, 170, 1000}, 1.08F}}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (look[4] == rows[i].first && look[0][3] == rows[i].second) return int(i) + 1;
  }
  return 0;
}

using Weights = std::array<float, kMaterials>;
const Weights kWeightsMetal = {0, 0, 0, 0.5F, 0.6F, 0, 0, 0, 1.6F, 0};
const Weights kWeightsLava = {0.2F, 0.6F, 0, 1, 0.6F, 0, 0, 1.5F, 0, 0};
const Weights kWeightsMoon = {0, 0, 0, 0.8F, 0.5F, 0, 0, 0, 0, 1.6F};
const Weights kWeightsRed = {1, 1.3F, 0, 1, 0.6F, 0, 0, 0, 0, 0};
const Weights kWeightsDesert = {1.4F, 0.8F, 0.15F, 1, 0.6F, 0, 0, 0, 0, 0};
const Weights kWeightsOther = {1, 1, 1.3F, 1, 0.6F, 0, 0, 0, 0, 0};

enum GradeRow { kGradeUrban = 1, kGradeRed, kGradeLava, kGradeNeutral };
int grade_row(const WorldGradeParams& grade) {
  const std::array<float, 4> keys = {0.07F, 0.075F, 0.04F, 0.05F};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (grade.key == keys[i]) return int(i) + 1;
  }
  return 0;
}

TEST(WorldTables, NamesChooseTheirRows) {
  struct Case {
    const char* world;
    int look;
    Weights weights;
    bool metal;
    int grade;
    bool strands;
    float wall_lift;
    float wall_colour;
  };
  const Case cases[] = {
      {"Lava Planet", kLookLava, kWeightsLava, false, kGradeLava, false, 0.75F, 0.4F},
      {"Red Planet", kLookDesert, kWeightsRed, false, kGradeRed, true, 0.75F, 0.85F},
      {"Urban Ruins", kLookMetal, kWeightsMetal, true, kGradeUrban, false, 0.75F, 0.4F},
      {"Metal Heck", kLookMetal, kWeightsMetal, true, kGradeNeutral, false, 0.75F, 0.4F},
      {"DESERT", kLookDesert, kWeightsDesert, false, kGradeNeutral, true, 0.75F, 0.4F},
      // The accented letter breaks the substring: every table's last row.
      {"D\xC3\xA9sert", kLookOther, kWeightsOther, false, kGradeNeutral, true, 0.75F, 0.4F},
      // "red" comes before "desert" in the weights table, after it in none of the others.
      {"Red Desert", kLookDesert, kWeightsRed, false, kGradeRed, true, 0.75F, 0.85F},
      {"", kLookTemperate, kWeightsOther, false, kGradeNeutral, true, 0.75F, 0.4F},
      {" \t\xE3\x80\x80", kLookTemperate, kWeightsOther, false, kGradeNeutral, true, 0.75F, 0.4F},
      {"Asteroid Belt", kLookMoon, kWeightsMoon, false, kGradeNeutral, false, 0.75F, 0.4F},
      {"Orbital Station", kLookMoon, kWeightsMoon, false, kGradeNeutral, false, 0.75F, 0.4F},
      {"Paradice", kLookIce, {0.3F, 0.2F, 0, 1, 0.4F, 1.5F, 1.1F, 0, 0, 0}, false, kGradeNeutral, false, 0.0F, 0.85F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    EXPECT_EQ(look_row(world_look(c.world)), c.look);
    EXPECT_EQ(world_weights(c.world), (WorldWeights{c.weights, c.metal}));
    EXPECT_EQ(grade_row(world_grade(c.world)), c.grade);
    EXPECT_EQ(world_strands(c.world), c.strands);
    EXPECT_EQ(world_wall_lift(c.world), c.wall_lift);
    EXPECT_EQ(world_wall_colour(c.world), c.wall_colour);
  }
}

// The tinted hues are of luminance 1, as the shader expects of them.
TEST(WorldTables, TintedHuesHaveUnitLuminance) {
  for (const char* world : {"lava", "ice", "acid", "green"}) {
    const WorldLook look = world_look(world);
    for (int tone = 0; tone < 3; ++tone) {
      const Vec4& c = look[tone];
      EXPECT_NEAR(0.2126F * c[0] + 0.7152F * c[1] + 0.0722F * c[2], 1.0F, 1e-5F) << world << " tone " << tone;
    }
  }
}

constexpr Rgb kNeutral{1.0F, 1.0F, 1.0F};

TEST(GroundWorld, GainFollowsTheLandKeyWithinItsClamp) {
  const DetailSwitches on;
  EXPECT_NEAR(ground_world("Urban Ruins", kNeutral, 0.1F, on).grade[0][0], std::pow(0.7F, 0.9F), 1e-5F);
  EXPECT_NEAR(ground_world("Urban Ruins", kNeutral, 0.1F, on).grade[0][0], 0.725F, 0.001F);
  EXPECT_EQ(ground_world("Urban Ruins", kNeutral, 0.001F, on).grade[0][0], 3.0F);
  const GroundWorld urban = ground_world("Urban Ruins", kNeutral, 0.1F, on);
  EXPECT_NEAR(urban.grade[0][3], 0.1F * urban.grade[0][0], 1e-6F) << "the key after the gain";
  EXPECT_EQ(urban.grade[2][3], 1.0F) << "graded";
  EXPECT_NEAR(urban.grade[1][2], 1.0F + (1.15F - 1.0F) * 0.6F, 1e-6F) << "shade tint blue";
}

TEST(GroundWorld, NeutralAndUnusableMeasuresGiveUnitGains) {
  const DetailSwitches on;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* why;
    const char* world;
    Rgb balance;
    float land_key;
  };
  const Case cases[] = {
      {"neutral grade", "Green Hills", {0.5F, 0.8F, 0.3F}, 0.2F},
      {"NaN land key", "Urban Ruins", kNeutral, nan},
      {"zero land key", "Urban Ruins", kNeutral, 0.0F},
      {"NaN balance", "Lava Planet", {nan, 1.0F, 1.0F}, 0.04F},
      {"zero balance", "Lava Planet", {0.0F, 1.0F, 1.0F}, 0.04F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const GroundWorld out = ground_world(c.world, c.balance, c.land_key, on);
    EXPECT_EQ(out.balance_gains, kNeutral);
    EXPECT_TRUE(std::isfinite(out.grade[0][3]));
    if (std::string_view(c.why) != "NaN balance" && std::string_view(c.why) != "zero balance") {
      EXPECT_EQ(out.grade[0][0], 1.0F);
    }
  }
  const GroundWorld neutral = ground_world("Green Hills", kNeutral, 0.2F, on);
  EXPECT_EQ(neutral.grade[0], (Vec4{1.0F, 1.0F, 1.0F, 0.2F}));
  EXPECT_EQ(neutral.grade[1], (Vec4{1.0F, 1.0F, 1.0F, 1.0F}));
  EXPECT_EQ(neutral.grade[2], (Vec4{1.0F, 1.0F, 1.0F, 0.0F})) << "the graded flag is 0";
}

TEST(GroundWorld, LavaBalancesTheLandTowardsItsTarget) {
  const Rgb balance{1.0F, 1.0F, 1.0F};
  const GroundWorld out = ground_world("Lava Planet", balance, 0.04F, {});
  // f = (target / 1)^0.5 clamped: 1.2247, 0.9487, 0.7071; divided by their luminance.
  const Rgb f = {std::sqrt(1.5F), std::sqrt(0.9F), std::sqrt(0.5F)};
  const float l = 0.2126F * f[0] + 0.7152F * f[1] + 0.0722F * f[2];
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.balance_gains[c], f[c] / l, 1e-5F);
  EXPECT_NEAR(out.grade[1][0], out.balance_gains[0] * (1.0F + (0.86F - 1.0F) * 0.6F), 1e-5F);
}

TEST(GroundWorld, SwitchesActOnlyOnTheirValues) {
  const GroundWorld plain = ground_world("Urban Ruins", kNeutral, 0.1F, {});
  EXPECT_EQ(plain.uniform.flags[0], 1.0F) << "metal walls";
  EXPECT_EQ(plain.uniform.weights[2][0], 1.6F) << "metal weight at element 8";

  const GroundWorld no_detail = ground_world("Urban Ruins", kNeutral, 0.1F, {.detail = false});
  for (const Vec4& w : no_detail.uniform.weights) EXPECT_EQ(w, (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(no_detail.uniform.flags[0], 0.0F);

  const GroundWorld no_macro = ground_world("Lava Planet", kNeutral, 0.1F, {.macro = false});
  EXPECT_EQ(no_macro.uniform.look[3], (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(no_macro.uniform.look[4], (Vec4{0.05F, 0.0F, 150, 900})) << "desaturation and sizes stay";

  const GroundWorld no_grade = ground_world("Urban Ruins", kNeutral, 0.1F, {.grade = false});
  EXPECT_EQ(no_grade.grade[0][0], 1.0F);
  EXPECT_EQ(no_grade.grade[2][3], 0.0F);

  EXPECT_EQ(ground_world("", kNeutral, 0.1F, {.debug = true}).uniform.flags[1], 1.0F);
}

TEST(GroundWorld, EnvironmentSwitchesNeedTheExactValue) {
  struct Case {
    const char* value;
    bool detail;
  };
  for (const Case c : {Case{"00", true}, Case{"false", true}, Case{"0", false}, Case{"", true}}) {
    SCOPED_TRACE(c.value);
    ::setenv("ZARN_GROUND_DETAIL", c.value, 1);
    ::setenv("ZARN_GROUND_DEBUG", c.value, 1);
    const DetailSwitches read = DetailSwitches::read();
    EXPECT_EQ(read.detail, c.detail);
    EXPECT_FALSE(read.debug);
  }
  ::setenv("ZARN_GROUND_DEBUG", "1", 1);
  EXPECT_TRUE(DetailSwitches::read().debug);
  ::unsetenv("ZARN_GROUND_DETAIL");
  ::unsetenv("ZARN_GROUND_DEBUG");
  EXPECT_TRUE(DetailSwitches::read().detail);
}

// The uniform's bytes at the offsets the terrain shader reads.
TEST(GroundWorld, UniformBytesSitAtTheirOffsets) {
  const GroundWorld out = ground_world("Lava Planet", kNeutral, 0.1F, {});
  const auto bytes = detail_world_bytes(out.uniform);
  const auto at = [&](std::size_t offset) {
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
  };
  EXPECT_EQ(at(7 * 4), 1.5F) << "volcanic weight, element 7";
  EXPECT_EQ(at(40), 0.0F) << "element 10";
  EXPECT_EQ(at(48), 0.0F) << "rock walls";
  EXPECT_EQ(at(56), 0.4F) << "wall colour";
  EXPECT_EQ(at(60), 0.75F) << "wall lift";
  EXPECT_EQ(at(96), 1.5461686F) << "shore tone red";
  EXPECT_EQ(at(124), 1.0F) << "winding flows";
  EXPECT_EQ(at(128 + 8), 150.0F) << "patch size";
}

// ---- Detail layers ----

std::vector<uint8_t> png_of(uint32_t width, uint32_t height, const std::vector<uint8_t>& grey_alpha) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GA;
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, grey_alpha.data(), 0, nullptr), 0);
  std::vector<uint8_t> out(size);
  EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, grey_alpha.data(), 0, nullptr), 0);
  out.resize(size);
  return out;
}

// Heights rising by 2 per column (a ramp that drops back at the right edge), grain from the row.
std::vector<uint8_t> ramp_picture() {
  std::vector<uint8_t> texels(std::size_t{kPictureSide} * kPictureSide * 2);
  for (uint32_t y = 0; y < kPictureSide; ++y) {
    for (uint32_t x = 0; x < kPictureSide; ++x) {
      texels[(y * kPictureSide + x) * 2] = static_cast<uint8_t>((x * 2) % 256);
      texels[(y * kPictureSide + x) * 2 + 1] = static_cast<uint8_t>(y % 256);
    }
  }
  return png_of(kPictureSide, kPictureSide, texels);
}

uint8_t encoded(float slope) {
  return static_cast<uint8_t>(std::round(std::clamp(slope, -1.0F, 1.0F) * 127.0F + 128.0F));
}

TEST(DetailLayer, SlopesWrapRoundThePictureEdges) {
  const auto layer = detail_layer(0, ramp_picture());
  ASSERT_EQ(layer.size(), kLayerBytes);
  const auto texel = [&](uint32_t x, uint32_t y) { return &layer[(std::size_t{y} * kPictureSide + x) * 4]; };
  // Middle of the ramp: (2 - (-2)) / 255 x 0.5 x 6 per step of 2.
  EXPECT_EQ(texel(10, 3)[1], encoded(4.0F / 255.0F * 3.0F));
  EXPECT_EQ(texel(10, 3)[2], 128) << "flat down the rows";
  EXPECT_EQ(texel(10, 3)[0], 3) << "grain is the alpha";
  EXPECT_EQ(texel(10, 3)[3], 20) << "height is the grey";
  // Column 127 to 128 drops from 254 to 0, and column 511 wraps to column 0 (1022 % 256 = 254 -> 0).
  EXPECT_EQ(texel(511, 0)[1], encoded((0.0F - 252.0F) / 255.0F * 3.0F));
  EXPECT_EQ(texel(0, 0)[1], encoded((2.0F - 254.0F) / 255.0F * 3.0F));
}

TEST(DetailLayer, RowsWrapToo) {
  std::vector<uint8_t> texels(std::size_t{kPictureSide} * kPictureSide * 2, 128);
  for (uint32_t x = 0; x < kPictureSide; ++x) texels[(std::size_t{kPictureSide - 1} * kPictureSide + x) * 2] = 255;
  const auto layer = detail_layer(3, png_of(kPictureSide, kPictureSide, texels));
  EXPECT_EQ(layer[(std::size_t{0} * kPictureSide + 5) * 4 + 2], encoded(-(255.0F - 128.0F) / 255.0F * 3.0F))
      << "row 0 sees row 511 above it";
}

TEST(DetailLayer, UnusablePicturesGiveAFlatLayerAndAWarning) {
  struct Case {
    const char* why;
    std::vector<uint8_t> png;
    const char* warning;
  };
  const Case cases[] = {
      {"small", png_of(256, 256, std::vector<uint8_t>(256 * 256 * 2, 7)), "terrain detail sand: 256x256, not 512x512"},
      {"not a PNG", {1, 2, 3, 4}, "terrain detail sand: "},
      {"nothing", {}, "terrain detail sand: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    zarn_base::testing::LogCapture log;
    const auto layer = detail_layer(0, c.png);
    EXPECT_EQ(layer, std::vector<uint8_t>(kLayerBytes, 128));
    EXPECT_TRUE(log.contains("zarn_render::terrain_detail", spdlog::level::warn, c.warning));
  }
}

TEST(DetailLayer, CoarseLevelsFadeToNeutral) {
  std::vector<uint8_t> layer(kLayerBytes, 200);
  const auto levels = layer_levels(layer);
  ASSERT_EQ(levels.size(), kLevels);
  for (uint32_t level = 0; level < kLevels; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(levels[level].width, kPictureSide >> level);
    // t = clamp((L - 3) / 6, 0, 1): round(128 t + 200 (1 - t)).
    const float t = std::clamp((float(level) - 3.0F) / 6.0F, 0.0F, 1.0F);
    const auto expected = static_cast<uint8_t>(std::round(128.0F * t + 200.0F * (1.0F - t)));
    EXPECT_EQ(levels[level].bytes, std::vector<uint8_t>(levels[level].bytes.size(), expected));
  }
}

TEST(DetailLayer, BuiltInPicturesAreSeamlessAndFull) {
  const auto pictures = builtin_pictures();
  ASSERT_EQ(pictures.size(), kMaterials);
  for (uint32_t m = 0; m < kMaterials; ++m) {
    SCOPED_TRACE(materials()[m].name);
    const auto picture = decode_picture(pictures[m]);
    ASSERT_TRUE(picture) << picture.error();
    ASSERT_EQ(picture->width, kPictureSide);
    ASSERT_EQ(picture->height, kPictureSide);
    // The step across the seam is no larger than the steps inside the picture.
    const auto grey = [&](uint32_t x, uint32_t y) { return int(picture->texels[(y * kPictureSide + x) * 2]); };
    double inside = 0;
    double seam = 0;
    for (uint32_t y = 0; y < kPictureSide; ++y) {
      inside += std::abs(grey(256, y) - grey(255, y));
      seam += std::abs(grey(0, y) - grey(kPictureSide - 1, y));
    }
    EXPECT_LT(seam, 3 * inside + 1000) << "a seam at the picture's edge";
    uint8_t low = 255;
    uint8_t high = 0;
    for (std::size_t i = 0; i < picture->texels.size(); i += 2) {
      low = std::min(low, picture->texels[i]);
      high = std::max(high, picture->texels[i]);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
  }
}

}  // namespace
}  // namespace zarn_render::terrain_detail
