#include "zarn_render/foliage_batches.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "zarn_render/foliage.hpp"

namespace zarn_render::foliage {
namespace {

FoliageInstance instance(uint16_t model, float lod, float fade = 1.0F) {
  FoliageInstance made;
  made.model = model;
  made.lod = lod;
  made.fade = fade;
  made.pos = {static_cast<float>(model), 0, lod};
  return made;
}

// One pass's draws of the first instance as (level, lod range, fade).
struct Drawn {
  uint8_t level;
  std::array<float, 2> range;
  float fade;
  friend bool operator==(const Drawn&, const Drawn&) = default;
};

std::vector<Drawn> drawn(const PreparedFoliage& prepared, Pass pass) {
  std::vector<Drawn> out;
  for (const FoliageBatch& batch : prepared.batches[static_cast<std::size_t>(pass)]) {
    for (uint32_t i = 0; i < batch.count; ++i) {
      const FoliageDrawInstance& record = prepared.records[batch.first + i];
      out.push_back({batch.level, record.lod_range, record.fade});
    }
  }
  return out;
}

TEST(FoliageBatches, SplitsEachPassBetweenTwoLevels) {
  struct Case {
    float lod;
    bool full_shadows;
    std::vector<Drawn> scene, reflection, shadow;
  };
  const std::vector<Case> cases = {
      {1.5F, false, {{1, {0, 0.5F}, 1}, {2, {0.5F, 1}, 1}}, {{1, {0, 0.5F}, 1}, {2, {0.5F, 1}, 1}}, {{2, {0, 1}, 0.5F}}},
      {1.5F, true, {{1, {0, 0.5F}, 1}, {2, {0.5F, 1}, 1}}, {{1, {0, 0.5F}, 1}, {2, {0.5F, 1}, 1}}, {{2, {0, 1}, 1}}},
      {0.25F, false, {{0, {0, 0.75F}, 1}, {1, {0.75F, 1}, 1}}, {{1, {0, 1}, 1}}, {{2, {0, 1}, 1}}},
      {0.2F, false, {{0, {0, 0.8F}, 1}, {1, {0.8F, 1}, 1}}, {{1, {0, 1}, 1}}, {{2, {0, 1}, 1}}},
      {2.0F, false, {{2, {0, 1}, 1}}, {{2, {0, 1}, 1}}, {}},
      {7.0F, false, {{2, {0, 1}, 1}}, {{2, {0, 1}, 1}}, {}},
      {7.0F, true, {{2, {0, 1}, 1}}, {{2, {0, 1}, 1}}, {{2, {0, 1}, 1}}},
      {-3.0F, false, {{0, {0, 1}, 1}}, {{1, {0, 1}, 1}}, {{2, {0, 1}, 1}}},
  };
  for (const Case& c : cases) {
    const std::vector<FoliageInstance> one = {instance(0, c.lod)};
    const PreparedFoliage prepared = prepare_batches(one, 1, c.full_shadows);
    const auto at = [&](Pass pass) { return drawn(prepared, pass); };
    for (const auto& [pass, want] : {std::pair{Pass::Scene, c.scene}, std::pair{Pass::Reflection, c.reflection},
                                     std::pair{Pass::Shadow, c.shadow}}) {
      const auto got = at(pass);
      ASSERT_EQ(got.size(), want.size()) << "lod " << c.lod << " pass " << int(pass);
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].level, want[i].level) << "lod " << c.lod << " pass " << int(pass);
        EXPECT_NEAR(got[i].range[0], want[i].range[0], 1e-6) << "lod " << c.lod << " pass " << int(pass);
        EXPECT_NEAR(got[i].range[1], want[i].range[1], 1e-6) << "lod " << c.lod << " pass " << int(pass);
        EXPECT_NEAR(got[i].fade, want[i].fade, 1e-6) << "lod " << c.lod << " pass " << int(pass);
      }
    }
  }
}

TEST(FoliageBatches, DropsWhatCannotBeDrawn) {
  const std::vector<FoliageInstance> dropped = {
      instance(0, std::numeric_limits<float>::quiet_NaN()), instance(0, std::numeric_limits<float>::infinity()),
      instance(3, 1.0F), instance(0, 1.0F, 0.0F), instance(0, 1.0F, -1.0F)};
  const PreparedFoliage prepared = prepare_batches(dropped, 3, true);
  EXPECT_TRUE(prepared.records.empty());
  for (const auto& batches : prepared.batches) EXPECT_TRUE(batches.empty());
}

TEST(FoliageBatches, OrdersRecordsByPassModelAndLevelKeepingInputOrder) {
  const std::vector<FoliageInstance> instances = {instance(2, 0.0F), instance(0, 1.5F), instance(2, 0.0F, 0.5F),
                                                  instance(1, 2.0F), instance(0, 1.0F)};
  const PreparedFoliage prepared = prepare_batches(instances, 3, false);
  const std::vector<FoliageBatch> scene = {{0, 0, 1, 2}, {2, 0, 2, 1}, {3, 1, 2, 1}, {4, 2, 0, 2}};
  EXPECT_EQ(prepared.batches[0], scene);
  // Model 2's two records keep their input order (fade 1, then 0.5).
  EXPECT_EQ(prepared.records[4].fade, 1.0F);
  EXPECT_EQ(prepared.records[5].fade, 0.5F);
  // The reflection's records follow the scene's.
  ASSERT_FALSE(prepared.batches[1].empty());
  EXPECT_EQ(prepared.batches[1].front().first, 6U);
  // Shadows: model 1 at lod 2 casts none; model 0 at lod 1 and 1.5 and model 2 at lod 0.
  const auto& shadow = prepared.batches[2];
  ASSERT_EQ(shadow.size(), 2U);
  EXPECT_EQ(shadow[0].model, 0);
  EXPECT_EQ(shadow[0].count, 2U);
  EXPECT_EQ(shadow[1].model, 2);
  EXPECT_EQ(shadow.back().first + shadow.back().count, prepared.records.size());
  // The record carries the instance's fields in order.
  FoliageInstance full = instance(0, 0.0F);
  full.yaw = 1;
  full.scale = {2, 3, 4};
  full.leaf = {5, 6, 7, 8};
  full.bark = {9, 10, 11, 12};
  full.extra = {13, 14, 15, 16};
  full.light = {17, 18, 19, 20};
  full.snow = 21;
  const std::vector<FoliageInstance> one = {full};
  const FoliageDrawInstance record = prepare_batches(one, 1, true).records[0];
  EXPECT_EQ(record, (FoliageDrawInstance{full.pos, 1, {2, 3, 4}, 1, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16},
                                         {17, 18, 19, 20}, 21, {0, 1}}));
}

TEST(FoliageBatches, InstanceBufferGrowsToPowersOfTwo) {
  EXPECT_EQ(instance_capacity(1024, 1024), 1024U);
  EXPECT_EQ(instance_capacity(1024, 1025), 2048U);
  EXPECT_EQ(instance_capacity(4096, 1025), 4096U) << "never shrinks";
  EXPECT_EQ(instance_capacity(1024, 5000), 8192U);
}

// ---- The leaf layers' mip coverage ----

std::vector<uint8_t> picture(const std::function<uint8_t(uint32_t, uint32_t)>& alpha) {
  std::vector<uint8_t> rgba(std::size_t{kPictureSide} * kPictureSide * 4, 200);
  for (uint32_t y = 0; y < kPictureSide; ++y) {
    for (uint32_t x = 0; x < kPictureSide; ++x) rgba[(std::size_t{y} * kPictureSide + x) * 4 + 3] = alpha(x, y);
  }
  return rgba;
}

TEST(FoliageLayerLevels, LeafLevelsKeepTheFullSizeCoverage) {
  // Thin wavy leaves cut from a smooth field, which plain averaging thins out.
  const auto strokes = picture([](uint32_t x, uint32_t y) -> uint8_t {
    const double fx = x, fy = y;
    const double field = std::sin(0.21 * fx + 3 * std::sin(0.05 * fy)) * std::sin(0.17 * fy + 2 * std::sin(0.04 * fx));
    return field > 0.7 ? 255 : 0;
  });
  const double target = opaque_share(strokes);
  const auto levels = layer_levels(strokes, true);
  ASSERT_EQ(levels.size(), 10U);
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const double texels = static_cast<double>(levels[l].width) * levels[l].height;
    const double share = opaque_share(levels[l].bytes);
    // Never less than the full-size share; above it only by what the level's texels allow: within
    // two texels plus 2% where it has 256 texels or more (coarser levels jump by whole texels).
    EXPECT_GE(share, target) << "level " << l;
    if (texels >= 256) {
      EXPECT_LE(share, target + 2.0 / texels + 0.02) << "level " << l;
    }
  }
  const auto plain = layer_levels(strokes, false);
  EXPECT_LT(opaque_share(plain[4].bytes), target * 0.8) << "without the search the leaves thin out";
  EXPECT_EQ(plain[3].bytes[0], levels[3].bytes[0]) << "colours are the plain mips";

  // A fully opaque picture settles on the smallest scale that keeps full coverage.
  const auto opaque = layer_levels(picture([](uint32_t, uint32_t) -> uint8_t { return 255; }), true);
  for (std::size_t l = 0; l < opaque.size(); ++l) {
    EXPECT_NEAR(opaque[l].bytes[3], 128, 1) << "level " << l;
  }
  EXPECT_TRUE(layer_levels(std::vector<uint8_t>(64), true).empty());
}

}  // namespace
}  // namespace zarn_render::foliage
