// Planar reflections: the target's sizes, the frame's decision, and the GPU objects on the device.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "zarn_render/frame.hpp"
#include "zarn_render/frame_uniform.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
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

std::string to_wgsl(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.9g", value);
  std::string out = text;
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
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

// The filter's footprint of a 7 x 2 level halved into 3 x 1: every source texel's weights over the three
// destination texels add up to 1 (no column dropped), and each destination covers 7/3 x 2 by area.
TEST(ReflectionFilter, OddLevelsAreCoveredByArea) {
  std::string cases = std::string(filter_functions_wgsl()) + R"(
fn case_value(index: u32) -> vec4<f32> {
  let size = vec2<i32>(7, 2);
  if (index < 7u) {
    var sum = 0.0;
    for (var p = 0; p < 3; p++) {
      sum += reflection_weight(reflection_footprint(vec2<i32>(p, 0), size), vec2<i32>(i32(index), 0));
      sum += reflection_weight(reflection_footprint(vec2<i32>(p, 0), size), vec2<i32>(i32(index), 1));
    }
    return vec4<f32>(sum, 0.0, 0.0, 0.0);
  }
  let f = reflection_footprint(vec2<i32>(i32(index) - 7, 0), size);
  return vec4<f32>(f.hi.x - f.lo.x, f.hi.y - f.lo.y, f32(f.first.x), f32(f.end.x));
}
)";
  const auto values = testing::evaluate_cases(testing::headless_gpu(), {}, cases, 10);
  ASSERT_TRUE(values) << values.error();
  for (size_t column = 0; column < 7; ++column) EXPECT_NEAR((*values)[column][0], 2.0F, 1e-5F) << column;
  for (size_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_NEAR((*values)[7 + p][0], 7.0F / 3.0F, 1e-5F);
    EXPECT_NEAR((*values)[7 + p][1], 2.0F, 1e-5F);
  }
  EXPECT_EQ((*values)[9][2], 4.0F);
  EXPECT_EQ((*values)[9][3], 7.0F) << "the last destination reaches the last column";
}

// The reach of a mirror pass texel: depth 1 gives MIRROR_REACH; otherwise the distance from the mirror
// image to where the eye's ray meets the water, as a CPU unprojection through the scene camera gives.
TEST(ReflectionFilter, ReachOfADepthMatchesTheCpuUnprojection) {
  camera::Camera cam = camera::Camera::first({64, 64});
  cam.target = {200, 30, 200};
  cam.pitch = 0.7F;
  cam.zoom = 0.5F;
  frame::FrameScene scene;
  scene.map_loaded = true;
  scene.sea_level = 30;
  testing::FrameInputs inputs;
  inputs.frame = frame::fill_frame(cam, frame::begin_frame_lighting({}, cam, {}, {}), {}, {}, scene, {}, 0);
  const glm::ivec2 size{32, 32};
  struct Case {
    glm::ivec2 texel;
    float depth;
  };
  // Mirror images below the water at known depths, and one texel the mirror pass left empty.
  std::vector<Case> cases = {{{5, 20}, 1.0F}};
  const glm::mat4 vp = cam.view_proj();
  for (const glm::vec3 image : {glm::vec3{200, 10, 200}, glm::vec3{190, -50, 210}, glm::vec3{205, -600, 195}}) {
    const glm::vec4 clip = vp * glm::vec4(image, 1.0F);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    const glm::vec2 uv{(ndc.x + 1) / 2, (1 - ndc.y) / 2};
    cases.push_back({glm::ivec2(uv * glm::vec2(size)), ndc.z});
  }
  std::string text = std::string(filter_functions_wgsl()) + "fn case_value(index: u32) -> vec4<f32> {\n  switch index {\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    text += "    case " + std::to_string(i) + "u: { return vec4<f32>(reflection_reach_of_depth(vec2<i32>(" +
            std::to_string(cases[i].texel.x) + ", " + std::to_string(cases[i].texel.y) + "), vec2<i32>(32, 32), " +
            to_wgsl(cases[i].depth) + "), 0.0, 0.0, 0.0); }\n";
  }
  text += "    default: { return vec4<f32>(-1.0); }\n  }\n}\n";
  const auto values = testing::evaluate_cases(testing::headless_gpu(), inputs, text, cases.size());
  ASSERT_TRUE(values) << values.error();
  const glm::mat4 inv = glm::inverse(cam.view_proj());
  const glm::vec3 eye = cam.eye();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    float expected = MIRROR_REACH;
    if (c.depth < 1.0F) {
      const glm::vec2 uv = (glm::vec2(c.texel) + 0.5F) / glm::vec2(size);
      const glm::vec4 h = inv * glm::vec4{2 * uv.x - 1, 1 - 2 * uv.y, c.depth, 1};
      const glm::vec3 image = glm::vec3(h) / h.w;
      const glm::vec3 ray = image - eye;
      ASSERT_LT(ray.y, -0.0001F);
      const glm::vec3 hit = eye + ray * ((30.0F - eye.y) / ray.y);
      expected = std::min(glm::distance(image, hit), MIRROR_REACH);
    }
    EXPECT_NEAR((*values)[i][0], expected, 0.02F * expected + 0.5F);
  }
}

}  // namespace
}  // namespace zarn_render::reflection
