// The renderer's rules without a card: sample negotiation over fake adapters, what a map gives the
// frame, the fog of war's checks and uniform, the strands' switch and the post-processing size.
#include "zarn_render/renderer_rules.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarn_render::rules {
namespace {

// An adapter that supports the given counts for each format, and remembers what it was asked.
struct FakeAdapter {
  std::set<uint32_t> colour;
  std::set<uint32_t> depth;
  std::vector<uint32_t> asked;
  SampleSupport support(bool features) {
    return {.adapter_features = features, .supports = [this](SampleFormat format, uint32_t count) {
              asked.push_back(count);
              return (format == SampleFormat::Rgba16Float ? colour : depth).contains(count);
            }};
  }
};

TEST(SampleNegotiation, FollowsTheAdapterAndLogsEveryChange) {
  struct Case {
    uint32_t requested;
    bool features;
    std::set<uint32_t> colour;
    std::set<uint32_t> depth;
    uint32_t expected;
  };
  const std::set<uint32_t> all{2, 4, 8};
  const std::vector<Case> cases{
      {0, true, all, all, 1},       {1, true, all, all, 1},       {2, true, all, all, 2},
      {3, true, {2, 4}, {2, 4}, 2}, {2, true, {4}, all, 1},       {6, true, {}, {}, 4},
      {8, true, all, all, 8},       {8, true, all, {2, 4}, 4},    {8, true, {2, 4}, all, 4},
      {16, true, all, all, 8},      {0, false, all, all, 1},      {1, false, all, all, 1},
      {2, false, all, all, 1},      {3, false, all, all, 1},      {4, false, {}, {}, 4},
      {6, false, all, all, 4},      {8, false, all, all, 4},      {16, false, all, all, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.requested << " samples, features " << c.features);
    FakeAdapter adapter{.colour = c.colour, .depth = c.depth};
    const SampleChoice choice = negotiate_samples(c.requested, adapter.support(c.features));
    EXPECT_EQ(choice.count, c.expected);
    const uint32_t compared = c.requested <= 1 ? 1 : c.requested;
    if (c.expected == compared) {
      EXPECT_FALSE(choice.info.has_value());
    } else {
      ASSERT_TRUE(choice.info.has_value());
      EXPECT_EQ(*choice.info, std::to_string(c.requested) + "x antialiasing is not supported here: using " +
                                  std::to_string(c.expected) + "x");
    }
    // The adapter is asked only about 2 or 8 samples, and only with the features.
    for (uint32_t asked : adapter.asked) EXPECT_TRUE(asked == 2 || asked == 8) << asked;
    if (!c.features || (c.requested >= 4 && c.requested <= 7) || c.requested <= 1) {
      EXPECT_TRUE(adapter.asked.empty());
    }
  }
  EXPECT_EQ(*negotiate_samples(3, {.adapter_features = true, .supports = [](SampleFormat, uint32_t) { return true; }})
                 .info,
            "3x antialiasing is not supported here: using 2x");
}

std::vector<uint8_t> test_heights(std::size_t count) {
  std::vector<uint8_t> heights(count);
  for (std::size_t i = 0; i < count; ++i) heights[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
  return heights;
}

TEST(MapValues, CloudOffsetHashesEvery97thByte) {
  // Values from tests/tools/cloud_offset.py.
  EXPECT_EQ(cloud_field_offset(97, 1, test_heights(97)), (std::array<float, 2>{99660, 82540}));
  EXPECT_EQ(cloud_field_offset(14, 7, test_heights(98)), (std::array<float, 2>{99432, 75234}));
  std::vector<uint8_t> changed_last = test_heights(98);
  changed_last[97] = 200;
  EXPECT_EQ(cloud_field_offset(14, 7, changed_last), (std::array<float, 2>{90389, 3021}));
  // With 97 bytes only the first enters: the others may change freely.
  std::vector<uint8_t> changed_middle = test_heights(97);
  changed_middle[50] = 0;
  changed_middle[96] = 0;
  EXPECT_EQ(cloud_field_offset(97, 1, changed_middle), cloud_field_offset(97, 1, test_heights(97)));
}

TEST(MapValues, ShareBelowSeaAndTopHeight) {
  const std::vector<uint8_t> heights{0, 10, 18, 19, 20, 40};
  // Below 20 - 1 = 19: 0, 10 and 18.
  EXPECT_FLOAT_EQ(share_below_sea(heights, 20.0F), 0.5F);
  EXPECT_FLOAT_EQ(share_below_sea(heights, 0.0F), 0.0F);
  EXPECT_FLOAT_EQ(share_below_sea({}, 20.0F), 0.0F);

  const std::vector<float> drawn{-5.0F, 12.5F, 3.0F};
  EXPECT_FLOAT_EQ(top_height(drawn, heights), 12.5F);
  EXPECT_FLOAT_EQ(top_height(std::vector<float>{-5.0F, -1.0F}, heights), 0.0F);
  EXPECT_FLOAT_EQ(top_height({}, heights), 40.0F);
  EXPECT_FLOAT_EQ(top_height({}, {}), 0.0F);
}

std::vector<uint8_t> fog_of(uint32_t cells, std::array<uint8_t, 4> cell) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < cells; ++i) bytes.insert(bytes.end(), cell.begin(), cell.end());
  return bytes;
}

TEST(FogOfWar, MalformedFogsAreRefused) {
  const std::vector<uint8_t> bytes = fog_of(12, {255, 255, 0, 0});
  const std::span<const uint8_t> all(bytes);
  EXPECT_TRUE(fog_usable({all, 4, 3, 32}, 8192));
  EXPECT_FALSE(fog_usable({all.first(47), 4, 3, 32}, 8192));  // one byte short
  EXPECT_FALSE(fog_usable({std::nullopt, 4, 3, 32}, 8192));
  EXPECT_FALSE(fog_usable({all, 0, 3, 32}, 8192));
  EXPECT_FALSE(fog_usable({all, 4, 0, 32}, 8192));
  EXPECT_FALSE(fog_usable({all, 4, 3, 32}, 3));  // beyond the card's texture side
  // Sides whose product overflows 32 bits are counted in 64.
  EXPECT_FALSE(fog_usable({all, 65536, 65536, 32}, std::numeric_limits<uint32_t>::max()));
}

TEST(FogOfWar, MeanBrightnessAndUniform) {
  struct Case {
    std::array<uint8_t, 4> cell;
    float mean;
  };
  for (const Case& c : std::vector<Case>{{{0, 0, 0, 0}, 0.2F}, {{0, 255, 0, 0}, 0.5F}, {{255, 255, 255, 0}, 1.0F},
                                         {{255, 0, 0, 0}, 1.0F}}) {
    const std::vector<uint8_t> bytes = fog_of(6, c.cell);
    EXPECT_NEAR(fog_mean_brightness({bytes, 3, 2, 32}), c.mean, 1e-6F) << int(c.cell[0]) << " " << int(c.cell[1]);
  }
  // Half unexplored, half in sight.
  std::vector<uint8_t> mixed = fog_of(2, {0, 0, 0, 0});
  const std::vector<uint8_t> seen = fog_of(2, {255, 255, 0, 0});
  mixed.insert(mixed.end(), seen.begin(), seen.end());
  EXPECT_NEAR(fog_mean_brightness({mixed, 2, 2, 32}), 0.6F, 1e-6F);

  const std::vector<uint8_t> bytes = fog_of(8, {0, 255, 0, 0});
  EXPECT_EQ(fog_uniform({bytes, 4, 2, 32}, 0.5F), (std::array<float, 4>{1.0F / 128, 1.0F / 64, 1, 0.5F}));
  // A world extent below 1 counts as 1.
  EXPECT_EQ(fog_uniform({bytes, 4, 2, 0.1F}, 0.5F), (std::array<float, 4>{1, 1, 1, 0.5F}));
}

TEST(StrandRule, StrandsNeedPermissionTheWorldAndTheSwitch) {
  EXPECT_TRUE(strands_on(true, true, nullptr));
  EXPECT_TRUE(strands_on(true, true, "1"));
  EXPECT_TRUE(strands_on(true, true, "00"));
  EXPECT_FALSE(strands_on(true, true, "0"));
  EXPECT_FALSE(strands_on(true, false, nullptr));
  EXPECT_FALSE(strands_on(false, true, nullptr));
}

TEST(PostSize, FollowsScaleOrFixedSize) {
  using Size = std::array<uint32_t, 2>;
  EXPECT_EQ(post_size(1, 1, 0.5F, std::nullopt), (Size{1, 1}));
  EXPECT_EQ(post_size(1280, 720, 0.5F, std::nullopt), (Size{640, 360}));
  EXPECT_EQ(post_size(5, 3, 0.5F, std::nullopt), (Size{3, 2}));  // 2.5 and 1.5 round away from zero
  EXPECT_EQ(post_size(100, 100, 0.0F, std::nullopt), (Size{1, 1}));
  EXPECT_EQ(post_size(100, 100, std::numeric_limits<float>::quiet_NaN(), std::nullopt), (Size{1, 1}));
  EXPECT_EQ(post_size(1280, 720, 0.5F, Size{320, 200}), (Size{320, 200}));
  EXPECT_EQ(post_size(1280, 720, 0.5F, Size{0, 0}), (Size{1, 1}));
}

}  // namespace
}  // namespace zarn_render::rules
