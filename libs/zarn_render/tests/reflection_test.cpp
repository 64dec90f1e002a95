// Planar reflections: the target's sizes, the frame's decision, and the GPU objects on the device.
#include <gtest/gtest.h>

#include "zarn_render/frame.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/reflection.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::reflection {
namespace {

using zarn_config::Reflections;

TEST(ReflectionSizes, LevelsReachAndPassesFollowTheShortSide) {
  struct Case {
    Reflections setting;
    uint32_t post_w, post_h;
    uint32_t w, h, levels, reach_w, reach_h, reach_levels, passes;
  };
  const Case cases[] = {
      {Reflections::Half, 1920, 1080, 960, 540, 6, 480, 270, 5, 5},
      {Reflections::Full, 4, 4, 4, 4, 1, 2, 2, 1, 0},
      {Reflections::Half, 7, 9, 4, 5, 1, 2, 2, 1, 0},
      {Reflections::Full, 8, 64, 8, 64, 2, 4, 32, 1, 1},
      {Reflections::Full, 0, 0, 1, 1, 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.post_w << "x" << c.post_h);
    const auto size = target_size(c.setting, c.post_w, c.post_h);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (glm::uvec2{c.w, c.h}));
    const TargetSizes s = target_sizes(size->x, size->y);
    EXPECT_EQ(s.colour_levels, c.levels);
    EXPECT_EQ(s.reach_width, c.reach_w);
    EXPECT_EQ(s.reach_height, c.reach_h);
    EXPECT_EQ(s.reach_levels, c.reach_levels);
    EXPECT_EQ(s.filter_passes, c.passes);
    // The smallest level keeps at least four texels on its short side.
    if (s.colour_levels > 1) {
      EXPECT_GE(std::min(s.width, s.height) >> (s.colour_levels - 1), 4U);
    }
  }
  EXPECT_FALSE(target_size(Reflections::Off, 1920, 1080));
  // 1920 x 1080 at Half: the smallest level is 30 x 16.
  EXPECT_EQ(960U >> 5, 30U);
  EXPECT_EQ(540U >> 5, 16U);
}

camera::Camera view() {
  camera::Camera c = camera::Camera::first({640, 480});
  c.target = {512, 0, 512};
  c.pitch = 0.8F;
  return c;
}

MirrorInputs water_map() {
  MirrorInputs in;
  in.setting = Reflections::Half;
  in.width = 1280;
  in.height = 720;
  in.water_surface = true;
  in.terrain_loaded = true;
  in.sea_level = 40;
  in.water_chunks_in_view = 2;
  in.view_bounds = {100, 100, 900, 900};
  in.map_size = {1024, 1024};
  in.sky = true;
  in.extended_ground = true;
  in.below_sea = true;
  return in;
}

TEST(PrepareReflections, DecidesWhetherTheMirrorPassRuns) {
  struct Case {
    const char* name;
    void (*change)(MirrorInputs&, camera::Camera&);
    bool run;
    bool sized;
  };
  const Case cases[] = {
      {"a chunk in view at Half", [](MirrorInputs&, camera::Camera&) {}, true, true},
      {"Full", [](MirrorInputs& in, camera::Camera&) { in.setting = Reflections::Full; }, true, true},
      {"Off", [](MirrorInputs& in, camera::Camera&) { in.setting = Reflections::Off; }, false, false},
      {"classic", [](MirrorInputs&, camera::Camera& c) { c.mode = camera::CameraMode::Classic; }, false, true},
      {"water off", [](MirrorInputs& in, camera::Camera&) { in.water_shown = false; }, false, true},
      {"no water surface", [](MirrorInputs& in, camera::Camera&) { in.water_surface = false; }, false, true},
      {"acid", [](MirrorInputs& in, camera::Camera&) { in.liquid = 1; }, true, true},
      {"lava", [](MirrorInputs& in, camera::Camera&) { in.liquid = 2; }, false, true},
      {"none shown", [](MirrorInputs& in, camera::Camera&) { in.liquid = 3; }, false, true},
      {"no terrain", [](MirrorInputs& in, camera::Camera&) { in.terrain_loaded = false; }, false, true},
      {"no chunk, view inside the map", [](MirrorInputs& in, camera::Camera&) { in.water_chunks_in_view = 0; }, false,
       true},
      {"no chunk, view leaving the map with sky",
       [](MirrorInputs& in, camera::Camera&) {
         in.water_chunks_in_view = 0;
         in.view_bounds.max_x = 1100;
       },
       true, true},
      {"no chunk, view leaving the map without sky",
       [](MirrorInputs& in, camera::Camera&) {
         in.water_chunks_in_view = 0;
         in.view_bounds.min_z = -1;
         in.sky = false;
       },
       false, true},
      {"no chunk, leaving, no skirt",
       [](MirrorInputs& in, camera::Camera&) {
         in.water_chunks_in_view = 0;
         in.view_bounds.min_x = -5;
         in.extended_ground = false;
       },
       false, true},
      {"no chunk, leaving, nothing below sea",
       [](MirrorInputs& in, camera::Camera&) {
         in.water_chunks_in_view = 0;
         in.view_bounds.max_z = 2000;
         in.below_sea = false;
       },
       false, true},
      {"no chunk, bounds on the edge are inside",
       [](MirrorInputs& in, camera::Camera&) {
         in.water_chunks_in_view = 0;
         in.view_bounds = {0, 0, 1024, 1024};
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MirrorInputs in = water_map();
    camera::Camera cam = view();
    c.change(in, cam);
    const MirrorDecision d = decide_mirror(cam, in);
    EXPECT_EQ(d.run, c.run);
    EXPECT_EQ(d.size.has_value(), c.sized);
    if (d.run) {
      EXPECT_EQ(d.mirror_bounds, cam.slab_bounds(2 * 40.0F - 260.0F, 40.0F, true));
      EXPECT_FALSE(d.mirror_bounds.is_empty());
    }
  }
}

TEST(Reflections, ObjectsAreValidAndTheTargetFollowsTheSetting) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  for (const bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "ray tracing" : "plain");
    const auto frame_layout = make_frame_layout(gpu.device(), traced);
    wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
    auto reflections = reflection::Reflections::create(gpu.device(), frame_layout, traced);
    const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
    ASSERT_FALSE(error) << error->description;
    EXPECT_TRUE(reflections.first_pipeline() && reflections.down_pipeline());
    EXPECT_FALSE(reflections.target());
    EXPECT_FALSE(reflections.water_group(true) == gpu::BindGroup{});
  }
  const auto frame_layout = make_frame_layout(gpu.device(), false);
  auto reflections = reflection::Reflections::create(gpu.device(), frame_layout, false);
  const gpu::BindGroup placeholder = reflections.water_group(false);
  MirrorInputs in = water_map();
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  EXPECT_TRUE(prepare_reflections(reflections, gpu.device(), view(), in).run);
  const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
  ASSERT_FALSE(error) << error->description;
  ASSERT_TRUE(reflections.target());
  EXPECT_EQ(reflections.target()->width(), 640U);
  EXPECT_EQ(reflections.target()->passes.size(), 5U);
  EXPECT_EQ(wgpuTextureGetMipLevelCount(reflections.target()->colour.get()), 6U);
  EXPECT_EQ(wgpuTextureGetMipLevelCount(reflections.target()->reach.get()), 5U);
  EXPECT_TRUE(reflections.water_group(true) == reflections.target()->group);
  EXPECT_TRUE(reflections.water_group(false) == placeholder);
  // Same size: the same target; no pass this frame keeps it.
  const gpu::Texture kept = reflections.target()->colour;
  in.water_chunks_in_view = 0;
  EXPECT_FALSE(prepare_reflections(reflections, gpu.device(), view(), in).run);
  EXPECT_TRUE(reflections.target()->colour == kept);
  in.setting = Reflections::Off;
  prepare_reflections(reflections, gpu.device(), view(), in);
  EXPECT_FALSE(reflections.target());
  EXPECT_TRUE(reflections.water_group(true) == placeholder);
}

}  // namespace
}  // namespace zarn_render::reflection
