// Each frame's scene preparation on the CPU: the occluders of foliage and sprites, the byte lists
// they are read from, the occlusion map's window and the cloud switches.
#include "zarn_render/scene_prep.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarn_render::scene_prep {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

sprites::SpriteInstance sprite(float scale, float opacity, float x = 10.0F, uint32_t frame = 0) {
  sprites::SpriteInstance s;
  s.pos = {x, 5.0F, 20.0F};
  s.frame_index = frame;
  s.params = {opacity, scale, 1.0F, 0.0F};
  return s;
}

TEST(SpriteOccluders, StrengthFollowsTheSizeRamp) {
  const std::vector<float> sizes{1.0F};
  struct Case {
    float size;
    float opacity;
    std::optional<float> strength;
  };
  const Case cases[] = {
      {6.0F, 1.0F, std::nullopt},  // 6 and below cast nothing
      {4.0F, 1.0F, std::nullopt},
      {24.0F, 1.0F, 0.6F},  // from 24 up: 0.6 x opacity
      {100.0F, 0.5F, 0.3F},
      {15.0F, 1.0F, 0.3F},  // half way up the ramp: smoothstep 0.5
      {100.0F, 2.0F, 0.6F},  // opacity clamped to 1
  };
  for (const Case& c : cases) {
    std::vector<occlusion::Occluder> out;
    sprite_occluders(std::array{sprite(c.size, c.opacity)}, sizes, out);
    SCOPED_TRACE(c.size);
    if (!c.strength) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1U);
    EXPECT_NEAR(out[0].shape[1], *c.strength, 1e-5);
  }
}

TEST(SpriteOccluders, PlacementAndSkips) {
  const std::vector<float> sizes{2.0F};
  std::vector<occlusion::Occluder> out;
  // Frame 0 scaled to 50: half extents 11, height 7.5; unknown frame and non-finite positions skipped.
  sprite_occluders(std::array{sprite(25.0F, 1.0F), sprite(25.0F, 1.0F, 0.0F, 3), sprite(25.0F, 1.0F, kNaN)}, sizes,
                   out);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].centre, (occlusion::Vec2{10.0F, 20.0F}));
  EXPECT_EQ(out[0].axis, (occlusion::Vec2{1.0F, -0.0F}));
  EXPECT_NEAR(out[0].half[0], 11.0F, 1e-5);
  EXPECT_NEAR(out[0].shape[0], 7.5F, 1e-5);
}

foliage::FoliageInstance tree(float fade, float scale, uint16_t kind = 0) {
  foliage::FoliageInstance t;
  t.model = kind;
  t.pos = {100.0F, 3.0F, -50.0F};
  t.yaw = 0.5F;
  t.scale = {scale, 1.0F, scale * 2};
  t.fade = fade;
  return t;
}

TEST(FoliageOccluders, RoundAndEllipticFootprints) {
  const std::vector<FoliageKind> kinds{{.occluder_radius = 4.0F, .half_axes = {0.0F, 0.0F}},
                                       {.occluder_radius = 4.0F, .half_axes = {20.0F, 8.0F}},
                                       {.occluder_radius = 0.0F, .half_axes = {20.0F, 8.0F}}};
  std::vector<occlusion::Occluder> out;
  foliage_occluders(std::array{tree(0.5F, 1.0F, 0), tree(2.0F, 1.0F, 1), tree(1.0F, 1.0F, 2), tree(1.0F, 1.0F, 7)},
                    kinds, out);
  ASSERT_EQ(out.size(), 2U) << "a kind without radius and an unknown kind cast nothing";
  // Round: r x scale x on both axes, grown by 5 %, height clamp(4 / 2, 2, 20), strength the fade.
  EXPECT_NEAR(out[0].half[0], 4.2F, 1e-5);
  EXPECT_NEAR(out[0].half[1], 4.2F, 1e-5);
  EXPECT_NEAR(out[0].shape[0], 2.0F, 1e-5);
  EXPECT_NEAR(out[0].shape[1], 0.5F, 1e-6);
  EXPECT_NEAR(out[0].axis[0], std::cos(0.5F), 1e-6);
  EXPECT_NEAR(out[0].axis[1], -std::sin(0.5F), 1e-6);
  EXPECT_EQ(out[0].centre, (occlusion::Vec2{100.0F, -50.0F}));
  // Elliptic: (a / 2 x scale x, b / 2 x scale z); strength at most 1.
  EXPECT_NEAR(out[1].half[0], 10.5F, 1e-5);
  EXPECT_NEAR(out[1].half[1], 8.4F, 1e-5);
  EXPECT_NEAR(out[1].shape[0], 4.0F, 1e-5);
  EXPECT_EQ(out[1].shape[1], 1.0F);
}

TEST(FoliageOccluders, FaintNarrowOrMisplacedCastNothing) {
  const std::vector<FoliageKind> kinds{{.occluder_radius = 4.0F}};
  auto nan_tree = tree(1.0F, 1.0F);
  nan_tree.pos[2] = std::numeric_limits<float>::infinity();
  for (const auto& [instance, name] :
       {std::pair{tree(0.01F, 1.0F), "fade 0.01"}, std::pair{tree(0.0F, 1.0F), "no fade"},
        std::pair{tree(1.0F, 0.25F), "half extent 1"}, std::pair{nan_tree, "infinite position"}}) {
    std::vector<occlusion::Occluder> out;
    foliage_occluders(std::array{instance}, kinds, out);
    EXPECT_TRUE(out.empty()) << name;
  }
}

TEST(RecordsOf, ReadsOnlyWholeRecordsTheBytesHold) {
  std::vector<foliage::FoliageInstance> trees{tree(1.0F, 1.0F), tree(0.5F, 2.0F)};
  std::vector<std::byte> bytes(trees.size() * kFoliageRecordBytes + 50);
  std::memcpy(bytes.data(), trees.data(), trees.size() * kFoliageRecordBytes);
  std::vector<foliage::FoliageInstance> scratch;
  // A count beyond the bytes reads the two whole records; the 50 trailing bytes are no record.
  auto held = records_of<foliage::FoliageInstance>(bytes, 1000, scratch);
  ASSERT_EQ(held.size(), 2U);
  EXPECT_EQ(held[1].fade, 0.5F);
  EXPECT_EQ(records_of<foliage::FoliageInstance>(bytes, 1, scratch).size(), 1U);
  EXPECT_TRUE(records_of<foliage::FoliageInstance>(std::span(bytes).first(100), 5, scratch).empty());
}

TEST(OcclusionWindow, SideTexelAndCorner) {
  struct Case {
    float across;
    glm::vec2 focus;
    float side;
    float texel;
  };
  const Case cases[] = {
      {300.0F, {1000.0F, 1000.0F}, 512.0F, 0.5F},   {600.0F, {1000.0F, 1000.0F}, 1024.0F, 1.0F},
      {5000.0F, {3000.0F, 3000.0F}, 8192.0F, 8.0F}, {600.0F, {-333.3F, -77.7F}, 1024.0F, 1.0F},
      {300.0F, {-0.3F, 12.26F}, 512.0F, 0.5F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.across);
    const camera::GroundRect slab{c.focus.x - c.across / 2, c.focus.y - c.across / 4, c.focus.x + c.across / 2,
                                  c.focus.y + c.across / 4};
    const occlusion::Region region = occlusion_window(slab, c.focus);
    EXPECT_EQ(region.size, c.side);
    EXPECT_EQ(region.size / float(occlusion::kMapSide), c.texel);
    for (const float corner : {region.min_x, region.min_z}) {
      EXPECT_EQ(std::fmod(corner, c.texel), 0.0F) << "on a whole texel";
    }
    // The window's centre lies within one texel of the corner plus half the side.
    EXPECT_NEAR(region.min_x + c.side / 2, c.focus.x, c.texel);
  }
}

TEST(OcclusionWindow, FocusReachClipsAWideSlab) {
  // A slab far wider than the reach: the window is the focus ± 4096, so 8192 across.
  const occlusion::Region region = occlusion_window({-100000.0F, -10.0F, 100000.0F, 10.0F}, {0.0F, 0.0F});
  EXPECT_EQ(region.size, 8192.0F);
  EXPECT_EQ(region.min_x, -4096.0F);
}

TEST(CloudSwitches, CoverAndDecision) {
  EXPECT_EQ(cloud_cover(0.0F, 1.0F, 1.0F), 0.0F) << "no cover in the sky: none however overcast";
  EXPECT_NEAR(cloud_cover(0.5F, 1.0F, 0.0F), 0.5F, 1e-6);
  EXPECT_NEAR(cloud_cover(2.0F, 1.0F, 0.0F), 0.85F, 1e-6);
  EXPECT_NEAR(cloud_cover(0.5F, 1.0F, 0.5F), 0.725F, 1e-6);
  EXPECT_NEAR(cloud_cover(0.5F, 1.0F, 3.0F), 0.95F, 1e-6);
  struct Case {
    CloudSwitches switches;
    bool drawn;
    const char* name;
  };
  const CloudSwitches on{.sky = true, .sun_dir = {0.0F, 1.0F, 0.0F}, .cover = 0.5F, .strength = 1.0F};
  auto with = [&](auto change) {
    CloudSwitches s = on;
    change(s);
    return s;
  };
  const Case cases[] = {
      {on, true, "all allow"},
      {with([](CloudSwitches& s) { s.sky = false; }), false, "sky off"},
      {with([](CloudSwitches& s) { s.sun_dir = glm::normalize(glm::vec3(1.0F, 0.02F, 0.0F)); }), false, "low sun"},
      {with([](CloudSwitches& s) { s.cover = 0.0F; }), false, "no cover"},
      {with([](CloudSwitches& s) { s.strength = 0.0F; }), false, "no strength"},
  };
  for (const Case& c : cases) EXPECT_EQ(cloud_shadows_drawn(c.switches), c.drawn) << c.name;
}

}  // namespace
}  // namespace zarn_render::scene_prep
