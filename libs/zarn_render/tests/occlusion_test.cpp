// Contact occlusion's CPU side: footprints from model polygons, their placement as occluders, mask
// slots and the region filter; and the baked sky visibility of the heightmap.
#include "zarn_render/occlusion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <glm/gtc/matrix_transform.hpp>

namespace zarn_render::occlusion {
namespace {

using Polygon = std::vector<Point>;

// Four upright walls round a square of side 2 x half, from y 0 to `top`.
std::vector<Polygon> hollow_square(float half, float top) {
  const std::array<std::array<float, 2>, 4> corners = {{{-half, -half}, {half, -half}, {half, half}, {-half, half}}};
  std::vector<Polygon> walls;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto a = corners[i];
    const auto b = corners[(i + 1) % 4];
    walls.push_back({{a[0], 0, a[1]}, {b[0], 0, b[1]}, {b[0], top, b[1]}, {a[0], top, a[1]}});
  }
  return walls;
}

TEST(Footprint, AHollowOutlineFillsSolid) {
  const auto walls = hollow_square(10.0F, 12.0F);
  auto floored = walls;
  floored.push_back({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}});
  const Footprint hollow = Footprint::of(walls, {});
  const Footprint solid = Footprint::of(floored, {});
  ASSERT_EQ(hollow.mask.size(), kMaskBytes);
  EXPECT_EQ(hollow.mask, solid.mask);
  EXPECT_EQ(hollow.mask[16 * kMaskSide + 16], 255) << "the middle is full";
  EXPECT_LT(hollow.mask[0], 8) << "the corner of the square is all but open";
  EXPECT_EQ(hollow.height, 12.0F);
  EXPECT_FLOAT_EQ(hollow.falloff, 0.35F * 12.0F);
  EXPECT_EQ(hollow.low_min, (Vec2{-10, -10}));
  // half = 10 + 2 x 4.2 = 18.4.
  EXPECT_FLOAT_EQ(hollow.square_max[0], 18.4F);
}

TEST(Footprint, LowVerticesAreTheLowerHalfOrAtLeastFourUnits) {
  // A flat cap 3.5 units up overhangs a small base: under 4 units, every vertex is low.
  const std::vector<Polygon> squat = {{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}}, {{-6, 3.5F, -4}, {6, 3.5F, -4}, {6, 3.5F, 4}}};
  const Footprint f = Footprint::of(squat, {});
  EXPECT_EQ(f.low_min, (Vec2{-6, -4}));
  EXPECT_EQ(f.low_max, (Vec2{6, 4}));
  // A tall mast's top is not low: the box keeps to the base.
  const std::vector<Polygon> mast = {{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}}, {{-6, 30, -4}, {6, 30, -4}, {6, 30, 4}}};
  EXPECT_EQ(Footprint::of(mast, {}).low_max, (Vec2{1, 1}));
  EXPECT_EQ(Footprint::of(mast, {}).falloff, 0.35F * 30.0F);
  const Footprint none = Footprint::of({}, {});
  EXPECT_TRUE(none.mask.empty());
  EXPECT_EQ(none.low_min, (Vec2{0, 0}));
}

MaskSlot present_slot() { return {1, {0.25F, 0.5F}, {1.0F / 32, 1.0F / 64}}; }

TEST(Footprint, OccluderStrengthFollowsSizeAndLift) {
  const Footprint big = Footprint::of(hollow_square(10.0F, 10.0F), {});  // height 10: gone 0.8 x 10 + 6 = 14 up
  const Footprint small = Footprint::of(hollow_square(1.0F, 10.0F), {});
  struct Case {
    const char* what;
    const Footprint* footprint;
    float lift;
    std::optional<float> strength;
  };
  const Case cases[] = {
      {"on the ground", &big, 0.0F, 0.8F},
      {"just under 2 units up", &big, 1.99F, 0.8F},
      {"half lifted", &big, 2.0F + 6.0F, 0.8F * 0.5F},
      {"above 0.8 height + 6", &big, 14.01F, std::nullopt},
      {"a small model keeps a quarter", &small, 0.0F, 0.8F * 0.25F},
  };
  terrain::HeightField ground;
  ground.width = 8;
  ground.height = 8;
  ground.raw.assign(64, 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const glm::mat4 at = glm::translate(glm::mat4(1.0F), glm::vec3(50.0F, 30.0F + c.lift, 60.0F));
    const auto o = c.footprint->occluder(at, &ground, present_slot(), 0.8F);
    ASSERT_EQ(o.has_value(), c.strength.has_value());
    if (o) {
      EXPECT_NEAR(o->shape[1], *c.strength, 1e-5F);
    }
  }
}

TEST(Footprint, OccluderPlacesTheMaskSquareOrARoundedBox) {
  const Footprint f = Footprint::of(hollow_square(10.0F, 10.0F), {0.0F, 0.0F, 0.0F});
  // Turned a quarter about y and doubled along x: the mask's first axis points along -z.
  glm::mat4 at = glm::translate(glm::mat4(1.0F), glm::vec3(100.0F, 0.0F, 200.0F));
  at = glm::rotate(at, glm::half_pi<float>(), glm::vec3(0, 1, 0));
  at = glm::scale(at, glm::vec3(2.0F, 1.0F, 1.0F));
  const auto masked = f.occluder(at, nullptr, present_slot(), 1.0F);
  ASSERT_TRUE(masked);
  EXPECT_NEAR(masked->centre[0], 100.0F, 1e-4F);
  EXPECT_NEAR(masked->centre[1], 200.0F, 1e-4F);
  EXPECT_NEAR(masked->axis[0], 0.0F, 1e-6F);
  EXPECT_NEAR(masked->axis[1], -1.0F, 1e-6F);
  EXPECT_NEAR(masked->half[0], 2.0F * (f.square_max[0] - f.square_min[0]) / 2.0F, 1e-4F);
  EXPECT_EQ(masked->mask, (std::array<float, 4>{0.25F, 0.5F, 1.0F / 32, 1.0F / 64}));
  const auto boxed = f.occluder(at, nullptr, MaskSlot{}, 1.0F);
  ASSERT_TRUE(boxed);
  EXPECT_NEAR(boxed->half[0], 20.0F, 1e-4F) << "the low box's half extent, scaled";
  EXPECT_EQ(boxed->mask, (std::array<float, 4>{0, 0, 0, 0}));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(f.occluder(glm::scale(glm::mat4(1.0F), glm::vec3(0.0F, 1.0F, 1.0F)), nullptr, {}, 1.0F));
  EXPECT_FALSE(f.occluder(glm::translate(glm::mat4(1.0F), glm::vec3(nan, 0, 0)), nullptr, {}, 1.0F));
  EXPECT_FALSE(f.occluder(glm::mat4(1.0F), nullptr, {}, 0.01F)) << "too faint";
  const Footprint thin = Footprint::of(std::vector<Polygon>{{{0, 0, -5}, {0.4F, 0, -5}, {0.4F, 0, 5}}}, {});
  EXPECT_FALSE(thin.occluder(glm::mat4(1.0F), nullptr, present_slot(), 1.0F)) << "under half a unit across";
}

TEST(MaskSlots, TheAtlasHolds2048Masks) {
  std::vector<Footprint> footprints(2049, Footprint::of(hollow_square(4.0F, 4.0F), {}));
  footprints[5].mask.clear();
  std::vector<MaskSlot> slots;
  auto writes = assign_slots(slots, std::span(footprints).first(40));
  EXPECT_EQ(writes.size(), 39U);
  EXPECT_EQ(slots[5], MaskSlot{});
  EXPECT_EQ(slots[33], (MaskSlot{1, {1.0F / 32, 1.0F / 64}, {1.0F / 32, 1.0F / 64}}));
  EXPECT_EQ(writes.back().texel_origin, (std::array<uint32_t, 2>{7 * 32, 32}));
  writes = assign_slots(slots, footprints);
  EXPECT_EQ(writes.size(), 2048U - 40U) << "only footprints without a slot";
  ASSERT_EQ(slots.size(), 2049U);
  EXPECT_EQ(slots[2047].present, 1U);
  EXPECT_EQ(slots[2048], MaskSlot{}) << "the 2,049th has no tile";
  const auto boxed = footprints[2048].occluder(glm::mat4(1.0F), nullptr, slots[2048], 1.0F);
  ASSERT_TRUE(boxed);
  EXPECT_EQ(boxed->mask[2], 0.0F) << "drawn as a rounded box";
}

TEST(Region, KeepsOccludersThatReachIt) {
  const Region region{1000.0F, 2000.0F, 512.0F};
  const auto at = [](float x, float z) { return Occluder{{x, z}, {1, 0}, {3, 4}, {10, 1}, {}}; };
  // Reach: 1.6 x 10 + 5 = 21.
  std::vector<Occluder> list = {at(1100, 2100), at(979, 2100), at(978.9F, 2100), at(1533, 2533), at(1100, 2534)};
  keep_in_region(list, region);
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[1].centre[0], 979.0F);
  EXPECT_EQ(list[2].centre[0], 1533.0F);
  EXPECT_EQ(region_params(region), (std::array<float, 4>{1000.0F, 2000.0F, 1.0F / 512.0F, 0.0F}));
}

TEST(TerrainVisibility, OpenGroundSeesTheWholeSky) {
  EXPECT_EQ(terrain_visibility(40, 30, std::vector<uint8_t>(1200, 77)), std::vector<uint8_t>(1200, 255));
  EXPECT_EQ(terrain_visibility(4, 4, std::vector<uint8_t>(15, 0)), std::vector<uint8_t>(16, 255)) << "short slice";
  EXPECT_TRUE(terrain_visibility(0, 4, {}).empty());
}

TEST(TerrainVisibility, APitSeesLess) {
  constexpr uint32_t kSide = 33;
  std::vector<uint8_t> heights(kSide * kSide, 120);
  for (uint32_t y = 14; y <= 18; ++y) {
    for (uint32_t x = 14; x <= 18; ++x) heights[y * kSide + x] = 60;
  }
  const auto seen = terrain_visibility(kSide, kSide, heights);
  EXPECT_LT(seen[16 * kSide + 16], 200);
  EXPECT_EQ(seen[2 * kSide + 2], 255) << "far from the pit";
  // A plane tilted evenly has no horizon above its own slope.
  std::vector<uint8_t> slope(kSide * kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) slope[y * kSide + x] = static_cast<uint8_t>(3 * x);
  }
  EXPECT_EQ(terrain_visibility(kSide, kSide, slope)[16 * kSide + 16], 255);
}

TEST(TerrainVisibility, ThreadsGiveTheSequentialResult) {
  constexpr uint32_t kWidth = 97;
  constexpr uint32_t kHeight = 61;
  std::mt19937 random(7);
  std::vector<uint8_t> heights(kWidth * kHeight);
  for (auto& h : heights) h = static_cast<uint8_t>(random() % 256);
  const auto one = terrain_visibility(kWidth, kHeight, heights, 1);
  EXPECT_EQ(terrain_visibility(kWidth, kHeight, heights, 7), one);
  EXPECT_EQ(terrain_visibility(kWidth, kHeight, heights, 100), one) << "at most 16 threads";
  EXPECT_EQ(terrain_visibility(kWidth, kHeight, heights), one);
}

}  // namespace
}  // namespace zarn_render::occlusion
