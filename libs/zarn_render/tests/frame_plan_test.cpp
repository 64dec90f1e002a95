// The battle frame's plan as data (passes, attachments, spans, draw order) and its small values.
#include "zarn_render/frame_plan.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarn_render::frame_plan {
namespace {

std::vector<Work> works(const FramePlan& plan) {
  std::vector<Work> out;
  for (const Step& s : plan.steps) out.push_back(s.work);
  return out;
}

Conditions all_on() {
  Conditions c;
  c.perspective = true;
  c.ray_traced = true;
  c.ray_targets = true;
  c.models = true;
  c.foliage = true;
  c.feature_shadow_map = true;
  c.terrain = true;
  c.skirt = true;
  c.sky = true;
  c.relief_shadow = true;
  c.occlusion = true;
  c.clouds = true;
  c.particles_work = true;
  c.mirror = true;
  c.water_in_view = true;
  c.water_scene = true;
  c.text_over = true;
  c.cockpit = true;
  c.painter = true;
  c.readback = true;
  c.timed = true;
  return c;
}

TEST(FramePlan, PerspectiveAndClassicOrders) {
  Conditions c = all_on();
  const FramePlan perspective = plan_frame(c);
  EXPECT_EQ(works(perspective),
            (std::vector<Work>{Work::ReliefUpdate, Work::RayDepthPass, Work::RayTrace, Work::ShadowPass,
                               Work::FeatureShadowPass, Work::CloudShadows, Work::Occlusion, Work::Particles,
                               Work::ReflectionPass, Work::ReflectionFilter, Work::WaterScenePrepare,
                               Work::OverTextPrepare, Work::ScenePass, Work::WaterCopy, Work::Wakes, Work::OverPass,
                               Work::Cockpit, Work::Post, Work::Icons, Work::Interface, Work::Readback}));
  EXPECT_EQ(perspective.scene_draws,
            (std::vector<Draw>{Draw::UnitModels, Draw::SecondModels, Draw::Foliage, Draw::Billboards, Draw::Terrain,
                               Draw::Skirt, Draw::WorldTexts, Draw::Decals, Draw::Lying, Draw::Rings, Draw::Sky}));
  EXPECT_EQ(perspective.spans, (std::vector<std::string_view>{"ray tracing", "shadow", "particles", "reflection",
                                                              "scene", "water and effects", "cockpit", "bloom",
                                                              "composite"}));

  // Classic: no clouds, occlusion or cockpit (even when asked), no sky or skirt, models after terrain.
  c.perspective = false;
  const FramePlan classic = plan_frame(c);
  EXPECT_FALSE(classic.runs(Work::CloudShadows));
  EXPECT_FALSE(classic.runs(Work::Occlusion));
  EXPECT_FALSE(classic.runs(Work::Cockpit));
  EXPECT_FALSE(classic.sky_shown);
  EXPECT_FALSE(classic.span_index("cockpit"));
  EXPECT_EQ(classic.scene_draws,
            (std::vector<Draw>{Draw::Terrain, Draw::WorldTexts, Draw::Decals, Draw::Lying, Draw::Rings,
                               Draw::UnitModels, Draw::SecondModels, Draw::Foliage, Draw::Billboards}));
  EXPECT_FLOAT_EQ(cloud_factor(false, 1.0F), 0.0F);
  EXPECT_FLOAT_EQ(cloud_factor(true, 2.0F), 0.35F);
  EXPECT_FLOAT_EQ(cloud_factor(true, 0.5F), 0.175F);
}

// The scene and "water and effects" attachments over samples, water, over-texts, cockpit and Metal.
TEST(FramePlan, SceneAndOverAttachments) {
  struct Case {
    std::string name;
    bool ms, water, text_over, cockpit, metal, dof;
    ColourPlan scene_colour;
    Store scene_depth_store;
    std::optional<ColourPlan> over_colour;
    bool copy;
  };
  const std::vector<Case> cases = {
      {"plain 1x", false, false, false, false, false, false, {View::Hdr, Load::Clear, Store::Store, View::None},
       Store::Store, std::nullopt, false},
      {"plain 4x", true, false, false, false, false, false, {View::HdrMsaa, Load::Clear, Store::Store, View::Hdr},
       Store::Store, std::nullopt, false},
      {"water 1x copies", false, true, false, false, false, false,
       {View::Hdr, Load::Clear, Store::Store, View::None}, Store::Store,
       ColourPlan{View::Hdr, Load::Load, Store::Store, View::None}, true},
      {"water 4x resolves into the copy", true, true, false, false, false, false,
       {View::HdrMsaa, Load::Clear, Store::Store, View::WaterCopy}, Store::Store,
       ColourPlan{View::HdrMsaa, Load::Load, Store::Store, View::Hdr}, false},
      {"over-texts 4x", true, false, true, false, false, false,
       {View::HdrMsaa, Load::Clear, Store::Store, View::None}, Store::Store,
       ColourPlan{View::HdrMsaa, Load::Load, Store::Store, View::Hdr}, false},
      {"metal 4x alone discards", true, false, false, false, true, false,
       {View::HdrMsaa, Load::Clear, Store::Discard, View::Hdr}, Store::Discard, std::nullopt, false},
      {"metal 4x with dof keeps depth", true, false, false, false, true, true,
       {View::HdrMsaa, Load::Clear, Store::Discard, View::Hdr}, Store::Store, std::nullopt, false},
      {"metal 4x with cockpit keeps colour", true, false, false, true, true, false,
       {View::HdrMsaa, Load::Clear, Store::Store, View::Hdr}, Store::Discard, std::nullopt, false},
      {"metal 4x with water", true, true, false, false, true, false,
       {View::HdrMsaa, Load::Clear, Store::Store, View::WaterCopy}, Store::Store,
       ColourPlan{View::HdrMsaa, Load::Load, Store::Discard, View::Hdr}, false},
      {"metal 1x with water", false, true, false, false, true, false,
       {View::Hdr, Load::Clear, Store::Store, View::None}, Store::Store,
       ColourPlan{View::Hdr, Load::Load, Store::Store, View::None}, true},
      {"not metal, 4x, water, cockpit", true, true, false, true, false, false,
       {View::HdrMsaa, Load::Clear, Store::Store, View::WaterCopy}, Store::Store,
       ColourPlan{View::HdrMsaa, Load::Load, Store::Store, View::Hdr}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Conditions c;
    c.terrain = true;
    c.multisampled = k.ms;
    c.water_in_view = k.water;
    c.water_scene = k.water;
    c.text_over = k.text_over;
    c.cockpit = k.cockpit;
    c.metal = k.metal;
    c.dof = k.dof;
    const FramePlan plan = plan_frame(c);
    const Step* scene = plan.find(Work::ScenePass);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->colour, k.scene_colour);
    ASSERT_TRUE(scene->depth);
    EXPECT_EQ(scene->depth->view, View::Depth);
    EXPECT_EQ(scene->depth->load, Load::Clear);
    EXPECT_FALSE(scene->depth->read_only);
    EXPECT_EQ(scene->depth->store, k.scene_depth_store);
    const Step* over = plan.find(Work::OverPass);
    ASSERT_EQ(over != nullptr, k.over_colour.has_value());
    if (over != nullptr) {
      EXPECT_EQ(over->colour, k.over_colour);
      // "water and effects" never writes depth.
      ASSERT_TRUE(over->depth);
      EXPECT_TRUE(over->depth->read_only);
      EXPECT_EQ(std::count(plan.scene_draws.begin(), plan.scene_draws.end(), Draw::Translucent), 0);
    } else {
      EXPECT_EQ(plan.scene_draws.back(), Draw::Translucent);
    }
    EXPECT_EQ(plan.runs(Work::WaterCopy), k.copy);
    EXPECT_EQ(plan.runs(Work::Wakes), k.water);
  }
}

TEST(FramePlan, SpansFollowTheirConditionsAndTheTimer) {
  Conditions c;
  c.timed = true;
  FramePlan plan = plan_frame(c);
  EXPECT_EQ(plan.spans, (std::vector<std::string_view>{"shadow", "scene", "bloom", "composite"}));
  EXPECT_EQ(plan.span_of(*plan.find(Work::ScenePass)), "scene");
  EXPECT_EQ(plan.span_of(*plan.find(Work::Post)), "bloom");
  // Water in view on a map with terrain reserves the span even without the water scene; the pass
  // then does not run.
  c.water_in_view = true;
  c.terrain = true;
  plan = plan_frame(c);
  EXPECT_TRUE(plan.span_index("water and effects"));
  EXPECT_FALSE(plan.runs(Work::OverPass));
  // Untimed: no spans and no step writes one.
  Conditions all = all_on();
  all.timed = false;
  plan = plan_frame(all);
  EXPECT_TRUE(plan.spans.empty());
  for (const Step& s : plan.steps) EXPECT_FALSE(s.span) << int(s.work);
  // Timed, everything on: nine spans, each pass with its own.
  all.timed = true;
  plan = plan_frame(all);
  EXPECT_LE(plan.spans.size(), 9U);
  EXPECT_EQ(plan.span_of(*plan.find(Work::ShadowPass)), "shadow");
  EXPECT_FALSE(plan.find(Work::FeatureShadowPass)->span);
  EXPECT_FALSE(plan.find(Work::RayDepthPass)->span);
  EXPECT_EQ(plan.span_of(*plan.find(Work::ReflectionPass)), "reflection");
  EXPECT_EQ(plan.span_of(*plan.find(Work::OverPass)), "water and effects");
  EXPECT_EQ(plan.find(Work::ShadowPass)->group, Group::Shadow);
  EXPECT_EQ(plan.find(Work::ReflectionPass)->group, Group::Reflection);
}

TEST(FrameValues, ClockWrapsAndFixedTimeWins) {
  EXPECT_FLOAT_EQ(frame_time(std::nullopt, 70000.0), 4464.0F);
  EXPECT_FLOAT_EQ(frame_time(std::nullopt, -3.0), 0.0F);
  EXPECT_FLOAT_EQ(frame_time(12.5F, 70000.0), 12.5F);
}

TEST(FrameValues, ClassicDepthFormAndPerspectivePlanes) {
  camera::Camera c = camera::Camera::first({1280.0F, 720.0F});
  c.mode = camera::CameraMode::Classic;
  c.zoom = 2.0F;
  const DepthForm classic = post_depth_form(c);
  const float d = (4.0F * 720.0F / 2.0F + 8000.0F) / 2.236068F;
  EXPECT_FLOAT_EQ(classic.far_or_scale, d);
  EXPECT_FLOAT_EQ(classic.near_or_offset, 4000.0F - d / 2.0F);
  EXPECT_FLOAT_EQ(classic.linear, 1.0F);
  c.mode = camera::CameraMode::Perspective;
  const DepthForm perspective = post_depth_form(c);
  EXPECT_FLOAT_EQ(perspective.near_or_offset, c.near_plane());
  EXPECT_FLOAT_EQ(perspective.far_or_scale, c.far_plane());
  EXPECT_FLOAT_EQ(perspective.linear, 0.0F);
}

TEST(FrameValues, SortPlaneOrdersByDepthAndMirrors) {
  camera::Camera c = camera::Camera::first({640.0F, 480.0F});
  c.target = {100.0F, 0.0F, 100.0F};
  const SortPlanes planes = sort_planes(c, 10.0F);
  const auto at = [](const std::array<float, 4>& p, glm::vec3 x) { return p[0] * x.x + p[1] * x.y + p[2] * x.z + p[3]; };
  // The plane grows away from the eye along the line of sight.
  const glm::vec3 eye = c.eye();
  EXPECT_NEAR(at(planes.plane, eye), 0.0F, 1e-2F);
  EXPECT_GT(at(planes.plane, c.target), at(planes.plane, eye + 0.5F * (c.target - eye)));
  // The mirrored plane of a point is the plane of its mirror image across y = 10.
  ASSERT_TRUE(planes.mirrored);
  const glm::vec3 p{120.0F, 40.0F, 80.0F};
  EXPECT_NEAR(at(*planes.mirrored, p), at(planes.plane, {p.x, 20.0F - p.y, p.z}), 1e-2F);
  EXPECT_FALSE(sort_planes(c, std::nullopt).mirrored);
}

TEST(FrameValues, PictureCameraAndSizeCheck) {
  camera::Camera c = camera::Camera::first({1280.0F, 720.0F});
  c.zoom = 1.5F;
  c.yaw = 0.3F;
  const camera::Camera picture = picture_camera(c, 192, 192);
  EXPECT_FLOAT_EQ(picture.zoom, 1.5F * 192.0F / 720.0F);
  EXPECT_EQ(picture.viewport, glm::vec2(192.0F, 192.0F));
  EXPECT_FLOAT_EQ(picture.yaw, 0.3F);
  c.viewport = {0.0F, 0.0F};
  EXPECT_FLOAT_EQ(picture_camera(c, 270, 480).zoom, 1.5F * 480.0F);
  EXPECT_FALSE(picture_fits(0, 10, 8192));
  EXPECT_FALSE(picture_fits(10, 0, 8192));
  EXPECT_FALSE(picture_fits(8193, 10, 8192));
  EXPECT_TRUE(picture_fits(8192, 8192, 8192));
}

TEST(FrameValues, RoomFocus) {
  // Eye equal to the looked-at point: straight down.
  EXPECT_FLOAT_EQ(room_focus({0, 10, 0}, {0, 10, 0}, {0, 4, 0}), 6.0F);
  EXPECT_FLOAT_EQ(room_focus({0, 0, 0}, {0, 0, -2}, {1, 0, -5}), 5.0F);
  // Behind the eye: never below 0.05.
  EXPECT_FLOAT_EQ(room_focus({0, 0, 0}, {0, 0, -2}, {0, 0, 5}), 0.05F);
}

}  // namespace
}  // namespace zarn_render::frame_plan
