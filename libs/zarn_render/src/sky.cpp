#include "zarn_render/sky.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

namespace zarn_render::sky {
namespace {

const glm::vec3 kLuminance{0.2126F, 0.7152F, 0.0722F};

float luminance(glm::vec3 c) { return glm::dot(c, kLuminance); }

struct Preset {
  std::initializer_list<std::string_view> keywords;
  WorldSky sky;
};

WorldSky make(glm::vec3 blend_color, float blend, glm::vec3 zenith, glm::vec3 horizon, float cover, float haze,
              float airless, float space) {
  return WorldSky{blend_color, blend, zenith, horizon, cover, haze, airless, space};
}

const std::array<Preset, 10>& presets() {
  static const std::array<Preset, 10> table{
      Preset{{"asteroid", "space", "orbit"},
             make({0, 0, 0}, 0, {0.01F, 0.01F, 0.015F}, {0.02F, 0.02F, 0.03F}, 0, 0.02F, 1, 1)},
      Preset{{"lunar", "moon", "regolith"},
             make({0, 0, 0}, 0, {0.02F, 0.02F, 0.03F}, {0.06F, 0.06F, 0.07F}, 0, 0.05F, 1, 0)},
      Preset{{"metal", "urban"},
             make({0.36F, 0.34F, 0.31F}, 0.45F, {0.8F, 0.78F, 0.7F}, {0.96F, 0.93F, 0.88F}, 1.9F, 1.35F, 0, 0)},
      Preset{{"lava", "volcan", "basalt"},
             make({0.3F, 0.16F, 0.11F}, 0.75F, {1.0F, 0.9F, 0.85F}, {1.0F, 0.92F, 0.86F}, 1.6F, 1.5F, 0, 0)},
      Preset{{"acid"},
             make({0.42F, 0.45F, 0.22F}, 0.4F, {0.9F, 0.95F, 0.75F}, {1.0F, 1.0F, 0.85F}, 1.35F, 1.4F, 0, 0)},
      Preset{{"crystal"}, make({0, 0, 0}, 0, {0.85F, 0.7F, 1.1F}, {0.98F, 0.94F, 1.04F}, 0.5F, 0.9F, 0, 0)},
      Preset{{"slate"},
             make({0.3F, 0.32F, 0.36F}, 0.2F, {0.8F, 0.84F, 0.9F}, {0.95F, 0.97F, 1.0F}, 1.6F, 1.15F, 0, 0)},
      Preset{{"ice", "snow", "arctic", "frozen", "tundra"},
             make({0, 0, 0}, 0, {0.92F, 0.97F, 1.05F}, {1.0F, 1.0F, 1.03F}, 0.8F, 0.9F, 0, 0)},
      Preset{{"red", "mars", "martian"},
             make({0, 0, 0}, 0, {1.05F, 0.85F, 0.75F}, {1.08F, 0.96F, 0.86F}, 0.5F, 1.15F, 0, 0)},
      Preset{{"desert", "arid", "dune"},
             make({0, 0, 0}, 0, {0.8F, 0.9F, 1.15F}, {1.04F, 1.0F, 0.93F}, 0.25F, 0.85F, 0, 0)},
  };
  return table;
}

glm::vec3 mix(glm::vec3 a, glm::vec3 b, float t) { return a * (1.0F - t) + b * t; }

}  // namespace

WorldSky world_sky(std::string_view world_name) {
  std::string lowered(world_name);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const Preset& preset : presets()) {
    for (const std::string_view keyword : preset.keywords) {
      if (lowered.find(keyword) != std::string::npos) return preset.sky;
    }
  }
  return make({0, 0, 0}, 0, {0.85F, 0.92F, 1.08F}, {0.97F, 0.98F, 1.0F}, 1.1F, 1.0F, 0, 0);
}

SkyColors sky_colors(const Lighting& lighting, glm::vec3 fog_color, glm::vec3 ambient, const SkyGround& ground,
                     const WorldSky& world) {
  const glm::vec3 default_zenith = ambient * glm::vec3{0.62F, 0.85F, 1.35F};
  if (ground.liquid == kGroundUnmeasured) {
    return {fog_color, lighting.zenith_override.value_or(default_zenith)};
  }
  const float u = std::clamp(lighting.ground_hue, 0.0F, 1.0F);
  const float e = std::min(2.0F * u, 1.0F);
  const bool lava = ground.liquid == kLiquidLava;

  // The ground's hue, normalised and softened halfway to grey, with green kept from dominating.
  const glm::vec3 g = ground.color;
  const float h = std::max(luminance(g), 0.001F);
  const float r = g.r / h * 0.5F + 0.5F;
  const float b = g.b / h * 0.5F + 0.5F;
  const float gr = std::min(g.g / h * 0.5F + 0.5F, 1.02F * std::max(r, b));
  const glm::vec3 softened{r, gr, b};
  const float i = std::max(luminance(softened), 0.001F);
  const glm::vec3 hue = glm::clamp(softened / i, glm::vec3{0.6F}, glm::vec3{1.4F});

  glm::vec3 fog = fog_color * ((1.0F - u) + hue * u);
  if (lava) fog = mix(fog, {0.34F, 0.19F, 0.13F}, 0.6F * e);
  fog = world.blend_color * world.blend + fog * world.horizon_mul * (1.0F - world.blend);

  if (lighting.zenith_override) return {fog, *lighting.zenith_override};
  glm::vec3 zenith = default_zenith * ((1.0F - 0.6F * u) + hue * 0.6F * u);
  if (lava) zenith = mix(zenith, {0.11F, 0.08F, 0.09F}, 0.7F * e);
  const float b2 = std::min(1.1F * world.blend, 1.0F);
  zenith = world.blend_color * 0.5F * b2 + zenith * world.zenith_mul * (1.0F - b2);
  return {fog, zenith};
}

std::optional<daylight::Daylight> daylight_for(const Lighting& lighting, camera::CameraMode mode,
                                               const SkyGround& ground, const WorldSky& world) {
  if (!lighting.hour || mode != camera::CameraMode::Perspective) return std::nullopt;
  daylight::Inputs inputs{lighting.moon_dir,    lighting.sun_dir, lighting.sun_color, lighting.sun_intensity,
                          lighting.ambient,     lighting.fog_color, glm::vec3{0.0F}, lighting.shadow_strength};
  if (lighting.sky) {
    const SkyColors base = sky_colors(lighting, lighting.fog_color, lighting.ambient, ground, world);
    inputs.base_fog = base.fog;
    inputs.base_zenith = base.zenith;
  }
  return daylight::at(inputs, *lighting.hour);
}

FrameSky frame_sky(const Lighting& frame_lighting, const std::optional<daylight::Daylight>& day,
                   camera::CameraMode mode, const SkyGround& ground, const WorldSky& world) {
  const bool perspective = mode == camera::CameraMode::Perspective;
  const float g = perspective ? std::clamp(frame_lighting.overcast, 0.0F, 1.0F) : 0.0F;
  FrameSky sky;
  if (!perspective) {
    sky.fog = day ? day->fog : frame_lighting.fog_color;
  } else if (day) {
    sky.fog = day->fog * (1.0F - 0.3F * g);
    sky.zenith = frame_lighting.sky ? day->zenith * (1.0F - 0.3F * g) : glm::vec3{0.0F};
  } else if (frame_lighting.sky) {
    const SkyColors base = sky_colors(frame_lighting, frame_lighting.fog_color, frame_lighting.ambient, ground, world);
    sky.fog = base.fog * (1.0F - 0.3F * g);
    sky.zenith = base.zenith * (1.0F - 0.3F * g);
  } else {
    sky.fog = frame_lighting.fog_color;
  }
  // Overcast greys both colours towards their own luminance, slightly cool.
  const glm::vec3 grey_tint{0.94F, 0.99F, 1.06F};
  sky.fog = mix(sky.fog, luminance(sky.fog) * grey_tint, 0.65F * g);
  sky.zenith = mix(sky.zenith, luminance(sky.zenith) * grey_tint, 0.65F * g);
  sky.tint = {1.0F - 0.05F * g, 1.0F - 0.015F * g, 1.0F + 0.04F * g};
  return sky;
}

}  // namespace zarn_render::sky
