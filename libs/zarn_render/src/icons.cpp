#include "zarn_render/icons.hpp"

#include <array>
#include <cstring>

#include "effects_gpu.hpp"
#include "ground_gpu.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::icons {

IconRenderer::IconRenderer(const gpu::Device& device, WGPUTextureFormat format)
    : uniform_(ground_gpu::make_buffer(device, "icons", sizeof(IconUniform),
                                       WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst)),
      instances_(device, "icons", sizeof(IconInstance), kIconFirstRoom) {
  const std::array<WGPUBindGroupLayoutEntry, 1> layout_entries = {ground_gpu::uniform_entry(0, WGPUShaderStage_Vertex)};
  const auto layout = ground_gpu::make_layout(device, "icons", layout_entries);
  std::array<WGPUBindGroupEntry, 1> entries{};
  entries[0].binding = 0;
  entries[0].buffer = uniform_.get();
  entries[0].size = sizeof(IconUniform);
  group_ = ground_gpu::make_group(device, "icons", layout, entries);
  const auto module = effects_gpu::plain_module(device, "icons", shaders::builtin("icons.wgsl").value_or(""));
  const std::array<WGPUBindGroupLayout, 1> groups = {layout.get()};
  const auto pipeline_layout = effects_gpu::pipeline_layout(device, "icons", groups);
  std::array<WGPUVertexAttribute, 3> attributes{};
  for (uint32_t i = 0; i < attributes.size(); ++i) {
    attributes[i].format = i == 2 ? WGPUVertexFormat_Uint32x4 : WGPUVertexFormat_Float32x4;
    attributes[i].offset = uint64_t{i} * 16;
    attributes[i].shaderLocation = i;
  }
  pipeline_ = effects_gpu::make_pipeline(device, {.label = "icons",
                                                  .module = module.get(),
                                                  .layout = pipeline_layout.get(),
                                                  .vertex_entry = "vs_icon",
                                                  .fragment_entry = "fs_icon",
                                                  .attributes = attributes,
                                                  .record_bytes = sizeof(IconInstance),
                                                  .format = format,
                                                  .samples = 1,
                                                  .topology = WGPUPrimitiveTopology_TriangleStrip,
                                                  .depth_compare = std::nullopt,
                                                  .blend = effects_gpu::premultiplied()});
}

void IconRenderer::prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const IconInstance> icons,
                           const Mat4& view_proj, uint32_t width, uint32_t height) {
  const auto count = static_cast<uint32_t>(icons.size());
  if (count > 0) {
    const IconUniform uniform{view_proj, {static_cast<float>(width), static_cast<float>(height), 0.0F, 0.0F}};
    wgpuQueueWriteBuffer(queue.get(), uniform_.get(), 0, &uniform, sizeof uniform);
  }
  instances_.write(device, queue, icons.data(), count);
}

void IconRenderer::draw(const gpu::CommandEncoder& encoder, const gpu::TextureView& target) const {
  if (instances_.count() == 0) return;
  WGPURenderPassColorAttachment colour{};
  colour.view = target.get();
  colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour.loadOp = WGPULoadOp_Load;
  colour.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of("icons");
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &colour;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group_.get(), 0, nullptr);
  effects_gpu::draw_instances(pass, pipeline_, instances_, kIconVertices);
  wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace zarn_render::icons
