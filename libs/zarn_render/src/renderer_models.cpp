// The renderer's cockpit and unit models: installing the first-person cockpit with its kit, keeping
// its depth target at the frame's size, building the unit models with their skins, and whether a
// frame is ray traced.
#include <cstdlib>
#include <utility>

#include "zarn_base/log.hpp"
#include "zarn_render/renderer.hpp"

namespace zarn_render {
namespace {

constexpr std::string_view kUnitsStep = "the units' pipelines";
constexpr WGPUTextureFormat kCockpitDepthFormat = WGPUTextureFormat_Depth32Float;

// The error an error scope pair caught: the validation error when both caught one.
std::optional<gpu::DeviceError> pop_pair(gpu::GuardDevice& guard) {
  std::optional<gpu::DeviceError> validation = guard.pop_error_scope();
  std::optional<gpu::DeviceError> memory = guard.pop_error_scope();
  return validation ? std::move(validation) : std::move(memory);
}

}  // namespace

void Renderer::set_cockpit(const parts::CockpitModel* model) {
  cockpit_state.reset();
  cockpit.reset();
  if (model == nullptr) return;
  const gpu::Device& device = gpu.device();
  guard.push_error_scope(WGPUErrorFilter_OutOfMemory);
  guard.push_error_scope(WGPUErrorFilter_Validation);
  // A folder of cockpit shader texts makes a new kit every time, so edited texts are read again.
  const bool fresh_kit = std::getenv("ZARN_COCKPITS") != nullptr;
  if (fresh_kit || !cockpit_kit || cockpit_kit->samples() != samples) {
    cockpit_kit = makers.cockpit_kit ? makers.cockpit_kit(device, gpu.queue(), samples) : nullptr;
  }
  parts::Made<parts::CockpitRenderer> made;
  if (cockpit_kit && makers.cockpit) made = makers.cockpit(device, *model, *cockpit_kit);
  if (const std::optional<gpu::DeviceError> error = pop_pair(guard)) {
    zarn_base::log::logger("zarn_render")->error("cockpit: {}", error->description);
    cockpit_kit.reset();
    return;
  }
  cockpit = std::move(made);
}

bool Renderer::prepare_cockpit() {
  if (!cockpit_kit || cockpit_kit->samples() != samples) {
    cockpit.reset();
    return false;
  }
  if (!cockpit) return false;
  const std::array<uint32_t, 2> size = render_size;
  if (cockpit_depth && cockpit_depth_size == size) return true;
  guard.push_error_scope(WGPUErrorFilter_OutOfMemory);
  // This GPU layer has no transient attachments: the depth is an ordinary render attachment.
  cockpit_depth = util::Target(gpu.device(), "cockpit depth", size[0], size[1], kCockpitDepthFormat, samples,
                               WGPUTextureUsage_RenderAttachment);
  cockpit_depth_size = size;
  if (const std::optional<gpu::DeviceError> error = guard.pop_error_scope()) {
    zarn_base::log::logger("zarn_render")->error("cockpit: {}", error->description);
    cockpit_depth.reset();
    cockpit.reset();
    return false;
  }
  return true;
}

void Renderer::init_models_with_skins(const ModelSkins& skins) {
  const model::remaster::Palette no_palette{};
  model::TextureLibrary textures =
      model::TextureLibrary::build(gpu, skins.sets, skins.palette != nullptr ? *skins.palette : no_palette, skins.own,
                                   skins.enemy, skins.always_skinned, skins.used);
  Building building;
  auto made = building.step(kUnitsStep, [&]() -> std::expected<parts::Made<parts::ModelRenderer>, std::string> {
    if (!makers.models) return parts::Made<parts::ModelRenderer>{};
    return makers.models(gpu, frame_layout, samples, std::move(textures));
  });
  models.reset();
  if (made) {
    models = std::move(*made);
  } else {
    zarn_base::log::logger("zarn_render")->error("models: {}", made.error());
  }
  std::move(building).done(kUnitsStep);
}

bool Renderer::prepare_ray_tracing(const camera::Camera& camera) {
  const bool wanted = gpu::ray_tracing_wish(lighting.ray_tracing, std::getenv("ZARN_RAY_TRACING"));
  if (camera.mode != camera::CameraMode::Perspective || !wanted || !models) return false;
  if (!raytrace::any_piece_in_view(models->traced_view())) return false;
  if (!ray_tracing) return false;
  WGPULimits limits{};
  wgpuDeviceGetLimits(gpu.device().get(), &limits);
  const std::array<uint64_t, 2> bytes = models->library_bytes();
  if (bytes[0] > limits.maxStorageBufferBindingSize || bytes[1] > limits.maxStorageBufferBindingSize) {
    if (!ray_limit_warned) {
      ray_limit_warned = true;
      zarn_base::log::logger("zarn_render")
          ->warn(
              "ray tracing: loaded model buffers exceed this GPU's storage binding limit; using raster shadows and "
              "reflections with the same artwork");
    }
    return false;
  }
  if (ray_tracing->make_targets(gpu.device(), render_size[0], render_size[1])) rebuild_frame_groups();
  return true;
}

}  // namespace zarn_render
