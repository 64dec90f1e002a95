// Map preview pictures: size and blocks, averaging in linear light, relief shading, spots.
#include "zarn_render/map_preview.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zarn_render/colour.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace {

using namespace zarn_render::map_preview;
using zarn_formats::tnt::Tile;
using zarn_render::testing::make_terrain;
using zarn_render::testing::MapPlan;
using zarn_render::testing::TerrainFixture;

// A 32 x 32 cell map whose every tile is `tile`, with its heights from `ground` and sea level.
TerrainFixture map_of(const Tile& tile, double (*ground)(uint32_t, uint32_t), int32_t sea_level = 0) {
  MapPlan plan{.width = 32, .height = 32, .sea_level = sea_level, .textured = false};
  if (ground != nullptr) plan.ground = ground;
  TerrainFixture fixture = make_terrain(plan);
  fixture.map.tiles.assign(1, tile);
  for (auto& index : fixture.map.tile_indices) index = 0;
  fixture.palette.colours[1] = {200, 40, 40};
  fixture.palette.colours[2] = {40, 40, 200};
  fixture.palette.colours[5] = {200, 200, 200};
  fixture.palette.colours[6] = {100, 100, 100};
  return fixture;
}

Tile tile_of(uint8_t (*index)(uint32_t x, uint32_t y)) {
  Tile tile{};
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x) tile[y * 32 + x] = index(x, y);
  }
  return tile;
}

double flat_ten(uint32_t, uint32_t) { return 10.0; }

std::array<uint8_t, 4> pixel(const MapPicture& picture, uint32_t column, uint32_t row) {
  const uint8_t* p = picture.rgba.data() + (std::size_t{row} * picture.width + column) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The bytes of a palette colour through linear light, times a shade.
std::array<uint8_t, 4> shaded(const zarn_formats::image::Rgb& rgb, float shade) {
  const auto& linear = zarn_render::colour::srgb_to_linear();
  return {zarn_render::colour::srgb_byte(linear[rgb[0]] * shade), zarn_render::colour::srgb_byte(linear[rgb[1]] * shade),
          zarn_render::colour::srgb_byte(linear[rgb[2]] * shade), 255};
}

TEST(RenderCells, ShrinksTheRectangleKeepingItsAspect) {
  // Squares of 4 x 4 art pixels: at 4 art pixels a picture pixel each one shows pure.
  const auto fixture = map_of(tile_of([](uint32_t x, uint32_t y) -> uint8_t { return (x / 4 + y / 4) % 2 ? 1 : 2; }),
                              &flat_ten);
  const MapPicture picture = render_cells(fixture.map, fixture.palette, 64, 0, 0, 16, 8);
  ASSERT_EQ(picture.width, 64u);
  ASSERT_EQ(picture.height, 32u);
  EXPECT_EQ(picture.rgba.size(), 64u * 32 * 4);
  EXPECT_EQ(picture.shown_width, 256.0F);
  EXPECT_EQ(picture.shown_height, 128.0F);
  const auto red = shaded(fixture.palette.colours[1], 1.0F);
  const auto blue = shaded(fixture.palette.colours[2], 1.0F);
  EXPECT_EQ(red, (std::array<uint8_t, 4>{200, 40, 40, 255}));
  for (uint32_t row = 0; row < 32; ++row) {
    for (uint32_t column = 0; column < 64; ++column) {
      ASSERT_EQ(pixel(picture, column, row), (column + row) % 2 ? red : blue) << column << "," << row;
    }
  }
}

TEST(RenderCells, AveragesInLinearLight) {
  // One-pixel black and white checks average to linear 0.5, which is byte 188, not 128.
  auto fixture = map_of(tile_of([](uint32_t x, uint32_t y) -> uint8_t { return (x + y) % 2 ? 3 : 4; }), &flat_ten);
  fixture.palette.colours[3] = {0, 0, 0};
  fixture.palette.colours[4] = {255, 255, 255};
  const MapPicture picture = render_cells(fixture.map, fixture.palette, 64, 0, 0, 16, 8);
  for (uint32_t row = 0; row < picture.height; ++row) {
    for (uint32_t column = 0; column < picture.width; ++column) {
      ASSERT_EQ(pixel(picture, column, row), (std::array<uint8_t, 4>{188, 188, 188, 255})) << column << "," << row;
    }
  }
}

TEST(RenderCells, SizesAndClipping) {
  const auto fixture = map_of(tile_of([](uint32_t, uint32_t) -> uint8_t { return 1; }), &flat_ten);
  struct Case {
    const char* name;
    uint32_t side, first_column, first_row, columns, rows;
    uint32_t width, height;
    float shown_width, shown_height;
    uint32_t origin_x;
  };
  const Case cases[] = {
      {"side 0 gives one pixel", 0, 0, 0, 32, 32, 1, 1, 512, 512, 0},
      {"tall", 100, 0, 0, 8, 32, 25, 100, 128, 512, 0},
      {"never larger than the art", 4096, 0, 0, 4, 2, 64, 32, 64, 32, 0},
      {"clipped at the right edge", 64, 24, 0, 16, 16, 32, 64, 128, 256, 384},
      {"wholly past the right edge", 64, 40, 0, 4, 4, 1, 64, 1, 64, 640},
  };
  for (const Case& c : cases) {
    const MapPicture picture =
        render_cells(fixture.map, fixture.palette, c.side, c.first_column, c.first_row, c.columns, c.rows);
    EXPECT_EQ(picture.width, c.width) << c.name;
    EXPECT_EQ(picture.height, c.height) << c.name;
    EXPECT_EQ(picture.shown_width, c.shown_width) << c.name;
    EXPECT_EQ(picture.shown_height, c.shown_height) << c.name;
    EXPECT_EQ(picture.origin_x, c.origin_x) << c.name;
    EXPECT_EQ(picture.rgba.size(), std::size_t{c.width} * c.height * 4) << c.name;
  }
  // Past the map there is no art: black.
  const MapPicture past = render_cells(fixture.map, fixture.palette, 64, 40, 0, 4, 4);
  EXPECT_EQ(pixel(past, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST(RenderCells, ShadesReliefAboveTheSeaOnly) {
  const Tile plain = tile_of([](uint32_t, uint32_t) -> uint8_t { return 6; });
  // Ground rising 2 units a cell eastward: 1/8 unit per art pixel.
  const auto slope = [](uint32_t x, uint32_t) { return 20.0 + 2.0 * x; };
  const auto grey = zarn_formats::image::Rgb{100, 100, 100};
  struct Case {
    const char* name;
    double (*ground)(uint32_t, uint32_t);
    int32_t sea_level;
    float shade;
  };
  // The light comes from the north-west, as the art is painted: ground rising eastward faces it.
  const float gx = -0.125F;
  const float lit = (0.6941172F - 0.50901926F * gx) / std::sqrt(gx * gx + 1.0F) / 0.6941172F;
  const Case cases[] = {
      {"flat dry ground", &flat_ten, 0, 1.0F},
      {"dry slope", slope, 0, (lit - 1.0F) * 0.35F + 1.0F},
      {"sea bed", slope, 255, 1.0F},
      {"flat ground exactly at the sea level", &flat_ten, 10, 1.0F},
  };
  for (const Case& c : cases) {
    const auto fixture = map_of(plain, c.ground, c.sea_level);
    const MapPicture picture = render_cells(fixture.map, fixture.palette, 256, 8, 8, 16, 16);
    ASSERT_EQ(picture.width, 256u) << c.name;
    const auto got = pixel(picture, 128, 128);
    const auto expected = shaded(grey, c.shade);
    for (std::size_t channel = 0; channel < 4; ++channel) {
      EXPECT_NEAR(got[channel], expected[channel], c.shade == 1.0F ? 0 : 1) << c.name;
    }
  }
  EXPECT_GT(((lit - 1.0F) * 0.35F + 1.0F), 1.0F);
}

TEST(Lay, DarkensUnderEachSpot) {
  const auto fixture = map_of(tile_of([](uint32_t, uint32_t) -> uint8_t { return 5; }), &flat_ten);
  // A quarter-size picture of a rectangle from art pixel (32, 0): 2 art pixels a picture pixel.
  MapPicture picture = render_cells(fixture.map, fixture.palette, 64, 2, 0, 8, 8);
  ASSERT_EQ(picture.width, 64u);
  ASSERT_EQ(picture.origin_x, 32u);
  ASSERT_EQ(pixel(picture, 20, 30), (std::array<uint8_t, 4>{200, 200, 200, 255}));

  // Centre at picture pixel (20.5, 30.5), radius 10 pixels.
  const Spot half{.x = 32 + 41.0F, .z = 61.0F, .radius = 20.0F, .shade = 0.5F};
  lay(picture, std::span(&half, 1));
  EXPECT_EQ(pixel(picture, 20, 30), (std::array<uint8_t, 4>{100, 100, 100, 255}));
  EXPECT_EQ(pixel(picture, 25, 30), (std::array<uint8_t, 4>{125, 125, 125, 255}));  // w = 0.75
  EXPECT_EQ(pixel(picture, 30, 30), (std::array<uint8_t, 4>{200, 200, 200, 255}));  // 10 pixels away
  EXPECT_EQ(pixel(picture, 20, 40), (std::array<uint8_t, 4>{200, 200, 200, 255}));

  // Spots in turn multiply; spots off the picture or not finite change nothing.
  const Spot more[] = {
      half,
      {.x = -500.0F, .z = 10.0F, .radius = 30.0F, .shade = 0.0F},
      {.x = 40.0F, .z = std::nanf(""), .radius = 30.0F, .shade = 0.0F},
  };
  lay(picture, more);
  EXPECT_EQ(pixel(picture, 20, 30), (std::array<uint8_t, 4>{50, 50, 50, 255}));
  EXPECT_EQ(pixel(picture, 0, 0), (std::array<uint8_t, 4>{200, 200, 200, 255}));
}

}  // namespace
