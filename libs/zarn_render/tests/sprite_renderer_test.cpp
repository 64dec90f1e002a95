// The sprite renderer on the device: its pipelines, its uploads and what its layers draw, checked
// pixel by pixel against what the sprite's texels and the fade rules give.
#include "zarn_render/sprite_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/lit_scene.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::sprites {
namespace {

using testing::headless_gpu;

constexpr uint32_t kSide = 64;
constexpr WGPUTextureFormat kColour = WGPUTextureFormat_RGBA8UnormSrgb;

// A classic-style frame: world x to the right, world y up the screen, one world unit a pixel; every
// depth 0.5; full daylight and nothing else lighting or tinting.
Frame flat_frame(float y_at_centre) {
  glm::mat4 m(1.0F);
  m[0][0] = 2.0F / kSide;
  m[1][1] = 2.0F / kSide;
  m[2][2] = 0.0F;
  m[3] = glm::vec4(-1.0F, -y_at_centre * 2.0F / kSide, 0.5F, 1.0F);
  Frame frame{};
  frame.view_proj = testing::to_mat4(m);
  frame.camera_pos = {32.0F, 32.0F, 1000.0F, 0.0F};
  frame.billboard_right = {1.0F, 0.0F, 0.0F, 0.0F};
  frame.billboard_up = {0.0F, 1.0F, 0.0F, 0.0F};
  frame.sun_dir = {0.0F, 1.0F, 0.0F, 1.0F};
  frame.daylight = {1.0F, 1.0F, 1.0F, 0.0F};
  frame.terrain_shadow = {0.0F, 1.0F / kSide, 1.0F / kSide, 0.0F};
  return frame;
}

SpriteInstance instance(std::array<float, 3> pos, uint32_t frame_index, float shown) {
  SpriteInstance s;
  s.pos = pos;
  s.frame_index = frame_index;
  s.params = {1.0F, 1.0F, shown, 0.0F};
  s.tint = {1.0F, 1.0F, 1.0F, 1.0F};
  return s;
}

// Draws one layer into a cleared 64 x 64 target and reads the bytes back.
std::vector<uint8_t> draw_layer(const SpriteRenderer& renderer, const testing::FrameBindings& bindings,
                                uint32_t layer) {
  const auto& gpu = headless_gpu();
  const auto colour = testing::make_target(gpu, kSide, kSide, kColour);
  const auto depth = testing::make_target(gpu, kSide, kSide, WGPUTextureFormat_Depth32Float);
  const auto encoder = testing::make_encoder(gpu, "sprites");
  WGPURenderPassColorAttachment attachment{};
  attachment.view = colour.view.get();
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  attachment.clearValue = {0.0, 0.0, 0.0, 0.0};
  WGPURenderPassDepthStencilAttachment depth_attachment{};
  depth_attachment.view = depth.view.get();
  depth_attachment.depthLoadOp = WGPULoadOp_Clear;
  depth_attachment.depthStoreOp = WGPUStoreOp_Store;
  depth_attachment.depthClearValue = 1.0F;
  WGPURenderPassDescriptor descriptor{};
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  descriptor.depthStencilAttachment = &depth_attachment;
  {
    const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, bindings.group().get(), 0, nullptr);
    renderer.draw(pass, layer);
    wgpuRenderPassEncoderEnd(pass.get());
  }
  testing::submit(gpu, encoder);
  auto bytes = testing::read_texels(gpu, colour.texture, 4);
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes.value_or(std::vector<uint8_t>(size_t{kSide} * kSide * 4));
}

uint8_t byte_at(const std::vector<uint8_t>& bytes, uint32_t x, uint32_t y, uint32_t channel) {
  return bytes[(size_t{y} * kSide + x) * 4 + channel];
}

TEST(SpriteRenderer, EveryPipelineIsMadeAtOneAndFourSamples) {
  const auto& gpu = headless_gpu();
  for (const bool traced : {false, true}) {
    for (const uint32_t samples : {1U, 4U}) {
      SCOPED_TRACE(::testing::Message() << "traced " << traced << ", " << samples << " samples");
      const auto layout = make_frame_layout(gpu.device(), traced);
      const bool before = util::RAY_TRACED.exchange(traced);
      wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
      const SpriteRenderer renderer(gpu.device(), layout, WGPUTextureFormat_RGBA16Float, samples);
      const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
      util::RAY_TRACED.store(before);
      EXPECT_FALSE(error) << error->description;
      EXPECT_TRUE(renderer.usable());
    }
  }
}

TEST(SpriteRenderer, WithoutVertexStorageNothingIsDrawn) {
  const auto& gpu = headless_gpu();
  testing::FrameBindings bindings(gpu, false);
  bindings.set_inputs({.frame = flat_frame(32.0F)});
  SpriteRenderer renderer(gpu.device(), bindings.layout(), kColour, 1, false);
  EXPECT_FALSE(renderer.usable());
  std::vector<uint8_t> white(16 * 16 * 4, 255);
  const auto index = renderer.atlas().add_rgba_drawn(16, 16, white, {0, 0}, {16, 16});
  ASSERT_TRUE(index);
  const std::vector<SpriteInstance> billboards = {instance({16, 48, 0}, *index, 1)};
  renderer.prepare(gpu.device(), gpu.queue(), {}, billboards, {}, {}, {});
  const auto bytes = draw_layer(renderer, bindings, 2);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_FALSE(vertex_storage_buffers({.level = WGPUFeatureLevel_Compatibility}));
  EXPECT_TRUE(vertex_storage_buffers({.level = WGPUFeatureLevel_Core}));
}

TEST(SpriteRenderer, AClassicBillboardReproducesItsTexels) {
  const auto& gpu = headless_gpu();
  testing::FrameBindings bindings(gpu, false);
  bindings.set_inputs({.frame = flat_frame(32.0F)});
  SpriteRenderer renderer(gpu.device(), bindings.layout(), kColour, 1);
  std::vector<uint8_t> art(16 * 16 * 4);
  for (uint32_t i = 0; i < 16 * 16; ++i) {
    art[i * 4 + 0] = static_cast<uint8_t>(i * 37);
    art[i * 4 + 1] = static_cast<uint8_t>(255 - i * 11);
    art[i * 4 + 2] = static_cast<uint8_t>((i * 101) ^ 0x5A);
    art[i * 4 + 3] = 255;
  }
  const auto index = renderer.atlas().add_rgba_drawn(16, 16, art, {0, 0}, {16, 16});
  ASSERT_TRUE(index);
  // Its foot at the top-left corner (origin 0, 0): world x 16..32 and y 48 down to 32, screen
  // columns and rows 16..32.
  const std::vector<SpriteInstance> billboards = {instance({16, 48, 0}, *index, 1)};
  renderer.prepare(gpu.device(), gpu.queue(), {}, billboards, {}, {}, {});
  EXPECT_FALSE(renderer.atlas().dirty());
  const auto bytes = draw_layer(renderer, bindings, 2);
  int worst = 0;
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      for (uint32_t c = 0; c < 4; ++c) {
        worst = std::max(worst, std::abs(int{byte_at(bytes, 16 + x, 16 + y, c)} - int{art[(y * 16 + x) * 4 + c]}));
      }
    }
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(byte_at(bytes, 15, 20, 3), 0);
  EXPECT_EQ(byte_at(bytes, 20, 32, 3), 0);

  // The painting handed over whole to its model keeps no sample and is discarded.
  const std::vector<SpriteInstance> handed_over = {instance({16, 48, 0}, *index, 0)};
  renderer.prepare(gpu.device(), gpu.queue(), {}, handed_over, {}, {}, {});
  const auto none = draw_layer(renderer, bindings, 2);
  EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](uint8_t b) { return b == 0; }));
}

TEST(SpriteRenderer, AClassicDecalReproducesItsTexelsInOneCell) {
  const auto& gpu = headless_gpu();
  testing::FrameBindings bindings(gpu, false);
  // Seen from above: world x to the right, world z down the screen.
  Frame frame = flat_frame(32.0F);
  glm::mat4 m(1.0F);
  m[0][0] = 2.0F / kSide;
  m[1][1] = 0.0F;
  m[2] = glm::vec4(0.0F, -2.0F / kSide, 0.0F, 0.0F);
  m[3] = glm::vec4(-1.0F, 1.0F, 0.5F, 1.0F);
  frame.view_proj = testing::to_mat4(m);
  bindings.set_inputs({.frame = frame});
  SpriteRenderer renderer(gpu.device(), bindings.layout(), kColour, 1);
  std::vector<uint8_t> art(24 * 24 * 4);
  for (uint32_t i = 0; i < 24 * 24; ++i) {
    art[i * 4 + 0] = static_cast<uint8_t>(i * 13);
    art[i * 4 + 1] = static_cast<uint8_t>(i * 7 + 40);
    art[i * 4 + 2] = static_cast<uint8_t>(200 - i);
    art[i * 4 + 3] = 255;
  }
  const auto index = renderer.atlas().add_rgba_drawn(24, 24, art, {0, 0}, {24, 24});
  ASSERT_TRUE(index);
  const std::vector<SpriteInstance> decals = {instance({20, 0, 10}, *index, 1)};
  renderer.prepare(gpu.device(), gpu.queue(), decals, {}, {}, {}, {});
  const auto bytes = draw_layer(renderer, bindings, 0);
  int worst = 0;
  for (uint32_t y = 0; y < 24; ++y) {
    for (uint32_t x = 0; x < 24; ++x) {
      for (uint32_t c = 0; c < 4; ++c) {
        worst = std::max(worst, std::abs(int{byte_at(bytes, 20 + x, 10 + y, c)} - int{art[(y * 24 + x) * 4 + c]}));
      }
    }
  }
  EXPECT_LE(worst, 1);
  // Nothing beyond its one cell.
  uint32_t drawn = 0;
  for (uint32_t i = 0; i < kSide * kSide; ++i) drawn += bytes[i * 4 + 3] != 0 ? 1 : 0;
  EXPECT_EQ(drawn, 24U * 24U);
}

TEST(SpriteRenderer, SmokeFadesToNothingAtTheGround) {
  const auto& gpu = headless_gpu();
  testing::FrameBindings bindings(gpu, false);
  // World y 16 at the centre: y = 48 - row - 0.5 at a row's centre.
  Frame frame = flat_frame(16.0F);
  frame.heat = {0.0F, 16.0F, 0.0F, 0.0F};
  frame.ambient = {1.0F, 1.0F, 1.0F, 0.0F};
  testing::FrameInputs inputs{.frame = frame};
  inputs.ground.rgba = {0, 0, 0, 255};
  bindings.set_inputs(inputs);
  SpriteRenderer renderer(gpu.device(), bindings.layout(), kColour, 1);
  std::vector<uint8_t> white(16 * 32 * 4, 255);
  // Anchored at its bottom middle, standing on the ground at y = 0.
  const auto index = renderer.atlas().add_rgba_drawn(16, 32, white, {8, 32}, {16, 32});
  ASSERT_TRUE(index);
  const std::vector<SpriteInstance> smoke = {instance({32, 0, 0}, *index, 1)};
  renderer.prepare(gpu.device(), gpu.queue(), {}, {}, {}, smoke, {});
  renderer.sort_transparency(gpu.device(), gpu.queue(), {0, 0, 1, 0}, std::nullopt);
  const auto bytes = draw_layer(renderer, bindings, 4);
  for (const uint32_t row : {47U, 44U, 40U, 36U, 33U, 30U, 20U}) {
    const float y = 48.0F - static_cast<float>(row) - 0.5F;
    const float t = std::clamp(y / 16.0F, 0.0F, 1.0F);
    const float expected = t * t * (3.0F - 2.0F * t) * 255.0F;
    EXPECT_NEAR(byte_at(bytes, 32, row, 3), expected, 1.5F) << "row " << row;
  }
  EXPECT_EQ(byte_at(bytes, 32, 48, 3), 0);
}

TEST(SpriteRenderer, AGrownAtlasOrTableGetsNewResourcesBeforeDrawing) {
  const auto& gpu = headless_gpu();
  const auto layout = make_frame_layout(gpu.device(), false);
  SpriteRenderer renderer(gpu.device(), layout, kColour, 1);
  renderer.prepare(gpu.device(), gpu.queue(), {}, {}, {}, {}, {});
  const gpu::Texture texture = renderer.atlas_texture();
  const gpu::BindGroup group = renderer.bind_group();
  EXPECT_EQ(renderer.frame_table_bytes(), kFrameTableStartBytes);

  // Nothing changed: the same texture and group.
  renderer.prepare(gpu.device(), gpu.queue(), {}, {}, {}, {}, {});
  EXPECT_TRUE(renderer.atlas_texture() == texture);
  EXPECT_TRUE(renderer.bind_group() == group);

  // More frames than the table holds: a table of the next power of two and a new group.
  const std::vector<uint8_t> texel(4, 255);
  while (renderer.atlas().frames().size() <= kFrameTableStartBytes / sizeof(SpriteFrame)) {
    ASSERT_TRUE(renderer.atlas().add_rgba_drawn(1, 1, texel, {0, 0}, {1, 1}));
  }
  renderer.prepare(gpu.device(), gpu.queue(), {}, {}, {}, {}, {});
  EXPECT_EQ(renderer.frame_table_bytes(), 2 * kFrameTableStartBytes);
  EXPECT_TRUE(renderer.atlas_texture() == texture);
  EXPECT_FALSE(renderer.bind_group() == group);

  // A picture that does not fit: the atlas grows, and so does its texture.
  const uint32_t big = renderer.atlas().height() - 4;
  const std::vector<uint8_t> picture(size_t{big} * big * 4, 128);
  ASSERT_TRUE(renderer.atlas().add_rgba_drawn(big, big, picture, {0, 0}, {1, 1}));
  renderer.prepare(gpu.device(), gpu.queue(), {}, {}, {}, {}, {});
  EXPECT_FALSE(renderer.atlas_texture() == texture);
  EXPECT_EQ(wgpuTextureGetWidth(renderer.atlas_texture().get()), renderer.atlas().width());
  EXPECT_EQ(wgpuTextureGetHeight(renderer.atlas_texture().get()), renderer.atlas().height());

  // Instances beyond the buffer: it grows to a power of two.
  const std::vector<SpriteInstance> many(5000, instance({0, 0, 0}, 1, 1));
  renderer.prepare(gpu.device(), gpu.queue(), many, {}, {}, {}, {});
  EXPECT_EQ(renderer.instance_bytes(), 8192 * kInstanceBytes);
}

}  // namespace
}  // namespace zarn_render::sprites
