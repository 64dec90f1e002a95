#include "zarn_render/model/texture_plan.hpp"

#include <gtest/gtest.h>

namespace zarn_render::model {
namespace {

namespace gaf = zarn_formats::gaf;

// Index 1 is pink, 2 and 3 are greys, 4 a dark blue-green; the rest black.
remaster::Palette test_palette() {
  remaster::Palette palette;
  palette.colours[1] = {255, 0, 255};
  palette.colours[2] = {128, 128, 128};
  palette.colours[3] = {200, 200, 200};
  palette.colours[4] = {10, 60, 90};
  return palette;
}

gaf::GafFrame frame_of(std::uint32_t w, std::uint32_t h, std::uint8_t fill) {
  gaf::GafFrame frame;
  frame.image = zarn_formats::image::IndexedImage(w, h, fill);
  return frame;
}

gaf::GafEntry entry_of(std::string name, std::size_t frames, std::uint8_t fill = 2) {
  gaf::GafEntry entry{std::move(name), {}};
  for (std::size_t i = 0; i < frames; ++i) {
    entry.frames.push_back(frame_of(8, 8, fill));
  }
  return entry;
}

TEST(PinkEdges, MendedFromTheFrameAsItWas) {
  const auto palette = test_palette();
  // Top row and left column pink; the rest grey.
  Picture frame{std::vector<std::uint8_t>(16, 2), 4, 4};
  for (std::size_t i = 0; i < 4; ++i) {
    frame.pixels[i] = 1;
    frame.pixels[i * 4] = 1;
  }
  frame.pixels[5] = 3;  // a lighter pixel inside, copied up and left
  const auto mended = mend_pink_edges(frame, palette);
  ASSERT_TRUE(mended);
  const std::vector<std::uint8_t> expected = {1, 3, 2, 2,  //
                                              3, 3, 2, 2,  //
                                              2, 2, 2, 2,  //
                                              2, 2, 2, 2};
  // The corner's neighbours were pink in the frame as it was, so it stays pink.
  EXPECT_EQ(*mended, expected);

  Picture small{std::vector<std::uint8_t>{1, 1, 1, 2, 2, 2, 2, 2, 2}, 3, 3};
  EXPECT_FALSE(mend_pink_edges(small, palette));
  Picture short_frame{std::vector<std::uint8_t>(15, 1), 4, 4};  // fewer pixels than 4 x 4
  EXPECT_FALSE(mend_pink_edges(short_frame, palette));
  Picture plain{std::vector<std::uint8_t>(16, 2), 4, 4};
  EXPECT_FALSE(mend_pink_edges(plain, palette));
}

TEST(Scale2x, FollowsTheEpxRulesAndEnlargesToTheGrid) {
  const Picture picture{{0, 1, 0,  //
                         1, 2, 0,  //
                         0, 0, 0},
                        3,
                        3};
  const Picture out = scale2x(picture);
  ASSERT_EQ(out.width, 6u);
  ASSERT_EQ(out.height, 6u);
  EXPECT_EQ(out.pixels[2 * 6 + 2], 1);  // A = C: C
  EXPECT_EQ(out.pixels[2 * 6 + 3], 2);
  EXPECT_EQ(out.pixels[3 * 6 + 2], 2);
  EXPECT_EQ(out.pixels[3 * 6 + 3], 0);  // B = D: B

  struct Case {
    std::uint32_t w, h, out_w, out_h;
  };
  for (const Case c : {Case{32, 16, 128, 64}, Case{16, 16, 64, 64}, Case{64, 8, 128, 16}, Case{65, 2, 65, 2},
                       Case{1, 1, 64, 64}}) {
    const Picture big = enlarged(Picture{std::vector<std::uint8_t>(std::size_t{c.w} * c.h, 2), c.w, c.h});
    EXPECT_EQ(big.width, c.out_w) << c.w << "x" << c.h;
    EXPECT_EQ(big.height, c.out_h) << c.w << "x" << c.h;
  }
}

TEST(ColourGrid, BoxFiltersLargeFramesAndWhitensShortOnes) {
  const auto palette = test_palette();
  const auto table = remaster::linear_table();
  Picture stripes{std::vector<std::uint8_t>(128 * 128), 128, 128};
  for (std::size_t i = 0; i < stripes.pixels.size(); ++i) {
    stripes.pixels[i] = i % 2 == 0 ? 2 : 3;
  }
  const auto grid = colour_grid(stripes, palette, table);
  ASSERT_EQ(grid.size(), 4096u);
  const float mean = (table[128] + table[200]) / 2.0f;
  EXPECT_NEAR(grid[0].r, mean, 1e-6f);
  EXPECT_NEAR(grid[4095].g, mean, 1e-6f);

  const Picture short_frame{std::vector<std::uint8_t>(10, 2), 4, 4};
  for (const glm::vec3& cell : colour_grid(short_frame, palette, table)) {
    ASSERT_EQ(cell, glm::vec3(1.0f));
  }
}

TEST(ClassicLevels, HalveInLinearLight) {
  std::vector<glm::vec3> grid(4096, glm::vec3(0.0f));
  for (std::size_t i = 0; i < grid.size(); i += 2) {
    grid[i] = glm::vec3(1.0f);  // alternate white and black columns
  }
  const auto levels = classic_levels(grid);
  for (std::size_t k = 0; k < kClassicLevels; ++k) {
    const std::size_t side = 64 >> k;
    ASSERT_EQ(levels[k].size(), side * side * 4) << k;
  }
  EXPECT_EQ(levels[0][0], 255);
  EXPECT_EQ(levels[0][4], 0);
  EXPECT_EQ(levels[1][0], srgb_byte(0.5f));  // 188, not the 128 of a mean of the bytes
  EXPECT_EQ(levels[1][0], 188);
  EXPECT_EQ(levels[6][3], 255);
}

TEST(TexturePlan, SplitsBanksAndFallsBackPastTheBudget) {
  const auto palette = test_palette();
  struct Case {
    std::vector<std::size_t> frames;  // per entry, names t0, t1, ...
    std::uint32_t layers;
    std::uint32_t second_bank;
    std::vector<std::uint32_t> banks;
    std::uint32_t fallbacks;
  };
  const Case cases[] = {
      {{19}, 20, 16, {16, 4}, 0},
      {{19, 13}, 20, 16, {16, 4}, 1},  // 19 + 13 reaches the budget of 32
      {{15}, 16, 0, {16}, 0},
      {{}, 1, 0, {1}, 0},
      {{256, 2}, 3, 0, {3}, 1},
  };
  for (const Case& c : cases) {
    gaf::Gaf set;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      set.entries.push_back(entry_of("t" + std::to_string(i), c.frames[i]));
    }
    const auto plan = plan_textures({&set, 1}, palette, nullptr, banking(8192, 16), false);
    SCOPED_TRACE(c.layers);
    EXPECT_EQ(plan.layers, c.layers);
    EXPECT_EQ(plan.second_bank, c.second_bank);
    EXPECT_EQ(plan.bank_layers(), c.banks);
    EXPECT_EQ(plan.fallbacks, c.fallbacks);
    EXPECT_EQ(plan.grids.size(), plan.layers);
    EXPECT_EQ(plan.materials.size(), plan.layers);
    EXPECT_FALSE(plan.paint_maps.back());
    EXPECT_FALSE(plan.sources.back());
    if (c.fallbacks > 0) {
      const std::string name = c.frames[0] == 256 ? "t0" : "t1";
      const auto info = plan.by_name.get(name);
      ASSERT_TRUE(info);
      EXPECT_EQ(*info, (TextureInfo{plan.blank_layer(), 1, 0.6f, 0.05f, {255, 255, 255}, false}));
    }
  }
  EXPECT_EQ(banking(8192, std::nullopt).bank_size, 8192u);
  EXPECT_EQ(banking(256, 1000).bank_size, 256u);
  EXPECT_EQ(banking(0x80000000u, std::nullopt).budget, 0xFFFFFFFFu);
}

TEST(TexturePlan, NamesMaterialsGainsAndPaintMaps) {
  const auto palette = test_palette();
  gaf::Gaf first;
  first.entries.push_back(entry_of("ArmLamp1", 1, 3));
  first.entries.push_back(entry_of("teamcol", 10, 2));
  first.entries.push_back(entry_of("Track1", 1, 2));
  first.entries.push_back(entry_of("unused", 1, 2));
  first.entries.push_back(entry_of("dark", 1, 0));
  gaf::Gaf second;
  second.entries.push_back(entry_of("ARMLAMP1", 3, 2));  // the first set's entry wins
  second.entries.push_back(entry_of("tracker", 1, 4));
  const gaf::Gaf sets[] = {first, second};
  const std::set<std::string> used = {"armlamp1", "teamcol", "track1", "tracker", "dark"};
  const auto plan = plan_textures(sets, palette, &used, banking(256, std::nullopt));

  EXPECT_EQ(plan.left_out, 1u);
  EXPECT_EQ(plan.by_name.size(), 5u);
  EXPECT_EQ(plan.layers, 1u + 10 + 1 + 1 + 1 + 1);
  const auto lamp = plan.by_name.get("armlamp1");
  ASSERT_TRUE(lamp);
  EXPECT_EQ(lamp->frames, 1u);
  EXPECT_TRUE(lamp->emissive);
  EXPECT_EQ(lamp->roughness, 0.28f);
  EXPECT_EQ(lamp->metallic, 0.0f);
  EXPECT_EQ(lamp->colour, (std::array<std::uint8_t, 3>{200, 200, 200}));
  const auto team = plan.by_name.get("TeamCol");
  ASSERT_TRUE(team);
  EXPECT_EQ(team->layer, 1u);
  EXPECT_EQ(team->frames, 10u);
  EXPECT_EQ(team->roughness, 0.52f);
  EXPECT_TRUE(plan.materials[10].team);
  EXPECT_TRUE(plan.materials[10].animated);
  const auto track = plan.by_name.get("track1");
  EXPECT_EQ(track->roughness, 0.88f);
  EXPECT_TRUE(plan.materials[track->layer].tread);
  EXPECT_FALSE(plan.materials[plan.by_name.get("tracker")->layer].tread);
  EXPECT_EQ(plan.by_name.get("dark")->roughness, 0.82f);

  // "track1" and "tracker" are families of their own; every gain stays within the evening range.
  for (float gain : plan.gains) {
    EXPECT_GE(gain, 0.8f);
    EXPECT_LE(gain, 2.5f);
  }
  EXPECT_EQ(plan.gains.back(), 1.0f);
  ASSERT_EQ(plan.paint_maps.size(), plan.layers);
  EXPECT_TRUE(plan.paint_maps[0]);
  EXPECT_FALSE(plan.paint_maps.back());
  ASSERT_EQ(plan.remastered.size(), plan.layers);
  EXPECT_EQ(plan.remastered[0].paint[0].size(), 128u * 128 * 4);
}

TEST(TexturePlan, FamilyGainsEvenOutAFamily) {
  const auto palette = test_palette();
  gaf::Gaf set;
  set.entries.push_back(entry_of("arm12a", 1, 2));
  set.entries.push_back(entry_of("arm12b", 1, 3));
  set.entries.push_back(entry_of("other", 1, 2));
  const auto plan = plan_textures({&set, 1}, palette, nullptr, banking(256, std::nullopt), false);
  const auto table = remaster::linear_table();
  const float dark = table[128];
  const float light = table[200];
  const std::vector<float> expected = remaster::family_gains(std::vector<float>{dark, light});
  EXPECT_NEAR(plan.gains[0], expected[0], 1e-4f);
  EXPECT_NEAR(plan.gains[1], expected[1], 1e-4f);
  EXPECT_EQ(plan.gains[2], 1.0f);
}

}  // namespace
}  // namespace zarn_render::model
