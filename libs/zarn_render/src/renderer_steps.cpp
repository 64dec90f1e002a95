// The frame's steps that work on the renderer record.
#include "zarn_render/renderer.hpp"

namespace zarn_render {
namespace {

// The sky's ground liquid of a map without a water surface.
constexpr uint8_t kNoWaterSurface = 4;

}  // namespace

uint8_t Renderer::liquid_in_force() const {
  const uint8_t choice = lighting.water.liquid_override;
  if (choice != kLiquidOfMap) return choice;
  if (water_surface && water_surface->liquid_known()) return water_surface->liquid();
  return 0;
}

sky::SkyGround Renderer::sky_ground() const {
  if (!painted_ground) return {};
  const glm::vec3 tint = ground_look ? glm::vec3(ground_look->balance_gains[0], ground_look->balance_gains[1],
                                                 ground_look->balance_gains[2])
                                     : glm::vec3(1.0F);
  return {.color = *painted_ground * tint, .liquid = water_surface ? liquid_in_force() : kNoWaterSurface};
}

frame::FrameLighting Renderer::begin_frame_lighting(const camera::Camera& camera) const {
  return frame::begin_frame_lighting(lighting, camera, sky_ground(), world_sky);
}

std::optional<daylight::Daylight> Renderer::daylight(camera::CameraMode mode) const {
  return sky::daylight_for(lighting, mode, sky_ground(), world_sky);
}

sky::FrameSky Renderer::frame_sky(const frame::FrameLighting& frame_lighting, camera::CameraMode mode) const {
  return sky::frame_sky(frame_lighting.lighting, frame_lighting.day, mode, sky_ground(), world_sky);
}

lights::LightGrid Renderer::upload_lights(const camera::Camera& camera) {
  return lights::upload_lights(gpu.queue(), light_buffers, camera, frame_lights);
}

void Renderer::update_shadow_matrix(const camera::Camera& camera, glm::vec3 light) {
  shadow::update_shadow_matrix(shadow_state, camera, light);
}

reflection::MirrorDecision Renderer::prepare_reflections(const camera::Camera& camera,
                                                         const reflection::MirrorInputs& inputs) {
  if (!reflections) return reflection::decide_mirror(camera, inputs);
  return reflection::prepare_reflections_of(*reflections, gpu.device(), gpu.queue(), camera, inputs, terrain.get());
}

}  // namespace zarn_render
