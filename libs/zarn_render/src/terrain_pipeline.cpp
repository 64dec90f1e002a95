#include "zarn_render/terrain_pipeline.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ground_gpu.hpp"
#include "zarn_render/building.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/terrain_detail.hpp"
#include "zarn_render/terrain_gpu.hpp"

namespace zarn_render::terrain {
namespace {

// The range [floor(a / 512) - margin, ceil(b / 512) + margin) clamped to 0..count.
std::pair<uint32_t, uint32_t> chunk_range(float a, float b, uint32_t count, int64_t margin) {
  const auto clamp_to = [count](double v) {
    if (!(v > 0.0)) return uint32_t{0};  // also NaN
    return uint32_t(std::min<double>(v, count));
  };
  const uint32_t first = clamp_to(std::floor(double(a) / kChunkUnits) - double(margin));
  const uint32_t end = clamp_to(std::ceil(double(b) / kChunkUnits) + double(margin));
  return {first, std::max(first, end)};
}

template <typename Keep>
std::vector<ChunkIndex> cull_with(uint32_t across, uint32_t down, float x0, float z0, float x1, float z1, Keep keep) {
  const auto [row0, row1] = chunk_range(z0, z1, down, 1);
  const auto [col0, col1] = chunk_range(x0, x1, across, 0);
  std::vector<ChunkIndex> chunks;
  if (row0 == row1 || col0 == col1) return chunks;
  chunks.reserve(size_t{row1 - row0} * (col1 - col0));
  for (uint32_t row = row0; row < row1; ++row) {
    for (uint32_t column = col0; column < col1; ++column) {
      if (keep(column, row)) chunks.push_back({column, row});
    }
  }
  return chunks;
}

struct PipelineKind {
  const char* label;
  bool skirt;
  const char* fragment;  // none: depth only
  bool reflection;
};

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::PipelineLayout& layout,
                                  const gpu::ShaderModule& module, const PipelineKind& kind,
                                  WGPUTextureFormat colour_format, uint32_t scene_samples) {
  const uint32_t samples = kind.reflection || kind.fragment == nullptr ? 1 : std::max(scene_samples, 1U);
  WGPUVertexAttribute attribute{};
  attribute.format = kind.skirt ? WGPUVertexFormat_Float32x2 : WGPUVertexFormat_Uint32x2;
  attribute.offset = 0;
  attribute.shaderLocation = 0;
  WGPUVertexBufferLayout buffer{};
  buffer.stepMode = kind.skirt ? WGPUVertexStepMode_Vertex : WGPUVertexStepMode_Instance;
  buffer.arrayStride = 8;
  buffer.attributeCount = 1;
  buffer.attributes = &attribute;

  WGPUColorTargetState target{};
  target.format = colour_format;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of(kind.fragment != nullptr ? kind.fragment : "");
  fragment.targetCount = 1;
  fragment.targets = &target;

  WGPUDepthStencilState depth{};
  depth.format = WGPUTextureFormat_Depth32Float;
  depth.depthWriteEnabled = WGPUOptionalBool_True;
  depth.depthCompare = WGPUCompareFunction_LessEqual;
  depth.stencilFront.compare = WGPUCompareFunction_Always;
  depth.stencilFront.failOp = depth.stencilFront.depthFailOp = depth.stencilFront.passOp = WGPUStencilOperation_Keep;
  depth.stencilBack = depth.stencilFront;
  depth.stencilReadMask = 0;
  depth.stencilWriteMask = 0;

  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(kind.label);
  descriptor.layout = layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of(kind.skirt ? "vs_skirt" : "vs_main");
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &buffer;
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = kind.reflection ? WGPUFrontFace_CW : WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = samples;
  descriptor.multisample.mask = 0xFFFFFFFFU;
  descriptor.fragment = kind.fragment != nullptr ? &fragment : nullptr;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

}  // namespace

std::vector<ChunkIndex> cull_chunks(uint32_t across, uint32_t down, float x0, float z0, float x1, float z1) {
  return cull_with(across, down, x0, z0, x1, z1, [](uint32_t, uint32_t) { return true; });
}

std::vector<ChunkIndex> cull_reflection_chunks(uint32_t across, uint32_t down, std::span<const uint8_t> tops,
                                               float sea_level, float x0, float z0, float x1, float z1) {
  return cull_with(across, down, x0, z0, x1, z1, [&](uint32_t column, uint32_t row) {
    const size_t k = size_t{row} * across + column;
    return k < tops.size() && sea_level < float(tops[k]);
  });
}

std::string terrain_module_source(bool far_land, bool ray_traced) {
  const std::string tables = terrain_detail::material_tables_wgsl();
  return shaders::assemble({.common = true,
                            .far_land = far_land,
                            .pieces = {shaders::wgsl::noise, shaders::builtin("terrain_common.wgsl").value_or(""),
                                       shaders::builtin("water_common.wgsl").value_or(""), tables,
                                       shaders::builtin("terrain_detail.wgsl").value_or(""),
                                       shaders::builtin("terrain_shading.wgsl").value_or(""),
                                       shaders::builtin("terrain.wgsl").value_or("")}},
                           ray_traced);
}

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

TerrainPipeline TerrainPipeline::create(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                                        const gpu::BindGroupLayout& terrain_layout,
                                        const gpu::BindGroupLayout& detail_layout, const gpu::BindGroup& detail_group,
                                        WGPUTextureFormat colour_format, uint32_t scene_samples) {
  const bool ray_traced = util::RAY_TRACED.load();
  TerrainPipeline made;
  made.layout_ = terrain_layout;
  made.detail_group_ = detail_group;
  const std::array<WGPUBindGroupLayout, 3> layouts{frame_layout.get(), terrain_layout.get(), detail_layout.get()};
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.label = gpu::view_of("terrain");
  layout_descriptor.bindGroupLayoutCount = layouts.size();
  layout_descriptor.bindGroupLayouts = layouts.data();
  const auto layout = gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &layout_descriptor));
  const auto ground = ground_gpu::make_module(device, "terrain", terrain_module_source(false, ray_traced));
  const auto skirt = ground_gpu::make_module(device, "terrain skirt", terrain_module_source(true, ray_traced));

  const auto build = [&](const gpu::ShaderModule& module, PipelineKind kind) {
    return [&device, &layout, &module, kind, colour_format, scene_samples] {
      return make_pipeline(device, layout, module, kind, colour_format, scene_samples);
    };
  };
  if (ray_traced) {
    made.prepass_ = build(ground, {"terrain depth prepass", false, nullptr, false})();
  }
  auto [terrain, skirt_pipeline, reflection, skirt_reflection] =
      util::side_by_side(build(ground, {"terrain", false, "fs_main", false}),
                         build(skirt, {"terrain skirt", true, "fs_main", false}),
                         build(ground, {"terrain reflection", false, "fs_reflection", true}),
                         build(skirt, {"terrain skirt reflection", true, "fs_reflection", true}));
  made.terrain_ = std::move(terrain);
  made.skirt_ = std::move(skirt_pipeline);
  made.reflection_ = std::move(reflection);
  made.skirt_reflection_ = std::move(skirt_reflection);
  return made;
}

void TerrainGpu::cull(const gpu::Queue& queue, float x0, float z0, float x1, float z1) {
  const auto chunks = cull_chunks(chunks_across_, chunks_down_, x0, z0, x1, z1);
  scene_count_ = uint32_t(chunks.size());
  if (chunks.empty()) return;
  wgpuQueueWriteBuffer(queue.get(), chunks_.get(), 0, chunks.data(), chunks.size() * sizeof(ChunkIndex));
}

void TerrainGpu::cull_reflection(const gpu::Queue& queue, float x0, float z0, float x1, float z1) {
  const auto chunks =
      cull_reflection_chunks(chunks_across_, chunks_down_, chunk_tops_, field().sea_level, x0, z0, x1, z1);
  reflection_count_ = uint32_t(chunks.size());
  if (chunks.empty()) return;
  const uint64_t offset = uint64_t{chunks_across_} * chunks_down_ * sizeof(ChunkIndex);
  wgpuQueueWriteBuffer(queue.get(), chunks_.get(), offset, chunks.data(), chunks.size() * sizeof(ChunkIndex));
}

namespace {
void draw_chunks(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline, const gpu::BindGroup& group,
                 const gpu::BindGroup& detail, const gpu::Buffer& chunks, uint64_t offset, uint32_t count) {
  if (count == 0 || !pipeline) return;
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 2, detail.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, chunks.get(), offset, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderDraw(pass.get(), kChunkVertices, count, 0, 0);
}
}  // namespace

void TerrainGpu::draw_prepass(const gpu::RenderPass& pass, const TerrainPipeline& pipeline) const {
  draw_chunks(pass, pipeline.prepass(), group_, pipeline.detail_group(), chunks_, 0, scene_count_);
}

void TerrainGpu::draw(const gpu::RenderPass& pass, const TerrainPipeline& pipeline) const {
  draw_chunks(pass, pipeline.terrain(), group_, pipeline.detail_group(), chunks_, 0, scene_count_);
}

void TerrainGpu::draw_reflection(const gpu::RenderPass& pass, const TerrainPipeline& pipeline) const {
  const uint64_t offset = uint64_t{chunks_across_} * chunks_down_ * sizeof(ChunkIndex);
  draw_chunks(pass, pipeline.reflection(), group_, pipeline.detail_group(), chunks_, offset, reflection_count_);
}

}  // namespace zarn_render::terrain
