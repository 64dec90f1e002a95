#include "zarn_render/testing/terrain_scene.hpp"

#include <glm/gtc/type_ptr.hpp>

#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/terrain_detail.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/testing/lit_scene.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::testing {

Frame terrain_frame(const camera::Camera& camera, float beyond) {
  const glm::mat4 view_proj = camera.view_proj();
  const glm::vec3 eye = camera.eye();
  Frame frame{};
  frame.view_proj = to_mat4(view_proj);
  frame.inv_view_proj = to_mat4(glm::inverse(view_proj));
  const bool perspective = camera.mode == camera::CameraMode::Perspective;
  frame.camera_pos = {eye.x, eye.y, eye.z, perspective ? 1.0F : 0.0F};
  frame.sky = {0.0F, 0.0F, camera.far_plane(), beyond > 0.0F ? 1.0F : 0.0F};
  frame.ground_beyond = {beyond, 0.0F, 0.0F, 0.0F};
  frame.los = {0.0F, 0.0F, 0.0F, camera.distance() + 900.0F};
  frame.sun_dir = {0.0F, 1.0F, 0.0F, 1.0F};
  frame.sun_color = {1.0F, 1.0F, 1.0F, 0.35F};
  frame.daylight = {1.0F, 1.0F, 1.0F, 0.0F};
  frame.fog = {0.55F, 0.62F, 0.7F, 0.0F};
  return frame;
}

camera::Camera classic_camera(uint32_t width, uint32_t height, glm::vec3 target, float zoom) {
  camera::Camera camera = camera::Camera::first(glm::vec2(width, height));
  camera.mode = camera::CameraMode::Classic;
  camera.target = target;
  camera.zoom = zoom;
  return camera;
}

std::expected<std::unique_ptr<TerrainScene>, std::string> TerrainScene::make(const gpu::Gpu& gpu,
                                                                             const TerrainFixture& fixture,
                                                                             WGPUTextureFormat format) {
  std::unique_ptr<TerrainScene> scene(new TerrainScene(gpu));
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  scene->detail_.emplace(gpu.device(), gpu.queue());
  const auto layout = terrain::TerrainPipeline::bind_group_layout(gpu.device());
  scene->pipeline_ = terrain::TerrainPipeline::create(gpu.device(), scene->bindings_.layout(), layout,
                                                      scene->detail_->layout(), scene->detail_->bind_group(),
                                                      format, 1);
  auto terrain = terrain::TerrainGpu::create(gpu.device(), gpu.queue(), layout, fixture.map, fixture.palette);
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected("the terrain was refused: " + error->description);
  }
  if (!terrain) return std::unexpected(terrain.error());
  scene->terrain_.emplace(std::move(*terrain));
  scene->set_frame(Frame{});
  return scene;
}

void TerrainScene::encode(const gpu::CommandEncoder& encoder, const gpu::TextureView& colour,
                          const gpu::TextureView& depth, const camera::GroundRect& rect, const sky::SkirtMesh* skirt) {
  terrain_->cull(gpu_->queue(), rect.min_x, rect.min_z, rect.max_x, rect.max_z);
  WGPURenderPassColorAttachment attachment{};
  attachment.view = colour.get();
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  attachment.clearValue = {0.0, 0.0, 0.0, 0.0};
  WGPURenderPassDepthStencilAttachment depth_attachment{};
  depth_attachment.view = depth.get();
  depth_attachment.depthLoadOp = WGPULoadOp_Clear;
  depth_attachment.depthStoreOp = WGPUStoreOp_Store;
  depth_attachment.depthClearValue = 1.0F;
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of("terrain scene");
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  descriptor.depthStencilAttachment = &depth_attachment;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, bindings_.group().get(), 0, nullptr);
  terrain_->draw(pass, pipeline_);
  if (skirt != nullptr) {
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 2, pipeline_.detail_group().get(), 0, nullptr);
    skirt->draw(pass, pipeline_.skirt(), terrain_->bind_group());
  }
  wgpuRenderPassEncoderEnd(pass.get());
}

std::expected<std::vector<Rgba>, std::string> TerrainScene::draw(
    uint32_t width, uint32_t height,
    const std::function<void(const gpu::CommandEncoder&, const Target&, const util::Target&)>& encode) {
  const gpu::Gpu& gpu = *gpu_;
  const Target colour = make_target(gpu, width, height, WGPUTextureFormat_RGBA32Float);
  const util::Target depth(gpu.device(), "depth", width, height, sky::kSceneDepthFormat, 1,
                           WGPUTextureUsage_RenderAttachment);
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto encoder = make_encoder(gpu, "terrain scene");
  encode(encoder, colour, depth);
  submit(gpu, encoder);
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) return std::unexpected(error->description);
  return read_floats(gpu, colour.texture);
}

std::expected<std::vector<Rgba>, std::string> TerrainScene::render(uint32_t width, uint32_t height,
                                                                   const camera::GroundRect& rect,
                                                                   const sky::SkirtMesh* skirt) {
  return draw(width, height, [&](const gpu::CommandEncoder& encoder, const Target& colour, const util::Target& depth) {
    encode(encoder, colour.view, depth.view(), rect, skirt);
  });
}

std::expected<std::vector<Rgba>, std::string> TerrainScene::render_reflection(uint32_t width, uint32_t height,
                                                                              const camera::GroundRect& rect) {
  terrain_->cull_reflection(gpu_->queue(), rect.min_x, rect.min_z, rect.max_x, rect.max_z);
  return draw(width, height, [&](const gpu::CommandEncoder& encoder, const Target& colour, const util::Target& depth) {
    WGPURenderPassColorAttachment attachment{};
    attachment.view = colour.view.get();
    attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    attachment.loadOp = WGPULoadOp_Clear;
    attachment.storeOp = WGPUStoreOp_Store;
    WGPURenderPassDepthStencilAttachment depth_attachment{};
    depth_attachment.view = depth.view().get();
    depth_attachment.depthLoadOp = WGPULoadOp_Clear;
    depth_attachment.depthStoreOp = WGPUStoreOp_Store;
    depth_attachment.depthClearValue = 1.0F;
    WGPURenderPassDescriptor descriptor{};
    descriptor.label = gpu::view_of("terrain reflection");
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &attachment;
    descriptor.depthStencilAttachment = &depth_attachment;
    const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, bindings_.group().get(), 0, nullptr);
    terrain_->draw_reflection(pass, pipeline_);
    wgpuRenderPassEncoderEnd(pass.get());
  });
}

namespace {
constexpr std::string_view kCaseWrapper = R"(
@fragment
fn fs_case(@builtin(position) position: vec4<f32>) -> @location(0) vec4<f32> {
  return case_value(u32(position.x));
}
)";
}  // namespace

std::expected<std::vector<Rgba>, std::string> evaluate_terrain_cases(const gpu::Gpu& gpu, const terrain::TerrainGpu& terrain,
                                                                     const Frame& frame, std::string_view cases,
                                                                     uint32_t count, bool far_land,
                                                                     const terrain_detail::TerrainDetail* detail) {
  const std::string tables = terrain_detail::material_tables_wgsl();
  std::vector<std::string_view> pieces = {shaders::wgsl::fullscreen, shaders::wgsl::noise,
                                          shaders::builtin("terrain_common.wgsl").value_or(""),
                                          shaders::builtin("water_common.wgsl").value_or("")};
  if (detail != nullptr) {
    pieces.insert(pieces.end(), {std::string_view(tables), shaders::builtin("terrain_detail.wgsl").value_or(""),
                                 shaders::builtin("terrain_shading.wgsl").value_or("")});
  }
  pieces.insert(pieces.end(), {cases, kCaseWrapper});
  const std::string source = shaders::assemble({.common = true, .far_land = far_land, .pieces = pieces}, false);
  auto module = compile_wgsl(gpu, "terrain cases", source);
  if (!module) return std::unexpected(module.error());
  FrameBindings bindings(gpu, false);
  bindings.set_inputs({.frame = frame});
  const auto layout = terrain::TerrainPipeline::bind_group_layout(gpu.device());
  std::vector<WGPUBindGroupLayout> layouts{bindings.layout().get(), layout.get()};
  if (detail != nullptr) layouts.push_back(detail->layout().get());
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.bindGroupLayoutCount = layouts.size();
  layout_descriptor.bindGroupLayouts = layouts.data();
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &layout_descriptor));
  auto pipeline = make_pipeline(gpu, {.label = "terrain cases",
                                      .module = module->get(),
                                      .layout = pipeline_layout.get(),
                                      .fragment_entry = "fs_case",
                                      .format = WGPUTextureFormat_RGBA32Float});
  if (!pipeline) return std::unexpected(pipeline.error());
  const auto target = make_target(gpu, count, 1, WGPUTextureFormat_RGBA32Float);
  const auto encoder = make_encoder(gpu, "terrain cases");
  WGPURenderPassColorAttachment attachment{};
  attachment.view = target.view.get();
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDescriptor descriptor{};
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &attachment;
  {
    const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline->get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, bindings.group().get(), 0, nullptr);
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, terrain.bind_group().get(), 0, nullptr);
    if (detail != nullptr) wgpuRenderPassEncoderSetBindGroup(pass.get(), 2, detail->bind_group().get(), 0, nullptr);
    wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(pass.get());
  }
  submit(gpu, encoder);
  return read_floats(gpu, target.texture);
}

}  // namespace zarn_render::testing
