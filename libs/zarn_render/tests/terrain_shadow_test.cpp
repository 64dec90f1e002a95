// The relief shadow's CPU side: the ground map's size, when and where the plan refills it, and the
// melt's nearness.
#include "zarn_render/terrain_shadow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zarn_render::terrain_shadow {
namespace {

TEST(GroundMapSize, TexelsCoverTheMapAtMost2048ASide) {
  struct Case {
    uint32_t width;
    uint32_t height;
    GroundMapSize expected;
  };
  const Case cases[] = {
      {64, 64, {{128, 128}, 8.0F}},
      {2048, 1024, {{2048, 1024}, 16.0F}},
      {1024, 1024, {{2048, 2048}, 8.0F}},
      {0, 0, {{2, 2}, 8.0F}},
      {3000, 10, {{2048, 7}, 3000.0F * 16.0F / 2048.0F}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ground_map_size(c.width, c.height), c.expected) << c.width << " x " << c.height;
  }
}

TEST(ShadowParams, BytesSitWhereTheShaderReadsThem) {
  Params params;
  params.size = {128, 64};
  params.dir = {0.6F, -0.8F};
  params.tan_elevation = 0.5F;
  params.origin = {3, 9};
  const auto bytes = params_bytes(params);
  uint32_t u = 0;
  float f = 0;
  std::memcpy(&u, bytes.data() + 4, 4);
  EXPECT_EQ(u, 64U);
  std::memcpy(&f, bytes.data() + 20, 4);
  EXPECT_EQ(f, -0.8F);
  std::memcpy(&f, bytes.data() + 24, 4);
  EXPECT_EQ(f, 0.5F);
  std::memcpy(&u, bytes.data() + 44, 4);
  EXPECT_EQ(u, 9U);
}

// A sequence of frames on a 64 x 64 map (128 texels of 8 units) whose highest ground is 200.
TEST(ShadowPlan, FillsWhenTheLightOrTheHeightsCallForIt) {
  ShadowPlan plan;
  plan.set_map(64, 64, 200.0F);
  // A low sun: its shadows reach 9 units per unit of height. Each drift step lengthens that by about
  // 0.018, so the shadow of the highest ground (200 units) moves a texel (8 units) at the third step,
  // long before the direction itself has moved 0.009.
  const Light sun = {0.9F, 0.1F, 0.0F};
  const auto drifted = [](int k) { return Light{0.9F, 0.1F - 0.0002F * float(k), 0.0F}; };
  struct Step {
    const char* what;
    Light light;
    bool follow;
    bool changed;  // heights changed in cells 10..12 x 20..22 before the frame
    bool fills;
    bool whole;
  };
  const Step steps[] = {
      {"first frame fills all", sun, true, false, true, true},
      {"same light again", sun, true, false, false, false},
      {"same light, longer vector", {1.8F, 0.2F, 0.0F}, true, false, false, false},
      {"a drift below a texel", drifted(1), true, false, false, false},
      {"more drift, still below", drifted(2), true, false, false, false},
      {"the drift moves the highest shadow a texel", drifted(3), true, false, true, true},
      {"overhead: a long way", {0.0F, 1.0F, 0.0F}, true, false, true, true},
      {"a move of 0.008 off overhead", {0.008F, 1.0F, 0.0F}, true, false, false, false},
      {"a jump of 0.0095 off overhead", {0.0095F, 1.0F, 0.0F}, true, false, true, true},
      {"changed heights refill their region", {0.5F, 0.5F, 0.0F}, false, true, true, false},
      {"not following, nothing pending", {0.5F, 0.5F, 0.0F}, false, false, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.changed) plan.mark_changed(160.0F, 320.0F, 192.0F, 352.0F);
    const auto fill = plan.update(s.light, s.follow);
    ASSERT_EQ(fill.has_value(), s.fills);
    if (!fill) continue;
    if (s.whole) {
      EXPECT_EQ(fill->count, (std::array<uint32_t, 2>{128, 128}));
      EXPECT_EQ(fill->params.origin, (std::array<uint32_t, 2>{0, 0}));
    } else {
      EXPECT_LT(fill->count[0], 128U);
      EXPECT_LT(fill->count[1], 128U);
    }
    EXPECT_EQ(fill->params.size, (std::array<uint32_t, 2>{128, 128}));
    EXPECT_EQ(fill->params.cells, (std::array<uint32_t, 2>{64, 64}));
    EXPECT_EQ(fill->params.max_height, 200.0F);
  }
}

// The refilled rectangle: the changed corners grown by two texels and, away from the light, by the
// reach of the highest ground's shadow.
TEST(ShadowPlan, ARegionRefillsOnlyWhatItCanShadow) {
  ShadowPlan plan;
  plan.set_map(64, 64, 100.0F);
  ASSERT_TRUE(plan.update({1.0F, 1.0F, 0.0F}, true));  // towards +x at 45 degrees: reach 100 units
  plan.mark_changed(200.0F, 300.0F, 240.0F, 330.0F);
  const auto fill = plan.update({1.0F, 1.0F, 0.0F}, true);
  ASSERT_TRUE(fill);
  // x: first = floor((200 - 16 - 100) / 8) = 10, last = floor((240 + 16) / 8) = 32 -> 23 texels.
  // z: first = floor((300 - 16) / 8) = 35, last = floor((330 + 16) / 8) = 43 -> 9 texels.
  EXPECT_EQ(fill->params.origin, (std::array<uint32_t, 2>{10, 35}));
  EXPECT_EQ(fill->count, (std::array<uint32_t, 2>{23, 9}));
  EXPECT_EQ(fill->workgroups(), (std::array<uint32_t, 2>{3, 2}));
  EXPECT_NEAR(fill->params.dir[0], 1.0F, 1e-6F);
  EXPECT_NEAR(fill->params.tan_elevation, 1.0F, 1e-6F);
  EXPECT_FALSE(plan.update({1.0F, 1.0F, 0.0F}, true)) << "the region was consumed";
}

TEST(ShadowPlan, OverheadAndLowLightsAreBounded) {
  ShadowPlan plan;
  plan.set_map(16, 16, 50.0F);
  const auto overhead = plan.update({0.0F, 1.0F, 0.0F}, true);
  ASSERT_TRUE(overhead);
  EXPECT_EQ(overhead->params.dir, (std::array<float, 2>{1.0F, 0.0F}));
  EXPECT_EQ(overhead->params.tan_elevation, 10000.0F);
  plan.forget_light();
  const auto low = plan.update({0.0F, -0.2F, -1.0F}, true);
  ASSERT_TRUE(low);
  EXPECT_EQ(low->params.tan_elevation, kMinTan);
  EXPECT_NEAR(low->params.dir[1], -1.0F, 1e-6F);
  plan.forget_light();
  EXPECT_TRUE(plan.update({0.0F, 0.0F, 0.0F}, true)) << "a zero light still fills once";
}

TEST(LavaNearness, MeasuresTheSeaRoundEachCell) {
  constexpr uint32_t kSide = 64;
  const std::vector<uint8_t> drowned(kSide * kSide, 10);
  EXPECT_EQ(lava_nearness(kSide, kSide, drowned, 20.0F), std::vector<uint8_t>(kSide * kSide, 255));
  // Below sea level - 1 only: a height of 19 under a sea of 20 is not wet.
  EXPECT_EQ(lava_nearness(kSide, kSide, std::vector<uint8_t>(kSide * kSide, 19), 20.0F),
            std::vector<uint8_t>(kSide * kSide, 0));

  // Sea in columns 0..9, land beyond: a straight shore.
  std::vector<uint8_t> shore(kSide * kSide, 60);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < 10; ++x) shore[y * kSide + x] = 0;
  }
  const auto near = lava_nearness(kSide, kSide, shore, 20.0F);
  EXPECT_EQ(near[30 * kSide + 29], 0) << "20 cells inland";
  EXPECT_EQ(near[30 * kSide + 5], 255) << "in the sea by the shore";
  EXPECT_GT(near[30 * kSide + 10], 200) << "on the shore about half the ground round is sea";
  EXPECT_GT(near[30 * kSide + 14], 0);
  EXPECT_LT(near[30 * kSide + 14], 255);

  EXPECT_TRUE(lava_nearness(0, 4, {}, 20.0F).empty());
  EXPECT_TRUE(lava_nearness(4, 4, std::vector<uint8_t>(15), 20.0F).empty());
}

}  // namespace
}  // namespace zarn_render::terrain_shadow
