// What the small instanced world-effect renderers share (world text, beams, rings, shields, heat
// haze, strategic icons): the pipeline each of them builds from a module, its instance attributes and
// its depth and blending.
// Creation failures go to the GPU layer's error handler (the object is then invalid and reported
// when used). The thread that owns the renderer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_render/handles.hpp"
#include "zarn_render/instance_buffer.hpp"

namespace zarn_render::effects_gpu {

// A module of the shared declarations, the ray-tracing text and `own`.
gpu::ShaderModule scene_module(const gpu::Device& device, std::string_view label, std::string_view own);
gpu::ShaderModule plain_module(const gpu::Device& device, std::string_view label, std::string_view source);
gpu::PipelineLayout pipeline_layout(const gpu::Device& device, std::string_view label,
                                    std::span<const WGPUBindGroupLayout> groups);

// Colour: one, one minus source alpha; alpha: zero, one (the target's alpha is kept).
WGPUBlendState premultiplied_keeping_alpha();
// Colour and alpha: one, one minus source alpha.
WGPUBlendState premultiplied();

// `count` attributes of four floats at locations 0 .. count - 1, 16 bytes apart.
std::vector<WGPUVertexAttribute> float4_attributes(uint32_t count);

struct PipelineDesc {
  std::string_view label;
  WGPUShaderModule module = nullptr;
  WGPUPipelineLayout layout = nullptr;
  std::string_view vertex_entry;
  std::string_view fragment_entry;
  std::span<const WGPUVertexAttribute> attributes;
  uint64_t record_bytes = 0;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  uint32_t samples = 1;
  WGPUPrimitiveTopology topology = WGPUPrimitiveTopology_TriangleList;
  WGPUFrontFace front_face = WGPUFrontFace_CCW;
  // No depth attachment when unset.
  std::optional<WGPUCompareFunction> depth_compare = WGPUCompareFunction_LessEqual;
  bool depth_write = false;
  int32_t depth_bias = 0;
  float depth_bias_slope = 0.0F;
  WGPUBlendState blend = premultiplied_keeping_alpha();
  // Sets the override constant "SCENE_SAMPLES" to this count.
  std::optional<uint32_t> scene_samples_constant;
};
gpu::RenderPipeline make_pipeline(const gpu::Device& device, const PipelineDesc& desc);

// A pipeline of the family of one-group renderers (beams, rings, shields, heat haze): the module
// `label` of the shared declarations, the ray-tracing text and the built-in text `file`, a layout
// of the frame's group alone, instances of `attributes` four-float attributes.
struct FamilyDesc {
  std::string_view label;
  std::string_view file;
  std::string_view vertex_entry;
  std::string_view fragment_entry;
  uint32_t attributes = 0;
  uint64_t record_bytes = 0;
  bool depth_write = false;
  WGPUBlendState blend = premultiplied_keeping_alpha();
};
gpu::RenderPipeline family_pipeline(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                                    WGPUTextureFormat format, uint32_t samples, const FamilyDesc& desc);

// Sets the pipeline and the instances and draws `vertices` per instance; nothing with no instances.
void draw_instances(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline,
                    const effects::InstanceBuffer& instances, uint32_t vertices);

// The renderer's scene depth format.
inline constexpr WGPUTextureFormat kDepthFormat = WGPUTextureFormat_Depth32Float;

}  // namespace zarn_render::effects_gpu
