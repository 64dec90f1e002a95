#include <gtest/gtest.h>

#include <cmath>

#include "zarn_render/daylight.hpp"
#include "zarn_render/sky.hpp"

namespace zarn_render {
namespace {

constexpr float kDegree = 0.017453292F;

void expect_near(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-5F) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The map's own light: a sun at `elevation` degrees, from the south-east.
daylight::Inputs map_light(float elevation) {
  daylight::Inputs inputs;
  inputs.sun_dir = {std::cos(elevation * kDegree) * 0.6F, std::sin(elevation * kDegree),
                    std::cos(elevation * kDegree) * 0.8F};
  inputs.sun_color = {1.0F, 0.95F, 0.9F};
  inputs.sun_intensity = 1.4F;
  inputs.ambient = {0.3F, 0.32F, 0.35F};
  inputs.base_fog = {0.6F, 0.65F, 0.7F};
  inputs.base_zenith = {0.2F, 0.3F, 0.6F};
  inputs.shadow_strength = 0.8F;
  return inputs;
}

// The elevation of the sun, in degrees, at an hour.
float elevation_at(const daylight::Inputs& inputs, float hour) {
  return std::asin(daylight::at(inputs, hour).sun.y) / kDegree;
}

// The hour at which the sun stands at `elevation` degrees (morning side) for a noon elevation.
float hour_for(float elevation, float noon_elevation) {
  return 6.0F + std::asin(elevation / noon_elevation) / kDegree / 15.0F;
}

TEST(Daylight, NoonIsTheMapsOwnLight) {
  const daylight::Inputs inputs = map_light(50.0F);
  const daylight::Daylight noon = daylight::at(inputs, 12.0F);
  expect_near(noon.sun, glm::normalize(inputs.sun_dir));
  expect_near(noon.light_dir, noon.sun);
  expect_near(noon.light_color, inputs.sun_color);
  const float s = (50.0F - 8.0F) / 32.0F;
  const float smooth = s >= 1 ? 1 : s * s * (3 - 2 * s);
  EXPECT_NEAR(noon.intensity, inputs.sun_intensity * (0.72F + 0.28F * smooth), 1e-5F);
  // Keys held past their last key: base colours at 50 degrees.
  expect_near(noon.ambient, inputs.ambient);
  expect_near(noon.fog, inputs.base_fog);
  expect_near(noon.zenith, inputs.base_zenith);
  expect_near(noon.night, glm::vec3{0.0F});
  expect_near(noon.ground, glm::vec3{1.0F});
}

TEST(Daylight, HoursWrapRoundTheDay) {
  const daylight::Inputs inputs = map_light(50.0F);
  expect_near(daylight::at(inputs, 24.0F).sun, daylight::at(inputs, 0.0F).sun);
  expect_near(daylight::at(inputs, -1.0F).sun, daylight::at(inputs, 23.0F).sun);
  expect_near(daylight::at(inputs, 30.5F).light_color, daylight::at(inputs, 6.5F).light_color);
  // Elevation 0 at 06:00 and 18:00, minus the noon elevation at midnight.
  EXPECT_NEAR(elevation_at(inputs, 6.0F), 0.0F, 1e-3F);
  EXPECT_NEAR(elevation_at(inputs, 18.0F), 0.0F, 1e-3F);
  EXPECT_NEAR(elevation_at(inputs, 0.0F), -50.0F, 1e-2F);
}

TEST(Daylight, SunAndMoonShareTheNightByElevation) {
  const daylight::Inputs inputs = map_light(45.0F);
  // Between -5 and -4 degrees both intensities are 0: the tie goes to the sun.
  const daylight::Daylight tie = daylight::at(inputs, hour_for(-4.5F, 45.0F));
  expect_near(tie.light_dir, tie.sun);
  EXPECT_EQ(tie.intensity, 0.0F);
  // Below -5 the moon lights, at its full 0.24 from -14 down; its default stands at 42 degrees.
  const daylight::Daylight moonlit = daylight::at(inputs, hour_for(-8.0F, 45.0F));
  EXPECT_GT(moonlit.intensity, 0.0F);
  EXPECT_LT(moonlit.intensity, 0.24F);
  expect_near(moonlit.light_color, {0.62F, 0.72F, 1.0F});
  EXPECT_NEAR(moonlit.light_dir.y, 0.6691306F, 1e-6F);
  for (const float elevation : {-14.0F, -30.0F}) {
    const daylight::Daylight night = daylight::at(inputs, hour_for(elevation, 45.0F));
    EXPECT_NEAR(night.intensity, 0.24F, 1e-5F) << elevation;
    // Keys held below their first key.
    expect_near(night.ambient, {0.05F, 0.06F, 0.10F});
    expect_near(night.night, {0.03F, 0.035F, 0.06F});
    EXPECT_NEAR(night.dark, 1.0F, 1e-6F);
  }
  // A given moon direction is used, normalised.
  daylight::Inputs with_moon = inputs;
  with_moon.moon_dir = glm::vec3{0.0F, 2.0F, 0.0F};
  expect_near(daylight::at(with_moon, hour_for(-20.0F, 45.0F)).light_dir, {0.0F, 1.0F, 0.0F});
}

TEST(Daylight, DawnTableInterpolatesBetweenKeys) {
  const daylight::Inputs inputs = map_light(60.0F);
  // At 3 degrees: sun colour halfway between the 0 and 6 keys; fog 3/8 of the way from the 0 key to 8.
  const daylight::Daylight dawn = daylight::at(inputs, hour_for(3.0F, 60.0F));
  expect_near(dawn.light_color, {1.0F, 0.56F, 0.31F}, 1e-4F);
  const glm::vec3 fog0{0.98F, 0.52F, 0.32F};
  const glm::vec3 fog8 = glm::vec3{0.57F, 0.432F, 0.312F} + 0.4F * inputs.base_fog;
  expect_near(dawn.fog, fog0 + (fog8 - fog0) * (3.0F / 8.0F), 1e-4F);
  EXPECT_GT(dawn.dusk, 0.5F);
}

TEST(WorldSky, FirstKeywordGroupWins) {
  const sky::WorldSky lava = sky::world_sky("lava");
  const sky::WorldSky red = sky::world_sky("mars");
  const sky::WorldSky plain = sky::world_sky("");
  EXPECT_EQ(sky::world_sky("Frozen Lava Fields"), lava);  // lava is tested before ice
  EXPECT_EQ(sky::world_sky("Shredded Hills"), red);      // plain substring
  EXPECT_EQ(sky::world_sky("ORBITAL Station").space, 1.0F);
  EXPECT_EQ(plain.cloud_cover, 1.1F);
  EXPECT_EQ(plain.zenith_mul, (glm::vec3{0.85F, 0.92F, 1.08F}));
  EXPECT_EQ(lava.blend, 0.75F);
}

TEST(SkyColors, GroundHueTintsTheHaze) {
  Lighting lighting;
  const glm::vec3 fog{0.5F, 0.6F, 0.7F};
  const glm::vec3 ambient{0.4F};
  const sky::WorldSky world = sky::world_sky("");
  // Unmeasured ground: the fog as given and the default zenith.
  const sky::SkyColors unmeasured = sky::sky_colors(lighting, fog, ambient, {}, world);
  expect_near(unmeasured.fog, fog);
  expect_near(unmeasured.zenith, ambient * glm::vec3{0.62F, 0.85F, 1.35F});
  // Grey ground, no hue strength: only the world's multipliers.
  const sky::SkyGround grey{glm::vec3{0.3F}, 0};
  const sky::SkyColors plain = sky::sky_colors(lighting, fog, ambient, grey, world);
  expect_near(plain.fog, fog * world.horizon_mul);
  expect_near(plain.zenith, ambient * glm::vec3{0.62F, 0.85F, 1.35F} * world.zenith_mul);
  // A red ground at full strength warms the haze; the override wins for the zenith.
  lighting.ground_hue = 1.0F;
  lighting.zenith_override = glm::vec3{0.1F, 0.2F, 0.3F};
  const sky::SkyColors warm = sky::sky_colors(lighting, fog, ambient, {glm::vec3{0.6F, 0.2F, 0.1F}, 0}, world);
  EXPECT_GT(warm.fog.r / warm.fog.b, plain.fog.r / plain.fog.b);
  expect_near(warm.zenith, {0.1F, 0.2F, 0.3F});
}

TEST(FrameSky, OvercastTintsAndGreys) {
  Lighting lighting;
  lighting.fog_color = {0.2F, 0.5F, 0.8F};
  lighting.overcast = 1.0F;
  const sky::FrameSky overcast =
      sky::frame_sky(lighting, std::nullopt, camera::CameraMode::Perspective, {}, sky::world_sky(""));
  expect_near(overcast.tint, {0.95F, 0.985F, 1.04F});
  // Sky off: the plain fog colour (not dimmed), then greyed by 0.65 towards its luminance.
  const float lum = 0.2126F * 0.2F + 0.7152F * 0.5F + 0.0722F * 0.8F;
  expect_near(overcast.fog, lighting.fog_color * 0.35F + 0.65F * lum * glm::vec3{0.94F, 0.99F, 1.06F});
  expect_near(overcast.zenith, glm::vec3{0.0F});
  // The classic projection ignores the overcast.
  const sky::FrameSky classic =
      sky::frame_sky(lighting, std::nullopt, camera::CameraMode::Classic, {}, sky::world_sky(""));
  expect_near(classic.tint, glm::vec3{1.0F});
  expect_near(classic.fog, lighting.fog_color);
}

TEST(FrameSky, DaylightOnlyWithAnHourAndThePerspectiveCamera) {
  Lighting lighting;
  lighting.sky = true;
  lighting.sun_dir = {0.0F, 1.0F, 1.0F};
  const sky::WorldSky world = sky::world_sky("");
  EXPECT_FALSE(sky::daylight_for(lighting, camera::CameraMode::Perspective, {}, world));
  lighting.hour = 19.0F;
  EXPECT_FALSE(sky::daylight_for(lighting, camera::CameraMode::Classic, {}, world));
  const auto day = sky::daylight_for(lighting, camera::CameraMode::Perspective, {}, world);
  ASSERT_TRUE(day);
  const sky::FrameSky frame = sky::frame_sky(lighting, day, camera::CameraMode::Perspective, {}, world);
  expect_near(frame.fog, day->fog);
  expect_near(frame.zenith, day->zenith);
  lighting.sky = false;
  EXPECT_EQ(sky::frame_sky(lighting, day, camera::CameraMode::Perspective, {}, world).zenith, glm::vec3{0.0F});
}

}  // namespace
}  // namespace zarn_render
