#include "effects_gpu.hpp"

#include <array>

#include "ground_gpu.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::effects_gpu {

gpu::ShaderModule scene_module(const gpu::Device& device, std::string_view label, std::string_view own) {
  return ground_gpu::make_module(device, label, shaders::assemble({.common = true, .pieces = {own}}));
}

gpu::ShaderModule plain_module(const gpu::Device& device, std::string_view label, std::string_view source) {
  return ground_gpu::make_module(device, label, source);
}

gpu::PipelineLayout pipeline_layout(const gpu::Device& device, std::string_view label,
                                    std::span<const WGPUBindGroupLayout> groups) {
  WGPUPipelineLayoutDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.bindGroupLayoutCount = groups.size();
  descriptor.bindGroupLayouts = groups.data();
  return gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &descriptor));
}

WGPUBlendState premultiplied_keeping_alpha() {
  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_One};
  return blend;
}

WGPUBlendState premultiplied() {
  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  return blend;
}

std::vector<WGPUVertexAttribute> float4_attributes(uint32_t count) {
  std::vector<WGPUVertexAttribute> attributes(count);
  for (uint32_t i = 0; i < count; ++i) {
    attributes[i].format = WGPUVertexFormat_Float32x4;
    attributes[i].offset = uint64_t{i} * 16;
    attributes[i].shaderLocation = i;
  }
  return attributes;
}

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const PipelineDesc& desc) {
  WGPUVertexBufferLayout instances{};
  instances.stepMode = WGPUVertexStepMode_Instance;
  instances.arrayStride = desc.record_bytes;
  instances.attributeCount = desc.attributes.size();
  instances.attributes = desc.attributes.data();
  const WGPUBlendState blend = desc.blend;
  WGPUColorTargetState target{};
  target.format = desc.format;
  target.blend = &blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUConstantEntry samples{};
  samples.key = gpu::view_of("SCENE_SAMPLES");
  samples.value = desc.scene_samples_constant.value_or(1);
  WGPUFragmentState fragment{};
  fragment.module = desc.module;
  fragment.entryPoint = gpu::view_of(desc.fragment_entry);
  fragment.targetCount = 1;
  fragment.targets = &target;
  if (desc.scene_samples_constant) {
    fragment.constantCount = 1;
    fragment.constants = &samples;
  }
  WGPUDepthStencilState depth{};
  if (desc.depth_compare) {
    depth.format = kDepthFormat;
    depth.depthWriteEnabled = desc.depth_write ? WGPUOptionalBool_True : WGPUOptionalBool_False;
    depth.depthCompare = *desc.depth_compare;
    depth.stencilFront.compare = WGPUCompareFunction_Always;
    depth.stencilBack.compare = WGPUCompareFunction_Always;
    depth.depthBias = desc.depth_bias;
    depth.depthBiasSlopeScale = desc.depth_bias_slope;
  }
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(desc.label);
  descriptor.layout = desc.layout;
  descriptor.vertex.module = desc.module;
  descriptor.vertex.entryPoint = gpu::view_of(desc.vertex_entry);
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &instances;
  descriptor.primitive.topology = desc.topology;
  descriptor.primitive.frontFace = desc.front_face;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.depthStencil = desc.depth_compare ? &depth : nullptr;
  descriptor.multisample.count = desc.samples;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

gpu::RenderPipeline family_pipeline(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                                    WGPUTextureFormat format, uint32_t samples, const FamilyDesc& desc) {
  const auto module = scene_module(device, desc.label, shaders::builtin(desc.file).value_or(""));
  const std::array<WGPUBindGroupLayout, 1> groups = {frame_layout.get()};
  const auto layout = pipeline_layout(device, desc.label, groups);
  const auto attributes = float4_attributes(desc.attributes);
  return make_pipeline(device, {.label = desc.label,
                                .module = module.get(),
                                .layout = layout.get(),
                                .vertex_entry = desc.vertex_entry,
                                .fragment_entry = desc.fragment_entry,
                                .attributes = attributes,
                                .record_bytes = desc.record_bytes,
                                .format = format,
                                .samples = samples,
                                .depth_write = desc.depth_write,
                                .blend = desc.blend});
}

void draw_instances(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline,
                    const effects::InstanceBuffer& instances, uint32_t vertices) {
  if (instances.count() == 0) return;
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  instances.bind(pass);
  wgpuRenderPassEncoderDraw(pass.get(), vertices, instances.count(), 0, 0);
}

}  // namespace zarn_render::effects_gpu
