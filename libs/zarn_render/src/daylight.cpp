#include "zarn_render/daylight.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace zarn_render::daylight {
namespace {

constexpr float kHoursPerDay = 24.0F;
constexpr float kMoonIntensity = 0.24F;
const glm::vec3 kMoonColor{0.62F, 0.72F, 1.0F};

float radians(float degrees) { return degrees * 0.017453292F; }
float degrees(float radians) { return radians * 57.29578F; }

// Smoothstep of x clamped to 0..1.
float smooth(float x) {
  const float t = std::clamp(x, 0.0F, 1.0F);
  return t * t * (3.0F - 2.0F * t);
}

struct Key {
  float elevation;
  glm::vec3 value;
};

// Linear between neighbouring keys, held beyond both ends.
glm::vec3 interpolate(std::span<const Key> keys, float elevation) {
  if (elevation <= keys.front().elevation) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (elevation <= keys[i].elevation) {
      const Key& a = keys[i - 1];
      const Key& b = keys[i];
      const float t = (elevation - a.elevation) / (b.elevation - a.elevation);
      return a.value + (b.value - a.value) * t;
    }
  }
  return keys.back().value;
}

glm::vec3 normalized_or(glm::vec3 v, glm::vec3 fallback) {
  const float length = glm::length(v);
  return length > 0.0F && std::isfinite(length) ? v / length : fallback;
}

}  // namespace

Daylight at(const Inputs& inputs, float hour) {
  float h = std::fmod(hour, kHoursPerDay);
  if (h < 0.0F) h += kHoursPerDay;
  if (!std::isfinite(h)) h = 12.0F;

  const glm::vec3 noon = normalized_or(inputs.sun_dir, {0.0F, 1.0F, 0.0F});
  const float base_azimuth = std::atan2(noon.z, noon.x);
  const float noon_elevation = degrees(std::asin(std::clamp(noon.y, -1.0F, 1.0F)));

  const float elevation = std::sin(radians((h - 6.0F) * 15.0F)) * noon_elevation;
  const float azimuth = base_azimuth - radians(7.5F * (h - 12.0F));
  Daylight day;
  if (std::abs(h - 12.0F) < 0.0001F) {
    day.sun = noon;
  } else {
    const float g = radians(elevation);
    day.sun = {std::cos(g) * std::cos(azimuth), std::sin(g), std::cos(g) * std::sin(azimuth)};
  }

  const glm::vec3 moon = inputs.moon_dir ? normalized_or(*inputs.moon_dir, {0.0F, 1.0F, 0.0F})
                                         : glm::vec3{0.7431448F * std::cos(base_azimuth), 0.6691306F,
                                                     0.7431448F * std::sin(base_azimuth)};

  const float sun_intensity = std::clamp((elevation + 4.0F) / 12.0F, 0.0F, 1.0F) *
                              (0.72F + 0.28F * smooth((elevation - 8.0F) / 32.0F)) * inputs.sun_intensity;
  const float moon_intensity = kMoonIntensity * smooth((elevation + 5.0F) / -9.0F);

  const std::array<Key, 4> sun_colours{Key{0, {1.0F, 0.46F, 0.22F}}, Key{6, {1.0F, 0.66F, 0.40F}},
                                       Key{14, {1.0F, 0.84F, 0.66F}}, Key{30, inputs.sun_color}};
  const bool sun_lights = sun_intensity >= moon_intensity;
  if (sun_lights) {
    day.light_dir = day.sun;
    day.light_color = interpolate(sun_colours, elevation);
    day.intensity = sun_intensity;
  } else {
    day.light_dir = moon;
    day.light_color = kMoonColor;
    day.intensity = moon_intensity;
  }

  const std::array<Key, 4> ambient{Key{-14, {0.05F, 0.06F, 0.10F}}, Key{-5, {0.15F, 0.14F, 0.21F}},
                                   Key{5, glm::vec3{0.85F, 0.75F, 0.75F} * inputs.ambient},
                                   Key{25, inputs.ambient}};
  const std::array<Key, 5> fog{Key{-14, {0.011F, 0.014F, 0.026F}}, Key{-6, {0.30F, 0.22F, 0.34F}},
                               Key{0, {0.98F, 0.52F, 0.32F}},
                               Key{8, glm::vec3{0.57F, 0.432F, 0.312F} + 0.4F * inputs.base_fog},
                               Key{22, inputs.base_fog}};
  const std::array<Key, 5> zenith{Key{-14, {0.002F, 0.0035F, 0.01F}}, Key{-6, {0.06F, 0.08F, 0.20F}},
                                  Key{0, {0.20F, 0.28F, 0.52F}}, Key{8, 0.9F * inputs.base_zenith},
                                  Key{22, inputs.base_zenith}};
  const std::array<Key, 4> night{Key{-14, {0.03F, 0.035F, 0.06F}}, Key{-5, {0.12F, 0.11F, 0.16F}},
                                 Key{2, {0.03F, 0.025F, 0.03F}}, Key{10, glm::vec3{0.0F}}};
  day.ambient = interpolate(ambient, elevation);
  day.fog = interpolate(fog, elevation);
  day.zenith = interpolate(zenith, elevation);
  day.night = interpolate(night, elevation);

  day.ground = day.light_color / glm::max(inputs.sun_color, glm::vec3{0.001F}) * 0.8F + 0.2F;
  day.shadow = sun_lights ? smooth((elevation + 2.0F) / 12.0F) * inputs.shadow_strength
                          : smooth((elevation + 5.0F) / -9.0F) * 0.55F * inputs.shadow_strength;
  day.dusk = smooth((elevation + 8.0F) / 7.0F) * (1.0F - smooth((elevation - 6.0F) / 12.0F));
  day.dark = smooth((elevation + 4.0F) / -10.0F);
  day.nightfall = smooth((elevation - 3.0F) / -11.0F);
  return day;
}

}  // namespace zarn_render::daylight
