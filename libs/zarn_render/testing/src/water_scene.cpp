#include "zarn_render/testing/water_scene.hpp"

#include <cmath>
#include <cstring>

#include "zarn_render/layer.hpp"
#include "zarn_render/sky_pass.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::testing {
namespace {
constexpr WGPUTextureFormat kSceneFormat = WGPUTextureFormat_RGBA16Float;

std::expected<std::vector<Rgba>, std::string> read_halves(const gpu::Gpu& gpu, const gpu::Texture& texture) {
  auto bytes = read_texels(gpu, texture, 8);
  if (!bytes) return std::unexpected(bytes.error());
  std::vector<Rgba> out(bytes->size() / 8);
  for (size_t k = 0; k < out.size(); ++k) {
    for (size_t c = 0; c < 4; ++c) {
      uint16_t h = 0;
      std::memcpy(&h, bytes->data() + k * 8 + c * 2, 2);
      out[k][c] = half_to_float(h);
    }
  }
  return out;
}
}  // namespace

std::expected<std::unique_ptr<WaterFixture>, std::string> WaterFixture::make(const gpu::Gpu& gpu,
                                                                             const TerrainFixture& fixture) {
  std::unique_ptr<WaterFixture> w(new WaterFixture(gpu));
  auto terrain = TerrainScene::make(gpu, fixture, kSceneFormat);
  if (!terrain) return std::unexpected(terrain.error());
  w->terrain_ = std::move(*terrain);
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  auto surface = water::WaterSurface::create(gpu.device(), w->terrain_->terrain(), fixture.map, fixture.palette);
  const auto& frame_layout = w->terrain_->bindings().layout();
  const auto scene_layout = make_water_scene_layout(gpu.device(), 1);
  w->pipeline_ = water::WaterPipeline::create(gpu.device(), frame_layout, w->terrain_->pipeline().layout(),
                                              reflection::Reflections::water_layout(gpu.device()), scene_layout,
                                              kSceneFormat, 1);
  w->scene_.emplace(scene_layout);
  w->wakes_.emplace(gpu.device(), frame_layout);
  w->reflections_ = reflection::Reflections::create(gpu.device(), frame_layout, false);
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected("the water was refused: " + error->description);
  }
  if (!surface) return std::unexpected(std::string("the map has no water"));
  w->surface_.emplace(std::move(*surface));
  return w;
}

std::expected<std::vector<Rgba>, std::string> WaterFixture::render(uint32_t width, uint32_t height,
                                                                   const Frame& frame, const camera::GroundRect& rect,
                                                                   std::span<const wakes::WakePoint> points,
                                                                   std::span<const wakes::WakeTrack> tracks,
                                                                   size_t pipeline, bool skip_ground) {
  const gpu::Gpu& gpu = *gpu_;
  terrain_->set_frame(frame);
  const util::Target colour(gpu.device(), "scene", width, height, kSceneFormat, 1,
                            WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc |
                                WGPUTextureUsage_TextureBinding);
  const util::Target depth(gpu.device(), "depth", width, height, sky::kSceneDepthFormat, 1,
                           WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  scene_->prepare(gpu.device(), depth.view(), width, height);
  wakes_->prepare(gpu.device(), gpu.queue(), points, tracks);
  surface_->cull(gpu.queue(), rect.min_x, rect.min_z, rect.max_x, rect.max_z);
  const auto encoder = make_encoder(gpu, "water scene");
  terrain_->encode(encoder, colour.view(), depth.view(), rect);
  WGPUTexelCopyTextureInfo from{};
  from.texture = colour.texture().get();
  WGPUTexelCopyTextureInfo to{};
  to.texture = scene_->scene().texture().get();
  const WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToTexture(encoder.get(), &from, &to, &extent);
  wakes_->draw(encoder, scene_->wake_map().view(), terrain_->bindings().group());
  {
    WGPURenderPassColorAttachment attachment{};
    attachment.view = colour.view().get();
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    attachment.loadOp = skip_ground ? WGPULoadOp_Clear : WGPULoadOp_Load;
    attachment.storeOp = WGPUStoreOp_Store;
    attachment.clearValue = {0.0, 0.0, 0.0, 0.0};
    WGPURenderPassDepthStencilAttachment depth_attachment{};
    depth_attachment.view = depth.view().get();
    depth_attachment.depthReadOnly = true;
    WGPURenderPassDescriptor descriptor{};
    descriptor.label = gpu::view_of("water");
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &attachment;
    descriptor.depthStencilAttachment = &depth_attachment;
    const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, terrain_->bindings().group().get(), 0, nullptr);
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 2, reflections_->water_group(false).get(), 0, nullptr);
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 3, scene_->group().get(), 0, nullptr);
    surface_->draw_with(pass, pipeline_->pipelines()[pipeline], terrain_->terrain());
    wgpuRenderPassEncoderEnd(pass.get());
  }
  submit(gpu, encoder);
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) return std::unexpected(error->description);
  return read_halves(gpu, colour.texture());
}

std::expected<std::vector<Rgba>, std::string> WaterFixture::read_wake_map() const {
  return read_halves(*gpu_, scene_->wake_map().texture());
}

}  // namespace zarn_render::testing
