#include "zarn_render/terrain_pipeline.hpp"

#include <array>

#include "ground_gpu.hpp"

namespace zarn_render::terrain {

gpu::BindGroupLayout TerrainPipeline::bind_group_layout(const gpu::Device& device) {
  const WGPUShaderStage both = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment;
  WGPUBindGroupLayoutEntry tile_map = ground_gpu::texture_entry(2, both);
  tile_map.texture.sampleType = WGPUTextureSampleType_Uint;
  const std::array<WGPUBindGroupLayoutEntry, 10> entries = {
      ground_gpu::uniform_entry(0, both),               // terrain params
      ground_gpu::texture_entry(1, both),               // heightmap
      tile_map,                                         // tile map
      ground_gpu::texture_entry(3, both),               // tile atlas
      ground_gpu::texture_entry(4, both),               // tile averages
      ground_gpu::sampler_entry(5, both),               // terrain linear clamp
      ground_gpu::uniform_entry(6, both),               // surroundings
      ground_gpu::uniform_entry(9, WGPUShaderStage_Fragment),  // plain tiles
      ground_gpu::texture_entry(11, both),              // terrain occlusion
      ground_gpu::texture_entry(12, both)};             // map overlay
  return ground_gpu::make_layout(device, "terrain layout", entries);
}

}  // namespace zarn_render::terrain
