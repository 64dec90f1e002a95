// Building pads: which pads are accepted, the levelled heights round them, and rolling them back.
#include "zarn_render/terrain_pads.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <tbb/task_arena.h>

#include "zarn_render/testing/terrain_fixture.hpp"

namespace {

using namespace zarn_render::terrain_pads;
using zarn_render::testing::grid;

constexpr int32_t kSide = 48;

std::vector<float> flat(float ground) { return std::vector<float>(kSide * kSide, ground); }

float at(const std::vector<float>& heights, int32_t x, int32_t z) { return heights[std::size_t(z) * kSide + x]; }

// The whole map levelled.
std::vector<float> levelled(const Pads& pads, std::vector<float> heights) {
  pads.apply({0, 0, kSide, kSide}, heights);
  return heights;
}

TEST(PadsAdd, RefusesPadsThatCannotBeLevelled) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Pad pad;
    bool accepted;
  };
  const Case cases[] = {
      {"one cell wide", {10, 10, 10, 12, 0, 5.0F}, false},
      {"one cell deep", {10, 10, 12, 10, 0, 5.0F}, false},
      {"two by two", {10, 10, 11, 11, 0, 5.0F}, true},
      {"wholly left of the map", {-5, 10, -1, 12, 0, 5.0F}, false},
      {"wholly above the map", {10, -5, 12, -1, 0, 5.0F}, false},
      {"past the right edge", {kSide, 10, kSide + 3, 12, 0, 5.0F}, false},
      {"past the bottom edge", {10, kSide, 12, kSide + 3, 0, 5.0F}, false},
      {"reaching in from off the map", {-3, -3, 1, 1, 0, 5.0F}, true},
      {"level not a number", {10, 10, 12, 12, 0, std::nanf("")}, false},
      {"level infinite", {10, 10, 12, 12, 0, inf}, false},
      {"lifting 40", {10, 10, 12, 12, 0, 45.0F}, true},
      {"lifting more than 40", {10, 10, 12, 12, 0, 45.5F}, false},
      {"cutting far down", {10, 10, 12, 12, 0, -200.0F}, true},
  };
  for (const Case& c : cases) {
    Pads pads(kSide, kSide, 0.0F);
    EXPECT_EQ(pads.add(flat(5.0F), c.pad).has_value(), c.accepted) << c.name;
  }

  // Cells under the sea do not count toward the lift: a pad over a shore lifts the dry part only.
  Pads shore(kSide, kSide, 20.0F);
  const auto ground = grid(kSide, kSide, [](uint32_t x, uint32_t) { return x < 12 ? 0.0F : 21.0F; });
  EXPECT_TRUE(shore.add(ground, {8, 8, 14, 14, 0, 60.0F}).has_value());

  // Heights shorter than the map are refused until a pad holds the unlevelled heights.
  Pads short_heights(kSide, kSide, 0.0F);
  EXPECT_FALSE(short_heights.add(std::vector<float>(10, 0.0F), {10, 10, 12, 12, 0, 5.0F}).has_value());
}

TEST(PadsAdd, GivesTheWidenedAreaAndAddsASameAreaAndLevelOnce) {
  Pads pads(kSide, kSide, 0.0F);
  EXPECT_EQ(pads.add(flat(0.0F), {2, 20, 5, 22, 1, 8.0F}), (CellRect{0, 14, 12, 29}));
  EXPECT_FALSE(pads.add(flat(0.0F), {2, 20, 5, 22, 99, 8.0F}).has_value());  // another tick
  EXPECT_EQ(pads.add(flat(0.0F), {2, 20, 5, 22, 2, 9.0F}), (CellRect{0, 14, 12, 29}));  // another level
  EXPECT_EQ(pads.pads().size(), 2u);

  // Widening is done in 64 bits and clipped to the map.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(pads.add(flat(0.0F), {kMin, kMin, kMax, kMax, 3, 0.0F}), (CellRect{0, 0, kSide, kSide}));
}

TEST(PadsDrawn, FlattensAndEasesBackOverTheRamp) {
  struct Case {
    const char* name;
    float level;
    int32_t distance;  // cells beside the pad's edge
    float rise;
  };
  const Case cases[] = {
      // 10 units up ramps over 2 cells: 10 x (1 + 0.5)(1 - 0.5)^2 one cell away, nothing at 2 or 3.
      {"10 up, 1 away", 10.0F, 1, 3.75F},
      {"10 up, 2 away", 10.0F, 2, 0.0F},
      {"10 up, 3 away", 10.0F, 3, 0.0F},
      // 30 up ramps over 6 cells: 30 x 1.5 x 0.25 three cells away.
      {"30 up, 3 away", 30.0F, 3, 11.25F},
      {"30 up, 6 away", 30.0F, 6, 0.0F},
      {"10 down, 1 away", -10.0F, 1, -3.75F},
  };
  for (const Case& c : cases) {
    Pads pads(kSide, kSide, 0.0F);
    ASSERT_TRUE(pads.add(flat(0.0F), {20, 20, 24, 24, 0, c.level}).has_value()) << c.name;
    const std::vector<float> heights = levelled(pads, flat(0.0F));
    EXPECT_EQ(at(heights, 22, 22), c.level) << c.name;
    EXPECT_FLOAT_EQ(at(heights, 24 + c.distance, 22), c.rise) << c.name;
    EXPECT_FLOAT_EQ(at(heights, 22, 20 - c.distance), c.rise) << c.name;
  }
}

TEST(PadsDrawn, TheLaterPadWinsAnOverlapAndEdgeLinesTakeTheHigher) {
  Pads overlapping(kSide, kSide, 0.0F);
  ASSERT_TRUE(overlapping.add(flat(0.0F), {10, 10, 20, 20, 0, 20.0F}).has_value());
  ASSERT_TRUE(overlapping.add(flat(0.0F), {15, 15, 25, 25, 1, 10.0F}).has_value());
  const std::vector<float> over = levelled(overlapping, flat(0.0F));
  EXPECT_EQ(at(over, 17, 17), 10.0F);
  EXPECT_EQ(at(over, 12, 12), 20.0F);
  EXPECT_EQ(at(over, 22, 22), 10.0F);

  Pads sharing(kSide, kSide, 0.0F);
  ASSERT_TRUE(sharing.add(flat(0.0F), {10, 10, 15, 15, 0, 20.0F}).has_value());
  ASSERT_TRUE(sharing.add(flat(0.0F), {15, 10, 20, 15, 1, 10.0F}).has_value());
  const std::vector<float> shared = levelled(sharing, flat(0.0F));
  EXPECT_EQ(at(shared, 15, 12), 20.0F);
  EXPECT_EQ(at(shared, 17, 12), 10.0F);
}

TEST(PadsDrawn, NeverCarriesGroundAcrossTheWaterline) {
  constexpr float kSea = 20.0F;
  // Sea bed at 12 west of column 20, a low beach at 20.5 up to column 26, then land at 30.
  const auto ground = grid(kSide, kSide, [](uint32_t x, uint32_t) {
    return x < 20 ? 12.0F : x < 26 ? 20.5F : 30.0F;
  });
  Pads pads(kSide, kSide, kSea);
  ASSERT_TRUE(pads.add(ground, {17, 10, 23, 30, 0, 40.0F}).has_value());  // lifts the beach, reaches over the sea
  ASSERT_TRUE(pads.add(ground, {27, 10, 34, 30, 1, 5.0F}).has_value());   // cuts land far below the sea
  ASSERT_TRUE(pads.add(ground, {20, 36, 23, 40, 2, 40.0F}).has_value());  // lifts the beach beside the sea
  const std::vector<float> heights = levelled(pads, ground);
  for (int32_t z = 0; z < kSide; ++z) {
    for (int32_t x = 0; x < kSide; ++x) {
      const float base = at(ground, x, z);
      const float value = at(heights, x, z);
      if (base < kSea) {
        EXPECT_LE(value, std::max(base, kSea - 0.25F)) << x << "," << z;
      } else {
        EXPECT_GE(value, std::min(base, kSea + 0.25F)) << x << "," << z;
      }
    }
  }
  EXPECT_EQ(at(heights, 18, 20), 12.0F);   // the sea bed under a pad is not flattened
  EXPECT_EQ(at(heights, 22, 20), 40.0F);
  EXPECT_EQ(at(heights, 19, 38), 19.75F);  // sea bed beside a pad eases up to just below the waterline
  EXPECT_EQ(at(heights, 30, 20), 20.25F);  // land cut down stays just above it
}

TEST(PadsApply, PooledPiecesEqualTheWholeRectangle) {
  Pads pads(kSide, kSide, 3.0F);
  const auto ground = grid(kSide, kSide, [](uint32_t x, uint32_t z) { return float((x * 7 + z * 3) % 23); });
  for (int32_t i = 0; i < 6; ++i) {
    pads.add(ground, {i * 7, i * 5 + 2, i * 7 + 3 + i % 3, i * 5 + 5, uint64_t(i), float(5 + i * 3)});
  }
  ASSERT_GE(pads.pads().size(), 4u);
  const CellRect rect{3, 1, 45, 40};  // cut into 9 pieces along the bins
  const std::vector<float> whole = pads.drawn(rect);

  std::vector<float> one_thread = ground;
  std::vector<float> many = ground;
  float largest_one = 0.0F;
  float largest_many = 0.0F;
  tbb::task_arena(1).execute([&] { largest_one = pads.apply(rect, one_thread); });
  tbb::task_arena(8).execute([&] { largest_many = pads.apply(rect, many); });
  EXPECT_EQ(one_thread, many);
  EXPECT_EQ(largest_one, largest_many);
  float largest = 0.0F;
  for (int32_t z = rect.y0; z < rect.y1; ++z) {
    for (int32_t x = rect.x0; x < rect.x1; ++x) {
      const float value = whole[std::size_t(z - rect.y0) * (rect.x1 - rect.x0) + (x - rect.x0)];
      ASSERT_EQ(at(many, x, z), value) << x << "," << z;
      largest = std::max(largest, std::abs(value - at(ground, x, z)));
    }
  }
  EXPECT_EQ(largest_many, largest);
  EXPECT_EQ(at(many, 0, 0), at(ground, 0, 0));  // outside the rectangle

  // Mismatched heights do nothing.
  std::vector<float> short_heights(10, 1.0F);
  EXPECT_EQ(pads.apply(rect, short_heights), 0.0F);
  EXPECT_EQ(short_heights, std::vector<float>(10, 1.0F));
}

TEST(PadsRetainUntil, DropsLaterPadsAndReturnsTheirAreas) {
  const auto make = [] {
    Pads pads(kSide, kSide, 0.0F);
    pads.add(flat(0.0F), {5, 5, 8, 8, 5, 10.0F});
    pads.add(flat(0.0F), {20, 20, 24, 24, 10, 12.0F});
    pads.add(flat(0.0F), {40, 2, 45, 6, 15, 14.0F});
    return pads;
  };
  Pads pads = make();
  EXPECT_TRUE(pads.retain_until(15).empty());
  EXPECT_EQ(pads.pads().size(), 3u);

  EXPECT_EQ(pads.retain_until(7), (std::vector<CellRect>{{14, 14, 31, 31}, {34, 0, kSide, 13}}));
  ASSERT_EQ(pads.pads().size(), 1u);
  EXPECT_EQ(pads.pads()[0].tick, 5u);
  // The bins were rebuilt: levelling matches pads that never had the later ones.
  Pads only_first(kSide, kSide, 0.0F);
  only_first.add(flat(0.0F), {5, 5, 8, 8, 5, 10.0F});
  EXPECT_EQ(levelled(pads, flat(0.0F)), levelled(only_first, flat(0.0F)));
  // A dropped pad can be added again.
  EXPECT_TRUE(pads.add(flat(0.0F), {20, 20, 24, 24, 11, 12.0F}).has_value());
}

}  // namespace
