#include "zarn_render/beams.hpp"

#include <array>

#include "effects_gpu.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::beams {

BeamRenderer::BeamRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                           WGPUTextureFormat format, uint32_t samples)
    : InstancedRenderer(effects_gpu::family_pipeline(device, frame_layout, format, samples,
                                                     {.label = "beams",
                                                      .file = "beams.wgsl",
                                                      .vertex_entry = "vs_beam",
                                                      .fragment_entry = "fs_beam",
                                                      .attributes = 4,
                                                      .record_bytes = sizeof(BeamInstance)}),
                        effects::InstanceBuffer(device, "beams", sizeof(BeamInstance), kBeamFirstRoom)) {
  // The reflection is mirrored (clockwise front faces) and drawn at one sample.
  const auto module = effects_gpu::scene_module(device, "beams", shaders::builtin("beams.wgsl").value_or(""));
  const std::array<WGPUBindGroupLayout, 1> groups = {frame_layout.get()};
  const auto layout = effects_gpu::pipeline_layout(device, "beams", groups);
  const auto attributes = effects_gpu::float4_attributes(4);
  reflection_ = effects_gpu::make_pipeline(device, {.label = "beams reflection",
                                                    .module = module.get(),
                                                    .layout = layout.get(),
                                                    .vertex_entry = "vs_beam",
                                                    .fragment_entry = "fs_beam_reflection",
                                                    .attributes = attributes,
                                                    .record_bytes = sizeof(BeamInstance),
                                                    .format = format,
                                                    .samples = 1,
                                                    .front_face = WGPUFrontFace_CW});
}

void BeamRenderer::prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const BeamInstance> beams) {
  instances_.write(device, queue, beams.data(), static_cast<uint32_t>(beams.size()));
}

void BeamRenderer::draw(const gpu::RenderPass& pass) const { draw_instances(pass, kBeamVertices); }

void BeamRenderer::draw_reflection(const gpu::RenderPass& pass) const {
  effects_gpu::draw_instances(pass, reflection_, instances_, kBeamVertices);
}

}  // namespace zarn_render::beams
