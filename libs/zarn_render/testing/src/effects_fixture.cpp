#include "zarn_render/testing/effects_fixture.hpp"

#include <array>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "zarn_render/frame_groups.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::testing {

namespace {

// Writes frag depth from its uniform where the pixel's x is at least the uniform's y.
constexpr std::string_view kPlateWgsl = R"(
struct Plate { depth: f32, from_x: f32, pad0: f32, pad1: f32 }
@group(0) @binding(0) var<uniform> plate: Plate;
@vertex
fn vs_plate(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4<f32> {
  let p = vec2<f32>(f32((vi << 1u) & 2u), f32(vi & 2u));
  return vec4<f32>(p * 2.0 - 1.0, 0.0, 1.0);
}
struct PlateOut { @location(0) color: vec4<f32>, @builtin(frag_depth) depth: f32 }
@fragment
fn fs_plate(@builtin(position) at: vec4<f32>) -> PlateOut {
  if (at.x < plate.from_x) { discard; }
  return PlateOut(vec4<f32>(0.0), plate.depth);
}
)";

Mat4 to_mat4(const glm::mat4& m) {
  Mat4 out{};
  std::memcpy(out.data(), glm::value_ptr(m), sizeof out);
  return out;
}

gpu::Buffer buffer_with(const gpu::Gpu& gpu, std::string_view label, WGPUBufferUsage usage, const void* data,
                        size_t size) {
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = usage | WGPUBufferUsage_CopyDst;
  descriptor.size = (size + 15) / 16 * 16;
  auto buffer = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
  std::vector<std::byte> bytes(descriptor.size);
  if (data != nullptr) std::memcpy(bytes.data(), data, size);
  wgpuQueueWriteBuffer(gpu.queue().get(), buffer.get(), 0, bytes.data(), bytes.size());
  return buffer;
}

util::Target texture_with(const gpu::Gpu& gpu, std::string_view label, const Texels8& texels) {
  util::Target texture(gpu.device(), label, texels.width, texels.height, WGPUTextureFormat_RGBA8Unorm, 1,
                       WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = texture.texture().get();
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.bytesPerRow = texels.width * 4;
  layout.rowsPerImage = texels.height;
  const WGPUExtent3D extent{texels.width, texels.height, 1};
  wgpuQueueWriteTexture(gpu.queue().get(), &destination, texels.rgba.data(), texels.rgba.size(), &layout, &extent);
  return texture;
}

gpu::Sampler sampler_of(const gpu::Gpu& gpu, bool comparison) {
  WGPUSamplerDescriptor descriptor{};
  descriptor.addressModeU = WGPUAddressMode_ClampToEdge;
  descriptor.addressModeV = WGPUAddressMode_ClampToEdge;
  descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
  descriptor.magFilter = WGPUFilterMode_Linear;
  descriptor.minFilter = WGPUFilterMode_Linear;
  descriptor.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  descriptor.lodMaxClamp = 32.0F;
  descriptor.compare = comparison ? WGPUCompareFunction_LessEqual : WGPUCompareFunction_Undefined;
  descriptor.maxAnisotropy = 1;
  return gpu::Sampler::adopt(wgpuDeviceCreateSampler(gpu.device().get(), &descriptor));
}

}  // namespace

Frame effect_frame(const glm::mat4& view_proj, const glm::vec4& eye, uint32_t width, uint32_t height) {
  Frame frame{};
  frame.view_proj = to_mat4(view_proj);
  frame.inv_view_proj = to_mat4(glm::inverse(view_proj));
  frame.camera_pos = {eye.x, eye.y, eye.z, eye.w};
  frame.sun_dir = {0.0F, 1.0F, 0.0F, 1.0F};
  frame.sun_color = {1.0F, 1.0F, 1.0F, 0.0F};
  frame.screen = {static_cast<float>(width), static_cast<float>(height), 1.0F, 0.0F};
  frame.daylight = {1.0F, 1.0F, 1.0F, 0.0F};
  frame.heat = {1.0F, 0.0F, 0.0F, 0.0F};
  frame.world = {0.0F, 0.0F, 4096.0F, 4096.0F};
  frame.terrain_shadow = {0.0F, 1.0F / 4096.0F, 1.0F / 4096.0F, 0.0F};
  return frame;
}

EffectScene::EffectScene(const gpu::Gpu& gpu, uint32_t width, uint32_t height, WGPUTextureFormat format)
    : gpu_(&gpu),
      colour_(gpu.device(), "effects colour", width, height, format, 1,
              WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding),
      depth_(gpu.device(), "effects depth", width, height, WGPUTextureFormat_Depth32Float, 1,
             WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding),
      layout_(make_frame_layout(gpu.device(), false)) {
  Texels8 black;
  black.rgba = {0, 0, 0, 255};
  set_frame(effect_frame(glm::mat4(1.0F), glm::vec4(0, 0, 1, 0), width, height), black);
  // A plate that does not compile is left out; depth_plate then draws nothing.
  auto module = compile_wgsl(gpu, "depth plate", kPlateWgsl);
  if (!module) return;
  WGPUColorTargetState target{};
  target.format = format;
  target.writeMask = 0;
  WGPUFragmentState fragment{};
  fragment.module = module->get();
  fragment.entryPoint = gpu::view_of("fs_plate");
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPUDepthStencilState depth{};
  depth.format = WGPUTextureFormat_Depth32Float;
  depth.depthWriteEnabled = WGPUOptionalBool_True;
  depth.depthCompare = WGPUCompareFunction_Always;
  depth.stencilFront.compare = WGPUCompareFunction_Always;
  depth.stencilBack.compare = WGPUCompareFunction_Always;
  plate_layout_ = make_layout(gpu.device(), "depth plate",
                              {buffer_entry(0, WGPUShaderStage_Fragment, WGPUBufferBindingType_Uniform)});
  const WGPUBindGroupLayout raw_layout = plate_layout_.get();
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.bindGroupLayoutCount = 1;
  layout_descriptor.bindGroupLayouts = &raw_layout;
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &layout_descriptor));
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of("depth plate");
  descriptor.layout = pipeline_layout.get();
  descriptor.vertex.module = module->get();
  descriptor.vertex.entryPoint = gpu::view_of("vs_plate");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  plate_ = gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(gpu.device().get(), &descriptor));
}

void EffectScene::set_frame(const Frame& frame, const std::optional<Texels8>& ground) {
  const gpu::Gpu& gpu = *gpu_;
  buffers_.clear();
  textures_.clear();
  samplers_.clear();
  const auto bytes = frame_bytes(frame);
  buffers_.push_back(buffer_with(gpu, "frame uniform", WGPUBufferUsage_Uniform, bytes.data(), bytes.size()));
  buffers_.push_back(buffer_with(gpu, "point lights", WGPUBufferUsage_Storage, nullptr, 64));
  buffers_.push_back(buffer_with(gpu, "point light grid", WGPUBufferUsage_Storage, nullptr, 64));
  textures_.emplace_back(gpu.device(), "shadow map", 1, 1, WGPUTextureFormat_Depth32Float, 1,
                         WGPUTextureUsage_TextureBinding);
  Texels8 black;
  black.rgba = {0, 0, 0, 255};
  textures_.push_back(texture_with(gpu, "fog of war", Texels8{}));
  textures_.push_back(texture_with(gpu, "contact occlusion", Texels8{}));
  textures_.push_back(texture_with(gpu, "cloud shadow", Texels8{}));
  textures_.push_back(texture_with(gpu, "ground map", ground.value_or(black)));
  samplers_.push_back(sampler_of(gpu, true));
  samplers_.push_back(sampler_of(gpu, false));
  const frame::FrameGroupResources resources{.uniform = buffers_[0],
                                             .shadow_map = textures_[0].view(),
                                             .shadow_compare = samplers_[0],
                                             .point_lights = buffers_[1],
                                             .light_grid = buffers_[2],
                                             .fog_of_war = textures_[1].view(),
                                             .linear = samplers_[1],
                                             .occlusion_map = textures_[2].view(),
                                             .cloud_map = textures_[3].view(),
                                             .ground_map = textures_[4].view(),
                                             .traced = std::nullopt};
  group_ = frame::frame_group(gpu.device(), "frame", layout_, resources);
}

void EffectScene::pass(const std::function<void(const gpu::RenderPass&)>& draw, std::optional<WGPUColor> clear,
                       Depth depth_mode) const {
  const gpu::Gpu& gpu = *gpu_;
  WGPURenderPassColorAttachment colour{};
  colour.view = colour_.view().get();
  colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour.loadOp = clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
  colour.storeOp = WGPUStoreOp_Store;
  colour.clearValue = clear.value_or(WGPUColor{});
  WGPURenderPassDepthStencilAttachment depth{};
  depth.view = depth_.view().get();
  if (depth_mode == Depth::kReadOnly) {
    depth.depthReadOnly = true;
  } else {
    depth.depthLoadOp = depth_mode == Depth::kClear ? WGPULoadOp_Clear : WGPULoadOp_Load;
    depth.depthStoreOp = WGPUStoreOp_Store;
    depth.depthClearValue = 1.0F;
  }
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of("effects");
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &colour;
  descriptor.depthStencilAttachment = &depth;
  const auto encoder = make_encoder(gpu, "effects");
  {
    const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group_.get(), 0, nullptr);
    draw(pass);
    wgpuRenderPassEncoderEnd(pass.get());
  }
  submit(gpu, encoder);
}

void EffectScene::depth_plate(float depth, uint32_t from_x) const {
  if (!plate_) return;
  const gpu::Gpu& gpu = *gpu_;
  const std::array<float, 4> values = {depth, static_cast<float>(from_x), 0.0F, 0.0F};
  const auto uniform = buffer_with(gpu, "depth plate", WGPUBufferUsage_Uniform, values.data(), sizeof values);
  const auto group =
      frame::make_bind_group(gpu.device(), "depth plate", plate_layout_, {frame::buffer_binding(0, uniform)});
  pass(
      [&](const gpu::RenderPass& p) {
        wgpuRenderPassEncoderSetPipeline(p.get(), plate_.get());
        wgpuRenderPassEncoderSetBindGroup(p.get(), 0, group.get(), 0, nullptr);
        wgpuRenderPassEncoderDraw(p.get(), 3, 1, 0, 0);
      },
      std::nullopt);
}

std::vector<uint8_t> EffectScene::colour() const {
  auto texels = read_texels(*gpu_, colour_.texture(), 4);
  return texels ? std::move(*texels) : std::vector<uint8_t>{};
}

}  // namespace zarn_render::testing
