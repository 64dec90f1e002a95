// Sky colours: the preset a world's name chooses (`world_sky`), the base haze and zenith colours from
// the lighting and the painted ground (`sky_colors`), and each frame's daylight and sky as the
// renderer derives them from its lighting record. Pure, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/glm.hpp>

#include "zarn_render/camera.hpp"
#include "zarn_render/daylight.hpp"
#include "zarn_render/lighting.hpp"

namespace zarn_render::sky {

// The character of a world's sky, chosen once per world.
struct WorldSky {
  glm::vec3 blend_color{0.0F};
  float blend = 0;
  glm::vec3 zenith_mul{0.0F};
  glm::vec3 horizon_mul{0.0F};
  float cloud_cover = 0;
  // Multiplies the fog density.
  float haze = 0;
  // 0..1.
  float airless = 0;
  // 1 when the battle is in space.
  float space = 0;
  bool operator==(const WorldSky&) const = default;
};

// The preset of the first keyword group found anywhere in the world's name (ASCII letters lowered).
WorldSky world_sky(std::string_view world_name);

// The liquid of the measured ground: 0 water, 1 acid, 2 lava, 3 none, 4 the map has no water surface,
// 5 no ground colour was measured.
inline constexpr uint8_t kGroundUnmeasured = 5;
inline constexpr uint8_t kLiquidLava = 2;

// The painted ground as the sky sees it: its mean colour times the world's ground tint, and the liquid.
struct SkyGround {
  glm::vec3 color{0.0F};
  uint8_t liquid = kGroundUnmeasured;
};

struct SkyColors {
  glm::vec3 fog{0.0F};
  glm::vec3 zenith{0.0F};
};

// The base haze and zenith colours from the lighting's zenith override and ground-hue strength.
SkyColors sky_colors(const Lighting& lighting, glm::vec3 fog_color, glm::vec3 ambient, const SkyGround& ground,
                     const WorldSky& world);

// The frame's daylight: none unless the lighting has a time of day and the camera is the perspective one.
std::optional<daylight::Daylight> daylight_for(const Lighting& lighting, camera::CameraMode mode,
                                               const SkyGround& ground, const WorldSky& world);

struct FrameSky {
  glm::vec3 fog{0.0F};
  glm::vec3 zenith{0.0F};
  // The weather's tint of the light.
  glm::vec3 tint{1.0F};
};

// The frame's final haze and zenith colours and the weather tint, from the frame's effective lighting
// and its daylight (when one applies).
FrameSky frame_sky(const Lighting& frame_lighting, const std::optional<daylight::Daylight>& day,
                   camera::CameraMode mode, const SkyGround& ground, const WorldSky& world);

}  // namespace zarn_render::sky
