// The renderer's lighting input, set by the renderer's owner (the game's frame, photo mode, films):
// the water settings, the sky, the time of day, the sun and ambient, fog, weather and quality
// switches. The renderer keeps it as given and derives each frame's effective lighting from it.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "zarn_config/graphics.hpp"

namespace zarn_render {

// The liquid shown in the sea: 0 water, 1 acid, 2 lava, 3 none shown.
inline constexpr uint8_t kLiquidOfMap = 4;

struct WaterSettings {
  // The colour deep water scatters (linear); the map's measured colour when absent.
  std::optional<glm::vec3> body_color;
  float clarity = 0;
  // Maximum opacity of the water body, 0..1.
  float opacity = 0;
  float wave_strength = 0;
  float foam = 0;
  float caustics = 0;
  // The reflectance added where the water mirrors the world.
  float reflectivity = 0;
  bool show = true;
  // 0 water, 1 acid, 2 lava, 3 none shown; kLiquidOfMap takes the map's own liquid.
  uint8_t liquid_override = kLiquidOfMap;
};

struct Lighting {
  WaterSettings water;
  // The sky's colour straight up, in place of the derived one.
  std::optional<glm::vec3> zenith_override;
  // How strongly the painted ground's hue tints the sky (0..1).
  float ground_hue = 0;
  float cloud_cover = 0;
  // World units per second.
  float cloud_drift = 0;
  // Angular radius of the sun disc, degrees.
  float sun_disc_degrees = 0;
  // How far the extended ground reaches beyond the map's edges (world units).
  float ground_reach = 0;
  // The sky and the ground beyond the map are drawn.
  bool sky = false;
  // A battle with the void beyond the map.
  bool void_beyond = false;
  // Time of day, an hour (0..24); none keeps the map's own light.
  std::optional<float> hour;
  // Direction towards the moon; derived from the sun when absent.
  std::optional<glm::vec3> moon_dir;
  float baked_occlusion = 0;
  float contact_occlusion = 0;
  float near_ground_darkening = 0;
  bool ambient_occlusion = false;
  // Direction towards the sun.
  glm::vec3 sun_dir{0.0F, 1.0F, 0.0F};
  glm::vec3 sun_color{1.0F};
  float sun_intensity = 1;
  glm::vec3 ambient{0.0F};
  float terrain_relight = 0;
  float shadow_strength = 0;
  glm::vec3 fog_color{0.0F};
  float fog_density = 0;
  float cloud_shadow_strength = 0;
  // The sky-and-ground share of the ambient light.
  float sky_light = 0;
  float smoke_fade_height = 0;
  // 0..1.
  float overcast = 0;
  float relief_shadow_strength = 0;
  // World xz.
  glm::vec2 wind{0.0F};
  float tree_sway = 0;
  float ground_movement = 0;
  float wetness = 0;
  float rain = 0;
  // Penumbra width per unit of caster height.
  float penumbra = 0;
  float surface_detail = 0;
  bool ray_tracing = false;
  zarn_config::Reflections reflections = zarn_config::Reflections::Off;
};

}  // namespace zarn_render
