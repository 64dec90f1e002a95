#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/grime.hpp"
#include "zarn_ui/metal.hpp"

namespace {

using zarn_gui::Color32;
using zarn_gui::GroupShape;
using zarn_gui::Rect;
using zarn_gui::SegmentShape;
using zarn_gui::Shape;
namespace metal = zarn_ui::metal;

std::vector<Shape> parts(const Shape& s) { return std::get<GroupShape>(s.kind).shapes; }

template <typename T>
std::vector<T> all_of(const std::vector<Shape>& shapes) {
  std::vector<T> out;
  for (const Shape& s : shapes) {
    if (const T* t = std::get_if<T>(&s.kind)) out.push_back(*t);
  }
  return out;
}

uint64_t fnv(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  return h;
}

struct MetalFixture : ::testing::Test {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  zarn_gui::Context& ctx = harness.context();
};

TEST(Grime, TexturesAreFixedAndWithinTheirAlphaBounds) {
  const auto grime = metal::grime_image();
  const auto stains = metal::stain_image();
  ASSERT_EQ(grime.size, (zarn_gui::ImageSize{256, 256}));
  ASSERT_EQ(stains.size, (zarn_gui::ImageSize{512, 512}));
  // Pixel (0, 0) of the grime: every noise octave sits on its lattice value there.
  const float grain = metal::unit_hash(0xb54cda56U);
  const float streaks = 0.6F * metal::unit_hash(0x78dde6e4U) + 0.4F * metal::unit_hash(0x1715609dU);
  const float v = 0.22F * (grain - 0.5F) + 0.22F * (streaks - 0.5F);
  const auto alpha = static_cast<uint8_t>(v >= 0 ? std::min(30 * v, 24.0F) : std::min(-100 * v, 72.0F));
  EXPECT_EQ(grime.rgba[3], alpha);
  EXPECT_EQ(grime.rgba[0], v >= 0 ? 255 : 0);
  uint8_t grime_white = 0, grime_black = 0, stain_white = 0, stain_black = 0;
  for (size_t i = 0; i < grime.rgba.size(); i += 4) {
    (grime.rgba[i] == 255 ? grime_white : grime_black) =
        std::max(grime.rgba[i] == 255 ? grime_white : grime_black, grime.rgba[i + 3]);
  }
  for (size_t i = 0; i < stains.rgba.size(); i += 4) {
    (stains.rgba[i] == 255 ? stain_white : stain_black) =
        std::max(stains.rgba[i] == 255 ? stain_white : stain_black, stains.rgba[i + 3]);
  }
  EXPECT_LE(grime_white, 6);
  EXPECT_LE(grime_black, 22);
  EXPECT_LE(stain_white, 18);
  EXPECT_LE(stain_black, 60);
  // Regression guards on the whole pictures.
  EXPECT_EQ(fnv(grime.rgba), 0x915336f3841f6f83ULL) << std::hex << fnv(grime.rgba);
  EXPECT_EQ(fnv(stains.rgba), 0xf0bfa48daab36a4fULL) << std::hex << fnv(stains.rgba);
}

TEST_F(MetalFixture, GrimeOverSkipsScratchesOnThinRectanglesAndKeepsThemInside) {
  const auto texture = metal::cached(ctx, metal::kGrimeKey, metal::grime_image);
  ASSERT_TRUE(texture.has_value());
  EXPECT_EQ(metal::cached(ctx, metal::kGrimeKey, [] { return zarn_gui::ImageData{}; }), texture);
  for (const Rect thin : {Rect{{10, 10}, {300, 14}}, Rect{{10, 10}, {14, 300}}}) {
    EXPECT_EQ(parts(metal::grime_over(ctx, thin, 1.0F)).size(), 2U);
  }
  const Rect big{{-300, -300}, {1000, 800}};
  const auto shapes = parts(metal::grime_over(ctx, big, 1.0F));
  const auto scratches = all_of<SegmentShape>(shapes);
  EXPECT_GT(scratches.size(), 20U);
  for (const auto& s : scratches) {
    EXPECT_TRUE(big.expand(-2).contains(s.a) && big.expand(-2).contains(s.b));
    EXPECT_GE(s.stroke.color.a, 5);
    EXPECT_LE(s.stroke.color.a, 9);
  }
  const auto faded = all_of<SegmentShape>(parts(metal::grime_over(ctx, big, 0.0F)));
  ASSERT_EQ(faded.size(), scratches.size());  // same places, alpha 0
  EXPECT_EQ(faded[0].a, scratches[0].a);
  EXPECT_EQ(faded[0].stroke.color.a, 0);
  EXPECT_EQ(all_of<zarn_gui::ImageShape>(parts(metal::grime_over(ctx, big, 0.0F)))[0].tint, Color32::transparent());
}

TEST_F(MetalFixture, BackdropCutMidCellHasNoSeamOnTheCutEdge) {
  // Starts inside cell (0, 0) horizontally and vertically; the next cells' seams lie inside.
  const Rect rect{{50, 40}, {400, 300}};
  const auto shapes = parts(metal::backdrop(ctx, rect, {30, 30, 28, 255}));
  const auto seams = all_of<SegmentShape>(shapes);
  const auto at_x = [&](float x) {
    return std::ranges::count_if(seams, [&](const SegmentShape& s) { return s.a.x == x && s.b.x == x; });
  };
  const auto at_y = [&](float y) {
    return std::ranges::count_if(seams, [&](const SegmentShape& s) { return s.a.y == y && s.b.y == y; });
  };
  EXPECT_EQ(at_x(0.5F) + at_x(50.5F), 0);
  EXPECT_EQ(at_y(0.5F) + at_y(40.5F), 0);
  EXPECT_GT(at_x(168.5F), 0);
  EXPECT_GT(at_y(124.5F), 0);
  // The last two shapes are the lighting meshes over the screen's 16 × 12 grid.
  const auto meshes = all_of<zarn_gui::MeshShape>(shapes);
  ASSERT_GE(meshes.size(), 2U);
  EXPECT_EQ(meshes.back().mesh->indices, meshes[meshes.size() - 2].mesh->indices);
  // The same place gives the same backdrop.
  EXPECT_EQ(metal::backdrop(ctx, rect, {30, 30, 28, 255}), metal::backdrop(ctx, rect, {30, 30, 28, 255}));
}

TEST_F(MetalFixture, SlabLightensByHoverOrActivityAndSunkenSlabsHaveNoGrime) {
  struct Case {
    bool active;
    float hover;
    Color32 top;
  };
  // 102 lightened by 12 % is 0.12 × 255 + 102 × 0.88 = 120.36; by 20 % 132.6.
  for (const Case c : {Case{false, 0.0F, {102, 103, 98, 255}}, Case{false, 1.0F, {120, 121, 117, 255}},
                       Case{true, 0.0F, {133, 133, 129, 255}}, Case{true, 1.0F, {133, 133, 129, 255}}}) {
    const auto shapes = parts(metal::slab(ctx, {{10, 10}, {110, 40}}, metal::Slab::Plain, c.active, c.hover));
    ASSERT_EQ(shapes.size(), 7U);
    const auto& grad = *std::get<zarn_gui::MeshShape>(shapes[1].kind).mesh;
    EXPECT_EQ(grad.vertices[0].color, c.top) << c.active << c.hover;
    const auto bevel = all_of<SegmentShape>(shapes);
    EXPECT_EQ(bevel[0].stroke.color, c.active ? Color32(0, 0, 0, 120) : Color32(72, 72, 72, 72));
  }
  const auto sunken = parts(metal::slab(ctx, {{10, 10}, {110, 14}}, metal::Slab::Sunken, false, 0.0F));
  ASSERT_EQ(sunken.size(), 5U);
  const auto& shadow = *std::get<zarn_gui::MeshShape>(sunken[2].kind).mesh;
  EXPECT_EQ(shadow.vertices[2].pos.y, 13.5F);  // as tall as the slab
  EXPECT_TRUE(std::holds_alternative<zarn_gui::RectShape>(sunken[3].kind));
  EXPECT_EQ(metal::slab_text_colour(metal::Slab::Danger, 0.3F), Color32(250, 226, 212, 255));
  EXPECT_EQ(metal::slab_text_colour(metal::Slab::Plain, 1.0F), Color32(255, 250, 214, 255));
}

TEST(Metal, ArrowHighlightsOnlyOnUpperEdges) {
  const Rect r{{0, 0}, {100, 30}};
  for (const uint8_t direction : {uint8_t{1}, uint8_t{0}}) {
    const auto highlights = all_of<SegmentShape>(parts(metal::arrow_slab(r, direction, false, 0.0F)));
    ASSERT_EQ(highlights.size(), 2U);
    for (const auto& h : highlights) {
      EXPECT_LE(h.a.y, 16.0F);
      EXPECT_LE(h.b.y, 16.0F);
      EXPECT_EQ(h.stroke.color, Color32(84, 84, 84, 84));
    }
  }
}

TEST(Metal, LampAndBezelShapeCounts) {
  EXPECT_EQ(parts(metal::faded_lamp({0, 200, 0, 255}, {10, 10}, 4, 0.0F, 1.0F)).size(), 3U);
  EXPECT_EQ(parts(metal::faded_lamp({0, 200, 0, 255}, {10, 10}, 4, -1.0F, 1.0F)).size(), 3U);
  EXPECT_EQ(parts(metal::faded_lamp({0, 200, 0, 255}, {10, 10}, 4, 0.01F, 1.0F)).size(), 6U);
  for (const Shape& s : parts(metal::faded_lamp({0, 200, 0, 255}, {10, 10}, 4, 1.0F, 0.0F))) {
    EXPECT_EQ(std::get<zarn_gui::CircleShape>(s.kind).fill, Color32::transparent());
  }
  EXPECT_EQ(parts(metal::bezel({{0, 0}, {50, 40}}, false, 6)).size(), 6U);
  const auto riveted = parts(metal::bezel({{0, 0}, {50, 40}}, true, 6));
  ASSERT_EQ(riveted.size(), 10U);
  EXPECT_EQ(parts(riveted[9]).size(), 3U);
}

}  // namespace
