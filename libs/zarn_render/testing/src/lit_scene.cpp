#include "zarn_render/testing/lit_scene.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "zarn_render/layer.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::testing {
namespace {

// Depth-only: every box as 36 vertices of its 8 corners (bit 0 x, bit 1 y, bit 2 z), one instance each.
constexpr std::string_view kCasterWgsl = R"(
struct Caster {
  lo: vec4<f32>,
  hi: vec4<f32>,
}
@group(0) @binding(0) var<uniform> light_matrix: mat4x4<f32>;
@group(0) @binding(1) var<storage, read> casters: array<Caster>;

const CORNERS = array<u32, 36>(0u, 2u, 6u, 0u, 6u, 4u, 1u, 5u, 7u, 1u, 7u, 3u, 0u, 4u, 5u, 0u, 5u, 1u,
                               2u, 3u, 7u, 2u, 7u, 6u, 0u, 1u, 3u, 0u, 3u, 2u, 4u, 6u, 7u, 4u, 7u, 5u);

@vertex
fn vs_shadow(@builtin(vertex_index) vi: u32, @builtin(instance_index) ii: u32) -> @builtin(position) vec4<f32> {
  let c = casters[ii];
  let k = CORNERS[vi];
  let f = vec3<f32>(f32(k & 1u), f32((k >> 1u) & 1u), f32((k >> 2u) & 1u));
  return light_matrix * vec4<f32>(mix(c.lo.xyz, c.hi.xyz, f), 1.0);
}
)";

// The scene: each pixel's ray through inv_view_proj meets the ground (y = 0) or a box; lit by the
// sun through shadow_factor, the ambient and the point lights, with a soft tone curve.
constexpr std::string_view kSceneWgsl = R"(
struct Hit {
  t: f32,
  n: vec3<f32>,
  albedo: vec3<f32>,
}

fn trace_scene(ro: vec3<f32>, rd: vec3<f32>) -> Hit {
  var hit = Hit(1e30, vec3<f32>(0.0), vec3<f32>(0.0));
  if (rd.y < -1e-6) {
    let t = -ro.y / rd.y;
    if (t > 0.0) {
      let p = ro + rd * t;
      let checker = (i32(floor(p.x / 64.0)) + i32(floor(p.z / 64.0))) & 1;
      hit = Hit(t, vec3<f32>(0.0, 1.0, 0.0), select(vec3<f32>(0.42, 0.4, 0.36), vec3<f32>(0.5, 0.48, 0.42),
                                                      checker == 1));
    }
  }
  let inv = 1.0 / rd;
  for (var i = 0u; i < BOX_COUNT; i = i + 1u) {
    let t0 = (BOXES[2u * i].xyz - ro) * inv;
    let t1 = (BOXES[2u * i + 1u].xyz - ro) * inv;
    let lo = min(t0, t1);
    let hi = max(t0, t1);
    let near = max(max(lo.x, lo.y), lo.z);
    let far = min(min(hi.x, hi.y), hi.z);
    if (near <= far && near > 0.0 && near < hit.t) {
      var n = vec3<f32>(0.0, 0.0, -sign(rd.z));
      if (near == lo.x) {
        n = vec3<f32>(-sign(rd.x), 0.0, 0.0);
      } else if (near == lo.y) {
        n = vec3<f32>(0.0, -sign(rd.y), 0.0);
      }
      hit = Hit(near, n, BOXES[2u * i].w * vec3<f32>(0.75, 0.72, 0.68));
    }
  }
  return hit;
}

@fragment
fn fs_scene(in: VsOut) -> @location(0) vec4<f32> {
  let ndc = vec2<f32>(in.uv.x * 2.0 - 1.0, 1.0 - in.uv.y * 2.0);
  let near = frame.inv_view_proj * vec4<f32>(ndc, 0.0, 1.0);
  let far = frame.inv_view_proj * vec4<f32>(ndc, 1.0, 1.0);
  let ro = near.xyz / near.w;
  let rd = normalize(far.xyz / far.w - ro);
  let hit = trace_scene(ro, rd);
  var colour = frame.fog.rgb;
  if (hit.t < 1e29) {
    let world = ro + rd * hit.t;
    let shadow = shadow_factor(world, hit.n);
    let sun = frame.sun_color.rgb * frame.sun_dir.w * max(dot(hit.n, frame.sun_dir.xyz), 0.0) * shadow;
    let lit = point_lights_eval(world, hit.n, -rd, 32.0);
    colour = hit.albedo * (frame.ambient.rgb + sun + lit.diffuse) + 0.3 * lit.specular;
  }
  let mapped = colour / (1.0 + 0.25 * colour);
  return vec4<f32>(pow(mapped, vec3<f32>(1.0 / 2.2)), 1.0);
}
)";

gpu::Buffer storage_buffer(const gpu::Gpu& gpu, std::string_view label, WGPUBufferUsage usage, const void* data,
                           size_t size) {
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = usage | WGPUBufferUsage_CopyDst;
  descriptor.size = std::max<size_t>((size + 15) / 16 * 16, 64);
  auto buffer = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
  wgpuQueueWriteBuffer(gpu.queue().get(), buffer.get(), 0, data, size);
  return buffer;
}

std::string scene_text(std::span<const Box> boxes) {
  // A box far below the ground stands in for none (WGSL has no empty arrays).
  static constexpr Box kNone{{0.0F, -1e4F, 0.0F}, {1.0F, -1e4F + 1.0F, 1.0F}};
  const std::span<const Box> listed = boxes.empty() ? std::span<const Box>(&kNone, 1) : boxes;
  const auto number = [](float v) { return std::to_string(v); };
  std::string text = "const BOX_COUNT: u32 = " + std::to_string(listed.size()) + "u;\nconst BOXES = array<vec4<f32>, " +
                     std::to_string(listed.size() * 2) + ">(";
  for (size_t i = 0; i < listed.size(); ++i) {
    const Box& box = listed[i];
    // w of the first corner: the box's brightness, varied so neighbours stand apart.
    const float shade = 0.8F + 0.2F * static_cast<float>(i % 3) / 2.0F;
    text += "vec4<f32>(" + number(box.lo.x) + ", " + number(box.lo.y) + ", " + number(box.lo.z) + ", " + number(shade) +
            "), vec4<f32>(" + number(box.hi.x) + ", " + number(box.hi.y) + ", " + number(box.hi.z) + ", 1.0), ";
  }
  text += ");\n";
  text += kSceneWgsl;
  return text;
}

}  // namespace

Mat4 to_mat4(const glm::mat4& m) {
  Mat4 out{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) out[static_cast<size_t>(column * 4 + row)] = m[column][row];
  }
  return out;
}

std::expected<util::Target, std::string> draw_shadow_map(const gpu::Gpu& gpu, const glm::mat4& matrix,
                                                         std::span<const Box> boxes, uint32_t size) {
  util::Target map(gpu.device(), "shadow map", size, size, WGPUTextureFormat_Depth32Float, 1,
                   WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  auto module = compile_wgsl(gpu, "shadow casters", kCasterWgsl);
  if (!module) return std::unexpected(module.error());

  std::array<WGPUBindGroupLayoutEntry, 2> layout_entries{};
  layout_entries[0].binding = 0;
  layout_entries[0].visibility = WGPUShaderStage_Vertex;
  layout_entries[0].buffer.type = WGPUBufferBindingType_Uniform;
  layout_entries[1].binding = 1;
  layout_entries[1].visibility = WGPUShaderStage_Vertex;
  layout_entries[1].buffer.type = WGPUBufferBindingType_ReadOnlyStorage;
  WGPUBindGroupLayoutDescriptor layout_descriptor{};
  layout_descriptor.label = gpu::view_of("shadow casters");
  layout_descriptor.entryCount = layout_entries.size();
  layout_descriptor.entries = layout_entries.data();
  const auto group_layout =
      gpu::BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(gpu.device().get(), &layout_descriptor));
  const WGPUBindGroupLayout raw_layout = group_layout.get();
  WGPUPipelineLayoutDescriptor pipeline_layout_descriptor{};
  pipeline_layout_descriptor.label = gpu::view_of("shadow casters");
  pipeline_layout_descriptor.bindGroupLayoutCount = 1;
  pipeline_layout_descriptor.bindGroupLayouts = &raw_layout;
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &pipeline_layout_descriptor));

  WGPUDepthStencilState depth{};
  depth.format = WGPUTextureFormat_Depth32Float;
  depth.depthWriteEnabled = WGPUOptionalBool_True;
  depth.depthCompare = WGPUCompareFunction_Less;
  depth.stencilFront.compare = WGPUCompareFunction_Always;
  depth.stencilBack.compare = WGPUCompareFunction_Always;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of("shadow casters");
  descriptor.layout = pipeline_layout.get();
  descriptor.vertex.module = module->get();
  descriptor.vertex.entryPoint = gpu::view_of("vs_shadow");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = ~0U;
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto pipeline = gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(gpu.device().get(), &descriptor));
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) return std::unexpected(error->description);

  std::vector<std::array<float, 8>> casters;
  for (const Box& box : boxes) {
    casters.push_back({box.lo.x, box.lo.y, box.lo.z, 0.0F, box.hi.x, box.hi.y, box.hi.z, 0.0F});
  }
  if (casters.empty()) casters.push_back({});
  const Mat4 light = to_mat4(matrix);
  const gpu::Buffer uniform = storage_buffer(gpu, "light matrix", WGPUBufferUsage_Uniform, light.data(), sizeof(light));
  const gpu::Buffer storage = storage_buffer(gpu, "casters", WGPUBufferUsage_Storage, casters.data(),
                                             casters.size() * sizeof(casters[0]));
  std::array<WGPUBindGroupEntry, 2> entries{};
  entries[0].binding = 0;
  entries[0].buffer = uniform.get();
  entries[0].size = WGPU_WHOLE_SIZE;
  entries[1].binding = 1;
  entries[1].buffer = storage.get();
  entries[1].size = WGPU_WHOLE_SIZE;
  WGPUBindGroupDescriptor group_descriptor{};
  group_descriptor.label = gpu::view_of("shadow casters");
  group_descriptor.layout = group_layout.get();
  group_descriptor.entryCount = entries.size();
  group_descriptor.entries = entries.data();
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto group = gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(gpu.device().get(), &group_descriptor));

  WGPURenderPassDepthStencilAttachment attachment{};
  attachment.view = map.view().get();
  attachment.depthLoadOp = WGPULoadOp_Clear;
  attachment.depthStoreOp = WGPUStoreOp_Store;
  attachment.depthClearValue = 1.0F;
  WGPURenderPassDescriptor pass_descriptor{};
  pass_descriptor.label = gpu::view_of("shadow");
  pass_descriptor.depthStencilAttachment = &attachment;
  const auto encoder = make_encoder(gpu, "shadow");
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group.get(), 0, nullptr);
  wgpuRenderPassEncoderDraw(pass.get(), 36, boxes.empty() ? 0 : static_cast<uint32_t>(casters.size()), 0, 0);
  wgpuRenderPassEncoderEnd(pass.get());
  submit(gpu, encoder);
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) return std::unexpected(error->description);
  return map;
}

std::expected<LitScene, std::string> LitScene::make(const gpu::Gpu& gpu, const LitSceneInit& init,
                                                    WGPUTextureFormat format) {
  auto pass = FramePass::make(gpu, false, scene_text(init.boxes), "fs_scene", format);
  if (!pass) return std::unexpected("the lit scene's shader was refused: " + pass.error());
  LitScene scene(gpu, std::move(*pass));
  scene.camera_ = init.camera;
  scene.lights_ = init.lights;
  const camera::Camera& camera = init.camera;
  Frame& frame = scene.inputs_.frame;
  const glm::mat4 view_proj = camera.view_proj();
  const glm::vec3 eye = camera.eye();
  const glm::vec3 sun = glm::normalize(init.sun_dir);
  frame.view_proj = to_mat4(view_proj);
  frame.inv_view_proj = to_mat4(glm::inverse(view_proj));
  frame.camera_pos = {eye.x, eye.y, eye.z, camera.mode == camera::CameraMode::Perspective ? 1.0F : 0.0F};
  frame.sun_dir = {sun.x, sun.y, sun.z, init.sun_intensity};
  frame.sun_color = {init.sun_color.r, init.sun_color.g, init.sun_color.b, 0};
  frame.ambient = {init.ambient.r, init.ambient.g, init.ambient.b, 0};
  frame.fog = {init.sky.r, init.sky.g, init.sky.b, 0};
  frame.screen = {camera.viewport.x, camera.viewport.y, camera.zoom, init.shadow_strength};

  gpu::GuardDevice device(gpu.instance(), gpu.device(), gpu.queue());
  scene.light_buffers_ = lights::make_light_buffers(device);
  scene.grid_ = lights::upload_lights(gpu.queue(), scene.light_buffers_, camera, init.lights);
  frame.light_grid_origin = scene.grid_.origin_field();
  frame.light_grid_dims = scene.grid_.dims_field();
  scene.inputs_.point_light_buffer = scene.light_buffers_.lights;
  scene.inputs_.light_grid_buffer = scene.light_buffers_.grid;

  if (init.shadow_strength > 0.0F) {
    shadow::update_shadow_matrix(scene.shadow_, camera, sun);
    // The ground as a thin slab under the boxes, so the map holds what a terrain would draw.
    std::vector<Box> casters = init.boxes;
    const float e = scene.shadow_.half_extent * 4.0F;
    casters.push_back({{-e, -20.0F, -e}, {e, 0.0F, e}});
    auto map = draw_shadow_map(gpu, scene.shadow_.matrix, casters);
    if (!map) return std::unexpected("the shadow map was not drawn: " + map.error());
    scene.shadow_map_ = std::move(*map);
    scene.inputs_.shadow_map = scene.shadow_map_->view();
    frame.shadow_view_proj = to_mat4(scene.shadow_.matrix);
    frame.shadow_soft = {init.penumbra, shadow::kBlockerSearch, scene.shadow_.depth_span, scene.shadow_.texel_size};
  }
  scene.pass_.set_inputs(scene.inputs_);
  return scene;
}

void LitScene::upload_lights() { grid_ = lights::upload_lights(gpu_->queue(), light_buffers_, camera_, lights_); }

void LitScene::encode(const gpu::CommandEncoder& encoder, const gpu::TextureView& view) const {
  pass_.encode(encoder, view);
}

std::expected<Picture, std::string> render_lit_scene(const gpu::Gpu& gpu, const LitSceneInit& init) {
  auto scene = LitScene::make(gpu, init, WGPUTextureFormat_RGBA8Unorm);
  if (!scene) return std::unexpected(scene.error());
  const auto width = static_cast<uint32_t>(init.camera.viewport.x);
  const auto height = static_cast<uint32_t>(init.camera.viewport.y);
  const Target target = make_target(gpu, width, height, WGPUTextureFormat_RGBA8Unorm);
  const auto encoder = make_encoder(gpu, "lit scene");
  scene->encode(encoder, target.view);
  PendingReadback pending = encode_readback(gpu.device(), encoder, target.texture);
  submit(gpu, encoder);
  auto picture = finish_readback(gpu, std::move(pending));
  if (!picture) return std::unexpected("the frame could not be read back");
  return std::move(*picture);
}

namespace {

camera::Camera scene_camera(uint32_t width, uint32_t height, glm::vec3 target, float zoom, float yaw) {
  camera::Camera camera = camera::Camera::first({static_cast<float>(width), static_cast<float>(height)});
  camera.target = target;
  camera.zoom = zoom * static_cast<float>(height) / 720.0F;
  camera.yaw = yaw;
  camera.pitch = 0.85F;
  return camera;
}

std::vector<Box> scene_boxes() {
  return {{{-160, 0, -120}, {-80, 90, -40}},  {{60, 0, -150}, {120, 40, -90}},  {{140, 0, 40}, {170, 160, 70}},
          {{-60, 0, 80}, {40, 25, 130}},      {{-220, 0, 60}, {-190, 60, 90}}, {{0, 0, -20}, {20, 120, 0}}};
}

}  // namespace

LitSceneInit point_lights_scene(uint32_t width, uint32_t height, uint32_t count) {
  LitSceneInit init;
  init.camera = scene_camera(width, height, {0, 0, 0}, 1.4F, 0.3F);
  init.boxes = scene_boxes();
  init.sun_dir = {-0.3F, 0.8F, 0.4F};
  init.sun_color = {0.55F, 0.65F, 1.0F};
  init.sun_intensity = 0.08F;
  init.ambient = {0.02F, 0.025F, 0.045F};
  init.sky = {0.01F, 0.012F, 0.03F};
  init.shadow_strength = 0.6F;
  static constexpr std::array<glm::vec3, 8> kColours = {
      glm::vec3{1.0F, 0.35F, 0.1F}, {0.2F, 0.5F, 1.0F}, {0.3F, 1.0F, 0.35F}, {1.0F, 0.9F, 0.4F},
      {0.9F, 0.25F, 0.9F},         {0.2F, 1.0F, 1.0F}, {1.0F, 0.2F, 0.25F}, {0.85F, 0.85F, 1.0F}};
  for (uint32_t i = 0; i < count; ++i) {
    // The first eight on a ring through the boxes, more on rings further out.
    const uint32_t ring = i / 8;
    const float angle = static_cast<float>(i % 8) * 0.785398F + 0.4F * static_cast<float>(ring);
    const float distance = 185.0F + 55.0F * static_cast<float>(ring % 12);
    const float height_above = 18.0F + 10.0F * static_cast<float>(i % 3);
    init.lights.push_back({{distance * std::cos(angle), height_above, distance * std::sin(angle)},
                           kColours[i % 8] * 2.2F,
                           130.0F,
                           i % 2 == 0});
  }
  return init;
}

LitSceneInit shadow_scene(uint32_t width, uint32_t height, bool soft) {
  LitSceneInit init;
  init.camera = scene_camera(width, height, {0, 0, 0}, 1.4F, 0.3F);
  init.boxes = scene_boxes();
  // 40 degrees above the horizon, from the south-west.
  const float elevation = 0.6981317F;
  init.sun_dir = {-0.6F * std::cos(elevation), std::sin(elevation), 0.8F * std::cos(elevation)};
  init.sun_color = {1.0F, 0.95F, 0.85F};
  init.sun_intensity = 1.6F;
  init.ambient = {0.22F, 0.25F, 0.32F};
  init.sky = {0.5F, 0.65F, 0.85F};
  init.shadow_strength = 1.0F;
  init.penumbra = soft ? 0.04F : 0.0F;
  return init;
}

}  // namespace zarn_render::testing
