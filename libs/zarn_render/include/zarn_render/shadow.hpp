// The sun's shadow map: fitting the light's orthographic projection to the ground the camera sees,
// keeping the covered size steady while the view moves (eighth-of-an-octave steps with hysteresis)
// and snapping it to whole texels so shadow edges do not shimmer. CPU side; the map itself is a
// 4096 x 4096 depth texture the renderer draws, sampled by common.wgsl's shadow_factor. Pure, any
// thread.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>

#include "zarn_render/camera.hpp"

namespace zarn_render::shadow {

// The map's side in texels.
inline constexpr uint32_t kShadowMapSize = 4096;
// The step of the covered size: q = 2^(1/8).
inline constexpr float kSizeStep = 1.0905077F;
// How far the soft filter looks for casters, in texels (the frame uniform's shadow_soft.y).
inline constexpr float kBlockerSearch = 9.0F;

// What the renderer keeps between frames.
struct ShadowState {
  // World to the map's clip space (the frame uniform's shadow_view_proj).
  glm::mat4 matrix{1.0F};
  uint32_t size = kShadowMapSize;
  // Half the side of the square the map covers, in world units; 0 before the first fit.
  float half_extent = 0;
  // World units per texel: 2 × half extent / size (the frame uniform's shadow_soft.w).
  float texel_size = 0;
  // World units over the map's depth range (the frame uniform's shadow_soft.z).
  float depth_span = 0;
};

// The ground the map must cover: the view's outline between the heights 0 and 200, each point pulled
// in to `reach` from the eye's ground point, with the reach shrunk until the outline fits.
struct ShadowOutline {
  glm::vec2 centre{0.0F};
  // The farthest outline point from the centre.
  float radius = 0;
  // The reach the points were pulled in to.
  float reach = 0;
};
ShadowOutline shadow_outline(const camera::Camera& camera);

// The half extent to cover a wanted half extent with: `previous` while it lies within
// wanted .. wanted × q², else the smallest power of q not below the wanted one.
float shadow_half_extent(float wanted, float previous);

// Fits the map to the camera's view for the light direction `light` (towards the light; normalised
// here, straight up when it has no length). Updates every member of `state` but `size`.
void update_shadow_matrix(ShadowState& state, const camera::Camera& camera, glm::vec3 light);

}  // namespace zarn_render::shadow
