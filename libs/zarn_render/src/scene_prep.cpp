#include "zarn_render/scene_prep.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zarn_render::scene_prep {
namespace {

// Foliage: a fade at or below this casts nothing, and neither does a footprint this narrow.
constexpr float kFoliageLeastFade = 0.01F;
constexpr float kFoliageLeastHalf = 1.0F;
constexpr float kFoliageGrowth = 1.05F;
constexpr float kFoliageLowest = 2.0F;
constexpr float kFoliageHighest = 20.0F;
// Sprites: from this size up they start to cast, fully from kSpriteFullSize up.
constexpr float kSpriteLeastSize = 6.0F;
constexpr float kSpriteRampSize = 18.0F;
constexpr float kSpriteDarkness = 0.6F;
constexpr float kSpriteLeastStrength = 0.01F;
constexpr float kSpriteHalfShare = 0.22F;
constexpr float kSpriteHeightShare = 0.15F;
constexpr float kSpriteLeast = 2.0F;
constexpr float kSpriteHighest = 12.0F;
// The occlusion map's window.
constexpr float kWindowReach = 4096.0F;
constexpr std::array<float, 4> kWindowSides{512.0F, 1024.0F, 2048.0F, 4096.0F};
constexpr float kLargestSide = 8192.0F;
// Clouds.
constexpr float kMostCover = 0.85F;
constexpr float kOvercastTop = 0.95F;
constexpr float kLowestSun = 0.02F;

bool finite(float x, float z) { return std::isfinite(x) && std::isfinite(z); }

occlusion::Occluder make_occluder(float x, float z, float yaw, std::array<float, 2> half, float height,
                                  float strength) {
  occlusion::Occluder o;
  o.centre = {x, z};
  o.axis = {std::cos(yaw), -std::sin(yaw)};
  o.half = half;
  o.shape = {height, std::min(strength, 1.0F)};
  return o;
}

// One axis of the window: the focus's reach clipped to the slab (the focus alone when they miss).
std::array<float, 2> clipped(float focus, float low, float high) {
  if (!(low <= high)) return {focus, focus};
  const float from = std::max(focus - kWindowReach, low);
  const float to = std::min(focus + kWindowReach, high);
  if (from > to) {
    const float inside = std::clamp(focus, low, high);
    return {inside, inside};
  }
  return {from, to};
}

}  // namespace

void foliage_occluders(std::span<const foliage::FoliageInstance> instances, std::span<const FoliageKind> kinds,
                       std::vector<occlusion::Occluder>& out) {
  for (const foliage::FoliageInstance& instance : instances) {
    if (instance.model >= kinds.size()) continue;
    const FoliageKind& kind = kinds[instance.model];
    const float fade = instance.fade;
    if (!(kind.occluder_radius > 0.0F) || !(fade > kFoliageLeastFade)) continue;
    std::array<float, 2> half{};
    if (kind.half_axes[0] > 0.0F) {
      half = {kind.half_axes[0] / 2 * instance.scale[0], kind.half_axes[1] / 2 * instance.scale[2]};
    } else {
      half = {kind.occluder_radius * instance.scale[0], kind.occluder_radius * instance.scale[0]};
    }
    const float smaller = std::min(half[0], half[1]);
    if (!(smaller > kFoliageLeastHalf) || !finite(instance.pos[0], instance.pos[2])) continue;
    out.push_back(make_occluder(instance.pos[0], instance.pos[2], instance.yaw,
                                {half[0] * kFoliageGrowth, half[1] * kFoliageGrowth},
                                std::clamp(smaller / 2, kFoliageLowest, kFoliageHighest), fade));
  }
}

void sprite_occluders(std::span<const sprites::SpriteInstance> sprites, std::span<const float> frame_sizes,
                      std::vector<occlusion::Occluder>& out) {
  for (const sprites::SpriteInstance& sprite : sprites) {
    if (sprite.frame_index >= frame_sizes.size()) continue;
    const float size = frame_sizes[sprite.frame_index] * sprite.params[1];
    const float v = std::clamp((size - kSpriteLeastSize) / kSpriteRampSize, 0.0F, 1.0F);
    const float strength = std::clamp(sprite.params[0], 0.0F, 1.0F) * kSpriteDarkness * v * v * (3 - 2 * v);
    if (!(strength > kSpriteLeastStrength) || !finite(sprite.pos[0], sprite.pos[2])) continue;
    const float half = std::max(kSpriteHalfShare * size, kSpriteLeast);
    const float height = std::min(std::max(kSpriteHeightShare * size, kSpriteLeast), kSpriteHighest);
    out.push_back(make_occluder(sprite.pos[0], sprite.pos[2], 0.0F, {half, half}, height, strength));
  }
}

void append_scaled(std::span<const occlusion::Occluder> from, float factor, std::vector<occlusion::Occluder>& out) {
  for (occlusion::Occluder o : from) {
    o.shape[1] *= factor;
    out.push_back(o);
  }
}

occlusion::Region occlusion_window(const camera::GroundRect& slab, glm::vec2 focus) {
  const std::array<float, 2> x = clipped(focus.x, slab.min_x, slab.max_x);
  const std::array<float, 2> z = clipped(focus.y, slab.min_z, slab.max_z);
  const float extent = std::max(x[1] - x[0], z[1] - z[0]);
  float side = kLargestSide;
  for (const float candidate : kWindowSides) {
    if (candidate >= extent) {
      side = candidate;
      break;
    }
  }
  const float texel = side / float(occlusion::kMapSide);
  const auto corner = [&](std::array<float, 2> range) {
    const float centre = (range[0] + range[1]) / 2;
    return std::floor((centre - side / 2) / texel) * texel;
  };
  return {.min_x = corner(x), .min_z = corner(z), .size = side};
}

float cloud_cover(float sky_cover, float cover_factor, float overcast) {
  if (!(sky_cover > 0.0F)) return 0.0F;
  const float c = std::clamp(sky_cover * cover_factor, 0.0F, kMostCover);
  return c + std::clamp(overcast, 0.0F, 1.0F) * std::max(kOvercastTop - c, 0.0F);
}

bool cloud_shadows_drawn(const CloudSwitches& switches) {
  return switches.sky && switches.sun_dir.y > kLowestSun && switches.cover > 0.0F && switches.strength > 0.0F;
}

}  // namespace zarn_render::scene_prep
