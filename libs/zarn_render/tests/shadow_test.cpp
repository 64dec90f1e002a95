// Fitting the sun's shadow map to the camera's view: the covered square, its steady size, the light's
// distance and the whole-texel snapping.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "zarn_render/shadow.hpp"

namespace zarn_render::shadow {
namespace {

constexpr float kQ = 1.0905077F;

camera::Camera view_of(float zoom, float pitch, glm::vec3 target = {3000, 0, 2500}) {
  camera::Camera camera = camera::Camera::first({1280, 720});
  camera.target = target;
  camera.zoom = zoom;
  camera.pitch = pitch;
  camera.yaw = 0.4F;
  return camera;
}

glm::vec3 world_to_clip(const glm::mat4& m, glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1.0F)); }

// The light's view recovered from the matrix and the projection the state describes.
glm::mat4 light_view(const ShadowState& state) {
  const float e = state.half_extent;
  return glm::inverse(glm::orthoRH_ZO(-e, e, -e, e, 100.0F, state.depth_span + 100.0F)) * state.matrix;
}

glm::vec3 light_eye(const ShadowState& state) { return glm::vec3(glm::inverse(light_view(state))[3]); }

// The outline's centre, where the map looks at, lands in the middle of the map.
TEST(ShadowFit, TheViewsOutlineLandsInTheMiddleOfTheMap) {
  ShadowState state;
  const camera::Camera camera = view_of(0.8F, 0.9F);
  update_shadow_matrix(state, camera, {0.4F, 0.7F, -0.3F});
  const ShadowOutline outline = shadow_outline(camera);
  const glm::vec3 centre = world_to_clip(state.matrix, {outline.centre.x, 60, outline.centre.y});
  EXPECT_NEAR(centre.x, 0.0F, 2.0F / 4096);
  EXPECT_NEAR(centre.y, 0.0F, 2.0F / 4096);
  EXPECT_GT(centre.z, 0.0F);
  EXPECT_LT(centre.z, 1.0F);
  EXPECT_EQ(state.size, 4096U);
  EXPECT_FLOAT_EQ(state.texel_size, 2 * state.half_extent / 4096);
  // Every outline point lies inside the covered square.
  for (const glm::vec2 p : camera.outline_points(0, 200)) {
    const glm::vec3 clip = world_to_clip(state.matrix, {p.x, 0, p.y});
    EXPECT_LT(std::max(std::abs(clip.x), std::abs(clip.y)), 1.0F);
  }
}

TEST(ShadowFit, ALightOverheadLooksDownWithZUp) {
  for (const glm::vec3 light : {glm::vec3{0, 1, 0}, glm::vec3{0.1F, 1, 0}, glm::vec3{0, 5, 0}}) {
    SCOPED_TRACE(light.x);
    ShadowState state;
    update_shadow_matrix(state, view_of(1.6F, 1.2F), light);
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(state.matrix[i / 4][i % 4]));
    const glm::vec3 origin = world_to_clip(state.matrix, {3000, 0, 2500});
    const glm::vec3 south = world_to_clip(state.matrix, {3000, 0, 2600});
    const glm::vec3 east = world_to_clip(state.matrix, {3100, 0, 2500});
    EXPECT_GT(south.y - origin.y, 0.0F) << "+z is up in the map";
    EXPECT_NEAR(south.x - origin.x, 0.0F, 1e-3F);
    EXPECT_LT(east.x - origin.x, 0.0F) << "a right-handed view from above";
    EXPECT_NEAR(east.y - origin.y, 0.0F, 1e-3F);
    EXPECT_GT(world_to_clip(state.matrix, {3000, 100, 2500}).z, 0.0F);
    EXPECT_LT(world_to_clip(state.matrix, {3000, 100, 2500}).z, origin.z) << "higher is nearer the light";
  }
}

// The light's distance and the depth span from the light's height, which counts as at least 0.12.
TEST(ShadowFit, LowLightsCountAsRisingAtLeast012) {
  struct Case {
    float height;  // L.y of a unit light direction
    float s;       // the height the distance is reckoned with
  };
  const Case cases[] = {{0.0F, 0.12F}, {-0.4F, 0.12F}, {0.05F, 0.12F}, {0.5F, 0.5F}, {0.9F, 0.9F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const float across = std::sqrt(1 - c.height * c.height);
    const glm::vec3 light{across * 0.6F, c.height, across * 0.8F};
    ShadowState state;
    const camera::Camera camera = view_of(1.0F, 1.0F);
    update_shadow_matrix(state, camera, light);
    const float e = state.half_extent;
    const float h = std::sqrt(1 - c.s * c.s);
    const float distance = std::max(h * (std::min(400 * h / c.s, 4000.0F) + e) + 1500, 3200.0F);
    EXPECT_NEAR(state.depth_span, std::max(h * e + distance + 1500, 6400.0F), 0.01F);
    const ShadowOutline outline = shadow_outline(camera);
    const glm::vec3 target{outline.centre.x, 60, outline.centre.y};
    // The eye sits `distance` along the light's horizontal part and its unclamped height, give or take the
    // snapping (within a texel).
    const glm::vec3 expected_eye = target + glm::vec3{light.x, light.y, light.z} * distance;
    EXPECT_LT(glm::distance(light_eye(state), expected_eye), 1.5F * state.texel_size);
  }
}

TEST(ShadowFit, TheHalfExtentStepsByEighthOctavesWithHysteresis) {
  struct Case {
    float wanted;
    float previous;
    float expected;
  };
  const float step = std::pow(kQ, 100.0F);  // about 5800
  const Case cases[] = {
      {step, 0, step},                              // first fit on a step: that step
      {step * 0.99F, 0, step},                      // just below a step: that step
      {step * 1.01F, 0, step * kQ},                 // just above: the next
      {step / kQ, step, step},                      // the step above is within q²
      {step / (kQ * kQ) * 1.001F, step, step},      // just within q²
      {step / (kQ * kQ) * 0.999F, step, step / (kQ * kQ)},  // beyond q²: the smallest step not below
      {step * 1.001F, step, step * kQ},             // wanted grew past the kept size
      {0.2F, 0, 1.0F},                              // tiny: q^0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "wanted " << c.wanted << ", previous " << c.previous);
    EXPECT_NEAR(shadow_half_extent(c.wanted, c.previous), c.expected, c.expected * 2e-4F);
  }
}

// A view about 5000 units across keeps the map's size as it zooms a little, and steps when it zooms
// beyond the band.
TEST(ShadowFit, AMovingViewKeepsItsSizeWithinTheBand) {
  ShadowState state;
  const glm::vec3 light{0.3F, 0.8F, 0.5F};
  float zoom = 0.33F;
  update_shadow_matrix(state, view_of(zoom, 1.1F), light);
  const float first = state.half_extent;
  const ShadowOutline outline = shadow_outline(view_of(zoom, 1.1F));
  EXPECT_GT(outline.radius, 2000.0F);
  EXPECT_LT(outline.radius, 3000.0F);
  const float exponent = std::log(first) / std::log(kQ);
  EXPECT_NEAR(exponent, std::round(exponent), 1e-3F) << "a power of q";

  int kept = 0;
  int stepped = 0;
  for (int frame = 1; frame <= 40; ++frame) {
    zoom *= 1.01F;
    update_shadow_matrix(state, view_of(zoom, 1.1F), light);
    const ShadowOutline now = shadow_outline(view_of(zoom, 1.1F));
    const float wanted = std::min(std::max(now.radius + 150, now.radius / 0.9F), 6000.0F);
    EXPECT_GE(state.half_extent, wanted * 0.9999F);
    EXPECT_LE(state.half_extent, wanted * kQ * kQ * 1.0001F);
    if (state.half_extent == first) ++kept;
    if (state.half_extent != first) ++stepped;
  }
  EXPECT_GT(kept, 5) << "small moves keep the size";
  EXPECT_GT(stepped, 0) << "a zoom by 1.5 leaves the band";
}

// A camera looking far: the reach shrinks by 0.85 until the outline's circle fits; a camera
// looking down keeps the first reach.
TEST(ShadowFit, TheReachShrinksUntilTheOutlineFits) {
  const ShadowOutline down = shadow_outline(view_of(1.6F, 1.3F));
  EXPECT_EQ(down.reach, 24000.0F);

  // The top edge of the picture (15 degrees above the line of sight) just below the horizon.
  for (const float pitch : {0.2625F, 0.27F, 0.29F}) {
    SCOPED_TRACE(pitch);
    const ShadowOutline far = shadow_outline(view_of(1.6F, pitch));
    const float shrinks = std::log(far.reach / 24000.0F) / std::log(0.85F);
    EXPECT_NEAR(shrinks, std::round(shrinks), 1e-3F);
    EXPECT_GE(shrinks, 1.0F);
    EXPECT_TRUE(far.radius + 150 <= 5400 || far.reach <= 500) << far.radius << " at reach " << far.reach;
    EXPECT_GT(far.reach / 0.85F, 500.0F);

    ShadowState state;
    update_shadow_matrix(state, view_of(1.6F, pitch), {0.3F, 0.6F, 0.2F});
    EXPECT_LE(state.half_extent, 6000.0F);
  }
}

TEST(ShadowFit, TheLightsViewIsSnappedToWholeTexels) {
  ShadowState state;
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE(frame);
    const glm::vec3 target{1234.5F + 37.3F * static_cast<float>(frame), 0, 987.25F - 11.9F * static_cast<float>(frame)};
    update_shadow_matrix(state, view_of(0.9F, 0.95F, target), {-0.5F, 0.6F, 0.35F});
    const glm::mat4 view = light_view(state);
    for (const int axis : {0, 1}) {
      const float texels = view[3][axis] / state.texel_size;
      EXPECT_NEAR(texels, std::round(texels), 2e-2F);
    }
  }
}

}  // namespace
}  // namespace zarn_render::shadow
