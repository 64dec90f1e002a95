#include "zarn_render/frame_uniform.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

namespace zarn_render::frame {
namespace {

using camera::CameraMode;

constexpr float kBillboardUp = 0.894F;

Vec4 v4(glm::vec3 v, float w) { return {v.x, v.y, v.z, w}; }
Vec4 v4(float x, float y, float z, float w) { return {x, y, z, w}; }

Mat4 m4(const glm::mat4& m) {
  Mat4 out{};
  std::memcpy(out.data(), &m[0][0], sizeof(out));
  return out;
}

glm::mat4 glm_of(const Mat4& m) {
  glm::mat4 out;
  std::memcpy(&out[0][0], m.data(), sizeof(m));
  return out;
}

float clamp01(float x) { return std::clamp(x, 0.0F, 1.0F); }

float smoothstep01(float x) {
  x = clamp01(x);
  return x * x * (3.0F - 2.0F * x);
}

glm::vec3 normalised_or_up(glm::vec3 v) {
  const float length = glm::length(v);
  return length > 0.0F && std::isfinite(length) ? v / length : glm::vec3{0.0F, 1.0F, 0.0F};
}

// One sprite pixel up on screen for a perspective view at `yaw` and pitch `p`.
glm::vec3 perspective_billboard_up(float yaw, float p) {
  const glm::vec3 up{std::sin(yaw) * std::sin(p), std::cos(p), -std::cos(yaw) * std::sin(p)};
  const float length = glm::length(up);
  if (!(length > 1e-6F) || !std::isfinite(length)) return {0.0F, kBillboardUp, 0.0F};
  return kBillboardUp * up / length;
}

void write_uniform(const gpu::Queue& queue, const gpu::Buffer& buffer, const Frame& frame) {
  const auto bytes = frame_bytes(frame);
  wgpuQueueWriteBuffer(queue.get(), buffer.get(), 0, bytes.data(), bytes.size());
}

}  // namespace

FrameLighting begin_frame_lighting(const Lighting& given, const camera::Camera& camera, const sky::SkyGround& ground,
                                   const sky::WorldSky& world) {
  FrameLighting result{given, sky::daylight_for(given, camera.mode, ground, world)};
  if (result.day) {
    result.lighting.sun_dir = result.day->light_dir;
    result.lighting.sun_color = result.day->light_color;
    result.lighting.sun_intensity = result.day->intensity;
    result.lighting.ambient = result.day->ambient;
    result.lighting.shadow_strength = result.day->shadow;
  }
  return result;
}

Frame fill_frame(const camera::Camera& camera, const FrameLighting& frame_lighting, const lights::LightGrid& grid,
                 const shadow::ShadowState& shadow, const FrameScene& scene, const PassSwitches& passes, float time) {
  const Lighting& l = frame_lighting.lighting;
  const auto& day = frame_lighting.day;
  const bool perspective = camera.mode == CameraMode::Perspective;
  const bool sky_on = perspective && l.sky;
  const float g = perspective ? clamp01(l.overcast) : 0.0F;
  const sky::FrameSky frame_sky = sky::frame_sky(l, day, camera.mode, scene.sky_ground, scene.world_sky);
  const glm::vec3 t = frame_sky.tint;
  const float d = camera.distance();
  const float p = camera.effective_pitch();
  const glm::vec3 light_dir = normalised_or_up(l.sun_dir);

  Frame f{};
  // 1. Matrices.
  const glm::mat4 view_proj = camera.view_proj();
  f.view_proj = m4(view_proj);
  f.inv_view_proj = m4(glm::inverse(view_proj));
  f.shadow_view_proj = m4(shadow.matrix);
  // 2. The eye.
  f.camera_pos = v4(camera.eye(), perspective ? 1.0F : 0.0F);
  // 3, 4. Light and ambient.
  f.sun_dir = v4(light_dir, (1.0F - 0.35F * g) * l.sun_intensity);
  f.sun_color = v4(l.sun_color * t, l.terrain_relight);
  f.ambient = v4((1.0F - 0.35F * g) * l.ambient * t, 1.0F);
  // 5, 6. World and screen.
  if (scene.map_loaded) {
    f.world = v4(time, scene.sea_level, scene.map_size.x, scene.map_size.y);
  } else {
    f.world = v4(time, 0, 0, 0);
  }
  f.screen = v4(camera.viewport.x, camera.viewport.y, camera.zoom,
                scene.unit_models ? (1.0F - 0.5F * g) * l.shadow_strength : 0.0F);
  // 7. Fog.
  f.fog = v4(frame_sky.fog, l.fog_density * (1.0F + g) * (sky_on ? scene.world_sky.haze : 1.0F));
  // 8. Billboards.
  if (perspective) {
    f.billboard_right = v4(std::cos(camera.yaw), 0, std::sin(camera.yaw), 0);
    f.billboard_up = v4(perspective_billboard_up(camera.yaw, p), 0);
  } else {
    f.billboard_right = v4(1, 0, 0, 0);
    f.billboard_up = v4(0, 0.4F, -0.8F, 0);
  }
  // 9. Water.
  const uint8_t liquid = l.water.liquid_override == kLiquidOfMap ? scene.map_liquid : l.water.liquid_override;
  const bool acid = liquid == 1;
  const bool lava = liquid == 2;
  if (scene.water_surface) {
    const float clarity = acid ? std::min(l.water.clarity, 20.0F) : l.water.clarity;
    f.water_color = v4(scene.water_surface->body_color, 1.0F / std::max(clarity, 1.0F));
  }
  float opacity = scene.water_surface ? scene.water_surface->opacity : l.water.opacity;
  if (acid) opacity = std::max(opacity, 0.65F);
  f.water = v4(std::max(l.water.wave_strength, 0.0F) * (acid ? 0.7F : 1.0F),
               lava ? 0.0F : std::max(l.water.foam, 0.0F) * (acid ? 0.55F : 1.0F), clamp01(opacity),
               scene.water_surface && l.water.show && liquid != 3 ? 1.0F : 0.0F);
  f.water_extra = v4(lava ? 0.0F : std::max(l.water.caustics, 0.0F), lava ? 1.0F : 0.0F, passes.mirror ? 1.0F : 0.0F,
                     clamp01(l.water.reflectivity));
  // 10. Shoreline colours.
  if (scene.painted_water && scene.painted_beach) {
    const glm::vec3 water_root = glm::sqrt(glm::max(*scene.painted_water, glm::vec3{0.0F}));
    const glm::vec3 beach_root = glm::sqrt(glm::max(*scene.painted_beach, glm::vec3{0.0F}));
    const glm::vec3 gap = water_root - beach_root;
    f.shore_water = v4(water_root, 1.0F / (0.7F * std::max(glm::dot(gap, gap), 0.0001F)));
    f.shore_land = v4(beach_root, 1.0F);
  }
  if (scene.painted_water) f.beyond_sea = v4(*scene.painted_water, 1.0F);
  if (scene.painted_beach) f.beyond_shore = v4(*scene.painted_beach, 1.0F);
  // 11. The light grid.
  f.light_grid_origin = grid.origin_field();
  f.light_grid_dims = grid.dims_field();
  // 12. Fog of war.
  f.los = v4(scene.los_inv_extent.x, scene.los_inv_extent.y, scene.fog_of_war ? 1.0F : 0.0F, d + kHazeStart);
  // 13. Sky zenith and cloud cover.
  float cover = 0;
  if (scene.world_sky.cloud_cover > 0) {
    const float c = std::min(std::max(scene.world_sky.cloud_cover * l.cloud_cover, 0.0F), 0.85F);
    cover = c + std::max(0.95F - c, 0.0F) * g;
  }
  f.sky_zenith = v4(frame_sky.zenith, cover);
  // 14. Sky.
  f.sky = v4(glm::radians(std::clamp(l.sun_disc_degrees, 0.0F, 20.0F)), l.cloud_drift, d * 6.0F + 20000.0F,
             sky_on ? 1.0F : 0.0F);
  // 15. Ground beyond the map.
  f.ground_beyond = v4(scene.extended_ground ? l.ground_reach : 0.0F, scene.fog_mean, scene.cloud_offset.x,
                       scene.cloud_offset.y);
  // 16. Occlusion.
  const bool occlusion = perspective && l.ambient_occlusion;
  f.ao = v4(occlusion ? clamp01(l.baked_occlusion) : 0.0F, passes.contact_occlusion ? 1.0F : 0.0F,
            occlusion ? clamp01(l.near_ground_darkening) : 0.0F, scene.own_art_style ? 1.0F : 0.0F);
  f.ao_map = v4(scene.ao_map_corner.x, scene.ao_map_corner.y, scene.ao_map_inv_size, 0);
  // 17. Cloud shadows.
  const float sun_y = light_dir.y;
  const float cloud_shadow =
      passes.cloud_shadows ? smoothstep01((sun_y - 0.02F) / 0.18F) * clamp01(l.cloud_shadow_strength) : 0.0F;
  f.clouds = v4(cloud_shadow, kCloudMapScale, scene.cloud_centre.x, scene.cloud_centre.y);
  // 18. Heat.
  f.heat = v4(passes.heat_haze && !scene.haze_suppressed ? scene.heat_haze : 0.0F,
              perspective ? std::max(l.smoke_fade_height, 0.0F) : 0.0F,
              perspective && lava ? smoothstep01(scene.below_sea_share / 0.06F) : 0.0F, 0);
  // 19. Ground bounce.
  if (perspective && l.sky_light > 0 && scene.ground_mean) {
    const glm::vec3 light = l.ambient + std::max(sun_y, 0.0F) * l.sun_color * l.sun_intensity;
    f.ground_bounce = v4(*scene.ground_mean * scene.ground_tint * light, clamp01(l.sky_light));
  }
  // 20. Detail.
  const float detail = clamp01(l.surface_detail);
  f.detail = v4(detail, detail, scene.overlay, scene.colour_blind ? 1.0F : 0.0F);
  // 21. Daylight, night and the sun itself.
  const float airless = sky_on ? scene.world_sky.airless : 0.0F;
  if (day) {
    f.daylight = v4(day->ground * t, day->dusk);
    f.night = v4(day->night, day->dark);
    f.celestial = v4(day->sun, airless);
  } else {
    f.daylight = v4(t, 0);
    f.celestial = v4(light_dir, airless);
  }
  // 22. Relief shadow.
  f.terrain_shadow = v4(perspective && scene.relief_shadow ? (1.0F - 0.5F * g) * clamp01(l.relief_shadow_strength) : 0.0F,
                        1.0F / std::max(scene.clearance_cells.x * scene.clearance_texel, 1.0F),
                        1.0F / std::max(scene.clearance_cells.y * scene.clearance_texel, 1.0F), 0);
  // 23, 24. Wind and rain.
  f.wind = v4(l.wind.x, l.wind.y, perspective ? std::clamp(l.tree_sway, 0.0F, 2.0F) : 0.0F, 0);
  if (perspective) {
    f.rain = v4(clamp01(l.wetness), clamp01(l.rain), scene.ground_still ? 0.0F : clamp01(l.ground_movement), 0);
  }
  // 25. Soft shadows.
  f.shadow_soft = v4(perspective ? std::clamp(l.penumbra, 0.0F, 0.5F) : 0.0F, shadow::kBlockerSearch, shadow.depth_span,
                     shadow.texel_size);
  // 26. Ray tracing.
  if (passes.ray_traced) {
    const float derived = std::min(0.05F * d, 0.5F * d * std::max(std::sin(p), 0.0F));
    f.rt = v4(1.0F, std::max(camera.near.value_or(derived), 1.0F), d * 6.0F + 20000.0F, 0);
  }
  // 27. The liquid and the world beyond.
  const bool space = sky_on && scene.world_sky.space > 0;
  f.liquid = v4(acid ? 1.0F : 0.0F, space ? 1.0F : 0.0F, sky_on && !space && l.void_beyond ? 1.0F : 0.0F, 0);
  // 28. Grade and drift.
  f.world_grade = scene.world_grade;
  f.drift = v4(scene.drift.x, scene.drift.y, 0, 0);
  return f;
}

Frame reflection_frame(const Frame& frame, const camera::Camera& camera, float sea_level) {
  // y' = 2 sea - y.
  glm::mat4 mirror{1.0F};
  mirror[1][1] = -1.0F;
  mirror[3][1] = 2.0F * sea_level;
  Frame copy = frame;
  const glm::mat4 view_proj = glm_of(frame.view_proj) * mirror;
  copy.view_proj = m4(view_proj);
  copy.inv_view_proj = m4(glm::inverse(view_proj));
  copy.camera_pos[1] = 2.0F * sea_level - frame.camera_pos[1];
  if (camera.mode == CameraMode::Perspective) {
    copy.billboard_up = v4(perspective_billboard_up(camera.yaw, -camera.effective_pitch()), 0);
  } else {
    copy.billboard_up = {frame.billboard_up[0], -frame.billboard_up[1], frame.billboard_up[2], 0};
  }
  return copy;
}

Frame write_frame_uniform(const gpu::Queue& queue, const gpu::Buffer& uniform, const gpu::Buffer& reflection_uniform,
                          const camera::Camera& camera, const FrameLighting& lighting, const lights::LightGrid& grid,
                          const shadow::ShadowState& shadow, const FrameScene& scene, const PassSwitches& passes,
                          float time) {
  const Frame frame = fill_frame(camera, lighting, grid, shadow, scene, passes, time);
  write_uniform(queue, uniform, frame);
  if (passes.mirror) {
    write_uniform(queue, reflection_uniform, reflection_frame(frame, camera, scene.sea_level));
  }
  return frame;
}

float wrap_frame_time(double seconds) {
  constexpr double kWrap = 65536.0;
  const double wrapped = std::fmod(seconds, kWrap);
  return static_cast<float>(wrapped < 0 ? wrapped + kWrap : wrapped);
}

glm::vec2 advance_drift(glm::vec2 drift, glm::vec2 wind, float dt) {
  if (dt > 0) drift += wind * std::min(dt, 0.25F);
  if (std::abs(drift.x) > 65536.0F || std::abs(drift.y) > 65536.0F) return glm::vec2{0.0F};
  return drift;
}

}  // namespace zarn_render::frame
