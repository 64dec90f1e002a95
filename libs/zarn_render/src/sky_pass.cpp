#include "zarn_render/sky_pass.hpp"

#include <array>
#include <span>
#include <string>

#include "ground_gpu.hpp"
#include "zarn_base/log.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::shaders::wgsl {
extern const std::string_view clouds;
extern const std::string_view sky_common;
extern const std::string_view sky;
}  // namespace zarn_render::shaders::wgsl

namespace zarn_render::sky {
namespace {

constexpr uint64_t kVertexBytes = 2 * sizeof(float);

auto logger() { return zarn_base::log::logger("zarn_render::sky"); }

template <typename T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
  return std::as_bytes(std::span<const T>(values));
}

}  // namespace

std::string sky_module_source(bool ray_traced) {
  return shaders::assemble(
      {.common = true, .pieces = {shaders::wgsl::noise, shaders::wgsl::clouds, shaders::wgsl::sky_common,
                                  shaders::wgsl::sky}},
      ray_traced);
}

SkyPipeline SkyPipeline::create(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                                WGPUTextureFormat colour_format, uint32_t samples, bool ray_traced) {
  const gpu::ShaderModule module = ground_gpu::make_module(device, "sky", sky_module_source(ray_traced));
  const gpu::PipelineLayout pipeline_layout = ground_gpu::make_pipeline_layout(device, "sky", frame_layout);

  WGPUColorTargetState target{};
  target.format = colour_format;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of("fs_sky");
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPUDepthStencilState depth{};
  depth.format = kSceneDepthFormat;
  depth.depthWriteEnabled = WGPUOptionalBool_False;
  depth.depthCompare = WGPUCompareFunction_LessEqual;
  depth.stencilFront.compare = WGPUCompareFunction_Always;
  depth.stencilBack.compare = WGPUCompareFunction_Always;
  depth.stencilReadMask = 0;
  depth.stencilWriteMask = 0;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of("sky");
  descriptor.layout = pipeline_layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of("vs_sky");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = samples;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  SkyPipeline made;
  made.pipeline_ = gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
  return made;
}

void SkyPipeline::draw(const gpu::RenderPass& pass) const {
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline_.get());
  wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
}

SkirtMesh SkirtMesh::create(const gpu::Gpu& gpu, float width, float height, float reach) {
  SkirtMesh mesh;
  mesh.size_ = {width, height, reach};
  const SkirtGeometry geometry = skirt_geometry(width, height, reach);
  if (geometry.indices.empty()) return mesh;
  gpu::GuardDevice guard(gpu.instance(), gpu.device(), gpu.queue());
  mesh.vertices_ = gpu::create_buffer_checked(
      guard, {.label = "skirt vertices", .contents = bytes_of(geometry.vertices), .usage = WGPUBufferUsage_Vertex});
  mesh.indices_ = gpu::create_buffer_checked(
      guard, {.label = "skirt indices", .contents = bytes_of(geometry.indices), .usage = WGPUBufferUsage_Index});
  mesh.vertex_count_ = static_cast<uint32_t>(geometry.vertices.size());
  mesh.index_count_ = static_cast<uint32_t>(geometry.indices.size());
  logger()->info("extended ground: {} vertices, {} triangles, reach {}", mesh.vertex_count_, mesh.index_count_ / 3,
                 reach);
  return mesh;
}

void SkirtMesh::draw(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline,
                     const gpu::BindGroup& group1) const {
  if (index_count_ == 0) return;
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, group1.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertices_.get(), 0, uint64_t{vertex_count_} * kVertexBytes);
  wgpuRenderPassEncoderSetIndexBuffer(pass.get(), indices_.get(), WGPUIndexFormat_Uint32, 0,
                                      uint64_t{index_count_} * sizeof(uint32_t));
  wgpuRenderPassEncoderDrawIndexed(pass.get(), index_count_, 1, 0, 0, 0);
}

void update_skirt(const gpu::Gpu& gpu, std::optional<SkirtMesh>& held, std::optional<glm::uvec2> map_samples,
                  float reach, bool space, bool void_beyond) {
  const std::optional<SkirtSize> wanted = skirt_size(map_samples, reach, space, void_beyond);
  if (!wanted) {
    held.reset();
    return;
  }
  if (held && held->size() == *wanted) return;
  if (wanted->reach > 0.0F) {
    held = SkirtMesh::create(gpu, wanted->width, wanted->height, wanted->reach);
  } else {
    held.reset();
  }
}

}  // namespace zarn_render::sky
