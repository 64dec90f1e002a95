// The point-light buffers on the software device, bound as the frame bind group binds them: what a
// frame's upload writes into them, and that a frame without lights writes nothing.
#include <gtest/gtest.h>

#include <vector>

#include "zarn_render/light_buffers.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::lights {
namespace {

using testing::headless_gpu;
using testing::Rgba;

// The first `records` records (two values each) and `words` grid words (low and high halves) as the
// shaders read them from the two buffers.
std::vector<Rgba> read_back(const LightBuffers& buffers, uint32_t records, uint32_t words) {
  testing::FrameInputs inputs;
  inputs.point_light_buffer = buffers.lights;
  inputs.light_grid_buffer = buffers.grid;
  auto values = testing::evaluate_cases(headless_gpu(), inputs, "const RECORDS: u32 = " + std::to_string(records) + R"(u;
fn case_value(index: u32) -> vec4<f32> {
  if (index < 2u * RECORDS) {
    let light = point_lights[index / 2u];
    return select(light.color, light.pos_radius, index % 2u == 0u);
  }
  let word = light_grid[index - 2u * RECORDS];
  return vec4<f32>(f32(word & 0xffffu), f32(word >> 16u), 0.0, 0.0);
}
)",
                                        2 * records + words);
  EXPECT_TRUE(values) << values.error();
  return values ? *values : std::vector<Rgba>{};
}

TEST(LightBuffers, TheUploadWritesRecordsAndWordsAtTheStartAndNothingWithoutLights) {
  const gpu::Gpu& gpu = headless_gpu();
  gpu::GuardDevice device(gpu.instance(), gpu.device(), gpu.queue());
  const LightBuffers buffers = make_light_buffers(device);
  EXPECT_EQ(wgpuBufferGetSize(buffers.lights.get()), 8192U);
  EXPECT_EQ(wgpuBufferGetSize(buffers.grid.get()), 69632U);

  camera::Camera camera = camera::Camera::first({640, 360});
  camera.target = {500, 0, 400};
  const PointLight lights[] = {{{450, 20, 380}, {1, 0.5F, 0.2F}, 80, true},
                               {{560, 10, 420}, {0.2F, 0.4F, 1}, 120, false},
                               {{520, 30, 300}, {0.3F, 1, 0.3F}, 60, true}};
  const LightGrid grid = upload_lights(gpu.queue(), buffers, camera, lights);
  ASSERT_EQ(grid.lights.size(), 3U);
  EXPECT_EQ(grid.origin.x, 370.0F) << "the first light's footprint lies inside the view";

  const auto words = static_cast<uint32_t>(grid.grid.size());
  // One record and one word past the written ones: still zero.
  const std::vector<Rgba> values = read_back(buffers, 4, words + 1);
  ASSERT_EQ(values.size(), 8 + words + 1);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(values[2 * i], grid.lights[i].pos_radius);
    EXPECT_EQ(values[2 * i + 1], grid.lights[i].color);
  }
  EXPECT_EQ(values[6], (Rgba{0, 0, 0, 0}));
  for (uint32_t w = 0; w < words; ++w) {
    EXPECT_EQ(values[8 + w][0], static_cast<float>(grid.grid[w] & 0xFFFFU)) << "word " << w;
    EXPECT_EQ(values[8 + w][1], static_cast<float>(grid.grid[w] >> 16U)) << "word " << w;
  }
  EXPECT_EQ(values[8 + words], (Rgba{0, 0, 0, 0}));

  // The lights out of view: an empty grid, and the buffers keep what they held.
  camera.target = {20000, 0, 20000};
  const LightGrid none = upload_lights(gpu.queue(), buffers, camera, lights);
  EXPECT_TRUE(none.lights.empty());
  EXPECT_EQ(none.dims_field(), (UVec4{0, 0, 0, 0}));
  EXPECT_EQ(read_back(buffers, 4, words + 1), values);
}

}  // namespace
}  // namespace zarn_render::lights
