// World text: the atlases' shelf packing and borders, the over-pass switch, uploads, the over pass's
// bind group, the module text per sample count, and the over pass drawn over a standing surface.
#include "zarn_render/world_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <memory>
#include <string>
#include <vector>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/testing/effects_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::world_text {
namespace {

constexpr uint32_t kSide = 64;
constexpr WGPUTextureFormat kFormat = WGPUTextureFormat_RGBA8Unorm;
constexpr std::string_view kFull = "world text: the atlas of 2048 x 2048 texels is full";

std::array<float, 4> texel_rect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, float side) {
  return {float(x0) / side, float(y0) / side, float(x1) / side, float(y1) / side};
}

size_t full_warnings(const zarn_base::testing::LogCapture& log) {
  size_t n = 0;
  for (const auto& line : log.lines()) n += line.level == spdlog::level::warn && line.text == kFull ? 1 : 0;
  return n;
}

TEST(WorldTextAtlas, WidestGlyphFitsAndWiderIsRefusedSilently) {
  zarn_base::testing::LogCapture log;
  Atlas atlas(kGlyphAtlasSide, 1);
  EXPECT_FALSE(atlas.add(2047, 10, std::vector<uint8_t>(2047 * 10, 7)).has_value());
  EXPECT_FALSE(atlas.add(10, 2047, std::vector<uint8_t>(2047 * 10, 7)).has_value());
  EXPECT_FALSE(atlas.dirty());
  EXPECT_EQ(std::ranges::count(atlas.data(), 0), atlas.data().size());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(atlas.add(2046, 10, std::vector<uint8_t>(2046 * 10, 7)), texel_rect(1, 1, 2047, 11, 2048));
  EXPECT_TRUE(atlas.dirty());
}

TEST(WorldTextAtlas, BytesOfTheWrongCountChangeNothing) {
  Atlas atlas(kPictureAtlasSide, 4);
  EXPECT_FALSE(atlas.add(4, 4, std::vector<uint8_t>(4 * 4 * 4 - 1, 9)).has_value());
  EXPECT_FALSE(atlas.add(4, 4, std::vector<uint8_t>(4 * 4, 9)).has_value());
  EXPECT_FALSE(atlas.add(0, 4, {}).has_value());
  EXPECT_FALSE(atlas.dirty());
  EXPECT_EQ(std::ranges::count(atlas.data(), 0), atlas.data().size());
  // The next good picture still takes the first cell.
  EXPECT_EQ(atlas.add(1, 1, std::vector<uint8_t>(4, 9)), texel_rect(1, 1, 2, 2, 1024));
}

TEST(WorldTextAtlas, ShelvesFillLeftToRightThenDown) {
  Atlas atlas(kGlyphAtlasSide, 1);
  const std::vector<uint8_t> wide(1000 * 5, 1);
  const std::vector<uint8_t> tall(20 * 30, 1);
  EXPECT_EQ(atlas.add(1000, 5, wide), texel_rect(1, 1, 1001, 6, 2048));
  EXPECT_EQ(atlas.add(20, 30, tall), texel_rect(1003, 1, 1023, 31, 2048));
  // No room left on the shelf: the next starts under its tallest cell (32 texels with borders).
  EXPECT_EQ(atlas.add(1000, 5, wide), texel_rect(1025, 1, 2025, 6, 2048));
  EXPECT_EQ(atlas.add(1000, 5, wide), texel_rect(1, 33, 1001, 38, 2048));
}

TEST(WorldTextAtlas, FullAtlasWarnsOnceAndKeepsItsTexels) {
  zarn_base::testing::LogCapture log;
  Atlas atlas(kGlyphAtlasSide, 1);
  ASSERT_TRUE(atlas.add(2046, 2046, std::vector<uint8_t>(size_t{2046} * 2046, 200)).has_value());
  atlas.clear_dirty();
  const std::vector<uint8_t> before = atlas.data();
  EXPECT_FALSE(atlas.add(1, 1, std::vector<uint8_t>(1, 5)).has_value());
  EXPECT_FALSE(atlas.add(3, 3, std::vector<uint8_t>(9, 5)).has_value());
  EXPECT_EQ(full_warnings(log), 1U);
  EXPECT_FALSE(atlas.dirty());
  EXPECT_EQ(atlas.data(), before);
}

TEST(WorldTextAtlas, GlyphBordersAreZeroAndPictureBordersKeepTheEdgeColour) {
  Atlas glyphs(kGlyphAtlasSide, 1);
  ASSERT_TRUE(glyphs.add(2, 2, std::vector<uint8_t>{10, 20, 30, 40}).has_value());
  const auto glyph_row = [&](uint32_t r) {
    return std::vector<uint8_t>(glyphs.data().begin() + r * 2048, glyphs.data().begin() + r * 2048 + 5);
  };
  EXPECT_EQ(glyph_row(0), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(glyph_row(1), (std::vector<uint8_t>{0, 10, 20, 0, 0}));
  EXPECT_EQ(glyph_row(2), (std::vector<uint8_t>{0, 30, 40, 0, 0}));
  EXPECT_EQ(glyph_row(3), (std::vector<uint8_t>{0, 0, 0, 0, 0}));

  Atlas pictures(kPictureAtlasSide, 4);
  ASSERT_TRUE(pictures.add(2, 1, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}).has_value());
  const auto picture_row = [&](uint32_t r) {
    return std::vector<uint8_t>(pictures.data().begin() + r * 4096, pictures.data().begin() + r * 4096 + 16);
  };
  const std::vector<uint8_t> edge = {1, 2, 3, 0, 1, 2, 3, 0, 5, 6, 7, 0, 5, 6, 7, 0};
  EXPECT_EQ(picture_row(0), edge);
  EXPECT_EQ(picture_row(1), (std::vector<uint8_t>{1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 0}));
  EXPECT_EQ(picture_row(2), edge);
}

TEST(WorldText, OverPassIsOffOnlyForExactlyZero) {
  EXPECT_TRUE(text_over_from(nullptr));
  EXPECT_FALSE(text_over_from("0"));
  for (const char* on : {"00", "false", "", "1", " 0"}) EXPECT_TRUE(text_over_from(on)) << '"' << on << '"';
}

TEST(WorldText, DepthTypeFollowsTheSampleCount) {
  for (const bool traced : {false, true}) {
    EXPECT_EQ(module_source(1, traced).find("texture_depth_multisampled_2d"), std::string::npos);
    EXPECT_NE(module_source(1, traced).find("var scene_depth: texture_depth_2d;"), std::string::npos);
    EXPECT_NE(module_source(4, traced).find("var scene_depth: texture_depth_multisampled_2d;"), std::string::npos);
  }
}

// A painted letter over flat ground seen from above: a 32 x 32 quad in the middle of the picture.
GlyphInstance painted_letter(const std::array<float, 4>& cell) {
  GlyphInstance glyph{};
  glyph.centre = {0, 0, 0, kStylePaint};
  glyph.right = {16, 0, 0, 1};
  glyph.up = {0, 0, -16, 0.5F};
  glyph.uv = cell;
  glyph.color = {0.8F, 0.5F, 0.3F, 1.0F};
  glyph.state = {0, 1, 0, 0};
  glyph.glow = {0, 0, 0, 1};
  return glyph;
}

glm::mat4 top_down() {
  return glm::orthoRH_ZO(-32.0F, 32.0F, -32.0F, 32.0F, 1.0F, 200.0F) *
         glm::lookAtRH(glm::vec3(0, 100, 0), glm::vec3(0, 0, 0), glm::vec3(0, 0, -1));
}

float red_at(const std::vector<uint8_t>& texels, uint32_t x, uint32_t y, uint32_t c = 0) {
  return static_cast<float>(texels[(size_t{y} * kSide + x) * 4 + c]) / 255.0F;
}

// The atlas changed and no glyph came: both passes draw nothing, yet the atlas is uploaded (the letter
// later drawn from it, without another upload, shows).
TEST(WorldText, PrepareUploadsChangedAtlasesEvenWithoutGlyphs) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, kSide, kSide, kFormat);
  scene.set_frame(testing::effect_frame(top_down(), glm::vec4(0, 100, 0, 0), kSide, kSide));
  WorldTextRenderer text(gpu.device(), gpu.queue(), scene.frame_layout(), kFormat, 1);
  const auto cell = text.glyphs().add(32, 32, std::vector<uint8_t>(32 * 32, 255));
  ASSERT_TRUE(cell.has_value());
  text.prepare(gpu.device(), gpu.queue(), {});
  EXPECT_FALSE(text.glyphs().dirty());
  EXPECT_EQ(text.count(), 0U);
  text.prepare_over(gpu.device(), scene.depth_target().view());
  scene.pass([&](const gpu::RenderPass& pass) { text.draw(pass); }, WGPUColor{0, 0, 0, 0});
  scene.pass([&](const gpu::RenderPass& pass) { text.draw_over(pass); }, std::nullopt,
             testing::EffectScene::Depth::kReadOnly);
  EXPECT_EQ(std::ranges::count(scene.colour(), 0), kSide * kSide * 4);
  text.prepare(gpu.device(), gpu.queue(), std::vector<GlyphInstance>{painted_letter(*cell)});
  scene.pass([&](const gpu::RenderPass& pass) { text.draw(pass); }, WGPUColor{0, 0, 0, 0});
  EXPECT_GT(red_at(scene.colour(), 32, 32), 0.3F);
}

// Projected light adds to what is under it and shades it by its halo alone (at most 0.42): a blue
// light over grey leaves at least 0.58 of the grey's red everywhere.
TEST(WorldText, LightStyleNeverHidesWhatIsUnderIt) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, kSide, kSide, kFormat);
  scene.set_frame(testing::effect_frame(top_down(), glm::vec4(0, 100, 0, 0), kSide, kSide));
  WorldTextRenderer text(gpu.device(), gpu.queue(), scene.frame_layout(), kFormat, 1);
  const auto cell = text.glyphs().add(32, 32, std::vector<uint8_t>(32 * 32, 255));
  GlyphInstance light = painted_letter(cell.value_or(std::array<float, 4>{}));
  light.centre[3] = kStyleLight;
  light.color = {0, 0, 1, 1};
  text.prepare(gpu.device(), gpu.queue(), std::vector<GlyphInstance>{light});
  scene.pass([&](const gpu::RenderPass& pass) { text.draw(pass); }, WGPUColor{0.5, 0.5, 0.5, 1});
  const auto seen = scene.colour();
  float least_red = 1.0F;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) least_red = std::min(least_red, red_at(seen, x, y));
  }
  EXPECT_GE(least_red, 0.5F * 0.58F - 1.0F / 255.0F);
  EXPECT_LT(least_red, 0.45F);
  EXPECT_GT(red_at(seen, 32, 32, 2), 0.9F);
  EXPECT_EQ(seen[(32 * kSide + 32) * 4 + 3], 255);
}

TEST(WorldText, OverGroupIsMadeOncePerDepthView) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, kSide, kSide, kFormat);
  testing::EffectScene other(gpu, kSide, kSide, kFormat);
  WorldTextRenderer text(gpu.device(), gpu.queue(), scene.frame_layout(), kFormat, 1);
  EXPECT_FALSE(text.over_group());
  text.prepare_over(gpu.device(), scene.depth_target().view());
  const gpu::BindGroup first = text.over_group();
  EXPECT_TRUE(first);
  text.prepare_over(gpu.device(), scene.depth_target().view());
  EXPECT_EQ(text.over_group(), first);
  text.prepare_over(gpu.device(), other.depth_target().view());
  EXPECT_NE(text.over_group(), first);
}

// A painted letter on flat ground seen from above; over the right half of the picture a flat surface
// stands `height` units over the ground. Where it stands 4.5 to 34 units over its ground and the
// letter the over pass draws the letter at 0.62 of its look; the ground itself in front, or a surface
// 60 units over the letter, gets nothing.
TEST(WorldText, OverPassDrawsOverWhatStandsOnTheLetter) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, kSide, kSide, kFormat);
  scene.set_frame(testing::effect_frame(top_down(), glm::vec4(0, 100, 0, 0), kSide, kSide));
  const auto make = [&] {
    auto text = std::make_unique<WorldTextRenderer>(gpu.device(), gpu.queue(), scene.frame_layout(), kFormat, 1);
    const auto cell = text->glyphs().add(32, 32, std::vector<uint8_t>(32 * 32, 255));
    text->prepare(gpu.device(), gpu.queue(),
                  std::vector<GlyphInstance>{painted_letter(cell.value_or(std::array<float, 4>{}))});
    text->prepare_over(gpu.device(), scene.depth_target().view());
    return text;
  };
  const auto text = make();
  // Without a surface: the letter's look.
  scene.pass([&](const gpu::RenderPass& pass) { text->draw(pass); }, WGPUColor{0, 0, 0, 0});
  const auto look = scene.colour();
  const auto at = [](const std::vector<uint8_t>& texels, uint32_t x, uint32_t c) { return red_at(texels, x, 32, c); };
  ASSERT_GT(at(look, 44, 0), 0.3F);
  const auto render = [&](const WorldTextRenderer& renderer, float height) {
    scene.pass([](const gpu::RenderPass&) {}, WGPUColor{0, 0, 0, 0});
    scene.depth_plate((99.0F - height) / 199.0F, 32);
    scene.pass([&](const gpu::RenderPass& pass) { renderer.draw(pass); }, std::nullopt,
               testing::EffectScene::Depth::kKeep);
    scene.pass([&](const gpu::RenderPass& pass) { renderer.draw_over(pass); }, std::nullopt,
               testing::EffectScene::Depth::kReadOnly);
    return scene.colour();
  };
  struct Case {
    float height;
    float share;
  };
  // 45 units over the letter: 1 - smoothstep(34, 60, 45).
  const float t = 11.0F / 26.0F;
  for (const Case& c :
       {Case{20, 1}, Case{4.5F, 1}, Case{45, 1 - t * t * (3 - 2 * t)}, Case{60, 0}, Case{70, 0}, Case{1.5F, 0}}) {
    SCOPED_TRACE("a surface " + std::to_string(c.height) + " units up");
    const auto seen = render(*text, c.height);
    for (uint32_t ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(at(seen, 20, ch), at(look, 20, ch), 1.5F / 255.0F);
      EXPECT_NEAR(at(seen, 44, ch), at(look, 44, ch) * 0.62F * c.share, 2.5F / 255.0F);
    }
  }
  // ZARN_TEXT_OVER "0": the over pass draws nothing.
  const char* was = std::getenv("ZARN_TEXT_OVER");
  const std::string kept = was != nullptr ? was : "";
  setenv("ZARN_TEXT_OVER", "0", 1);
  const auto switched_off = make();
  if (was != nullptr) {
    setenv("ZARN_TEXT_OVER", kept.c_str(), 1);
  } else {
    unsetenv("ZARN_TEXT_OVER");
  }
  EXPECT_FALSE(switched_off->text_over());
  const auto seen = render(*switched_off, 20);
  EXPECT_EQ(at(seen, 44, 0), 0.0F);
  EXPECT_NEAR(at(seen, 20, 0), at(look, 20, 0), 1.5F / 255.0F);
}

}  // namespace
}  // namespace zarn_render::world_text
