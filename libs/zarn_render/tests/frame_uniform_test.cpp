// Filling the frame uniform: the classic projection's zeroed fields, the state before a map, overcast,
// daylight, the eye, the water rules, the shoreline colours and the mirror pass's copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "zarn_render/frame_uniform.hpp"

namespace zarn_render::frame {
namespace {

using camera::Camera;
using camera::CameraMode;

constexpr float kTol = 1e-4F;

// A lighting record with every perspective-only member set.
Lighting busy_lighting() {
  Lighting l;
  l.sun_dir = {0.3F, 0.8F, 0.2F};
  l.sun_color = {0.9F, 0.8F, 0.7F};
  l.sun_intensity = 1.5F;
  l.ambient = {0.2F, 0.3F, 0.4F};
  l.shadow_strength = 0.6F;
  l.fog_density = 0.002F;
  l.sky = true;
  l.rain = 0.5F;
  l.wetness = 0.4F;
  l.ground_movement = 0.3F;
  l.smoke_fade_height = 40;
  l.penumbra = 0.2F;
  l.tree_sway = 1.2F;
  l.relief_shadow_strength = 0.8F;
  l.ambient_occlusion = true;
  l.baked_occlusion = 0.7F;
  l.near_ground_darkening = 0.5F;
  l.sky_light = 0.6F;
  return l;
}

FrameScene map_scene() {
  FrameScene s;
  s.map_loaded = true;
  s.sea_level = 50;
  s.map_size = {1024, 768};
  s.water_surface = WaterSurfaceInputs{{0.1F, 0.2F, 0.3F}, 0.5F};
  s.painted_water = glm::vec3{0.04F, 0.09F, 0.16F};
  s.painted_beach = glm::vec3{0.25F, 0.36F, 0.49F};
  s.relief_shadow = true;
  s.unit_models = true;
  s.ground_mean = glm::vec3{0.5F};
  s.world_sky.haze = 1;
  return s;
}

Camera perspective_camera() {
  Camera c = Camera::first({640, 480});
  c.target = {300, 20, 200};
  c.yaw = 0.4F;
  c.pitch = 0.9F;
  c.zoom = 1.2F;
  return c;
}

Frame fill(const Camera& camera, const Lighting& lighting, const FrameScene& scene, PassSwitches passes = {}) {
  const FrameLighting frame_lighting = begin_frame_lighting(lighting, camera, scene.sky_ground, scene.world_sky);
  return fill_frame(camera, frame_lighting, lights::LightGrid{}, shadow::ShadowState{}, scene, passes, 12.5F);
}

void expect_vec(const Vec4& actual, const Vec4& expected, const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], kTol) << what << "[" << i << "]";
}

TEST(FillFrame, ClassicProjectionZeroesEveryPerspectiveOnlyField) {
  Camera classic = perspective_camera();
  classic.mode = CameraMode::Classic;
  const Frame perspective_frame = fill(perspective_camera(), busy_lighting(), map_scene());
  const Frame f = fill(classic, busy_lighting(), map_scene());
  struct Field {
    const char* name;
    float perspective;
    float classic;
  };
  const Field fields[] = {
      {"sky.w", perspective_frame.sky[3], f.sky[3]},
      {"rain.x", perspective_frame.rain[0], f.rain[0]},
      {"rain.y", perspective_frame.rain[1], f.rain[1]},
      {"rain.z", perspective_frame.rain[2], f.rain[2]},
      {"heat.y", perspective_frame.heat[1], f.heat[1]},
      {"shadow_soft.x", perspective_frame.shadow_soft[0], f.shadow_soft[0]},
      {"wind.z", perspective_frame.wind[2], f.wind[2]},
      {"terrain_shadow.x", perspective_frame.terrain_shadow[0], f.terrain_shadow[0]},
      {"ao.x", perspective_frame.ao[0], f.ao[0]},
      {"ao.z", perspective_frame.ao[2], f.ao[2]},
      {"ground_bounce.r", perspective_frame.ground_bounce[0], f.ground_bounce[0]},
      {"ground_bounce.a", perspective_frame.ground_bounce[3], f.ground_bounce[3]},
  };
  for (const Field& field : fields) {
    EXPECT_NE(field.perspective, 0.0F) << field.name << " (the case must set it)";
    EXPECT_EQ(field.classic, 0.0F) << field.name;
  }
  // The classic eye, camera_pos.w and billboards.
  expect_vec(f.camera_pos, {300, 20 + 3577.7087F, 200 + 1788.8544F, 0}, "camera_pos");
  expect_vec(f.billboard_right, {1, 0, 0, 0}, "billboard_right");
  expect_vec(f.billboard_up, {0, 0.4F, -0.8F, 0}, "billboard_up");
}

TEST(FillFrame, BeforeAMapWorldWaterAndShoreAreZero) {
  Lighting l = busy_lighting();
  l.water.opacity = 0.8F;
  const Frame f = fill(perspective_camera(), l, FrameScene{});
  expect_vec(f.world, {12.5F, 0, 0, 0}, "world");
  expect_vec(f.water_color, {0, 0, 0, 0}, "water_color");
  EXPECT_EQ(f.water[3], 0.0F);
  EXPECT_NEAR(f.water[2], 0.8F, kTol) << "the settings' own opacity without a water surface";
  for (const Vec4* v : {&f.shore_water, &f.shore_land, &f.beyond_sea, &f.beyond_shore}) {
    expect_vec(*v, {0, 0, 0, 0}, "shore or beyond");
  }
  const Frame loaded = fill(perspective_camera(), l, map_scene());
  expect_vec(loaded.world, {12.5F, 50, 1024, 768}, "world with a map");
  EXPECT_EQ(loaded.water[3], 1.0F);
}

TEST(FillFrame, OvercastHalvesShadowsDoublesFogAndDimsTheLight) {
  Lighting clear = busy_lighting();
  clear.sky = false;
  Lighting grey = clear;
  grey.overcast = 1;
  const Frame a = fill(perspective_camera(), clear, map_scene());
  const Frame b = fill(perspective_camera(), grey, map_scene());
  const glm::vec3 tint{0.95F, 0.985F, 1.04F};
  EXPECT_NEAR(b.screen[3], 0.5F * a.screen[3], kTol);
  EXPECT_NEAR(a.screen[3], 0.6F, kTol);
  EXPECT_NEAR(b.terrain_shadow[0], 0.5F * a.terrain_shadow[0], kTol);
  EXPECT_NEAR(b.fog[3], 2.0F * a.fog[3], 1e-7F);
  EXPECT_NEAR(b.sun_dir[3], 0.65F * 1.5F, kTol);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(b.ambient[i], 0.65F * clear.ambient[i] * tint[i], kTol) << i;
    EXPECT_NEAR(b.sun_color[i], clear.sun_color[i] * tint[i], kTol) << i;
    EXPECT_NEAR(a.ambient[i], clear.ambient[i], kTol) << i;
    EXPECT_NEAR(b.daylight[i], tint[i], kTol) << "no time of day: daylight is the tint";
  }
  expect_vec(b.night, {0, 0, 0, 0}, "night");
  // Cloud cover is raised towards 0.95.
  FrameScene cloudy = map_scene();
  cloudy.world_sky.cloud_cover = 0.5F;
  grey.cloud_cover = 0.4F;
  EXPECT_NEAR(fill(perspective_camera(), grey, cloudy).sky_zenith[3], 0.95F, kTol);
  grey.overcast = 0;
  EXPECT_NEAR(fill(perspective_camera(), grey, cloudy).sky_zenith[3], 0.2F, kTol);
}

TEST(FillFrame, ATimeOfDayReplacesTheLightAndFillsDaylight) {
  Lighting l = busy_lighting();
  l.hour = 21.5F;
  const Camera camera = perspective_camera();
  const FrameLighting frame_lighting = begin_frame_lighting(l, camera, {}, {});
  ASSERT_TRUE(frame_lighting.day);
  const daylight::Daylight& day = *frame_lighting.day;
  EXPECT_EQ(frame_lighting.lighting.sun_dir, day.light_dir);
  EXPECT_EQ(frame_lighting.lighting.ambient, day.ambient);
  EXPECT_EQ(frame_lighting.lighting.shadow_strength, day.shadow);
  EXPECT_EQ(frame_lighting.lighting.rain, l.rain) << "other members kept";
  const Frame f = fill_frame(camera, frame_lighting, {}, {}, map_scene(), {}, 0);
  expect_vec(f.night, {day.night.x, day.night.y, day.night.z, day.dark}, "night");
  EXPECT_NEAR(f.daylight[3], day.dusk, kTol);
  EXPECT_NEAR(f.celestial[1], day.sun.y, kTol);
  // The classic projection keeps the given light.
  Camera classic = camera;
  classic.mode = CameraMode::Classic;
  EXPECT_FALSE(begin_frame_lighting(l, classic, {}, {}).day);
}

TEST(FillFrame, EyeHazeStartAndBillboardsFollowThePerspectiveCamera) {
  const Camera c = perspective_camera();
  const float d = 480.0F / (2.0F * std::tan(c.fov / 2.0F) * c.zoom);
  const float p = c.pitch;
  const glm::vec3 eye = c.target + d * glm::vec3{-std::sin(c.yaw) * std::cos(p), std::sin(p), std::cos(c.yaw) * std::cos(p)};
  const Frame f = fill(c, busy_lighting(), map_scene());
  expect_vec(f.camera_pos, {eye.x, eye.y, eye.z, 1}, "camera_pos");
  EXPECT_NEAR(f.los[3], d + 900.0F, 1e-2F);
  EXPECT_NEAR(f.sky[2], 6.0F * d + 20000.0F, 1e-2F);
  expect_vec(f.billboard_right, {std::cos(c.yaw), 0, std::sin(c.yaw), 0}, "billboard_right");
  expect_vec(f.billboard_up,
             {0.894F * std::sin(c.yaw) * std::sin(p), 0.894F * std::cos(p), -0.894F * std::cos(c.yaw) * std::sin(p), 0},
             "billboard_up");
  // The inverse matrix undoes the view-projection.
  glm::mat4 vp;
  glm::mat4 inv;
  std::memcpy(&vp[0][0], f.view_proj.data(), 64);
  std::memcpy(&inv[0][0], f.inv_view_proj.data(), 64);
  const glm::vec4 back = inv * (vp * glm::vec4{10, 20, 30, 1});
  EXPECT_NEAR(back.x / back.w, 10, 1e-2F);
  EXPECT_NEAR(back.z / back.w, 30, 1e-2F);
}

TEST(FillFrame, AcidAndLavaWaterRules) {
  struct Case {
    const char* name;
    uint8_t map_liquid;
    uint8_t override_liquid;
    float clarity;
    float opacity;
    Vec4 water_color_a_water;  // expected water_color.a, water.x, y, z
  };
  const Case cases[] = {
      {"water", 0, kLiquidOfMap, 40, 0.5F, {1.0F / 40, 2.0F, 0.6F, 0.5F}},
      {"acid by override", 0, 1, 40, 0.5F, {1.0F / 20, 1.4F, 0.33F, 0.65F}},
      {"acid keeps a higher opacity", 0, 1, 10, 0.9F, {1.0F / 10, 1.4F, 0.33F, 0.9F}},
      {"lava from the map", 2, kLiquidOfMap, 0.5F, 1.5F, {1.0F, 2.0F, 0.0F, 1.0F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lighting l = busy_lighting();
    l.water.clarity = c.clarity;
    l.water.wave_strength = 2;
    l.water.foam = 0.6F;
    l.water.caustics = 0.3F;
    l.water.reflectivity = 1.7F;
    l.water.liquid_override = c.override_liquid;
    FrameScene s = map_scene();
    s.map_liquid = c.map_liquid;
    s.water_surface->opacity = c.opacity;
    const Frame f = fill(perspective_camera(), l, s, {.mirror = true});
    EXPECT_NEAR(f.water_color[3], c.water_color_a_water[0], kTol);
    EXPECT_NEAR(f.water[0], c.water_color_a_water[1], kTol);
    EXPECT_NEAR(f.water[1], c.water_color_a_water[2], kTol);
    EXPECT_NEAR(f.water[2], c.water_color_a_water[3], kTol);
    const bool lava = c.map_liquid == 2;
    const bool acid = c.override_liquid == 1;
    expect_vec(f.water_extra, {lava ? 0.0F : 0.3F, lava ? 1.0F : 0.0F, 1.0F, 1.0F}, "water_extra");
    EXPECT_EQ(f.liquid[0], acid ? 1.0F : 0.0F);
  }
  // The hidden liquid draws no water.
  Lighting hidden = busy_lighting();
  hidden.water.liquid_override = 3;
  EXPECT_EQ(fill(perspective_camera(), hidden, map_scene()).water[3], 0.0F);
}

TEST(FillFrame, ShoreColoursAreSquareRootsWithTheirDistance) {
  const Frame f = fill(perspective_camera(), busy_lighting(), map_scene());
  // Roots (0.2, 0.3, 0.4) and (0.5, 0.6, 0.7): squared distance 0.27.
  expect_vec(f.shore_water, {0.2F, 0.3F, 0.4F, 1.0F / (0.7F * 0.27F)}, "shore_water");
  expect_vec(f.shore_land, {0.5F, 0.6F, 0.7F, 1}, "shore_land");
  expect_vec(f.beyond_sea, {0.04F, 0.09F, 0.16F, 1}, "beyond_sea");
  // Equal colours use the 0.0001 floor; a negative channel counts as 0; no beach zeroes the shore.
  FrameScene same = map_scene();
  same.painted_water = glm::vec3{-0.5F, 0.36F, 0.49F};
  same.painted_beach = glm::vec3{0.0F, 0.36F, 0.49F};
  EXPECT_NEAR(fill(perspective_camera(), busy_lighting(), same).shore_water[3], 1.0F / 0.00007F, 1.0F);
  FrameScene no_beach = map_scene();
  no_beach.painted_beach.reset();
  const Frame g = fill(perspective_camera(), busy_lighting(), no_beach);
  expect_vec(g.shore_water, {0, 0, 0, 0}, "shore_water without a beach");
  expect_vec(g.beyond_shore, {0, 0, 0, 0}, "beyond_shore without a beach");
  expect_vec(g.beyond_sea, {0.04F, 0.09F, 0.16F, 1}, "beyond_sea without a beach");
}

TEST(ReflectionFrame, DiffersOnlyInTheMirroredFields) {
  const Camera c = perspective_camera();
  const FrameScene s = map_scene();
  const Frame f = fill(c, busy_lighting(), s, {.mirror = true});
  const Frame r = reflection_frame(f, c, s.sea_level);
  // Every other byte is the same.
  Frame masked = r;
  masked.view_proj = f.view_proj;
  masked.inv_view_proj = f.inv_view_proj;
  masked.camera_pos = f.camera_pos;
  masked.billboard_up = f.billboard_up;
  EXPECT_EQ(frame_bytes(masked), frame_bytes(f));
  // A point seen through the mirror is the point at y -> 2 sea - y seen by the scene camera.
  glm::mat4 vp;
  glm::mat4 rvp;
  glm::mat4 rinv;
  std::memcpy(&vp[0][0], f.view_proj.data(), 64);
  std::memcpy(&rvp[0][0], r.view_proj.data(), 64);
  std::memcpy(&rinv[0][0], r.inv_view_proj.data(), 64);
  const glm::vec4 mirrored = rvp * glm::vec4{120, 80, 40, 1};
  const glm::vec4 direct = vp * glm::vec4{120, 20, 40, 1};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(mirrored[i], direct[i], 1e-2F) << i;
  const glm::vec4 back = rinv * mirrored;
  EXPECT_NEAR(back.y / back.w, 80, 1e-2F);
  EXPECT_NEAR(r.camera_pos[1], 100.0F - f.camera_pos[1], 1e-2F);
  EXPECT_EQ(r.camera_pos[0], f.camera_pos[0]);
  EXPECT_EQ(r.camera_pos[2], f.camera_pos[2]);
  // The mirrored view looks up: billboard_up leans the other way, still upright.
  EXPECT_NEAR(r.billboard_up[1], f.billboard_up[1], kTol);
  EXPECT_NEAR(r.billboard_up[0], -f.billboard_up[0], kTol);
  EXPECT_NEAR(r.billboard_up[2], -f.billboard_up[2], kTol);
}

TEST(FrameTime, WrapsAndDriftAdvances) {
  EXPECT_FLOAT_EQ(wrap_frame_time(65536.0 + 3.5), 3.5F);
  EXPECT_FLOAT_EQ(wrap_frame_time(12.25), 12.25F);
  const glm::vec2 wind{1.0F, -2.0F};
  EXPECT_EQ(advance_drift({1, 1}, wind, 0.1F), (glm::vec2{1.1F, 0.8F}));
  EXPECT_EQ(advance_drift({1, 1}, wind, 3.0F), (glm::vec2{1.25F, 0.5F})) << "a long step counts 0.25 s";
  EXPECT_EQ(advance_drift({1, 1}, wind, -1.0F), (glm::vec2{1, 1}));
  EXPECT_EQ(advance_drift({65536, 1}, wind, 0.25F), (glm::vec2{0, 0}));
}

}  // namespace
}  // namespace zarn_render::frame
