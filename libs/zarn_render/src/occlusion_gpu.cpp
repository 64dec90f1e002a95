#include "zarn_render/occlusion_gpu.hpp"

#include <array>
#include <bit>

#include "ground_gpu.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::occlusion {

namespace {

constexpr uint64_t kFirstInstances = 1024;
constexpr uint64_t kParamsBytes = 16;
constexpr uint32_t kCornersPerOccluder = 6;


gpu::Buffer make_instances(const gpu::Device& device, uint64_t count) {
  return ground_gpu::make_buffer(device, "occluders", count * kOccluderBytes,
                                 WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
}

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::BindGroupLayout& layout) {
  const auto module =
      ground_gpu::make_module(device, "contact occlusion", shaders::builtin("occlusion.wgsl").value_or(""));
  const auto pipeline_layout = ground_gpu::make_pipeline_layout(device, "contact occlusion", layout);
  std::array<WGPUVertexAttribute, 5> attributes{};
  for (uint32_t i = 0; i < attributes.size(); ++i) {
    attributes[i].format = i == 4 ? WGPUVertexFormat_Float32x4 : WGPUVertexFormat_Float32x2;
    attributes[i].offset = uint64_t{i} * 8;
    attributes[i].shaderLocation = i;
  }
  WGPUVertexBufferLayout instances{};
  instances.stepMode = WGPUVertexStepMode_Instance;
  instances.arrayStride = kOccluderBytes;
  instances.attributeCount = attributes.size();
  instances.attributes = attributes.data();
  // Multiplication: destination x source.
  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_Dst, WGPUBlendFactor_Zero};
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_Dst, WGPUBlendFactor_Zero};
  WGPUColorTargetState target{};
  target.format = WGPUTextureFormat_R8Unorm;
  target.blend = &blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of("fs_occluder");
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of("contact occlusion");
  descriptor.layout = pipeline_layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of("vs_occluder");
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &instances;
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

}  // namespace

OcclusionMap::OcclusionMap(const gpu::Device& device)
    : map_(device, "contact occlusion", kMapSide, kMapSide, WGPUTextureFormat_R8Unorm, 1,
           WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc),
      masks_(device, "footprint masks", kAtlasColumns * kMaskSide, kAtlasRows * kMaskSide, WGPUTextureFormat_R8Unorm,
             1, WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst),
      params_(ground_gpu::make_buffer(device, "contact occlusion", kParamsBytes,
                                      WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst)),
      instances_(make_instances(device, kFirstInstances)),
      instance_capacity_(kFirstInstances),
      sampler_(ground_gpu::make_sampler(device, "footprint masks", WGPUAddressMode_ClampToEdge,
                                        WGPUMipmapFilterMode_Linear, 1)) {
  const std::array<WGPUBindGroupLayoutEntry, 3> layout_entries = {
      ground_gpu::uniform_entry(0, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment),
      ground_gpu::texture_entry(1, WGPUShaderStage_Fragment), ground_gpu::sampler_entry(2, WGPUShaderStage_Fragment)};
  const auto layout = ground_gpu::make_layout(device, "contact occlusion", layout_entries);
  std::array<WGPUBindGroupEntry, 3> entries{};
  for (uint32_t i = 0; i < entries.size(); ++i) entries[i].binding = i;
  entries[0].buffer = params_.get();
  entries[0].size = kParamsBytes;
  entries[1].textureView = masks_.view().get();
  entries[2].sampler = sampler_.get();
  group_ = ground_gpu::make_group(device, "contact occlusion", layout, entries);
  pipeline_ = make_pipeline(device, layout);
}

void OcclusionMap::upload_masks(const gpu::Queue& queue, std::span<const Footprint> footprints) {
  for (const MaskWrite& write : assign_slots(slots_, footprints)) {
    ground_gpu::write_texture(queue, masks_.texture(), 0, 0, write.texel_origin[0], write.texel_origin[1],
                              kMaskSide, kMaskSide, kMaskSide, footprints[write.index].mask);
  }
}

uint32_t OcclusionMap::prepare(const gpu::Device& device, const gpu::Queue& queue, const Region& region,
                               std::vector<Occluder>& occluders) {
  keep_in_region(occluders, region);
  const auto params = region_params(region);
  wgpuQueueWriteBuffer(queue.get(), params_.get(), 0, params.data(), sizeof params);
  if (occluders.size() > instance_capacity_) {
    instance_capacity_ = std::bit_ceil(uint64_t{occluders.size()});
    instances_ = make_instances(device, instance_capacity_);
  }
  if (!occluders.empty()) {
    wgpuQueueWriteBuffer(queue.get(), instances_.get(), 0, occluders.data(), occluders.size() * kOccluderBytes);
  }
  count_ = static_cast<uint32_t>(occluders.size());
  return count_;
}

void OcclusionMap::draw(const gpu::CommandEncoder& encoder) const {
  WGPURenderPassColorAttachment colour{};
  colour.view = map_.view().get();
  colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour.loadOp = WGPULoadOp_Clear;
  colour.storeOp = WGPUStoreOp_Store;
  colour.clearValue = {1.0, 1.0, 1.0, 1.0};
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of("contact occlusion");
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &colour;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  if (count_ > 0) {
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group_.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, instances_.get(), 0, uint64_t{count_} * kOccluderBytes);
    wgpuRenderPassEncoderDraw(pass.get(), kCornersPerOccluder, count_, 0, 0);
  }
  wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace zarn_render::occlusion
