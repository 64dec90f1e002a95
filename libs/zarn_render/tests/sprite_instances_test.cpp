#include "zarn_render/sprite_instances.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zarn_render::sprites {
namespace {

// An instance told apart by its frame index, at depth `z` along the plane (0, 0, 1, 0) (x and y are
// -0, so a depth of -0 stays -0 along a plane whose d is -0).
SpriteInstance at_depth(float z, uint32_t id) {
  SpriteInstance s;
  s.pos = {-0.0F, -0.0F, z};
  s.frame_index = id;
  return s;
}

std::vector<uint32_t> ids(std::span<const SpriteInstance> list) {
  std::vector<uint32_t> out;
  for (const auto& s : list) out.push_back(s.frame_index);
  return out;
}

constexpr Plane kAlongZ = {0.0F, 0.0F, 1.0F, 0.0F};
constexpr Plane kAgainstZ = {0.0F, 0.0F, -1.0F, 0.0F};

TEST(SpriteRuns, FillRecordsTheFiveRunsAndTheLayersDrawThem) {
  const std::vector<SpriteInstance> decals = {at_depth(0, 1), at_depth(0, 2)};
  const std::vector<SpriteInstance> billboards = {at_depth(0, 3)};
  const std::vector<SpriteInstance> additive = {};
  const std::vector<SpriteInstance> smoke = {at_depth(0, 4), at_depth(0, 5), at_depth(0, 6)};
  const std::vector<SpriteInstance> lying = {at_depth(0, 7)};
  SpriteRuns runs;
  runs.fill(decals, billboards, additive, smoke, lying);
  EXPECT_EQ(ids(runs.instances()), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(runs.ranges(), (std::array<Range, 5>{Range{0, 2}, {2, 1}, {3, 0}, {3, 3}, {6, 1}}));
  // Layers: decals, lying, billboards, additive, smoke.
  EXPECT_EQ(runs.layer_range(0), (Range{0, 2}));
  EXPECT_EQ(runs.layer_range(1), (Range{6, 1}));
  EXPECT_EQ(runs.layer_range(2), (Range{2, 1}));
  EXPECT_EQ(runs.layer_range(3), (Range{3, 0}));
  EXPECT_EQ(runs.layer_range(4), (Range{3, 3}));
  EXPECT_EQ(runs.layer_range(5), (Range{}));
  EXPECT_EQ(runs.translucent(), (Range{3, 3}));

  // A frame without sprites leaves nothing to draw.
  runs.fill({}, {}, {}, {}, {});
  EXPECT_TRUE(runs.instances().empty());
  for (uint32_t layer = 0; layer < kLayerCount; ++layer) EXPECT_EQ(runs.layer_range(layer).count, 0U);
}

TEST(SpriteRuns, SortIsFarthestFirstStableInTheTotalOrderOfFloats) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<SpriteInstance> list = {at_depth(1, 1), at_depth(3, 2), at_depth(-0.0F, 3), at_depth(3, 4),
                                      at_depth(0.0F, 5), at_depth(nan, 6),  at_depth(2, 7), at_depth(3, 8)};
  // A d of -0 keeps a depth of -0 apart from +0.
  sort_far_first(list, {0.0F, 0.0F, 1.0F, -0.0F});
  // Equal depths keep their order; +0 is farther than -0; NaN is largest.
  EXPECT_EQ(ids(list), (std::vector<uint32_t>{6, 2, 4, 8, 7, 1, 5, 3}));

  // More than the insertion-sort threshold, all equal: the order never changes.
  std::vector<SpriteInstance> many;
  for (uint32_t i = 0; i < 50; ++i) many.push_back(at_depth(i % 2 == 0 ? 5.0F : 7.0F, i));
  sort_far_first(many, kAlongZ);
  for (uint32_t i = 0; i < 25; ++i) {
    EXPECT_EQ(many[i].frame_index, 2 * i + 1);
    EXPECT_EQ(many[25 + i].frame_index, 2 * i);
  }
}

TEST(SpriteRuns, ReflectionCopiesOnlyWithAMirroredPlane) {
  const std::vector<SpriteInstance> billboards = {at_depth(9, 1)};
  const std::vector<SpriteInstance> additive = {at_depth(1, 2), at_depth(3, 3)};
  const std::vector<SpriteInstance> smoke = {at_depth(5, 4), at_depth(2, 5), at_depth(4, 6)};
  SpriteRuns runs;
  runs.fill({}, billboards, additive, smoke, {});

  runs.sort(kAlongZ, kAgainstZ);
  // The runs themselves farthest first by the camera plane; the billboards untouched.
  EXPECT_EQ(ids(runs.instances()), (std::vector<uint32_t>{1, 3, 2, 4, 6, 5}));
  // The copies by the mirrored plane: additive first, then smoke.
  EXPECT_EQ(ids(runs.reflection_copies()), (std::vector<uint32_t>{2, 3, 5, 6, 4}));
  EXPECT_EQ(runs.reflection_ranges(), (std::array<Range, 2>{Range{0, 2}, Range{2, 3}}));
  EXPECT_EQ(runs.reflection_layer_range(2), (Range{0, 1}));
  EXPECT_EQ(runs.reflection_layer_range(3), (Range{0, 2}));
  EXPECT_EQ(runs.reflection_layer_range(4), (Range{2, 3}));
  EXPECT_EQ(runs.reflection_layer_range(0), (Range{}));
  EXPECT_EQ(runs.reflection_layer_range(1), (Range{}));

  // Without one, no copies; the reflection ranges keep their values.
  runs.fill({}, billboards, additive, smoke, {});
  runs.sort(kAgainstZ, std::nullopt);
  EXPECT_TRUE(runs.reflection_copies().empty());
  EXPECT_EQ(ids(runs.instances()), (std::vector<uint32_t>{1, 2, 3, 5, 6, 4}));
  EXPECT_EQ(runs.reflection_ranges(), (std::array<Range, 2>{Range{0, 2}, Range{2, 3}}));
}

TEST(SpriteRuns, BuffersGrowToPowersOfTwo) {
  EXPECT_EQ(grown_size(4097, kInstanceBytes), 8192 * kInstanceBytes);
  EXPECT_EQ(grown_size(4096, kInstanceBytes), 4096 * kInstanceBytes);
  EXPECT_EQ(grown_size(16385 * 32, 1), 1048576U);
  EXPECT_EQ(grown_size(0, 48), 48U);
}

}  // namespace
}  // namespace zarn_render::sprites
