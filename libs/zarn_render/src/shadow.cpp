#include "zarn_render/shadow.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace zarn_render::shadow {
namespace {

constexpr float kOutlineLow = 0.0F;
constexpr float kOutlineHigh = 200.0F;
constexpr float kFirstReach = 24000.0F;
constexpr float kReachShrink = 0.85F;
constexpr float kLeastReach = 500.0F;
constexpr float kMargin = 150.0F;
constexpr float kGreatestRadius = 5400.0F;
constexpr float kGreatestHalfExtent = 6000.0F;
constexpr float kLnSizeStep = 0.08664341F;
constexpr float kLowestSun = 0.12F;
constexpr float kTargetHeight = 60.0F;
constexpr float kNear = 100.0F;
constexpr float kOverhead = 0.99F;

struct Circle {
  glm::vec2 centre{0.0F};
  float radius = 0;
};

// The circle round the outline points pulled in to `reach` from the ground point; points that are
// not finite (a degenerate camera) are left out, and none at all give the origin and radius 0.
Circle outline_circle(const std::array<glm::vec2, 16>& points, glm::vec2 ground, float reach) {
  std::array<glm::vec2, 16> pulled{};
  size_t count = 0;
  glm::vec2 sum{0.0F};
  for (const glm::vec2 point : points) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) continue;
    const glm::vec2 offset = point - ground;
    const float distance = glm::length(offset);
    pulled[count] = distance > reach ? ground + offset * (reach / distance) : point;
    sum += pulled[count++];
  }
  if (count == 0) return {};
  Circle circle{sum / static_cast<float>(count), 0.0F};
  for (size_t i = 0; i < count; ++i) circle.radius = std::max(circle.radius, glm::distance(pulled[i], circle.centre));
  return circle;
}

}  // namespace

ShadowOutline shadow_outline(const camera::Camera& camera) {
  const glm::vec3 eye = camera.eye();
  const glm::vec2 ground{eye.x, eye.z};
  const std::array<glm::vec2, 16> points = camera.outline_points(kOutlineLow, kOutlineHigh);
  float reach = kFirstReach;
  Circle circle = outline_circle(points, ground, reach);
  while (circle.radius + kMargin > kGreatestRadius && reach > kLeastReach) {
    reach *= kReachShrink;
    circle = outline_circle(points, ground, reach);
  }
  return {circle.centre, circle.radius, reach};
}

float shadow_half_extent(float wanted, float previous) {
  if (wanted <= previous && previous <= wanted * kSizeStep * kSizeStep) return previous;
  const float steps = std::ceil(std::log(std::max(wanted, 1.0F)) / kLnSizeStep);
  return std::pow(kSizeStep, steps);
}

void update_shadow_matrix(ShadowState& state, const camera::Camera& camera, glm::vec3 light) {
  const float length = glm::length(light);
  const glm::vec3 l = length > 0.0F && std::isfinite(length) ? light / length : glm::vec3{0.0F, 1.0F, 0.0F};

  const ShadowOutline outline = shadow_outline(camera);
  const float r = outline.radius;
  const float wanted = std::min(std::max(r + kMargin, r / 0.9F), kGreatestHalfExtent);
  const float e = shadow_half_extent(wanted, state.half_extent);
  state.half_extent = e;
  state.texel_size = 2.0F * e / static_cast<float>(state.size);

  const float s = std::clamp(l.y, kLowestSun, 1.0F);
  const float h = std::sqrt(1.0F - s * s);
  const float distance = std::max(h * (std::min(400.0F * h / s, 4000.0F) + e) + 1500.0F, 3200.0F);
  state.depth_span = std::max(h * e + distance + 1500.0F, 6400.0F);

  const glm::vec2 c = outline.centre;
  const glm::vec3 eye{c.x + l.x * distance, l.y * distance + kTargetHeight, c.y + l.z * distance};
  const glm::vec3 up = std::abs(l.y) > kOverhead ? glm::vec3{0.0F, 0.0F, 1.0F} : glm::vec3{0.0F, 1.0F, 0.0F};
  glm::mat4 view = glm::lookAtRH(eye, glm::vec3{c.x, kTargetHeight, c.y}, up);
  const glm::mat4 projection = glm::orthoRH_ZO(-e, e, -e, e, kNear, state.depth_span + kNear);

  // Whole texels: rounding halves away from zero.
  const float texel = state.texel_size;
  view[3][0] = std::round(view[3][0] / texel) * texel;
  view[3][1] = std::round(view[3][1] / texel) * texel;
  state.matrix = projection * view;
}

}  // namespace zarn_render::shadow
