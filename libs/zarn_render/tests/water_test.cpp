// Shore distances and the painted sea measured from a map's art.
#include "zarn_render/water.hpp"

#include <gtest/gtest.h>

#include "zarn_render/colour.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace {

using namespace zarn_render::water;
using zarn_render::terrain::CellRect;
using zarn_render::testing::grid;
using zarn_render::testing::make_terrain;
using zarn_render::testing::MapPlan;
using zarn_render::testing::plain_index;
using zarn_render::testing::TileKind;

TEST(ShoreDistances, SignedDistanceToTheSeaLevelContour) {
  // Heights rise 2 units a column and cross the sea level (0) at column 5.5.
  const auto heights = grid(12, 6, [](uint32_t x, uint32_t) { return (float(x) - 5.5F) * 2.0F; });
  const std::vector<uint8_t> bytes = shore_distances(heights, 12, 6, {0, 0, 12, 6}, 0.0F);
  ASSERT_EQ(bytes.size(), 72u);
  struct Case {
    uint32_t column;
    uint8_t expected;
  };
  const Case cases[] = {
      {3, 255},  // 2.5 cells out to sea: beyond the 5 x 5 window, saturated
      {4, 224},  // 1.5 cells: 24 units under water
      {5, 160},  // 0.5 cells: 8 units
      {6, 96},   // 0.5 cells inland: -8 units
      {7, 32},   // 1.5 cells inland
      {8, 0},    // beyond the window
  };
  for (const Case& c : cases) {
    for (uint32_t row = 0; row < 6; ++row) EXPECT_EQ(bytes[row * 12 + c.column], c.expected) << c.column << "," << row;
  }

  // A sub-rectangle gives the same bytes, row-major over it.
  const std::vector<uint8_t> part = shore_distances(heights, 12, 6, {4, 1, 7, 3}, 0.0F);
  EXPECT_EQ(part, (std::vector<uint8_t>{224, 160, 96, 224, 160, 96}));
}

TEST(ShoreDistances, WhollyWetOrDryGridsAndBadRectangles) {
  struct Case {
    const char* name;
    float height;
    uint8_t expected;
  };
  const Case cases[] = {
      {"all wet", 9.0F, 255},
      {"all dry", 11.0F, 0},
      {"exactly at the sea level is dry", 10.0F, 0},
  };
  for (const Case& c : cases) {
    const std::vector<float> heights(8 * 8, c.height);
    EXPECT_EQ(shore_distances(heights, 8, 8, {0, 0, 8, 8}, 10.0F), std::vector<uint8_t>(64, c.expected)) << c.name;
  }
  const std::vector<float> heights(8 * 8, 0.0F);
  EXPECT_TRUE(shore_distances(heights, 8, 8, {-1, 0, 8, 8}, 10.0F).empty());
  EXPECT_TRUE(shore_distances(heights, 8, 8, {0, 0, 9, 8}, 10.0F).empty());
  EXPECT_TRUE(shore_distances(heights, 8, 8, {3, 3, 3, 5}, 10.0F).empty());
  EXPECT_TRUE(shore_distances(std::vector<float>(10, 0.0F), 8, 8, {0, 0, 2, 2}, 10.0F).empty());
  EXPECT_EQ(shore_byte(100.0F), 255);
  EXPECT_EQ(shore_byte(-100.0F), 0);
  EXPECT_EQ(shore_byte(0.125F), 129);  // 128.5 rounds away from zero
}

// The linear colour of a palette entry.
Linear linear_of(const zarn_formats::image::Palette& palette, uint8_t index) {
  const auto& table = zarn_render::colour::srgb_to_linear();
  const auto& rgb = palette.colours[index];
  return {table[rgb[0]], table[rgb[1]], table[rgb[2]]};
}

// A 64 x 64 map: sea bed at `bed` west of column 32, land at 40 east of it, sea level 20.
MapPlan coast(uint8_t bed, zarn_formats::image::Rgb sea_colour) {
  MapPlan plan{.width = 64, .height = 64, .sea_level = 20, .sea_colour = sea_colour, .textured = false};
  plan.ground = [bed](uint32_t x, uint32_t) { return x < 32 ? double(bed) : 40.0; };
  return plan;
}

void expect_colour(const Linear& got, const Linear& expected, const char* what) {
  for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[c], 1e-5F) << what << " channel " << c;
}

TEST(PaintedSea, MeasuresTheSeaAndTheBeachBesideIt) {
  const auto fixture = make_terrain(coast(0, {40, 90, 150}));
  const auto painted =
      PaintedSea::measure(fixture.map, fixture.palette, zarn_render::testing::height_field(fixture.map));
  ASSERT_TRUE(painted.has_value());
  expect_colour(painted->sea, linear_of(fixture.palette, plain_index(TileKind::DeepSea)), "sea");
  ASSERT_TRUE(painted->shore.has_value());
  expect_colour(*painted->shore, linear_of(fixture.palette, plain_index(TileKind::Grass)), "shore");
  EXPECT_EQ(painted->fluid, Fluid::Water);
}

TEST(PaintedSea, TellsTheFluidFromTheSeaColour) {
  struct Case {
    const char* name;
    uint8_t bed;
    zarn_formats::image::Rgb sea_colour;
    Fluid expected;
  };
  const Case cases[] = {
      {"orange-red", 0, {200, 60, 20}, Fluid::Lava},
      // A shallow sea: fewer than 8 deep samples, so the mean of all sea samples.
      {"near-white", 10, {245, 245, 250}, Fluid::Void},
      {"blue", 0, {40, 90, 150}, Fluid::Water},
      {"dull red", 0, {120, 60, 50}, Fluid::Water},
  };
  for (const Case& c : cases) {
    const auto fixture = make_terrain(coast(c.bed, c.sea_colour));
    const auto painted =
        PaintedSea::measure(fixture.map, fixture.palette, zarn_render::testing::height_field(fixture.map));
    ASSERT_TRUE(painted.has_value()) << c.name;
    EXPECT_EQ(painted->fluid, c.expected) << c.name;
  }
  const auto shallow = make_terrain(coast(10, {245, 245, 250}));
  const auto painted = PaintedSea::measure(shallow.map, shallow.palette, zarn_render::testing::height_field(shallow.map));
  expect_colour(painted->sea, linear_of(shallow.palette, plain_index(TileKind::Sea)), "shallow sea");
}

TEST(PaintedSea, NeedsEnoughSeaAndFindsNoShoreInAWholeSea) {
  MapPlan all_wet{.width = 32, .height = 32, .sea_level = 20, .textured = false};
  const auto wet = make_terrain(all_wet);
  const auto sea = PaintedSea::measure(wet.map, wet.palette, zarn_render::testing::height_field(wet.map));
  ASSERT_TRUE(sea.has_value());
  EXPECT_FALSE(sea->shore.has_value());

  MapPlan all_dry{.width = 32, .height = 32, .sea_level = 0};
  const auto dry = make_terrain(all_dry);
  EXPECT_FALSE(PaintedSea::measure(dry.map, dry.palette, zarn_render::testing::height_field(dry.map)).has_value());
  EXPECT_FALSE(PaintedSea::measure(dry.map, dry.palette, {}).has_value());

  // Tile indices past the map's tiles make their samples unusable.
  auto broken = make_terrain(all_wet);
  for (auto& index : broken.map.tile_indices) index = 999;
  EXPECT_FALSE(
      PaintedSea::measure(broken.map, broken.palette, zarn_render::testing::height_field(broken.map)).has_value());
}

TEST(PaintedSea, DebugForm) {
  EXPECT_EQ(debug_form(std::nullopt), "None");
  EXPECT_EQ(debug_form(PaintedSea{.sea = {0.5F, 0.25F, 1.0F}, .shore = std::nullopt, .fluid = Fluid::Lava}),
            "Some(PaintedSea { sea: [0.5, 0.25, 1.0], shore: None, fluid: Lava })");
  EXPECT_EQ(debug_form(PaintedSea{.sea = {0.1F, 0.0F, 2.0F}, .shore = Linear{0.3F, 0.6F, 0.9F}, .fluid = Fluid::Void}),
            "Some(PaintedSea { sea: [0.1, 0.0, 2.0], shore: Some([0.3, 0.6, 0.9]), fluid: Void })");
}

}  // namespace
