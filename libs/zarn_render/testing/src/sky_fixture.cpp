#include "zarn_render/testing/sky_fixture.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "zarn_render/frame_groups.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/lit_scene.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::testing {
namespace {

constexpr uint64_t kGroundUniformBytes = 16;
constexpr glm::vec3 kGroundColour{0.32F, 0.3F, 0.22F};

// Depth 0.5 over the lower-left quarter of the picture.
constexpr std::string_view kBlockWgsl = R"(
@vertex
fn vs_block(@builtin(vertex_index) vi: u32) -> @builtin(position) vec4<f32> {
  let corners = array<vec2<f32>, 6>(vec2<f32>(-1.0, -1.0), vec2<f32>(0.0, -1.0), vec2<f32>(0.0, 0.0),
                                    vec2<f32>(-1.0, -1.0), vec2<f32>(0.0, 0.0), vec2<f32>(-1.0, 0.0));
  return vec4<f32>(corners[vi], 0.5, 1.0);
}

@fragment
fn fs_block() -> @location(0) vec4<f32> {
  return vec4<f32>(0.1, 0.2, 0.3, 1.0);
}
)";

// The stand-in for the terrain's skirt pipeline: flat ground at y = 0 in one colour, lit by the
// sun through the cloud shadows, in the distance fog.
constexpr std::string_view kGroundWgsl = R"(
struct Ground {
  colour: vec4<f32>,
}

@group(1) @binding(0) var<uniform> ground: Ground;

struct GroundOut {
  @builtin(position) position: vec4<f32>,
  @location(0) world: vec3<f32>,
}

@vertex
fn vs_ground(@location(0) xz: vec2<f32>) -> GroundOut {
  var out: GroundOut;
  out.world = vec3<f32>(xz.x, 0.0, xz.y);
  out.position = frame.view_proj * vec4<f32>(out.world, 1.0);
  return out;
}

@fragment
fn fs_ground(in: GroundOut) -> @location(0) vec4<f32> {
  let sun = frame.sun_dir.xyz;
  let direct = frame.sun_color.rgb * frame.sun_dir.w * max(sun.y, 0.0) * cloud_light(in.world);
  let lit = ground.colour.rgb * (frame.ambient.rgb + direct);
  return vec4<f32>(apply_fog(lit, in.world), 1.0);
}
)";

gpu::Buffer make_buffer(const gpu::Gpu& gpu, std::string_view label, WGPUBufferUsage usage, const void* data,
                        size_t size) {
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = usage | WGPUBufferUsage_CopyDst;
  descriptor.size = std::max<size_t>((size + 3) / 4 * 4, 64);
  auto buffer = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
  if (data != nullptr) wgpuQueueWriteBuffer(gpu.queue().get(), buffer.get(), 0, data, (size + 3) / 4 * 4);
  return buffer;
}

gpu::Sampler make_sampler(const gpu::Gpu& gpu, bool comparison) {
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

gpu::PipelineLayout pipeline_layout(const gpu::Gpu& gpu, std::vector<WGPUBindGroupLayout> layouts) {
  WGPUPipelineLayoutDescriptor descriptor{};
  descriptor.bindGroupLayoutCount = layouts.size();
  descriptor.bindGroupLayouts = layouts.data();
  return gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &descriptor));
}

struct DrawnPipeline {
  const gpu::ShaderModule* module;
  const gpu::PipelineLayout* layout;
  std::string_view vertex_entry;
  std::string_view fragment_entry;
  WGPUTextureFormat format;
  bool ground_vertices;
};

gpu::RenderPipeline make_drawn_pipeline(const gpu::Gpu& gpu, const DrawnPipeline& init) {
  WGPUVertexAttribute attribute{};
  attribute.format = WGPUVertexFormat_Float32x2;
  WGPUVertexBufferLayout vertices{};
  vertices.arrayStride = 8;
  vertices.stepMode = WGPUVertexStepMode_Vertex;
  vertices.attributeCount = 1;
  vertices.attributes = &attribute;
  WGPUColorTargetState target{};
  target.format = init.format;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = init.module->get();
  fragment.entryPoint = gpu::view_of(init.fragment_entry);
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPUDepthStencilState depth{};
  depth.format = sky::kSceneDepthFormat;
  depth.depthWriteEnabled = WGPUOptionalBool_True;
  depth.depthCompare = WGPUCompareFunction_LessEqual;
  depth.stencilFront.compare = WGPUCompareFunction_Always;
  depth.stencilBack.compare = WGPUCompareFunction_Always;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.layout = init.layout != nullptr ? init.layout->get() : nullptr;
  descriptor.vertex.module = init.module->get();
  descriptor.vertex.entryPoint = gpu::view_of(init.vertex_entry);
  descriptor.vertex.bufferCount = init.ground_vertices ? 1 : 0;
  descriptor.vertex.buffers = &vertices;
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(gpu.device().get(), &descriptor));
}

}  // namespace

camera::Camera horizon_camera(uint32_t width, uint32_t height, glm::vec3 target, float pitch, float fov,
                              float distance) {
  camera::Camera camera = camera::Camera::first(glm::vec2(width, height));
  camera.target = target;
  camera.pitch = pitch;
  camera.yaw = 0.0F;
  camera.fov = fov;
  camera.zoom = static_cast<float>(height) / (2.0F * std::tan(fov / 2.0F) * distance);
  return camera;
}

Frame sky_frame(const camera::Camera& camera) {
  const glm::mat4 view_proj = camera.view_proj();
  const glm::vec3 eye = camera.eye();
  Frame frame{};
  frame.view_proj = to_mat4(view_proj);
  frame.inv_view_proj = to_mat4(glm::inverse(view_proj));
  frame.camera_pos = {eye.x, eye.y, eye.z, 1.0F};
  frame.sky = {0.0F, 0.0F, camera.far_plane(), 1.0F};
  frame.los = {0.0F, 0.0F, 0.0F, camera.distance() + 900.0F};
  frame.sun_dir = {0.0F, 1.0F, 0.0F, 1.0F};
  return frame;
}

glm::vec3 pixel_ray(const Frame& frame, uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
  glm::mat4 inverse;
  std::memcpy(&inverse[0][0], frame.inv_view_proj.data(), sizeof(inverse));
  const glm::vec2 ndc{(static_cast<float>(x) + 0.5F) / static_cast<float>(width) * 2.0F - 1.0F,
                      1.0F - (static_cast<float>(y) + 0.5F) / static_cast<float>(height) * 2.0F};
  const glm::vec4 near = inverse * glm::vec4(ndc, 0.0F, 1.0F);
  const glm::vec4 far = inverse * glm::vec4(ndc, 1.0F, 1.0F);
  return glm::normalize(glm::vec3(far) / far.w - glm::vec3(near) / near.w);
}

std::expected<SkyScene, std::string> SkyScene::make(const gpu::Gpu& gpu, WGPUTextureFormat colour_format) {
  SkyScene scene;
  scene.gpu_ = &gpu;
  scene.frame_layout_ = make_frame_layout(gpu.device(), false);
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  scene.sky_ = sky::SkyPipeline::create(gpu.device(), scene.frame_layout_, colour_format);
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected("the sky pipeline was refused: " + error->description);
  }
  auto block_module = compile_wgsl(gpu, "block", kBlockWgsl);
  if (!block_module) return std::unexpected(block_module.error());
  const std::string ground_source = shaders::assemble({.common = true, .pieces = {kGroundWgsl}}, false);
  auto ground_module = compile_wgsl(gpu, "flat ground", ground_source);
  if (!ground_module) return std::unexpected(ground_module.error());
  scene.ground_layout_ = make_layout(gpu.device(), "flat ground",
                                     {buffer_entry(0, WGPUShaderStage_Fragment, WGPUBufferBindingType_Uniform)});
  const auto ground_layout = pipeline_layout(gpu, {scene.frame_layout_.get(), scene.ground_layout_.get()});
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  scene.block_ = make_drawn_pipeline(gpu, {&*block_module, nullptr, "vs_block", "fs_block", colour_format, false});
  scene.ground_ = make_drawn_pipeline(gpu, {&*ground_module, &ground_layout, "vs_ground", "fs_ground", colour_format, true});
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected("a stand-in pipeline was refused: " + error->description);
  }
  const std::array<float, 4> colour{kGroundColour.x, kGroundColour.y, kGroundColour.z, 1.0F};
  scene.ground_colour_ = make_buffer(gpu, "flat ground", WGPUBufferUsage_Uniform, colour.data(), kGroundUniformBytes);
  scene.ground_group_ = frame::make_bind_group(gpu.device(), "flat ground", scene.ground_layout_,
                                               {frame::buffer_binding(0, scene.ground_colour_)});
  scene.set_frame(Frame{});
  return scene;
}

void SkyScene::set_frame(const Frame& frame, const gpu::TextureView* cloud_map) {
  const gpu::Gpu& gpu = *gpu_;
  textures_.clear();
  buffers_.clear();
  samplers_.clear();
  const auto bytes = frame_bytes(frame);
  frame_uniform_ = make_buffer(gpu, "frame uniform", WGPUBufferUsage_Uniform, bytes.data(), bytes.size());
  const auto texture = [&](std::string_view label, WGPUTextureFormat format) {
    textures_.emplace_back(gpu.device(), label, 1, 1, format, 1,
                           WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
    return textures_.back().view();
  };
  buffers_.push_back(make_buffer(gpu, "point lights", WGPUBufferUsage_Storage, nullptr, 64));
  buffers_.push_back(make_buffer(gpu, "point light grid", WGPUBufferUsage_Storage, nullptr, 64));
  samplers_.push_back(make_sampler(gpu, true));
  samplers_.push_back(make_sampler(gpu, false));
  frame::FrameGroupResources resources{
      .uniform = frame_uniform_,
      .shadow_map = texture("shadow map", WGPUTextureFormat_Depth32Float),
      .shadow_compare = samplers_[0],
      .point_lights = buffers_[0],
      .light_grid = buffers_[1],
      .fog_of_war = texture("fog of war", WGPUTextureFormat_RGBA8Unorm),
      .linear = samplers_[1],
      .occlusion_map = texture("contact occlusion", WGPUTextureFormat_RGBA8Unorm),
      .cloud_map = cloud_map != nullptr ? *cloud_map : texture("cloud shadows", WGPUTextureFormat_R8Unorm),
      .ground_map = texture("ground map", WGPUTextureFormat_RGBA8Unorm),
      .traced = std::nullopt};
  frame_group_ = frame::frame_group(gpu.device(), "frame", frame_layout_, resources);
}

void SkyScene::encode(const gpu::CommandEncoder& encoder, const gpu::TextureView& colour, const gpu::TextureView& depth,
                      const SkyDraw& draw) const {
  if (draw.map_size.x > 0.0F && draw.map_size.y > 0.0F && map_quad_size_ != draw.map_size) {
    const float w = draw.map_size.x;
    const float h = draw.map_size.y;
    const std::array<float, 12> corners{0, 0, w, 0, w, h, 0, 0, w, h, 0, h};
    map_quad_ = make_buffer(*gpu_, "map ground", WGPUBufferUsage_Vertex, corners.data(), sizeof(corners));
    map_quad_size_ = draw.map_size;
  }
  WGPURenderPassColorAttachment colour_attachment{};
  colour_attachment.view = colour.get();
  colour_attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour_attachment.loadOp = WGPULoadOp_Clear;
  colour_attachment.storeOp = WGPUStoreOp_Store;
  colour_attachment.clearValue = {0.0, 0.0, 0.0, 1.0};
  WGPURenderPassDepthStencilAttachment depth_attachment{};
  depth_attachment.view = depth.get();
  depth_attachment.depthLoadOp = WGPULoadOp_Clear;
  depth_attachment.depthStoreOp = WGPUStoreOp_Store;
  depth_attachment.depthClearValue = 1.0F;
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of("scene");
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &colour_attachment;
  descriptor.depthStencilAttachment = &depth_attachment;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  if (draw.block) {
    wgpuRenderPassEncoderSetPipeline(pass.get(), block_.get());
    wgpuRenderPassEncoderDraw(pass.get(), 6, 1, 0, 0);
  }
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, frame_group_.get(), 0, nullptr);
  if (draw.map_size.x > 0.0F && draw.map_size.y > 0.0F) {
    wgpuRenderPassEncoderSetPipeline(pass.get(), ground_.get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, ground_group_.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, map_quad_.get(), 0, 48);
    wgpuRenderPassEncoderDraw(pass.get(), 6, 1, 0, 0);
  }
  if (draw.skirt != nullptr) draw.skirt->draw(pass, ground_, ground_group_);
  if (draw.sky) sky_.draw(pass);
  wgpuRenderPassEncoderEnd(pass.get());
}

std::expected<std::vector<std::array<float, 4>>, std::string> SkyScene::render_floats(uint32_t width, uint32_t height,
                                                                                     const SkyDraw& draw) const {
  const gpu::Gpu& gpu = *gpu_;
  const Target colour = make_target(gpu, width, height, WGPUTextureFormat_RGBA32Float);
  const util::Target depth(gpu.device(), "depth", width, height, sky::kSceneDepthFormat, 1,
                           WGPUTextureUsage_RenderAttachment);
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto encoder = make_encoder(gpu, "sky scene");
  encode(encoder, colour.view, depth.view(), draw);
  submit(gpu, encoder);
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) return std::unexpected(error->description);
  return read_floats(gpu, colour.texture);
}

}  // namespace zarn_render::testing
