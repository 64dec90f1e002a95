#include "zarn_render/rings.hpp"

#include "effects_gpu.hpp"

namespace zarn_render::rings {

RingRenderer::RingRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                           WGPUTextureFormat format, uint32_t samples)
    : InstancedRenderer(effects_gpu::family_pipeline(device, frame_layout, format, samples,
                                                     {.label = "rings",
                                                      .file = "rings.wgsl",
                                                      .vertex_entry = "vs_ring",
                                                      .fragment_entry = "fs_ring",
                                                      .attributes = 3,
                                                      .record_bytes = sizeof(RingInstance),
                                                      .depth_write = true}),
                        effects::InstanceBuffer(device, "rings", sizeof(RingInstance), kRingFirstRoom)) {}

void RingRenderer::prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const RingInstance> rings) {
  instances_.write(device, queue, rings.data(), static_cast<uint32_t>(rings.size()));
}

void RingRenderer::draw(const gpu::RenderPass& pass) const { draw_instances(pass, kRingVertices); }

}  // namespace zarn_render::rings
