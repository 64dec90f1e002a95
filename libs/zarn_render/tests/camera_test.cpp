#include "zarn_render/camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarn_render::camera {
namespace {

constexpr float kPi = 3.14159265F;

Camera perspective_camera() {
  Camera camera = Camera::first({800.0F, 600.0F});
  camera.target = {1000.0F, 20.0F, 2000.0F};
  camera.yaw = 0.4F;
  camera.pitch = 0.9F;
  return camera;
}

Camera classic_camera() {
  Camera camera = perspective_camera();
  camera.mode = CameraMode::Classic;
  camera.yaw = 0.0F;
  camera.pitch = kClassicPitch;
  return camera;
}

TEST(Camera, ClassicEyeSitsDueSouthAndHeightMovesHalfAZoomUp) {
  const Camera camera = classic_camera();
  const glm::vec3 eye = glm::vec3{glm::inverse(camera.view())[3]};
  EXPECT_NEAR(eye.x, camera.target.x, 0.01F);
  EXPECT_NEAR(eye.y - camera.target.y, 3577.7087F, 0.01F);
  EXPECT_NEAR(eye.z - camera.target.z, 1788.8544F, 0.01F);

  const glm::vec3 point{900.0F, 5.0F, 2100.0F};
  const auto low = camera.to_screen(point);
  const auto high = camera.to_screen(point + glm::vec3{0.0F, 1.0F, 0.0F});
  ASSERT_TRUE(low && high);
  EXPECT_NEAR(low->y - high->y, camera.zoom / 2.0F, 1e-3F);
  EXPECT_NEAR(high->x, low->x, 1e-3F);
  // One world unit across is `zoom` pixels.
  const auto right = camera.to_screen(point + glm::vec3{1.0F, 0.0F, 0.0F});
  EXPECT_NEAR(right->x - low->x, camera.zoom, 1e-3F);
}

TEST(Camera, TargetLandsAtTheScreenCentreAndPixelOffsetShiftsByItsPixels) {
  for (const Camera& base : {classic_camera(), perspective_camera()}) {
    SCOPED_TRACE(debug_name(base.mode));
    const auto centre = base.to_screen(base.target);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 400.0F, 0.05F);
    EXPECT_NEAR(centre->y, 300.0F, 0.05F);

    Camera shifted = base;
    shifted.pixel_offset = {13.0F, -7.0F};
    const glm::vec3 point = base.target + glm::vec3{60.0F, 10.0F, -40.0F};
    const auto before = base.to_screen(point);
    const auto after = shifted.to_screen(point);
    ASSERT_TRUE(before && after);
    EXPECT_NEAR(after->x - before->x, 13.0F, 0.01F);
    EXPECT_NEAR(after->y - before->y, -7.0F, 0.01F);
  }
}

TEST(Camera, PerspectiveNearAndFarPlanes) {
  struct Case {
    float pitch;
    std::optional<float> near;
    float zoom;
    float expected_share_of_d;  // < 0: expect exactly the value below
    float exact;
  };
  // d = 600 / (2 tan 15 deg zoom).
  const Case cases[] = {
      {0.9F, std::nullopt, 1.6F, 0.05F, 0},                 // 0.5 d sin p larger: 0.05 d
      {0.05F, std::nullopt, 1.6F, 0.5F * std::sin(0.05F), 0},  // shallow: 0.5 d sin p
      {0.0F, std::nullopt, 1.6F, -1, 1.0F},                 // level: exactly 1
      {-0.3F, std::nullopt, 1.6F, -1, 1.0F},                // looking up: exactly 1
      {0.9F, std::nullopt, 400.0F, -1, 1.0F},               // tiny d: never below 1
      {0.9F, 0.25F, 1.6F, -1, 1.0F},                        // a set near plane below 1 is raised
      {0.9F, 7.5F, 1.6F, -1, 7.5F},
  };
  for (const Case& c : cases) {
    Camera camera = perspective_camera();
    camera.pitch = c.pitch;
    camera.near = c.near;
    camera.zoom = c.zoom;
    const float d = 600.0F / (2.0F * std::tan(camera.fov / 2.0F) * c.zoom);
    const float expected = c.expected_share_of_d < 0 ? c.exact : c.expected_share_of_d * d;
    EXPECT_NEAR(camera.near_plane(), expected, 1e-3F * expected) << "pitch " << c.pitch << " zoom " << c.zoom;
    EXPECT_FLOAT_EQ(camera.far_plane(), 6.0F * d + 20000.0F);
  }

  // Depth 0 at the near plane, 1 at the far plane, along the line of sight.
  const Camera camera = perspective_camera();
  const glm::mat4 view_proj = camera.view_proj();
  for (const auto& [distance, depth] : {std::pair{camera.near_plane(), 0.0F}, std::pair{camera.far_plane(), 1.0F}}) {
    const glm::vec4 clip = view_proj * glm::vec4{camera.perspective_eye() + camera.forward() * distance, 1.0F};
    EXPECT_NEAR(clip.z / clip.w, depth, 1e-4F);
  }
}

TEST(Camera, RollTurnsThePictureAboutTheLineOfSight) {
  Camera camera = perspective_camera();
  const glm::vec3 point = camera.target + glm::vec3{100.0F, 0.0F, 0.0F};
  const glm::vec2 centre{400.0F, 300.0F};
  const glm::vec2 before = *camera.to_screen(point) - centre;
  camera.roll = kPi / 2;
  const glm::vec2 after = *camera.to_screen(point) - centre;
  // A quarter turn keeps the distance from the centre and turns the offset by 90 degrees.
  EXPECT_NEAR(glm::length(after), glm::length(before), 0.01F);
  EXPECT_NEAR(glm::dot(after, before), 0.0F, 0.05F * glm::dot(before, before));
}

TEST(Camera, OutlinePointsMeetBothHeights) {
  const Camera camera = perspective_camera();
  const auto points = camera.outline_points(0.0F, 50.0F);
  const glm::mat4 view_proj = camera.view_proj();
  // Each pair lies on the same screen point: the first at height 0, the second at height 50.
  const glm::vec2 screen[8] = {{0, 0}, {400, 0}, {800, 0}, {800, 300}, {800, 600}, {400, 600}, {0, 600}, {0, 300}};
  for (size_t i = 0; i < 8; ++i) {
    for (size_t k = 0; k < 2; ++k) {
      const glm::vec2 ground = points[2 * i + k];
      const float height = k == 0 ? 0.0F : 50.0F;
      const glm::vec4 clip = view_proj * glm::vec4{ground.x, height, ground.y, 1.0F};
      EXPECT_NEAR((clip.x / clip.w + 1) / 2 * 800, screen[i].x, 0.5F) << "point " << i;
      EXPECT_NEAR((1 - clip.y / clip.w) / 2 * 600, screen[i].y, 0.5F) << "point " << i;
    }
  }
}

TEST(Camera, SlabBoundsHoldTheVisibleGround) {
  for (const Camera& camera : {classic_camera(), perspective_camera()}) {
    SCOPED_TRACE(debug_name(camera.mode));
    for (const bool precise : {false, true}) {
      const GroundRect bounds = camera.slab_bounds(0.0F, 40.0F, precise);
      ASSERT_FALSE(bounds.is_empty());
      // Every outline point between the heights lies inside.
      for (const glm::vec2 point : camera.outline_points(0.0F, 40.0F)) {
        EXPECT_GE(point.x, bounds.min_x - 0.5F);
        EXPECT_LE(point.x, bounds.max_x + 0.5F);
        EXPECT_GE(point.y, bounds.min_z - 0.5F);
        EXPECT_LE(point.y, bounds.max_z + 0.5F);
      }
    }
  }
}

TEST(Camera, SlabBoundsOfRaysPointingUpFromAboveBothHeights) {
  // Looking up from high above: every corner ray starts above the slab and climbs, so with precise
  // off both crossings clamp to the ray's start and the bounds shrink to the near points round the eye.
  Camera camera = perspective_camera();
  camera.pitch = -1.0F;
  camera.target.y = 5000.0F;
  const GroundRect bounds = camera.slab_bounds(0.0F, 10.0F, false);
  ASSERT_FALSE(bounds.is_empty());
  const glm::vec3 eye = camera.perspective_eye();
  const float reach = 2.0F * camera.near_plane();
  EXPECT_GE(bounds.min_x, eye.x - reach);
  EXPECT_LE(bounds.max_x, eye.x + reach);
  EXPECT_GE(bounds.min_z, eye.z - reach);
  EXPECT_LE(bounds.max_z, eye.z + reach);
}

TEST(Camera, NoPointGivesTheEmptyRectangleAndSceneBoundsKeepIt) {
  Camera camera = perspective_camera();
  camera.target.x = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(camera.slab_bounds(0.0F, 10.0F, true), GroundRect::empty());
  EXPECT_EQ(camera.scene_bounds(false, glm::vec3{1.0F, 1.0F, 0.0F}, 100.0F, 0.0F), GroundRect::empty());
}

TEST(Camera, SunMarginOnlyOnTheSunsSideAndNoneAtOrBelowTheHorizon) {
  const Camera camera = perspective_camera();
  const GroundRect plain = camera.scene_bounds(false, std::nullopt, 100.0F, 0.0F);
  // Sun to the west (negative x) and north (negative z) at 45 degrees up: a caster 100 high throws its
  // shadow 100 * cos(45) / sin(45) = 100 horizontally, split over x and z.
  const glm::vec3 sun{-1.0F, std::sqrt(2.0F), -1.0F};
  const GroundRect grown = camera.scene_bounds(false, sun, 100.0F, 0.0F);
  EXPECT_NEAR(grown.min_x, plain.min_x - 100.0F / std::sqrt(2.0F), 0.05F);
  EXPECT_NEAR(grown.min_z, plain.min_z - 100.0F / std::sqrt(2.0F), 0.05F);
  EXPECT_EQ(grown.max_x, plain.max_x);
  EXPECT_EQ(grown.max_z, plain.max_z);
  for (const glm::vec3 low_sun : {glm::vec3{1.0F, 0.0F, 0.0F}, glm::vec3{1.0F, -0.5F, 0.0F}, glm::vec3{0.0F}}) {
    EXPECT_EQ(camera.scene_bounds(false, low_sun, 100.0F, 0.0F), plain);
  }
  // The mirrored slab only ever adds ground.
  const GroundRect mirrored = camera.scene_bounds(true, std::nullopt, 100.0F, 30.0F);
  EXPECT_LE(mirrored.min_x, plain.min_x);
  EXPECT_GE(mirrored.max_z, plain.max_z);
}

// Flat drawn ground: the eye is clear when its height is at least the ground's plus 14, so the
// smallest clear extra pitch has a closed form.
struct FlatGround {
  uint32_t width = 256;
  uint32_t depth = 256;
  float floor = -1000.0F;
  float height = 0.0F;
  float sample(float, float) const { return height; }
};

float closed_form_lift(const Camera& camera, float ground) {
  const float needed = (ground + 14.0F - camera.target.y) / camera.distance();
  return std::max(std::asin(needed) - camera.pitch, 0.0F);
}

TEST(Camera, KeepAboveGroundFindsTheSmallestClearPitch) {
  Camera camera = perspective_camera();
  camera.target = {2048.0F, 0.0F, 2048.0F};
  camera.pitch = 0.1F;
  FlatGround ground;
  ground.height = 180.0F;
  const float hi = 1.55F - camera.pitch;
  const float expected = closed_form_lift(camera, ground.height);
  ASSERT_GT(expected, 0.0F);
  camera.keep_above_ground(GroundHeights::of(ground), 0.016F);
  EXPECT_GE(camera.lift, expected - 1e-5F);
  EXPECT_LE(camera.lift, expected + hi / 16384.0F + 1e-5F);

  // The floor counts, not the sea bed below it.
  Camera over_sea = perspective_camera();
  over_sea.target = {2048.0F, 0.0F, 2048.0F};
  over_sea.pitch = 0.1F;
  FlatGround sea;
  sea.height = -60.0F;
  sea.floor = 180.0F;
  over_sea.keep_above_ground(GroundHeights::of(sea), 0.016F);
  EXPECT_NEAR(over_sea.lift, camera.lift, 1e-6F);

  // Nothing in the way: no lift.
  Camera free = perspective_camera();
  free.keep_above_ground(GroundHeights::of(FlatGround{}), 0.016F);
  EXPECT_EQ(free.lift, 0.0F);
}

TEST(Camera, KeepAboveGroundAddsTheMarginFarOutsideTheMap) {
  FlatGround ground;
  ground.width = 64;
  ground.depth = 64;
  const float size = 64 * 16.0F;
  struct Case {
    float outside;
    float margin;
  };
  for (const Case c : {Case{-600.0F, 0.0F}, Case{30000.0F, 70.0F}}) {
    Camera camera = perspective_camera();
    camera.yaw = 0.0F;
    camera.pitch = 0.02F;
    // The eye lies south of the target: put the whole probe ring at least `outside` east of the map.
    camera.target = {size + std::max(c.outside, 0.0F) + 500.0F, 0.0F, size / 2};
    if (c.outside < 0) camera.target = {size / 2, 0.0F, size / 2};
    camera.keep_above_ground(GroundHeights::of(ground), 0.016F);
    EXPECT_NEAR(camera.lift, closed_form_lift(camera, c.margin), 1.55F / 16384.0F + 1e-5F) << c.outside;
  }
}

TEST(Camera, LiftJumpsUpEasesDownAndIsZeroInClassicMode) {
  Camera camera = perspective_camera();
  camera.target = {2048.0F, 0.0F, 2048.0F};
  camera.pitch = 0.1F;
  FlatGround ground;
  ground.height = 180.0F;
  camera.keep_above_ground(GroundHeights::of(ground), 0.016F);
  const float high_lift = camera.lift;

  ground.height = 0.0F;
  camera.keep_above_ground(GroundHeights::of(ground), 0.5F);
  EXPECT_NEAR(camera.lift, high_lift * std::exp(-2.5F * 0.5F), 1e-5F);

  camera.mode = CameraMode::Classic;
  camera.keep_above_ground(GroundHeights::of(ground), 0.5F);
  EXPECT_EQ(camera.lift, 0.0F);
}

}  // namespace
}  // namespace zarn_render::camera
