#include "zarn_render/terrain_shadow_gpu.hpp"

#include <array>

#include "ground_gpu.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::terrain_shadow {

namespace {

constexpr WGPUTextureUsage kGroundMapUsage =
    WGPUTextureUsage_StorageBinding | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopySrc;
constexpr WGPUTextureUsage kCellsUsage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst;

util::Target cells_map(const gpu::Device& device, uint32_t width, uint32_t height) {
  return util::Target(device, "ground cells", width, height, WGPUTextureFormat_R8Unorm, 1, kCellsUsage);
}


}  // namespace

TerrainShadow::TerrainShadow(const gpu::Device& device)
    : ground_map_(device, "terrain shadow", 1, 1, WGPUTextureFormat_RGBA8Unorm, 1, kGroundMapUsage),
      ore_(cells_map(device, 1, 1)),
      sea_near_(cells_map(device, 1, 1)) {
  std::array<WGPUBindGroupLayoutEntry, 6> entries = {
      ground_gpu::uniform_entry(0, WGPUShaderStage_Compute), ground_gpu::texture_entry(1, WGPUShaderStage_Compute),
      ground_gpu::sampler_entry(2, WGPUShaderStage_Compute), WGPUBindGroupLayoutEntry{},
      ground_gpu::texture_entry(4, WGPUShaderStage_Compute), ground_gpu::texture_entry(5, WGPUShaderStage_Compute)};
  entries[3].binding = 3;
  entries[3].visibility = WGPUShaderStage_Compute;
  entries[3].storageTexture.access = WGPUStorageTextureAccess_WriteOnly;
  entries[3].storageTexture.format = WGPUTextureFormat_RGBA8Unorm;
  entries[3].storageTexture.viewDimension = WGPUTextureViewDimension_2D;
  layout_ = ground_gpu::make_layout(device, "terrain shadow", entries);
  const auto pipeline_layout = ground_gpu::make_pipeline_layout(device, "terrain shadow", layout_);
  const auto module =
      ground_gpu::make_module(device, "terrain shadow", shaders::builtin("terrain_shadow.wgsl").value_or(""));
  WGPUComputePipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of("terrain shadow");
  descriptor.layout = pipeline_layout.get();
  descriptor.compute.module = module.get();
  descriptor.compute.entryPoint = gpu::view_of("main");
  pipeline_ = gpu::ComputePipeline::adopt(wgpuDeviceCreateComputePipeline(device.get(), &descriptor));
  params_ = ground_gpu::make_buffer(device, "terrain shadow params", kParamsBytes,
                                    WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
  sampler_ = ground_gpu::make_sampler(device, "terrain shadow heights", WGPUAddressMode_ClampToEdge,
                                      WGPUMipmapFilterMode_Nearest, 1);
}

void TerrainShadow::set_map(const gpu::Device& device, const gpu::TextureView& heightmap, uint32_t width,
                            uint32_t height, float max_height) {
  plan_.set_map(width, height, max_height);
  const GroundMapSize& size = plan_.map();
  ground_map_ =
      util::Target(device, "terrain shadow", size.size[0], size.size[1], WGPUTextureFormat_RGBA8Unorm, 1, kGroundMapUsage);
  ore_ = cells_map(device, 1, 1);
  sea_near_ = cells_map(device, 1, 1);
  heightmap_ = heightmap;
  rebuild_group(device);
}

void TerrainShadow::set_ore(const gpu::Device& device, const gpu::Queue& queue, uint32_t width, uint32_t height,
                            std::span<const uint8_t> bytes) {
  set_cells(device, queue, ore_, width, height, bytes);
}

void TerrainShadow::set_sea_near(const gpu::Device& device, const gpu::Queue& queue, uint32_t width,
                                 uint32_t height, std::span<const uint8_t> bytes) {
  set_cells(device, queue, sea_near_, width, height, bytes);
}

void TerrainShadow::set_cells(const gpu::Device& device, const gpu::Queue& queue, util::Target& map, uint32_t width,
                              uint32_t height, std::span<const uint8_t> bytes) {
  if (width == 0 || height == 0 || bytes.size() < uint64_t{width} * height) return;
  map = cells_map(device, width, height);
  ground_gpu::write_texture(queue, map.texture(), 0, 0, 0, 0, width, height, width,
                            bytes.first(std::size_t{width} * height));
  rebuild_group(device);
  plan_.forget_light();
}

void TerrainShadow::rebuild_group(const gpu::Device& device) {
  if (!heightmap_) return;
  std::array<WGPUBindGroupEntry, 6> entries{};
  for (uint32_t i = 0; i < entries.size(); ++i) entries[i].binding = i;
  entries[0].buffer = params_.get();
  entries[0].size = kParamsBytes;
  entries[1].textureView = heightmap_.get();
  entries[2].sampler = sampler_.get();
  entries[3].textureView = ground_map_.view().get();
  entries[4].textureView = ore_.view().get();
  entries[5].textureView = sea_near_.view().get();
  group_ = ground_gpu::make_group(device, "terrain shadow", layout_, entries);
}

bool TerrainShadow::update(const gpu::Queue& queue, const gpu::CommandEncoder& encoder, Light light, bool follow) {
  if (!group_) return false;
  const std::optional<Fill> fill = plan_.update(light, follow);
  if (!fill) return false;
  const auto bytes = params_bytes(fill->params);
  wgpuQueueWriteBuffer(queue.get(), params_.get(), 0, bytes.data(), bytes.size());
  WGPUComputePassDescriptor descriptor{};
  descriptor.label = gpu::view_of("terrain shadow");
  const auto pass = gpu::ComputePass::adopt(wgpuCommandEncoderBeginComputePass(encoder.get(), &descriptor));
  wgpuComputePassEncoderSetPipeline(pass.get(), pipeline_.get());
  wgpuComputePassEncoderSetBindGroup(pass.get(), 0, group_.get(), 0, nullptr);
  const auto groups = fill->workgroups();
  wgpuComputePassEncoderDispatchWorkgroups(pass.get(), groups[0], groups[1], 1);
  wgpuComputePassEncoderEnd(pass.get());
  return true;
}

}  // namespace zarn_render::terrain_shadow
