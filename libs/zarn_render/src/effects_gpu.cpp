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

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const PipelineSpec& spec) {
  WGPUVertexBufferLayout instances{};
  instances.stepMode = WGPUVertexStepMode_Instance;
  instances.arrayStride = spec.record_bytes;
  instances.attributeCount = spec.attributes.size();
  instances.attributes = spec.attributes.data();
  const WGPUBlendState blend = spec.blend;
  WGPUColorTargetState target{};
  target.format = spec.format;
  target.blend = &blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUConstantEntry samples{};
  samples.key = gpu::view_of("SCENE_SAMPLES");
  samples.value = spec.scene_samples_constant.value_or(1);
  WGPUFragmentState fragment{};
  fragment.module = spec.module;
  fragment.entryPoint = gpu::view_of(spec.fragment_entry);
  fragment.targetCount = 1;
  fragment.targets = &target;
  if (spec.scene_samples_constant) {
    fragment.constantCount = 1;
    fragment.constants = &samples;
  }
  WGPUDepthStencilState depth{};
  if (spec.depth_compare) {
    depth.format = kDepthFormat;
    depth.depthWriteEnabled = spec.depth_write ? WGPUOptionalBool_True : WGPUOptionalBool_False;
    depth.depthCompare = *spec.depth_compare;
    depth.stencilFront.compare = WGPUCompareFunction_Always;
    depth.stencilBack.compare = WGPUCompareFunction_Always;
    depth.depthBias = spec.depth_bias;
    depth.depthBiasSlopeScale = spec.depth_bias_slope;
  }
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(spec.label);
  descriptor.layout = spec.layout;
  descriptor.vertex.module = spec.module;
  descriptor.vertex.entryPoint = gpu::view_of(spec.vertex_entry);
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &instances;
  descriptor.primitive.topology = spec.topology;
  descriptor.primitive.frontFace = spec.front_face;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.depthStencil = spec.depth_compare ? &depth : nullptr;
  descriptor.multisample.count = spec.samples;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

gpu::RenderPipeline family_pipeline(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                                    WGPUTextureFormat format, uint32_t samples, const FamilySpec& spec) {
  const auto module = scene_module(device, spec.label, shaders::builtin(spec.file).value_or(""));
  const std::array<WGPUBindGroupLayout, 1> groups = {frame_layout.get()};
  const auto layout = pipeline_layout(device, spec.label, groups);
  const auto attributes = float4_attributes(spec.attributes);
  return make_pipeline(device, {.label = spec.label,
                                .module = module.get(),
                                .layout = layout.get(),
                                .vertex_entry = spec.vertex_entry,
                                .fragment_entry = spec.fragment_entry,
                                .attributes = attributes,
                                .record_bytes = spec.record_bytes,
                                .format = format,
                                .samples = samples,
                                .depth_write = spec.depth_write,
                                .blend = spec.blend});
}

void draw_instances(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline,
                    const effects::InstanceBuffer& instances, uint32_t vertices) {
  if (instances.count() == 0) return;
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  instances.bind(pass);
  wgpuRenderPassEncoderDraw(pass.get(), vertices, instances.count(), 0, 0);
}

}  // namespace zarn_render::effects_gpu
