#include "zarn_render/model/skin_paint.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "zarn_render/model/remaster_kernels.hpp"

namespace zarn_render::model::skin {
namespace {

using zarn_skins::livery::Colour;
using zarn_skins::livery::Livery;
using zarn_skins::livery::Pattern;

zarn_skins::Image picture(std::uint32_t side, std::uint8_t grey = 200) {
  zarn_skins::Image image;
  image.width = image.height = side;
  image.rgba.assign(std::size_t{side} * side * 4, grey);
  return image;
}

constexpr Limits kLimits{8192, 2048};

TEST(SkinPaint, RefusedSkinsFallBackToNoSkin) {
  struct Case {
    const char* what;
    zarn_skins::Pack pack;
  };
  std::vector<Case> cases;
  {
    zarn_skins::Pack many;
    for (int i = 0; i < 513; ++i) {
      many.images["p" + std::to_string(i)] = picture(64);
    }
    cases.push_back({"513 pictures", std::move(many)});
  }
  cases.push_back({"96", {}});
  cases.back().pack.images["a"] = picture(96);
  cases.push_back({"2048", {}});
  cases.back().pack.images["a"] = picture(2048);
  cases.push_back({"not square", {}});
  cases.back().pack.images["a"] = zarn_skins::Image{64, 128, std::vector<std::uint8_t>(64 * 128 * 4)};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.pack.manifest.id = "bad";
    c.pack.manifest.livery = Livery(Pattern::stripes, {{1, 2, 3}});
    EXPECT_TRUE(refusal(c.pack, kLimits));
    const Paint paint = plan(&c.pack, kLimits);
    EXPECT_FALSE(paint.manifest);
    EXPECT_EQ(paint.side, 1u);
    EXPECT_EQ(paint.layers, 1u);
    EXPECT_TRUE(paint.images.empty());
    ASSERT_EQ(paint.levels.size(), 1u);
    EXPECT_EQ(paint.levels[0][0], (std::vector<std::uint8_t>{255, 255, 255, 255}));
  }
  // The device's own limits.
  zarn_skins::Pack pack;
  pack.images["a"] = picture(512);
  pack.images["b"] = picture(512);
  EXPECT_TRUE(refusal(pack, {256, 2048}));
  EXPECT_TRUE(refusal(pack, {8192, 2}));
  EXPECT_FALSE(refusal(pack, {8192, 3}));
}

TEST(SkinPaint, PicturesShareTheLargestSideWithTheirMeans) {
  zarn_skins::Pack pack;
  pack.manifest.id = "three";
  pack.images["b_large"] = picture(256, 200);
  pack.images["a_small"] = picture(64, 128);
  auto mixed = picture(128, 0);
  for (std::size_t i = 0; i < mixed.rgba.size(); i += 8) {
    mixed.rgba[i] = mixed.rgba[i + 1] = mixed.rgba[i + 2] = 255;  // every other texel white
  }
  pack.images["c_mixed"] = mixed;
  const Paint paint = plan(&pack, kLimits);
  ASSERT_TRUE(paint.manifest);
  EXPECT_EQ(paint.side, 256u);
  EXPECT_EQ(paint.mip_levels, 9u);
  EXPECT_EQ(paint.layers, 4u);
  ASSERT_EQ(paint.levels.size(), 4u);
  for (const auto& layer : paint.levels) {
    ASSERT_EQ(layer.size(), 9u);
    EXPECT_EQ(layer[0].size(), 256u * 256 * 4);
    EXPECT_EQ(layer[8].size(), 4u);
  }
  EXPECT_EQ(paint.images.at("a_small"), (ImageSlot{0, {128, 128, 128}}));
  EXPECT_EQ(paint.images.at("b_large"), (ImageSlot{1, {200, 200, 200}}));
  // Half white and half black mixed in linear light: 0.5 linear, 188 in sRGB, not 128.
  EXPECT_EQ(paint.images.at("c_mixed").layer, 2u);
  EXPECT_NEAR(paint.images.at("c_mixed").colour[0], 188, 1);
  EXPECT_NEAR(paint.levels[2][8][0], 188, 1);
  EXPECT_EQ(paint.levels[3][8], (std::vector<std::uint8_t>{255, 255, 255, 255}));

  zarn_skins::Pack bare;
  bare.manifest.id = "bare";
  bare.manifest.livery = Livery(Pattern::hex, {{10, 20, 30}});
  const Paint plain = plan(&bare, kLimits);
  ASSERT_TRUE(plain.manifest);
  EXPECT_TRUE(plain.manifest->livery);
  EXPECT_EQ(plain.side, 1u);
  EXPECT_EQ(plain.layers, 1u);
}

float lin(std::uint8_t byte) { return remaster::linear_table()[byte]; }

TEST(LiveryUniform, PacksTheLiveryByteForByte) {
  Livery livery(Pattern::stripes, {Colour{200, 30, 40}, Colour{10, 100, 250}});
  livery.seed = 12345;
  livery.gloss = 1.0f;
  livery.scale = 10.0f;
  livery.trim = Colour{255, 255, 0};
  livery.original = true;
  const auto bytes = LiveryUniform::of(livery).bytes();
  float f[36];
  std::memcpy(f, bytes.data(), sizeof(f));
  const glm::vec3 first(lin(200), lin(30), lin(40));
  const glm::vec3 second(lin(10), lin(100), lin(250));
  const float expected[36] = {
      first.r,  first.g,  first.b,  1.0f,                      // colours[0]
      second.r, second.g, second.b, 1.0f,                      // colours[1]
      first.r,  first.g,  first.b,  0.0f,                      // colours[2]: the first colour, unused
      1.0f,     1.0f,     lin(0),   1.0f,                      // trim
      0.7f * first.r + 0.3f * second.r, 0.7f * first.g + 0.3f * second.g,
      0.7f * first.b + 0.3f * second.b, 0.0f,                  // average
      4.0f,     0.25f,    0.7f,     2.0f,                      // pattern, 1 / clamped scale, sharpness, colours
      // Seed offsets of 12345, from:
      //   h = ((seed ^ c) * 0x85EBCA6B) & 0xFFFFFFFF
      //   h = (((h << 13) | (h >> 19)) & 0xFFFFFFFF) * 0xC2B2AE35 & 0xFFFFFFFF
      //   (h >> 8) / 2**24 * 256
      189.56041f, 84.4182129f, 76.8843994f, 0.0f,
      1.0f,     0.8f,     0.22f,    0.0f,                      // finish: coverage, detail, roughness, metal
      0.5f,     0.0f,     1.0f,     0.0f,                      // weather
  };
  for (int i = 0; i < 36; ++i) {
    EXPECT_NEAR(f[i], expected[i], 1e-5f) << "float " << i;
  }
}

TEST(LiveryUniform, DefaultsAndClamps) {
  const LiveryUniform none = LiveryUniform::of(std::nullopt);
  EXPECT_EQ(none.finish.x, 0.0f);  // covers nothing
  EXPECT_NEAR(none.colours[0].r, lin(128), 1e-6f);
  EXPECT_EQ(none.colours[0].w, 1.0f);
  EXPECT_EQ(none.colours[1].w, 0.0f);
  EXPECT_EQ(none.trim, glm::vec4(0.0f));
  EXPECT_NEAR(none.finish.z, 0.82f - 0.6f * 0.35f, 1e-6f);
  EXPECT_NEAR(none.offset.x, 141.012878f, 1e-4f);
  EXPECT_NEAR(none.offset.y, 134.947861f, 1e-4f);
  EXPECT_NEAR(none.offset.z, 128.882843f, 1e-4f);

  Livery empty(Pattern::tricolour, {});
  empty.scale = 0.1f;
  empty.gloss = 0.0f;
  const LiveryUniform grey = LiveryUniform::of(empty);
  EXPECT_EQ(grey.pattern, glm::vec4(7.0f, 4.0f, 0.7f, 1.0f));
  EXPECT_NEAR(grey.average.g, lin(128), 1e-6f);  // every share on the one colour
  EXPECT_NEAR(grey.finish.z, 0.82f, 1e-6f);

  Livery four(Pattern::blotch, {Colour{255, 0, 0}, Colour{0, 255, 0}, Colour{0, 0, 255}, Colour{9, 9, 9}});
  const LiveryUniform three = LiveryUniform::of(four);
  EXPECT_EQ(three.pattern.w, 3.0f);
  EXPECT_EQ(three.colours[2], glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
  EXPECT_NEAR(three.average.r, 0.42f, 1e-6f);
  EXPECT_NEAR(three.average.b, 0.22f, 1e-6f);
}

}  // namespace
}  // namespace zarn_render::model::skin
