#include "zarn_render/terrain_detail_gpu.hpp"

#include <array>

#include "ground_gpu.hpp"
#include "zarn_render/layer.hpp"

namespace zarn_render::terrain_detail {

namespace {

constexpr uint16_t kAnisotropy = 8;
// The world set when the detail is built: no name, a neutral balance and a dim land.
constexpr Rgb kStartBalance{1.0F, 1.0F, 1.0F};
constexpr float kStartLandKey = 0.05F;

gpu::Texture make_texture(const gpu::Device& device) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of("terrain detail");
  descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {kPictureSide, kPictureSide, kMaterials};
  descriptor.format = WGPUTextureFormat_RGBA8Unorm;
  descriptor.mipLevelCount = kLevels;
  descriptor.sampleCount = 1;
  return gpu::Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
}


}  // namespace

TerrainDetail::TerrainDetail(const gpu::Device& device, const gpu::Queue& queue,
                             std::span<const std::span<const uint8_t>> pictures) {
  const gpu::Texture texture = make_texture(device);
  // One picture at a time: each layer and its levels are uploaded and freed before the next.
  for (uint32_t material = 0; material < kMaterials; ++material) {
    const std::span<const uint8_t> png = material < pictures.size() ? pictures[material] : std::span<const uint8_t>();
    const auto levels = layer_levels(detail_layer(material, png));
    for (uint32_t level = 0; level < levels.size(); ++level) {
      const auto& l = levels[level];
      ground_gpu::write_texture(queue, texture, level, material, 0, 0, l.width, l.height, l.width * 4, l.bytes);
    }
  }
  const auto view = gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), nullptr));
  const gpu::Sampler sampler =
      ground_gpu::make_sampler(device, "terrain detail", WGPUAddressMode_Repeat, WGPUMipmapFilterMode_Linear, kAnisotropy);
  uniform_ = ground_gpu::make_buffer(device, "terrain detail world", kDetailWorldBytes,
                                     WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
  const std::array<WGPUBindGroupLayoutEntry, 3> layout_entries = {
      ground_gpu::texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureViewDimension_2DArray),
      ground_gpu::sampler_entry(1, WGPUShaderStage_Fragment),
      ground_gpu::uniform_entry(2, WGPUShaderStage_Fragment)};
  layout_ = ground_gpu::make_layout(device, "terrain detail", layout_entries);
  std::array<WGPUBindGroupEntry, 3> entries{};
  entries[0].binding = 0;
  entries[0].textureView = view.get();
  entries[1].binding = 1;
  entries[1].sampler = sampler.get();
  entries[2].binding = 2;
  entries[2].buffer = uniform_.get();
  entries[2].size = kDetailWorldBytes;
  group_ = ground_gpu::make_group(device, "terrain detail", layout_, entries);
  (void)set_world(queue, "", kStartBalance, kStartLandKey);
}

GroundWorld TerrainDetail::set_world(const gpu::Queue& queue, std::string_view world, Rgb balance, float land_key) {
  GroundWorld chosen = ground_world(world, balance, land_key, DetailSwitches::read());
  const auto bytes = detail_world_bytes(chosen.uniform);
  wgpuQueueWriteBuffer(queue.get(), uniform_.get(), 0, bytes.data(), bytes.size());
  return chosen;
}

}  // namespace zarn_render::terrain_detail
