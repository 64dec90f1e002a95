// Filling the frame uniform: the frame's effective lighting (`begin_frame_lighting`), the `Frame`
// record filled field by field from the camera, the lighting, the light grid, the shadow fit and what
// the map and the sky measured (`fill_frame`, a pure function), the mirror pass's copy
// (`reflection_frame`) and the one queue write per copy (`write_frame_uniform`). Main thread for the
// write; the filling is pure, any thread.
#pragma once

#include <optional>

#include <glm/glm.hpp>

#include "zarn_render/camera.hpp"
#include "zarn_render/daylight.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/lighting.hpp"
#include "zarn_render/lights.hpp"
#include "zarn_render/shadow.hpp"
#include "zarn_render/sky.hpp"

namespace zarn_render::frame {

// The eye's distance in front of the haze: los.w = d + kHazeStart.
inline constexpr float kHazeStart = 900.0F;
// The scale K of the cloud map's compressed mapping (clouds.y).
inline constexpr float kCloudMapScale = 2500.0F;

// The frame's effective lighting: the given lighting with the daylight's light direction, colour,
// intensity, ambient and shadow strength in place when a daylight applies, and that daylight.
struct FrameLighting {
  Lighting lighting;
  std::optional<daylight::Daylight> day;
};

FrameLighting begin_frame_lighting(const Lighting& given, const camera::Camera& camera, const sky::SkyGround& ground,
                                   const sky::WorldSky& world);

// The five pass switches of a frame.
struct PassSwitches {
  bool contact_occlusion = false;
  bool cloud_shadows = false;
  bool heat_haze = false;
  bool mirror = false;
  bool ray_traced = false;
};

// The map's water surface as the uniform reads it.
struct WaterSurfaceInputs {
  // The colour deep water scatters (linear).
  glm::vec3 body_color{0.0F};
  // Maximum opacity of the water body.
  float opacity = 0;
};

// What the map, the sky, the fog of war and the renderer's other parts give the uniform, as plain
// values. Zero-initialised it is the state before a map is loaded.
struct FrameScene {
  // A map is loaded: its sea level and its extent in world units (cells x 16).
  bool map_loaded = false;
  float sea_level = 0;
  glm::vec2 map_size{0.0F};
  // The water surface, when the map has one, and the map's own liquid (0 water .. 3 none shown).
  std::optional<WaterSurfaceInputs> water_surface;
  uint8_t map_liquid = 0;
  // The painted colours measured at map load: under the water (when the sea bed was measured) and the
  // beach beside it (when one was found), linear.
  std::optional<glm::vec3> painted_water;
  std::optional<glm::vec3> painted_beach;
  // The fog of war: 1 / the texture's world extent, whether it is active, its mean brightness.
  glm::vec2 los_inv_extent{0.0F};
  bool fog_of_war = false;
  float fog_mean = 0;
  // The extended ground's mesh exists.
  bool extended_ground = false;
  // The map's offset of the cloud field and the cloud map's centre (world units).
  glm::vec2 cloud_offset{0.0F};
  glm::vec2 cloud_centre{0.0F};
  // The contact occlusion map's minimum corner and 1 / its world size.
  glm::vec2 ao_map_corner{0.0F};
  float ao_map_inv_size = 0;
  // The share of the map's height samples below sea level.
  float below_sea_share = 0;
  // The mean painted ground colour (when measured) and the world's ground tint.
  std::optional<glm::vec3> ground_mean;
  glm::vec3 ground_tint{1.0F};
  // The relief shadow's clearance map: present, cells along x and z and its texel size.
  bool relief_shadow = false;
  glm::vec2 clearance_cells{0.0F};
  float clearance_texel = 0;
  // 0 none, 1 the overlay's colours, 2 heights.
  float overlay = 0;
  bool colour_blind = false;
  bool own_art_style = false;
  // The unit model renderer exists (shadows are cast only then).
  bool unit_models = false;
  // The heat haze's strength, and whether the renderer suppresses it.
  float heat_haze = 0;
  bool haze_suppressed = false;
  bool ground_still = false;
  sky::SkyGround sky_ground;
  sky::WorldSky world_sky;
  std::array<Vec4, 3> world_grade{};
  // How far the wind has carried what drifts on it (world xz).
  glm::vec2 drift{0.0F};
};

// The uniform of the scene camera's passes. `time` in seconds.
Frame fill_frame(const camera::Camera& camera, const FrameLighting& lighting, const lights::LightGrid& grid,
                 const shadow::ShadowState& shadow, const FrameScene& scene, const PassSwitches& passes, float time);

// The mirror pass's copy: view_proj reflected across the sea plane (y -> 2 sea - y), its inverse, the
// eye mirrored below the water and billboard_up of the mirrored view.
Frame reflection_frame(const Frame& frame, const camera::Camera& camera, float sea_level);

// Fills the uniform, writes it to `uniform` in one queue write and, when the mirror pass runs, fills
// and writes the reflection copy to `reflection_uniform`. Returns the scene camera's uniform.
Frame write_frame_uniform(const gpu::Queue& queue, const gpu::Buffer& uniform, const gpu::Buffer& reflection_uniform,
                          const camera::Camera& camera, const FrameLighting& lighting, const lights::LightGrid& grid,
                          const shadow::ShadowState& shadow, const FrameScene& scene, const PassSwitches& passes,
                          float time);

// The frame time: seconds wrapped into 0..65536.
float wrap_frame_time(double seconds);
// The wind drift after a step of `dt` seconds: wind x min(dt, 0.25) added for a positive dt; back to
// zero when a component's magnitude exceeds 65536.
glm::vec2 advance_drift(glm::vec2 drift, glm::vec2 wind, float dt);

}  // namespace zarn_render::frame
