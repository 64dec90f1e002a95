// The renderer on the software device: its shader and pipeline validate, premultiplied blending,
// texture uploads, wrapping, scissors and lists beyond 16-bit indices, read back from 64×64 frames.
#include <gtest/gtest.h>

#include "zarn_gui/harness.hpp"
#include "zarn_gui/renderer.hpp"
#include "zarn_gui/testing/fixtures.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_gui {
namespace {

constexpr uint32_t kSide = 64;
using zarn_render::testing::headless_gpu;

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

Rgb pixel(const zarn_render::Picture& picture, uint32_t x, uint32_t y) {
  const size_t at = (static_cast<size_t>(y) * picture.width + x) * 4;
  return {picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2]};
}

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = Renderer::create(headless_gpu());
    ASSERT_TRUE(made) << made.error();
    renderer = std::move(*made);
  }
  zarn_render::Picture draw(const PaintList& list, Color32 clear) {
    DrawList out;
    tessellate(list, {}, 1.0F, {}, out);
    return draw_lists({&out, 1}, clear);
  }
  zarn_render::Picture draw_lists(std::span<const DrawList> lists, Color32 clear) {
    auto picture = renderer->render_offscreen(registry, lists, kSide, kSide, 1.0F, clear);
    EXPECT_TRUE(picture) << picture.error();
    return picture ? std::move(*picture) : zarn_render::Picture{};
  }
  std::unique_ptr<Renderer> renderer;
  TextureRegistry registry;
};

TEST_F(RendererTest, ShaderValidates) {
  const auto module = zarn_render::testing::compile_wgsl(headless_gpu(), "zarn_gui", renderer_wgsl());
  EXPECT_TRUE(module) << module.error();
}

// Source × 1 + destination × (1 − source alpha) on 8-bit channels.
TEST_F(RendererTest, BlendsPremultipliedColours) {
  struct Case {
    Color32 fill;
    Color32 clear;
    Rgb expected;
  };
  for (const Case& c : {
           Case{{128, 0, 0, 128}, Color32::white(), {255, 127, 127}},
           Case{{10, 9, 8, 0}, {100, 100, 100, 255}, {110, 109, 108}},  // additive
           Case{{0, 0, 0, 0}, {100, 100, 100, 255}, {100, 100, 100}},
       }) {
    PaintList list;
    list.add(Rect::everything(), Shape{RectShape{.rect = {{-4, -4}, {68, 68}}, .fill = c.fill}});
    const auto picture = draw(list, c.clear);
    ASSERT_EQ(picture.width, kSide);
    for (const auto& [x, y] : {std::pair{0U, 0U}, {32U, 32U}, {63U, 63U}}) {
      EXPECT_EQ(pixel(picture, x, y), c.expected) << "fill " << int(c.fill.r) << "," << int(c.fill.a);
    }
  }
}

TEST_F(RendererTest, StraightPixelsUploadPremultiplied) {
  ImageData image{{1, 1}, {200, 100, 50, 128}, Alpha::Straight};
  const auto id = registry.set("straight", image, {TextureFilter::Nearest, TextureWrap::Clamp});
  ASSERT_TRUE(id);
  PaintList list;
  Painter(list, Rect::everything()).image(*id, {{0, 0}, {64, 64}}, {{0, 0}, {1, 1}}, Color32::white());
  const auto picture = draw(list, Color32::black());
  EXPECT_EQ(pixel(picture, 32, 32), (Rgb{100, 50, 25}));
}

// A 2×2 texture (red, green / blue, white) stretched over uv 0..4: each texel covers 8 pixels.
TEST_F(RendererTest, RepeatWrapTiles) {
  const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  struct Case {
    TextureWrap wrap;
    Rgb at_20_4;   // past the first tile along x
    Rgb at_44_36;  // u 2.75, v 2.25: texel (1, 0) when tiled, (1, 1) when clamped
  };
  for (const Case& c : {Case{TextureWrap::Repeat, {255, 0, 0}, {0, 255, 0}},
                        Case{TextureWrap::Clamp, {0, 255, 0}, {255, 255, 255}}}) {
    const auto id = registry.set("tiles", {{2, 2}, texels, Alpha::Premultiplied}, {TextureFilter::Nearest, c.wrap});
    ASSERT_TRUE(id);
    PaintList list;
    Painter(list, Rect::everything()).image(*id, {{0, 0}, {64, 64}}, {{0, 0}, {4, 4}}, Color32::white());
    const auto picture = draw(list, Color32::black());
    EXPECT_EQ(pixel(picture, 4, 4), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(picture, 12, 4), (Rgb{0, 255, 0}));
    EXPECT_EQ(pixel(picture, 4, 12), (Rgb{0, 0, 255}));
    EXPECT_EQ(pixel(picture, 20, 4), c.at_20_4) << static_cast<int>(c.wrap);
    EXPECT_EQ(pixel(picture, 44, 36), c.at_44_36) << static_cast<int>(c.wrap);
  }
}

TEST_F(RendererTest, ClippedShapeLeavesPixelsOutsideItsClipUntouched) {
  const Rect clip{{16.5F, 16.0F}, {48.0F, 40.0F}};
  PaintList list;
  list.add(clip, Shape{RectShape{.rect = {{-4, -4}, {68, 68}}, .fill = {200, 0, 0, 255}}});
  const auto picture = draw(list, Color32::white());
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      // The scissor covers every pixel the clip touches: x 16..47, y 16..39.
      const bool inside = x >= 16 && x < 48 && y >= 16 && y < 40;
      const Rgb expected = inside ? Rgb{200, 0, 0} : Rgb{255, 255, 255};
      ASSERT_EQ(pixel(picture, x, y), expected) << x << ", " << y;
    }
  }
}

// 17,500 quads of one pixel each, 70,000 vertices, walking over the frame's 4,096 pixels again and
// again: the last 4,096 (green) lie beyond the first 65,536 vertices and must cover every pixel.
TEST_F(RendererTest, SeventyThousandVerticesDrawCompletely) {
  constexpr uint32_t kQuads = 17500;
  constexpr uint32_t kPixels = kSide * kSide;
  PaintList list;
  for (uint32_t i = 0; i < kQuads; ++i) {
    const float x = static_cast<float>(i % kPixels % kSide);
    const float y = static_cast<float>(i % kPixels / kSide);
    const Color32 color = i >= kQuads - kPixels ? Color32{0, 255, 0, 255} : Color32{255, 0, 0, 255};
    Mesh mesh;
    mesh.vertices = {{{x, y}, {}, color}, {{x + 1, y}, {}, color}, {{x + 1, y + 1}, {}, color}, {{x, y + 1}, {}, color}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    list.add(Rect::everything(), *mesh_shape(std::move(mesh)));
  }
  DrawList out;
  tessellate(list, {}, 1.0F, {}, out);
  ASSERT_EQ(out.vertices.size(), 70000U);
  ASSERT_GT(out.commands.back().vertex_offset, 0U);
  const auto picture = draw_lists({&out, 1}, Color32::black());
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) ASSERT_EQ(pixel(picture, x, y), (Rgb{0, 255, 0})) << x << ", " << y;
  }
}

// Window surfaces are 8-bit BGRA: the renderer makes its pipeline for that format too.
TEST_F(RendererTest, DrawsIntoTheSurfacesFormat) {
  const auto& gpu = headless_gpu();
  const auto target = zarn_render::testing::make_target(gpu, kSide, kSide, WGPUTextureFormat_BGRA8Unorm);
  PaintList list;
  Painter(list, Rect::everything()).rect_filled({{0, 0}, {32, 32}}, {}, {255, 0, 0, 255});
  DrawList out;
  tessellate(list, {}, 1.0F, {}, out);
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto encoder = zarn_render::testing::make_encoder(gpu, "bgra");
  const FrameTarget frame{&target.view, WGPUTextureFormat_BGRA8Unorm, kSide, kSide, 1.0F, Color32::black()};
  const auto encoded = renderer->encode(registry, encoder, frame, {&out, 1});
  ASSERT_TRUE(encoded) << encoded.error();
  zarn_render::testing::submit(gpu, encoder);
  const auto error = zarn_render::gpu::pop_error_scope(gpu.instance(), gpu.device());
  EXPECT_FALSE(error) << error->description;
}

// Laid-out text through the whole pass: glyphs rasterised into the cache, its atlas uploaded, quads
// sampled. The test font's H is a solid box, so its ink rectangle is all colour and nothing is outside.
TEST(HarnessPicture, TextDrawsItsGlyphCoverage) {
  FontDefinitions definitions;
  definitions.font_data["box"] = {testing::read_test_font("variable.ttf"), 0, {}, {}};
  definitions.families[std::string(kProportional)] = {"box"};
  HarnessOptions options;
  options.screen_size = {64, 64};
  options.context.fonts = definitions;
  auto harness = Harness::create(options);
  ASSERT_TRUE(harness) << harness.error();
  TextFormat format;
  format.size = 40.0F;
  Rect ink;
  harness->run([&](Context& ctx) {
    const auto galley = ctx.fonts().layout_no_wrap("H", format);
    ink = galley->rows[0].glyphs[0].ink.translate({10, 5});
    ctx.layer_painter({Order::Foreground, 1}).galley({10, 5}, galley, Color32{0, 255, 0, 255});
  });
  // 300 × 700 units at 40 px: 12 × 28 pixels.
  EXPECT_NEAR(ink.width(), 12.0F, 1e-3);
  EXPECT_NEAR(ink.height(), 28.0F, 1e-3);
  const auto picture = harness->render(headless_gpu(), Color32::black());
  ASSERT_TRUE(picture) << picture.error();
  const Vec2 centre = ink.center();
  EXPECT_EQ(pixel(*picture, static_cast<uint32_t>(centre.x), static_cast<uint32_t>(centre.y)), (Rgb{0, 255, 0}));
  EXPECT_EQ(pixel(*picture, static_cast<uint32_t>(ink.min.x + 1), static_cast<uint32_t>(ink.min.y + 1)),
            (Rgb{0, 255, 0}));
  EXPECT_EQ(pixel(*picture, static_cast<uint32_t>(ink.max.x + 2), static_cast<uint32_t>(centre.y)), (Rgb{0, 0, 0}));
  EXPECT_EQ(pixel(*picture, static_cast<uint32_t>(centre.x), static_cast<uint32_t>(ink.max.y + 2)), (Rgb{0, 0, 0}));
}

TEST(Scissor, ClipRectanglesBecomePixelRectangles) {
  struct Case {
    Rect clip;
    float ppp;
    std::optional<ScissorRect> expected;
  };
  const std::vector<Case> cases = {
      {{{0, 0}, {64, 64}}, 1.0F, ScissorRect{0, 0, 64, 64}},
      {{{10.5F, 3.2F}, {20.1F, 9.0F}}, 1.0F, ScissorRect{10, 3, 11, 6}},
      {{{10, 10}, {20, 20}}, 2.0F, ScissorRect{20, 20, 20, 20}},
      {Rect::everything(), 1.0F, ScissorRect{0, 0, 64, 64}},
      {{{-50, -50}, {-10, -10}}, 1.0F, std::nullopt},
      {{{30, 30}, {30, 40}}, 1.0F, std::nullopt},
      {{{70, 0}, {90, 64}}, 1.0F, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scissor_of(c.clip, c.ppp, 64, 64), c.expected) << c.clip.min.x << "," << c.clip.min.y;
  }
}

}  // namespace
}  // namespace zarn_gui
