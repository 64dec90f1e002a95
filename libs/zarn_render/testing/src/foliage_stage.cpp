#include "zarn_render/testing/foliage_stage.hpp"

#include <cstring>

#include <glm/glm.hpp>

#include "zarn_render/layer.hpp"
#include "zarn_render/testing/lit_scene.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::testing {
namespace {

constexpr WGPUTextureFormat kColourFormat = WGPUTextureFormat_RGBA8Unorm;
constexpr WGPUTextureFormat kDepthFormat = WGPUTextureFormat_Depth32Float;
constexpr std::string_view kNoFragment = R"(
@fragment
fn fs_none() -> @location(0) vec4<f32> {
  return vec4<f32>(0.0);
}
)";

}  // namespace

Frame foliage_frame(const camera::Camera& camera) {
  Frame frame{};
  const glm::mat4 view_proj = camera.view_proj();
  const glm::vec3 eye = camera.eye();
  frame.view_proj = to_mat4(view_proj);
  frame.inv_view_proj = to_mat4(glm::inverse(view_proj));
  frame.shadow_view_proj = frame.view_proj;
  frame.camera_pos = {eye.x, eye.y, eye.z, camera.mode == camera::CameraMode::Perspective ? 1.0F : 0.0F};
  const glm::vec3 sun = glm::normalize(glm::vec3(0.5F, 0.8F, 0.3F));
  frame.sun_dir = {sun.x, sun.y, sun.z, 1.0F};
  frame.sun_color = {1.0F, 0.95F, 0.9F, 0.0F};
  frame.ambient = {0.35F, 0.38F, 0.45F, 0.0F};
  frame.daylight = {1.0F, 1.0F, 1.0F, 0.0F};
  frame.screen = {camera.viewport.x, camera.viewport.y, camera.zoom, 0.0F};
  return frame;
}

std::expected<FoliageStage, std::string> FoliageStage::make(const gpu::Gpu& gpu, uint32_t samples,
                                                            std::optional<foliage::FoliageLibrary> library) {
  FoliageStage stage;
  stage.gpu_ = &gpu;
  stage.samples_ = samples;
  stage.guard_ = std::make_unique<gpu::GuardDevice>(gpu.instance(), gpu.device(), gpu.queue());
  auto frame = FramePass::make(gpu, false, kNoFragment, "fs_none", kColourFormat);
  if (!frame) return std::unexpected(frame.error());
  stage.frame_ = std::make_unique<FramePass>(std::move(*frame));
  auto renderer = library ? foliage::FoliageRenderer::make_with(*stage.guard_, std::move(*library),
                                                                 foliage::builtin_layer_pictures(),
                                                                 stage.frame_->layout(), kColourFormat, samples)
                          : foliage::FoliageRenderer::make(*stage.guard_, stage.frame_->layout(), kColourFormat, samples);
  if (!renderer) return std::unexpected(renderer.error());
  stage.renderer_ = std::make_unique<foliage::FoliageRenderer>(std::move(*renderer));
  return stage;
}

std::expected<util::Target, std::string> FoliageStage::render(const FoliageShot& shot, bool new_inputs) {
  const gpu::Gpu& gpu = *gpu_;
  if (new_inputs || !inputs_set_) frame_->set_inputs(shot.inputs);
  inputs_set_ = true;
  renderer_->prepare(*guard_, shot.instances, shot.sight, shot.full_shadows);
  const auto width = static_cast<uint32_t>(shot.camera.viewport.x);
  const auto height = static_cast<uint32_t>(shot.camera.viewport.y);
  const bool scene = shot.pass == foliage::Pass::Scene;
  const bool shadow = shot.pass == foliage::Pass::Shadow;
  const uint32_t samples = scene ? samples_ : 1;
  const WGPUTextureUsage attachment = WGPUTextureUsage_RenderAttachment;
  const util::Target colour(gpu.device(), "foliage stage colour", width, height, kColourFormat, samples,
                            samples > 1 ? attachment : attachment | WGPUTextureUsage_CopySrc);
  const util::Target resolved(gpu.device(), "foliage stage resolved", width, height, kColourFormat, 1,
                              attachment | WGPUTextureUsage_CopySrc);
  const util::Target depth(gpu.device(), "foliage stage depth", width, height, kDepthFormat, samples,
                           attachment | WGPUTextureUsage_CopySrc);

  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto encoder = make_encoder(gpu, "foliage stage");
  WGPURenderPassColorAttachment colour_attachment{};
  colour_attachment.view = colour.view().get();
  colour_attachment.resolveTarget = samples > 1 ? resolved.view().get() : nullptr;
  colour_attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour_attachment.loadOp = WGPULoadOp_Clear;
  colour_attachment.storeOp = WGPUStoreOp_Store;
  colour_attachment.clearValue = {shot.clear[0], shot.clear[1], shot.clear[2], shot.clear[3]};
  WGPURenderPassDepthStencilAttachment depth_attachment{};
  depth_attachment.view = depth.view().get();
  depth_attachment.depthLoadOp = WGPULoadOp_Clear;
  depth_attachment.depthStoreOp = WGPUStoreOp_Store;
  depth_attachment.depthClearValue = 1.0F;
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of("foliage stage");
  descriptor.colorAttachmentCount = shadow ? 0 : 1;
  descriptor.colorAttachments = shadow ? nullptr : &colour_attachment;
  descriptor.depthStencilAttachment = &depth_attachment;
  {
    const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, frame_->group().get(), 0, nullptr);
    const foliage::FoliagePipelines& p = renderer_->pipelines();
    const auto batches = renderer_->batches(shot.pass);
    if (scene) {
      renderer_->draw_with(pass, p.opaque, p.cutout, batches);
    } else if (shadow) {
      renderer_->draw_with(pass, p.shadow, p.shadow_cutout, batches);
    } else {
      renderer_->draw_with(pass, p.opaque_reflection, p.cutout_reflection, batches);
    }
    wgpuRenderPassEncoderEnd(pass.get());
  }
  submit(gpu, encoder);
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected(error->description);
  }
  if (shadow) return depth;
  return samples > 1 ? resolved : colour;
}

std::expected<void, std::string> FoliageStage::draw(const FoliageShot& shot) {
  auto target = render(shot, false);
  if (!target) return std::unexpected(target.error());
  wait_idle(*gpu_);
  return {};
}

std::expected<Picture, std::string> FoliageStage::shoot(const FoliageShot& shot) {
  auto target = render(shot, true);
  if (!target) return std::unexpected(target.error());
  auto texels = read_texels(*gpu_, target->texture(), 4);
  if (!texels) return std::unexpected(texels.error());
  Picture picture{std::move(*texels), target->width(), target->height()};
  if (shot.pass == foliage::Pass::Shadow) {
    // Depth as a picture: red 255 where something was drawn, else 0.
    for (std::size_t i = 0; i + 4 <= picture.rgba.size(); i += 4) {
      float d = 1.0F;
      std::memcpy(&d, &picture.rgba[i], sizeof d);
      const uint8_t drawn = d < 1.0F ? 255 : 0;
      picture.rgba[i] = drawn;
      picture.rgba[i + 1] = picture.rgba[i + 2] = 0;
      picture.rgba[i + 3] = 255;
    }
  }
  return picture;
}

FoliageShot foliage_rows_shot(const foliage::FoliageRenderer& renderer, uint32_t width, uint32_t height) {
  const std::vector<std::vector<std::string>> rows = {
      {"broadleaf_a", "conifer_a", "jungle_canopy_a", "tropical_a", "dead_broadleaf_a"},
      {"bush_a", "fern_a", "tuber_a", "gasbag_a", "tendrils_a"},
      {"boulder_round", "spire_a", "hoodoos_a", "block_a", "stump_a"},
      {"crystal_a", "shards_a", "ice_a", "node_a", "ice_tree_a"},
      {"car_a", "truck_a", "pipe_run", "barrier_a", "relay_a"},
      {"snowpine_a", "festive_fir_a", "snowman_a", "presents_a", "cottage_a"},
  };
  constexpr float kColumn = 64.0F;
  constexpr float kRow = 80.0F;
  constexpr float kColumns = 15.0F;
  FoliageShot shot;
  shot.camera.mode = camera::CameraMode::Classic;
  shot.camera.viewport = {static_cast<float>(width), static_cast<float>(height)};
  shot.camera.zoom = static_cast<float>(width) / (kColumn * (kColumns + 1.0F));
  shot.camera.target = {0.0F, 0.0F, -20.0F};
  shot.inputs.frame = foliage_frame(shot.camera);
  shot.clear = {0.32, 0.36, 0.30, 1.0};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t m = 0; m < rows[r].size(); ++m) {
      const auto found = renderer.names().find(rows[r][m]);
      if (found == renderer.names().end()) continue;
      const foliage::FoliageModel& model = renderer.models()[found->second];
      for (int level = 0; level < 3; ++level) {
        foliage::FoliageInstance instance;
        instance.model = found->second;
        instance.lod = static_cast<float>(level);
        instance.fade = 1.0F;
        const float column = static_cast<float>(m * 3 + static_cast<std::size_t>(level)) - (kColumns - 1.0F) / 2.0F;
        instance.pos = {column * kColumn, 0.0F, (static_cast<float>(r) - 2.5F) * kRow};
        instance.yaw = 0.4F;
        instance.leaf = {0.12F, 0.32F, 0.08F, 0.0F};
        instance.bark = {0.30F, 0.22F, 0.14F, 0.0F};
        instance.extra = {model.height, 0.0F, 0.0F, 0.0F};
        instance.light = {0.3F, 0.6F, 1.0F, 0.0F};
        if (r == 3) instance.leaf = {0.35F, 0.55F, 0.85F, 0.0F};  // crystals take the leaf colour
        if (model.own) {
          if (model.own->leaf) instance.leaf = {(*model.own->leaf)[0], (*model.own->leaf)[1], (*model.own->leaf)[2], 0};
          instance.snow = model.own->snow;
        }
        // Shrink the tall ones so every row fits its band.
        const float fit = std::min(1.0F, kRow * 0.9F / std::max(model.height, 1.0F));
        instance.scale = {fit, fit, fit};
        shot.instances.push_back(instance);
      }
    }
  }
  return shot;
}

}  // namespace zarn_render::testing
