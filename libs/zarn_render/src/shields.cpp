#include "zarn_render/shields.hpp"

#include "effects_gpu.hpp"

namespace zarn_render::shields {

ShieldRenderer::ShieldRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                               WGPUTextureFormat format, uint32_t samples)
    : InstancedRenderer(effects_gpu::family_pipeline(device, frame_layout, format, samples,
                                                     {.label = "shields",
                                                      .file = "shields.wgsl",
                                                      .vertex_entry = "vs_shield",
                                                      .fragment_entry = "fs_shield",
                                                      .attributes = 7,
                                                      .record_bytes = sizeof(ShieldInstance)}),
                        effects::InstanceBuffer(device, "shields", sizeof(ShieldInstance), kShieldFirstRoom)) {}

void ShieldRenderer::prepare(const gpu::Device& device, const gpu::Queue& queue,
                             std::span<const ShieldInstance> shields) {
  instances_.write(device, queue, shields.data(), static_cast<uint32_t>(shields.size()));
}

void ShieldRenderer::draw(const gpu::RenderPass& pass) const { draw_instances(pass, kShieldVertices); }

}  // namespace zarn_render::shields
