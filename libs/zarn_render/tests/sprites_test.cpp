#include "zarn_render/sprites.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "zarn_base/testing/log_capture.hpp"

namespace zarn_render::sprites {
namespace {

using zarn_formats::gaf::GafFrame;
using zarn_formats::image::Palette;

Palette test_palette() {
  Palette palette;
  for (size_t i = 0; i < Palette::kColours; ++i) {
    palette.colours[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2)};
  }
  return palette;
}

// A frame whose pixel (x, y) is drawn where `drawn` says, in palette colour 200.
GafFrame make_frame(uint32_t width, uint32_t height, const std::function<bool(int, int)>& drawn) {
  GafFrame frame;
  frame.image = zarn_formats::image::IndexedImage(width, height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (!drawn(static_cast<int>(x), static_cast<int>(y))) continue;
      frame.image.pixels[size_t{y} * width + x] = 200;
      frame.image.opaque[size_t{y} * width + x] = 1;
    }
  }
  frame.x_offset = -3;
  frame.y_offset = 7;
  return frame;
}

std::vector<uint8_t> solid(uint32_t width, uint32_t height, uint8_t alpha = 255) {
  std::vector<uint8_t> rgba(size_t{width} * height * 4, 90);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = alpha;
  return rgba;
}

uint8_t alpha_at(const SpriteAtlas& atlas, uint32_t index, uint32_t x, uint32_t y) {
  const Rect& rect = atlas.rects()[index];
  return atlas.pixels()[(size_t{rect[1] + y} * atlas.width() + rect[0] + x) * 4 + 3];
}

TEST(SpriteAtlas, PacksShelvesWithAGutter) {
  SpriteAtlas atlas(64, 1024);
  ASSERT_EQ(atlas.frames().size(), 1U);
  EXPECT_EQ(atlas.frames()[0], SpriteFrame{});

  // A 1 x 1 picture takes a 3 x 3 cell; its uv spans exactly its texel.
  const auto first = atlas.add_rgba_drawn(1, 1, solid(1, 1), {2.0F, 3.0F}, {1.0F, 1.0F});
  ASSERT_EQ(first, 1U);
  EXPECT_EQ(atlas.rects()[1], (Rect{1, 1, 1, 1}));
  EXPECT_EQ(atlas.frames()[1].uv, (std::array<float, 4>{1 / 64.0F, 1 / 64.0F, 2 / 64.0F, 2 / 64.0F}));
  EXPECT_EQ(atlas.frames()[1].geom, (std::array<float, 4>{1.0F, 1.0F, 2.0F, 3.0F}));
  // The gutter repeats the edge colour at zero alpha.
  EXPECT_EQ(atlas.pixels()[0], 90);
  EXPECT_EQ(atlas.pixels()[3], 0);
  EXPECT_EQ(atlas.pixels()[(64 + 1) * 4 + 3], 255);

  // 18 x 8 pictures (cells 20 x 10) fill the rest of the shelf left to right, then start a new shelf
  // below the tallest cell.
  std::vector<Rect> placed;
  for (int i = 0; i < 4; ++i) {
    const auto index = atlas.add_rgba_drawn(18, 8, solid(18, 8), {0, 0}, {18, 8});
    ASSERT_TRUE(index);
    placed.push_back(atlas.rects()[*index]);
  }
  EXPECT_EQ(placed[0], (Rect{4, 1, 18, 8}));
  EXPECT_EQ(placed[1], (Rect{24, 1, 18, 8}));
  EXPECT_EQ(placed[2], (Rect{44, 1, 18, 8}));
  EXPECT_EQ(placed[3], (Rect{1, 11, 18, 8}));

  // Fewer bytes than the picture needs are refused, not read past.
  EXPECT_FALSE(atlas.add_rgba_drawn(4, 4, solid(4, 3), {0, 0}, {4, 4}));
  EXPECT_FALSE(atlas.add_rgba_drawn(0, 4, {}, {0, 0}, {0, 4}));
}

TEST(SpriteAtlas, GrowsDownThenSidewaysAndRecomputesEveryUv) {
  zarn_base::testing::LogCapture log;
  SpriteAtlas atlas(16, 32);
  const auto first = atlas.add_rgba_drawn(12, 12, solid(12, 12), {0, 0}, {12, 12});
  ASSERT_EQ(first, 1U);
  // The next 14 x 14 cell fits neither across nor below: the atlas grows down by its start side.
  ASSERT_EQ(atlas.add_rgba_drawn(12, 12, solid(12, 12), {0, 0}, {12, 12}), 2U);
  EXPECT_EQ(atlas.height(), 32U);
  EXPECT_EQ(atlas.rects()[2], (Rect{1, 15, 12, 12}));
  EXPECT_EQ(atlas.frames()[1].uv, (std::array<float, 4>{1 / 16.0F, 1 / 32.0F, 13 / 16.0F, 13 / 32.0F}));
  // Then sideways, into a new strip starting at the top.
  ASSERT_EQ(atlas.add_rgba_drawn(12, 12, solid(12, 12), {0, 0}, {12, 12}), 3U);
  EXPECT_EQ(atlas.width(), 32U);
  EXPECT_EQ(atlas.rects()[3], (Rect{17, 1, 12, 12}));
  EXPECT_EQ(atlas.frames()[1].uv, (std::array<float, 4>{1 / 32.0F, 1 / 32.0F, 13 / 32.0F, 13 / 32.0F}));
  // Placed texels keep their place: the first picture's interior is still opaque.
  EXPECT_EQ(alpha_at(atlas, 1, 11, 11), 255);
  EXPECT_EQ(log.texts("zarn_render::sprites", spdlog::level::info),
            (std::vector<std::string>{"sprite atlas grown to 16 x 32", "sprite atlas grown to 32 x 32"}));
}

TEST(SpriteAtlas, APictureLargerThanTheLargestAtlasIsRefusedWithOneWarning) {
  zarn_base::testing::LogCapture log;
  SpriteAtlas atlas(8, 24);
  EXPECT_FALSE(atlas.add_rgba_drawn(30, 2, solid(30, 2), {0, 0}, {30, 2}));
  EXPECT_EQ(atlas.width(), 24U);
  EXPECT_EQ(atlas.height(), 24U);
  EXPECT_FALSE(atlas.add_rgba_drawn(30, 2, solid(30, 2), {0, 0}, {30, 2}));
  EXPECT_EQ(log.texts("zarn_render::sprites", spdlog::level::warn),
            (std::vector<std::string>{"sprite atlas full at 24 x 24 (the largest this graphics card takes): a 30 x 2 "
                                      "frame and any more are left out"}));
}

TEST(BleedFrom, FillsFromFilledNeighboursOnly) {
  // No filled texel: nothing changes.
  std::vector<uint8_t> empty = {10, 20, 30, 0, 40, 50, 60, 0};
  const auto before = empty;
  bleed_from(2, 1, empty, 3, 128);
  EXPECT_EQ(empty, before);

  // A filled texel spreads its colour one texel a pass, alpha kept.
  std::vector<uint8_t> row = {200, 100, 50, 255, 0, 0, 0, 0, 0, 0, 0, 0};
  bleed_from(3, 1, row, 1, 128);
  EXPECT_EQ(row, (std::vector<uint8_t>{200, 100, 50, 255, 200, 100, 50, 0, 0, 0, 0, 0}));
  // With min_alpha 1, any visible texel counts as filled; the mean is truncated.
  std::vector<uint8_t> faint = {11, 0, 0, 1, 0, 0, 0, 0, 20, 0, 0, 2};
  bleed_from(3, 1, faint, 1, 1);
  EXPECT_EQ(faint[4], 15);
}

TEST(SpriteAtlas, ShadowsFadeTowardsSidesThePaintingRunsPast) {
  SpriteAtlas atlas(256, 1024);
  const Palette palette = test_palette();
  // A 40 x 12 shadow touching the right edge with 3 pixels fades out over the last 10 texels there;
  // with 2 it keeps its blurred edge.
  for (const int touching : {3, 2}) {
    const GafFrame frame = make_frame(40, 12, [&](int x, int y) { return x < 39 ? (y >= 2 && y < 10) : (y >= 2 && y < 2 + touching); });
    const auto index = atlas.add_gaf(frame, palette, true);
    ASSERT_TRUE(index);
    const uint8_t at_edge = alpha_at(atlas, *index, 39, 4);
    const uint8_t inside = alpha_at(atlas, *index, 20, 6);
    EXPECT_GT(inside, 200) << touching;
    // Texel 30 lies beyond the blur's reach from the edge but inside the 10-texel fade.
    if (touching == 3) {
      EXPECT_LE(at_edge, 1);
      EXPECT_LT(alpha_at(atlas, *index, 30, 6), inside);
    } else {
      EXPECT_GT(at_edge, 20);
      EXPECT_EQ(alpha_at(atlas, *index, 30, 6), inside);
    }
    // Shadows are black.
    const Rect& rect = atlas.rects()[*index];
    EXPECT_EQ(atlas.pixels()[(size_t{rect[1] + 6} * atlas.width() + rect[0] + 20) * 4], 0);
  }
}

TEST(SpriteAtlas, OutlinedAlphaCrossesOneHalfOnTheOutline) {
  SpriteAtlas atlas(256, 1024);
  const GafFrame frame = make_frame(30, 30, [](int x, int y) { return (x - 15) * (x - 15) + (y - 15) * (y - 15) < 64; });
  const auto index = atlas.add_gaf_outlined(frame, test_palette());
  ASSERT_TRUE(index);
  EXPECT_EQ(alpha_at(atlas, *index, 15, 15), 255);  // deep inside
  EXPECT_EQ(alpha_at(atlas, *index, 1, 1), 15);     // far outside
  // Across the outline along a row: the last inside texel is above one half, the first outside below.
  EXPECT_GT(alpha_at(atlas, *index, 22, 15), 128);
  EXPECT_LT(alpha_at(atlas, *index, 23, 15), 128);
  // Outside texels take the colours of the inside (bled).
  const Rect& rect = atlas.rects()[*index];
  EXPECT_EQ(atlas.pixels()[(size_t{rect[1] + 15} * atlas.width() + rect[0] + 23) * 4], 200);
}

TEST(SpriteAtlas, CalmedOutlinedFramesSmoothAnOddPixel) {
  // A disk of colour 200 with one pixel of the slightly darker colour 190 at its centre.
  GafFrame frame = make_frame(30, 30, [](int x, int y) { return (x - 15) * (x - 15) + (y - 15) * (y - 15) < 64; });
  frame.image.pixels[15 * 30 + 15] = 190;
  const auto red_at_centre = [&](bool calm) {
    SpriteAtlas atlas(256, 1024);
    atlas.calm = calm;
    const auto index = atlas.add_gaf_outlined(frame, test_palette());
    EXPECT_TRUE(index);
    const Rect& rect = atlas.rects()[*index];
    return std::array{atlas.pixels()[(size_t{rect[1] + 15} * atlas.width() + rect[0] + 15) * 4],
                      atlas.pixels()[(size_t{rect[1] + 12} * atlas.width() + rect[0] + 12) * 4]};
  };
  EXPECT_EQ(red_at_centre(false), (std::array<uint8_t, 2>{190, 200}));
  const auto calmed = red_at_centre(true);
  EXPECT_GT(calmed[0], 190);
  EXPECT_LT(calmed[0], 200);
  EXPECT_EQ(calmed[1], 200);  // the even paint around it stays as it was
}

TEST(SpriteAtlas, DecalsFadeAtTheRimUnlessThin) {
  SpriteAtlas atlas(256, 1024);
  const Palette palette = test_palette();
  const auto line = atlas.add_gaf_decal(make_frame(20, 5, [](int, int y) { return y == 2; }), palette, false);
  ASSERT_TRUE(line);
  for (uint32_t x = 0; x < 20; ++x) EXPECT_EQ(alpha_at(atlas, *line, x, 2), 255) << x;
  EXPECT_EQ(alpha_at(atlas, *line, 5, 0), 0);

  const auto disc_frame = make_frame(40, 40, [](int x, int y) { return (x - 20) * (x - 20) + (y - 20) * (y - 20) < 324; });
  const auto disc = atlas.add_gaf_decal(disc_frame, palette, false);
  ASSERT_TRUE(disc);
  EXPECT_EQ(alpha_at(atlas, *disc, 20, 20), 255);
  EXPECT_LT(alpha_at(atlas, *disc, 37, 20), 128);  // the rim's last texel
  const auto kept = atlas.add_gaf_decal(disc_frame, palette, true);
  EXPECT_EQ(alpha_at(atlas, *kept, 37, 20), 255);
}

TEST(SpriteAtlas, ReducedFramesAreCroppedAndDrawnAtFullSize) {
  SpriteAtlas atlas(256, 1024);
  zarn_formats::gaf::reader::ReducedFrame frame;
  frame.width = 20;
  frame.height = 10;
  frame.factor = 2.0;
  frame.x_offset = 10;
  frame.y_offset = 4;
  frame.rgba.assign(20 * 10 * 4, 0);
  for (uint32_t y = 4; y <= 5; ++y) {
    for (uint32_t x = 6; x <= 8; ++x) frame.rgba[(y * 20 + x) * 4 + 3] = 200;
  }
  const auto index = atlas.add_reduced(frame);
  ASSERT_TRUE(index);
  // The box (6..8, 4..5) widened by 2: (4..10, 2..7).
  EXPECT_EQ(atlas.rects()[*index][2], 7U);
  EXPECT_EQ(atlas.rects()[*index][3], 6U);
  EXPECT_EQ(atlas.frames()[*index].geom, (std::array<float, 4>{14.0F, 12.0F, 10.0F - 8.0F, 4.0F - 4.0F}));

  frame.rgba.assign(20 * 10 * 4, 0);
  const auto blank = atlas.add_reduced(frame);
  ASSERT_TRUE(blank);
  EXPECT_EQ(atlas.rects()[*blank][2], 1U);
  EXPECT_EQ(alpha_at(atlas, *blank, 0, 0), 0);
  EXPECT_EQ(atlas.frames()[*blank].geom, (std::array<float, 4>{2.0F, 2.0F, 10.0F, 4.0F}));

  frame.rgba.resize(10);
  EXPECT_FALSE(atlas.add_reduced(frame));
}

}  // namespace
}  // namespace zarn_render::sprites
