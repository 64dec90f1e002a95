#include "zarn_render/model/remaster.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "zarn_render/model/texture_steps.hpp"

namespace zarn_render::model::remaster {
namespace {

// Palette entries the tests paint with.
constexpr std::uint8_t kWarm = 1;
constexpr std::uint8_t kGrey = 2;
constexpr std::uint8_t kDarkGrey = 3;
constexpr std::uint8_t kRed = 4;
constexpr std::uint8_t kWhite = 5;
constexpr std::uint8_t kBlueGrey = 6;
constexpr std::uint8_t kDark = 7;
constexpr std::uint8_t kBrown = 8;

Palette test_palette() {
  Palette palette;
  for (std::size_t i = 0; i < Palette::kColours; ++i) {
    palette.colours[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13)};
  }
  palette.colours[kWarm] = {250, 220, 150};
  palette.colours[kGrey] = {180, 180, 180};
  palette.colours[kDarkGrey] = {150, 150, 150};
  palette.colours[kRed] = {220, 30, 30};
  palette.colours[kWhite] = {255, 255, 255};
  palette.colours[kBlueGrey] = {110, 120, 140};
  palette.colours[kDark] = {40, 40, 40};
  palette.colours[kBrown] = {160, 100, 60};
  return palette;
}

const Palette kPalette = test_palette();
const LinearTable kTable = linear_table();

double decode(int v) {
  const double x = v / 255.0;
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}
double encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(std::max(v, 0.0), 1 / 2.4) - 0.055; }
int byte_of(double linear) { return static_cast<int>(std::lround(std::clamp(encode(linear), 0.0, 1.0) * 255.0)); }
glm::dvec3 linear_of(std::uint8_t index) {
  const auto& c = kPalette.colours[index];
  return {decode(c[0]), decode(c[1]), decode(c[2])};
}
double luminance(glm::dvec3 c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// A frame of one colour with optional single pixels of others.
struct Frame {
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> pixels;
  Frame(std::uint32_t w, std::uint32_t h, std::uint8_t fill) : width(w), height(h), pixels(std::size_t{w} * h, fill) {}
  Frame& set(std::uint32_t x, std::uint32_t y, std::uint8_t index) {
    pixels[std::size_t{y} * width + x] = index;
    return *this;
  }
  Source source() const { return {pixels, width, height}; }
};

RemasterInput input_of(const Frame& frame, float roughness = 0.61f, float metallic = 0.08f) {
  RemasterInput input;
  input.source = frame.source();
  input.roughness = roughness;
  input.metallic = metallic;
  return input;
}

std::array<int, 4> texel(const std::vector<std::uint8_t>& level, std::size_t side, std::size_t x, std::size_t y) {
  const std::size_t i = (y * side + x) * 4;
  return {level[i], level[i + 1], level[i + 2], level[i + 3]};
}

// Every texel of level 0 of `level` is `want`, each channel within `tolerance`.
void expect_every_texel(const std::vector<std::uint8_t>& level, std::array<int, 4> want, int tolerance) {
  ASSERT_EQ(level.size(), kSide * kSide * 4);
  for (std::size_t i = 0; i < level.size(); i += 4) {
    for (std::size_t c = 0; c < 4; ++c) {
      if (std::abs(level[i + c] - want[c]) > tolerance) {
        FAIL() << "texel " << i / 4 << " channel " << c << ": " << int{level[i + c]} << ", want " << want[c];
      }
    }
  }
}

TEST(RemasterNames, FamilyMottledAndGains) {
  struct Case {
    std::string name;
    std::string family;
  };
  for (const Case& c : {Case{"A1A", "a1"}, Case{"ARM1E", "arm1e"}, Case{"ARM12B", "arm12"}, Case{"a", "a"},
                        Case{"1A", "1"}, Case{"ARMTRACK", "armtrack"}, Case{"", ""}}) {
    EXPECT_EQ(family(c.name), c.family) << c.name;
  }
  EXPECT_TRUE(mottled("ArmCamo1"));
  EXPECT_TRUE(mottled("NOISE2"));
  EXPECT_FALSE(mottled("armplate"));

  const std::vector<float> gains = family_gains(std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
  const std::vector<float> want{2.5f, 2.0f, 4.0f / 3.0f, 1.0f, 0.8f};
  ASSERT_EQ(gains.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(gains[i], want[i], 1e-6f) << i;
  }
  // The 75th percentile interpolates between entries; a black texture's gain is capped.
  // [0.4, 0]: the target is 0.3; 0.3 / 0.4 is raised to 0.8.
  EXPECT_FLOAT_EQ(family_gains(std::vector<float>{0.4f, 0.0f})[0], 0.8f);
  EXPECT_FLOAT_EQ(family_gains(std::vector<float>{0.4f, 0.0f})[1], 2.5f);
  EXPECT_EQ(family_gains(std::vector<float>{0.05f}), std::vector<float>{1.0f});
  EXPECT_TRUE(family_gains({}).empty());
}

TEST(RemasterBuild, AWarmFrameGivesOneColourAndAFlatFinish) {
  // Luminance above 0.5: compressed at 0.42 of its rate.
  const glm::dvec3 lin = linear_of(kWarm);
  const double y = luminance(lin);
  ASSERT_GT(y, 0.5);
  const glm::dvec3 want = lin * (((y - 0.5) * 0.42 + 0.5) / y);
  struct Case {
    float roughness;
    float metallic;
    int roughness_byte;
    int metallic_byte;
  };
  for (const Case c : {Case{0.61f, 0.08f, 156, 20}, Case{0.02f, 0.5f, 13, 128}, Case{1.4f, 1.0f, 255, 255}}) {
    SCOPED_TRACE(c.roughness);
    const SurfaceMaps maps = build(input_of(Frame(16, 16, kWarm), c.roughness, c.metallic), kPalette, kTable);
    expect_every_texel(maps.paint[0], {byte_of(want.r), byte_of(want.g), byte_of(want.b), 255}, 1);
    expect_every_texel(maps.finish[0], {128, 128, c.roughness_byte, c.metallic_byte}, 0);
    for (std::size_t level = 0; level < kLevels; ++level) {
      const std::size_t side = std::max<std::size_t>(kSide >> level, 1);
      ASSERT_EQ(maps.paint[level].size(), side * side * 4);
      ASSERT_EQ(maps.finish[level].size(), side * side * 4);
      EXPECT_EQ(texel(maps.finish[level], side, 0, 0), (std::array{128, 128, c.roughness_byte, c.metallic_byte}));
      EXPECT_EQ(texel(maps.paint[level], side, 0, 0), texel(maps.paint[0], kSide, 0, 0));
    }
  }
}

TEST(RemasterBuild, ATeamLayerIsExposedUncleanedAndFlat) {
  Frame frame(16, 16, kGrey);
  frame.set(8, 8, kDarkGrey);  // a lone pixel the cleaning replaces
  for (std::uint32_t y = 0; y < 16; ++y) {
    frame.set(15, y, kDark).set(14, y, kDark);  // an edge that gives relief
  }
  RemasterInput team = input_of(frame);
  team.plain = team.team = true;
  const SurfaceMaps plain_maps = build(team, kPalette, kTable);
  // Exposed by 0.78 and never compressed.
  const auto shade = [](std::uint8_t index) { return byte_of(linear_of(index).r * 0.78); };
  EXPECT_NEAR(texel(plain_maps.paint[0], kSide, 10, 10)[0], shade(kGrey), 1);
  EXPECT_NEAR(texel(plain_maps.paint[0], kSide, 68, 68)[0], shade(kDarkGrey), 1);  // the speck stays
  for (std::size_t i = 0; i < plain_maps.finish[0].size(); i += 4) {
    ASSERT_EQ(plain_maps.finish[0][i], 128);
    ASSERT_EQ(plain_maps.finish[0][i + 1], 128);
  }

  // The same frame cleaned: the speck is gone and the edge has relief.
  const SurfaceMaps cleaned = build(input_of(frame), kPalette, kTable);
  EXPECT_EQ(texel(cleaned.paint[0], kSide, 68, 68), texel(cleaned.paint[0], kSide, 40, 40));
  bool relief = false;
  for (std::size_t i = 0; i < cleaned.finish[0].size(); i += 4) {
    relief = relief || cleaned.finish[0][i] != 128;
  }
  EXPECT_TRUE(relief);
}

TEST(RemasterBuild, ALargeFrameIsBoxAveragedWithoutCleaning) {
  Frame frame(256, 64, kBrown);
  frame.set(100, 30, kRed);
  const SurfaceMaps maps = build(input_of(frame), kPalette, kTable);
  // Cell (50, 60) and (50, 61) cover columns [100, 102) of row 30: the red pixel and a brown one.
  const glm::dvec3 mean = (linear_of(kRed) + linear_of(kBrown)) / 2.0;
  for (const std::size_t y : {60u, 61u}) {
    const auto got = texel(maps.paint[0], kSide, 50, y);
    EXPECT_NEAR(got[0], byte_of(mean.r), 1);
    EXPECT_NEAR(got[1], byte_of(mean.g), 1);
    EXPECT_NEAR(got[2], byte_of(mean.b), 1);
  }
  const auto brown = texel(maps.paint[0], kSide, 10, 10);
  EXPECT_NEAR(brown[0], byte_of(linear_of(kBrown).r), 1);
  EXPECT_EQ(texel(maps.paint[0], kSide, 50, 62), brown);
}

TEST(RemasterBuild, AMissingOrMismatchedPictureIsWhite) {
  Frame short_frame(16, 16, kRed);
  short_frame.pixels.resize(10);
  Frame vast(60000, 1, kRed);
  vast.height = 60000;  // the size claims far more pixels than there are
  RemasterInput missing;
  missing.roughness = 0.6f;
  for (const RemasterInput& input : {input_of(short_frame), input_of(vast), missing}) {
    const SurfaceMaps maps = build(input, kPalette, kTable);
    expect_every_texel(maps.paint[0], {255, 255, 255, 255}, 0);
  }
}

TEST(RemasterBuild, TreadsTurnToRubberAndCoolGreysLoseTheirBlue) {
  const Frame warm(8, 8, kWarm);
  RemasterInput tread = input_of(warm);
  tread.tread = true;
  // The compressed luminance of the warm colour.
  const double p = std::min(std::sqrt((luminance(linear_of(kWarm)) - 0.5) * 0.42 + 0.5), 1.0);
  expect_every_texel(build(tread, kPalette, kTable).paint[0],
                     {byte_of(0.188 * p + 0.012), byte_of(0.178 * p + 0.012), byte_of(0.164 * p + 0.011), 255}, 1);

  // A flat cool grey: strength 1, t = 1 and no lighter patches, so b is cut by a quarter.
  const glm::vec3 source = to_oklab(glm::vec3(linear_of(kBlueGrey)));
  ASSERT_LT(source.z, -0.015f);
  ASSERT_LT(std::hypot(source.y, source.z), 0.04f);
  const auto got = texel(build(input_of(Frame(8, 8, kBlueGrey)), kPalette, kTable).paint[0], kSide, 3, 3);
  const glm::vec3 calmed = to_oklab(glm::vec3(decode(got[0]), decode(got[1]), decode(got[2])));
  EXPECT_NEAR(calmed.z, 0.75f * source.z, 0.004f);
  EXPECT_NEAR(calmed.x, source.x, 0.003f);
}

// Frames of random palette pixels in the sizes and kinds a battle loads.
std::vector<Frame> noisy_frames() {
  std::mt19937 random(61);
  std::vector<Frame> frames;
  for (const auto& [w, h] : {std::pair{16u, 16u}, {32u, 8u}, {64u, 64u}, {128u, 128u}, {200u, 100u}, {5u, 3u}}) {
    Frame frame(w, h, kGrey);
    for (auto& pixel : frame.pixels) {
      pixel = static_cast<std::uint8_t>(random() % 12);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

TEST(RemasterBuild, MipLevelsTurnVaryingNormalsIntoRoughness) {
  const std::vector<Frame> frames = noisy_frames();
  const SurfaceMaps maps = build(input_of(frames[2], 0.3f), kPalette, kTable);
  bool rougher = false;
  for (std::size_t y = 0; y < 64 && !rougher; ++y) {
    for (std::size_t x = 0; x < 64 && !rougher; ++x) {
      int below = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        below += texel(maps.finish[0], kSide, 2 * x + k % 2, 2 * y + k / 2)[2];
      }
      rougher = texel(maps.finish[1], 64, x, y)[2] > below / 4 + 3;
    }
  }
  EXPECT_TRUE(rougher);
}

TEST(RemasterBuild, ThePoolGivesTheSerialResultByteForByte) {
  const std::vector<Frame> frames = noisy_frames();
  std::vector<RemasterInput> inputs;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    for (int kind = 0; kind < 3; ++kind) {
      RemasterInput input = input_of(frames[i]);
      input.gain = 0.7f + 0.3f * static_cast<float>(kind);
      input.plain = input.team = kind == 1;
      input.mottled = kind == 2;
      input.tread = kind == 2 && i % 2 == 0;
      inputs.push_back(input);
    }
  }
  std::vector<SurfaceMaps> serial;
  for (const RemasterInput& input : inputs) {
    serial.push_back(build(input, kPalette, kTable));
  }
  tbb::task_arena pool(4);
  const auto pooled = pool.execute([&] { return remaster_layers(inputs, kPalette, kTable); });
  ASSERT_EQ(pooled.size(), serial.size());
  for (std::size_t i = 0; i < serial.size(); ++i) {
    EXPECT_TRUE(pooled[i] == serial[i]) << "layer " << i;
  }
}

// ---- calm_sprite ----

std::vector<std::uint8_t> sprite_of(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> fill) {
  std::vector<std::uint8_t> rgba;
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    rgba.insert(rgba.end(), fill.begin(), fill.end());
  }
  return rgba;
}

TEST(CalmSprite, LeavesShortBuffersEmptySidesAndFlatSpritesAlone) {
  const std::vector<std::uint8_t> flat = sprite_of(6, 5, {200, 80, 80, 255});
  struct Case {
    std::uint32_t w;
    std::uint32_t h;
    std::size_t bytes;
  };
  for (const Case c : {Case{6, 5, flat.size()}, Case{6, 5, flat.size() - 1}, Case{0, 5, flat.size()},
                       Case{6, 0, flat.size()}, Case{70000, 70000, flat.size()}}) {
    std::vector<std::uint8_t> rgba = flat;
    rgba[4 * 7] = 120;  // an odd pixel, calmed when the sprite is whole
    const std::vector<std::uint8_t> before = rgba;
    calm_sprite(c.w, c.h, std::span(rgba).first(c.bytes));
    EXPECT_EQ(rgba == before, c.bytes < flat.size() || c.w != 6 || c.h != 5) << c.w << "x" << c.h << " " << c.bytes;
  }
  std::vector<std::uint8_t> same = flat;
  calm_sprite(6, 5, same);
  EXPECT_EQ(same, flat);
}

TEST(CalmSprite, AGreySpeckTakesTheColourAroundItAndTransparentPixelsNeverChange) {
  const glm::vec3 red = sprite_to_oklab(std::vector<std::uint8_t>{200, 60, 60, 255}, kTable)[0];
  // The grey of the same lightness.
  int grey = 0;
  for (int g = 0; g < 256; ++g) {
    if (std::fabs(std::cbrt(static_cast<float>(decode(g))) - red.x) < std::fabs(std::cbrt(static_cast<float>(decode(grey))) - red.x)) {
      grey = g;
    }
  }
  std::vector<std::uint8_t> rgba = sprite_of(5, 5, {200, 60, 60, 255});
  const auto g = static_cast<std::uint8_t>(grey);
  std::copy_n(std::array<std::uint8_t, 4>{g, g, g, 255}.begin(), 4, rgba.begin() + 4 * 12);
  // Transparent pixels (alpha below 128) with colours of their own.
  for (const std::size_t i : {0u, 4u, 20u}) {
    std::copy_n(std::array<std::uint8_t, 4>{10, 250, 30, static_cast<std::uint8_t>(i == 4 ? 127 : 0)}.begin(), 4,
                rgba.begin() + static_cast<std::ptrdiff_t>(4 * i));
  }
  std::vector<std::uint8_t> calmed = rgba;
  calm_sprite(5, 5, calmed);
  const glm::vec3 speck = sprite_to_oklab(std::span(calmed).subspan(4 * 12, 4), kTable)[0];
  EXPECT_GT(std::hypot(speck.y, speck.z), 0.08f);
  EXPECT_NEAR(speck.x, red.x, 0.03f);
  for (std::size_t i = 0; i < 25; ++i) {
    EXPECT_EQ(calmed[4 * i + 3], rgba[4 * i + 3]) << i;
    if (rgba[4 * i + 3] < 128) {
      EXPECT_TRUE(std::equal(calmed.begin() + static_cast<std::ptrdiff_t>(4 * i),
                             calmed.begin() + static_cast<std::ptrdiff_t>(4 * i + 4),
                             rgba.begin() + static_cast<std::ptrdiff_t>(4 * i)))
          << i;
    }
  }

  // Split over one thread or many, the result is the same.
  std::vector<std::uint8_t> alone = rgba;
  tbb::task_arena(1).execute([&] { calm_sprite(5, 5, alone); });
  EXPECT_EQ(alone, calmed);
}

}  // namespace
}  // namespace zarn_render::model::remaster
