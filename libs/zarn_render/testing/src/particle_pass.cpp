#include "zarn_render/testing/particle_pass.hpp"

namespace zarn_render::testing {

void encode_particle_pass(const gpu::CommandEncoder& encoder, const gpu::TextureView& colour,
                          const gpu::TextureView& depth, bool clear, const gpu::BindGroup& frame_group,
                          const gpu_particles::GpuParticles& particles, ParticleLayers layers) {
  WGPURenderPassColorAttachment attachment{};
  attachment.view = colour.get();
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
  attachment.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDepthStencilAttachment depth_attachment{};
  depth_attachment.view = depth.get();
  depth_attachment.depthLoadOp = clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
  depth_attachment.depthStoreOp = WGPUStoreOp_Store;
  depth_attachment.depthClearValue = 1.0F;
  WGPURenderPassDescriptor descriptor{};
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  descriptor.depthStencilAttachment = &depth_attachment;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, frame_group.get(), 0, nullptr);
  if (layers.alpha) particles.draw_with(pass, false, particles.alpha_pipeline(), 0);
  if (layers.additive) particles.draw_with(pass, true, particles.additive_pipeline(), 0);
  wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace zarn_render::testing
