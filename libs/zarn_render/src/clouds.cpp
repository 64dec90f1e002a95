#include "zarn_render/clouds.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ground_gpu.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/frame_groups.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::shaders::wgsl {
extern const std::string_view clouds;
extern const std::string_view cloud_shadow;
}  // namespace zarn_render::shaders::wgsl

namespace zarn_render::clouds {
namespace {

constexpr std::string_view kLabel = "cloud shadows";
constexpr float kLeastLight = 0.02F;

glm::vec3 normalised_or_up(glm::vec3 v) {
  const float length = glm::length(v);
  return length > 0.0F && std::isfinite(length) ? v / length : glm::vec3{0.0F, 1.0F, 0.0F};
}

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::BindGroupLayout& layout) {
  const std::string source =
      shaders::assemble({.pieces = {shaders::wgsl::fullscreen, shaders::wgsl::noise, shaders::wgsl::clouds,
                                    shaders::wgsl::cloud_shadow}});
  const gpu::ShaderModule module = ground_gpu::make_module(device, kLabel, source);
  const gpu::PipelineLayout pipeline_layout = ground_gpu::make_pipeline_layout(device, kLabel, layout);

  WGPUColorTargetState target{};
  target.format = kCloudMapFormat;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of("fs_cloud_shadow");
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(kLabel);
  descriptor.layout = pipeline_layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of("vs_fullscreen");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

}  // namespace

glm::vec2 snap_centre(glm::vec2 focus) {
  // std::round rounds halves away from zero.
  return {std::round(focus.x / kCloudMapSnap) * kCloudMapSnap, std::round(focus.y / kCloudMapSnap) * kCloudMapSnap};
}

glm::vec2 layer_offset(glm::vec3 light_dir) {
  const glm::vec3 l = normalised_or_up(light_dir);
  return glm::vec2{l.x, l.z} / std::max(l.y, kLeastSunHeight) * kCloudLayerHeight;
}

CloudShadowParams pack_params(const CloudShadowInputs& inputs) {
  const glm::vec2 centre = snap_centre(inputs.focus);
  const glm::vec2 offset = layer_offset(inputs.light_dir);
  CloudShadowParams params;
  params.map = {centre.x, centre.y, kCloudMapScale, static_cast<float>(kCloudMapSide)};
  params.layer = {offset.x, offset.y, inputs.drift_speed * inputs.time, 0.0F};
  params.cover = {std::clamp(inputs.cover, 0.0F, 1.0F), inputs.field_offset.x, inputs.field_offset.y, 0.0F};
  return params;
}

std::array<std::byte, kCloudShadowParamsBytes> params_bytes(const CloudShadowParams& params) {
  std::array<std::byte, kCloudShadowParamsBytes> bytes{};
  std::memcpy(bytes.data(), &params, bytes.size());
  return bytes;
}

bool cloud_shadows_drawn(bool perspective, bool sky, glm::vec3 light_dir, float cover, float strength) {
  return perspective && sky && normalised_or_up(light_dir).y > kLeastLight && cover > 0.0F && strength > 0.0F;
}

CloudShadows CloudShadows::create(const gpu::Gpu& gpu) {
  const gpu::Device& device = gpu.device();
  CloudShadows made;
  made.target_ = util::Target(device, kLabel, kCloudMapSide, kCloudMapSide, kCloudMapFormat, 1,
                              WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopySrc);
  gpu::GuardDevice guard(gpu.instance(), device, gpu.queue());
  const std::vector<std::byte> zeros(kCloudShadowParamsBytes);
  made.uniform_ = gpu::create_buffer_checked(
      guard, {.label = std::string(kLabel), .contents = zeros, .usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst});
  made.layout_ = make_layout(device, kLabel,
                             {buffer_entry(0, WGPUShaderStage_Fragment, WGPUBufferBindingType_Uniform)});
  made.group_ = frame::make_bind_group(device, kLabel, made.layout_, {frame::buffer_binding(0, made.uniform_)});
  made.pipeline_ = make_pipeline(device, made.layout_);
  return made;
}

void CloudShadows::prepare(const gpu::Queue& queue, const CloudShadowInputs& inputs) {
  const CloudShadowParams params = pack_params(inputs);
  centre_ = {params.map[0], params.map[1]};
  const auto bytes = params_bytes(params);
  wgpuQueueWriteBuffer(queue.get(), uniform_.get(), 0, bytes.data(), bytes.size());
}

void CloudShadows::draw(const gpu::CommandEncoder& encoder) const {
  WGPURenderPassColorAttachment colour{};
  colour.view = target_.view().get();
  colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour.loadOp = WGPULoadOp_Clear;
  colour.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of(kLabel);
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &colour;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline_.get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group_.get(), 0, nullptr);
  wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass.get());
}

}  // namespace zarn_render::clouds
