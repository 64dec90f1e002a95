// The time of day: from the hour and the map's own light, where the sun stands, whether the sun or the
// moon lights the world, and the colours of the light, ambient, haze, sky and night. Pure, any thread.
#pragma once

#include <optional>

#include <glm/glm.hpp>

namespace zarn_render::daylight {

// What the time of day starts from: the map's own light (from the lighting record) and the base
// haze and zenith colours of the sky.
struct Inputs {
  std::optional<glm::vec3> moon_dir;
  glm::vec3 sun_dir{0.0F, 1.0F, 0.0F};
  glm::vec3 sun_color{1.0F};
  float sun_intensity = 1;
  glm::vec3 ambient{0.0F};
  glm::vec3 base_fog{0.0F};
  glm::vec3 base_zenith{0.0F};
  float shadow_strength = 0;
};

struct Daylight {
  // Towards the sun itself (may point below the horizon).
  glm::vec3 sun{0.0F};
  // Towards the light in force (sun or moon).
  glm::vec3 light_dir{0.0F};
  glm::vec3 light_color{0.0F};
  float intensity = 0;
  glm::vec3 ambient{0.0F};
  glm::vec3 fog{0.0F};
  glm::vec3 zenith{0.0F};
  // Factor on the painted ground's sunlit term.
  glm::vec3 ground{0.0F};
  // Light the night sky adds to the painted ground.
  glm::vec3 night{0.0F};
  float shadow = 0;
  // Warm horizon glow at dawn and dusk, 0..1.
  float dusk = 0;
  // How dark it is, 0..1.
  float dark = 0;
  // A second night factor for the renderer's owner, 0..1.
  float nightfall = 0;
};

// The light at `hour` (wrapped into 0..24).
Daylight at(const Inputs& inputs, float hour);

}  // namespace zarn_render::daylight
