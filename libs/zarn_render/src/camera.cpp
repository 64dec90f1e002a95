#include "zarn_render/camera.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

namespace zarn_render::camera {
namespace {

constexpr float kFarReach = 1'000'000.0F;
// A ray this close to level never meets a height plane in reach.
constexpr float kLevelRay = 0.0001F;
const float kSqrt5 = std::sqrt(5.0F);

// Keeping the eye clear of the ground.
constexpr float kClearance = 14.0F;
constexpr float kHighestPitch = 1.55F;
constexpr int kBisectionTests = 14;
constexpr float kLiftEaseRate = 2.5F;
constexpr float kMarginHeight = 70.0F;
constexpr float kMarginStart = 1500.0F;
constexpr float kMarginRamp = 6500.0F;
constexpr float kWorldUnitsPerSample = 16.0F;

struct Ray {
  glm::vec3 origin;
  glm::vec3 direction;

  // The point at height h, clamped to the ray's reach.
  glm::vec3 at_height(float h) const {
    const float t = std::clamp((h - origin.y) / direction.y, 0.0F, kFarReach);
    return origin + direction * t;
  }
};

glm::vec3 forward_at(float yaw, float pitch) {
  return {std::cos(pitch) * std::sin(yaw), -std::sin(pitch), -std::cos(pitch) * std::cos(yaw)};
}

// Looks along `forward` from `eye` with an up vector built from the yaw, then turns the picture by roll.
glm::mat4 look_along(glm::vec3 eye, glm::vec3 forward, float yaw, float roll) {
  const glm::vec3 right{std::cos(yaw), 0.0F, std::sin(yaw)};
  glm::vec3 up = glm::cross(right, forward);
  const float length = glm::length(up);
  up = (length > 0.0F && std::isfinite(length)) ? up / length : glm::vec3{0.0F, 1.0F, 0.0F};
  const glm::mat4 view = glm::lookAtRH(eye, eye + forward, up);
  if (roll == 0.0F) return view;
  return glm::rotate(glm::mat4{1.0F}, roll, glm::vec3{0.0F, 0.0F, 1.0F}) * view;
}

// x' = S (1 - |2 frac(x / 2S) - 1|): positions outside [0, S] reflect back into it.
float fold(float x, float size) {
  const float u = x / (2.0F * size);
  return size * (1.0F - std::abs(2.0F * (u - std::floor(u)) - 1.0F));
}

float smoothstep01(float t) { return t * t * (3.0F - 2.0F * t); }

}  // namespace

std::string_view debug_name(CameraMode mode) { return mode == CameraMode::Classic ? "Classic" : "Perspective"; }

GroundRect GroundRect::empty() {
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kLowest = std::numeric_limits<float>::lowest();
  return {kMax, kMax, kLowest, kLowest};
}

void GroundRect::add(float x, float z) {
  min_x = std::min(min_x, x);
  min_z = std::min(min_z, z);
  max_x = std::max(max_x, x);
  max_z = std::max(max_z, z);
}

GroundRect GroundRect::united(const GroundRect& other) const {
  return {std::min(min_x, other.min_x), std::min(min_z, other.min_z), std::max(max_x, other.max_x),
          std::max(max_z, other.max_z)};
}

Camera Camera::first(glm::vec2 viewport) {
  Camera camera;
  camera.viewport = viewport;
  return camera;
}

glm::vec3 Camera::forward() const { return forward_at(yaw, effective_pitch()); }

float Camera::distance() const { return viewport.y / (2.0F * std::tan(fov / 2.0F) * zoom); }

glm::vec3 Camera::perspective_eye() const { return target - distance() * forward(); }

glm::vec3 Camera::eye() const {
  return mode == CameraMode::Classic ? target + kClassicEyeOffset : perspective_eye();
}

float Camera::near_plane() const {
  const float d = distance();
  const float derived = std::min(0.05F * d, 0.5F * d * std::max(std::sin(effective_pitch()), 0.0F));
  return std::max(near.value_or(derived), 1.0F);
}

float Camera::far_plane() const { return 6.0F * distance() + 20000.0F; }

glm::mat4 Camera::view() const {
  if (mode == CameraMode::Classic) {
    const glm::vec3 classic_forward = glm::vec3{0.0F, -2.0F, -1.0F} / kSqrt5;
    return look_along(target + kClassicEyeOffset, classic_forward, yaw, roll);
  }
  return look_along(perspective_eye(), forward(), yaw, roll);
}

glm::mat4 Camera::view_proj() const {
  // A minimised window has a zero viewport; the matrices stay finite.
  const float width = std::max(viewport.x, 1.0F);
  const float height = std::max(viewport.y, 1.0F);
  glm::mat4 result;
  if (mode == CameraMode::Classic) {
    // Oblique parallel projection: heights at half scale move points up the screen.
    const float reach = 4.0F * height / zoom + 8000.0F;
    const float sx = 2.0F * zoom / width;
    const float sy = 2.0F * zoom / height;
    result = glm::mat4{0.0F};
    // glm is column-major: result[column][row].
    result[0][0] = sx;
    result[3][0] = -sx * target.x;
    result[1][1] = sy / 2.0F;
    result[2][1] = -sy;
    result[3][1] = -sy / 2.0F * target.y + sy * target.z;
    result[1][2] = -2.0F / reach;
    result[2][2] = -1.0F / reach;
    result[3][2] = 0.5F + (2.0F * target.y + target.z) / reach;
    result[3][3] = 1.0F;
  } else {
    const glm::mat4 projection = glm::perspectiveRH_ZO(fov, viewport.x / height, near_plane(), far_plane());
    result = projection * view();
  }
  if (pixel_offset != glm::vec2{0.0F}) {
    const glm::vec3 shift{2.0F * pixel_offset.x / width, -2.0F * pixel_offset.y / height, 0.0F};
    result = glm::translate(glm::mat4{1.0F}, shift) * result;
  }
  return result;
}

std::optional<glm::vec2> Camera::to_screen(glm::vec3 world) const {
  const glm::vec4 clip = view_proj() * glm::vec4{world, 1.0F};
  if (clip.w <= 0.0F) return std::nullopt;
  return glm::vec2{(clip.x / clip.w + 1.0F) / 2.0F * viewport.x, (1.0F - clip.y / clip.w) / 2.0F * viewport.y};
}

namespace {

// The ray through a screen point, from the near plane to the far plane.
Ray screen_ray(const glm::mat4& inverse, glm::vec2 viewport, float px, float py) {
  const float x = 2.0F * px / std::max(viewport.x, 1.0F) - 1.0F;
  const float y = 1.0F - 2.0F * py / std::max(viewport.y, 1.0F);
  const glm::vec4 near_point = inverse * glm::vec4{x, y, 0.0F, 1.0F};
  const glm::vec4 far_point = inverse * glm::vec4{x, y, 1.0F, 1.0F};
  const glm::vec3 origin = glm::vec3{near_point} / near_point.w;
  const glm::vec3 end = glm::vec3{far_point} / far_point.w;
  return {origin, glm::normalize(end - origin)};
}

}  // namespace

std::array<glm::vec2, 16> Camera::outline_points(float lo, float hi) const {
  const glm::mat4 inverse = glm::inverse(view_proj());
  const float w = viewport.x;
  const float h = viewport.y;
  const std::array<glm::vec2, 8> screen_points{glm::vec2{0, 0},     {w / 2, 0}, {w, 0}, {w, h / 2},
                                               glm::vec2{w, h},     {w / 2, h}, {0, h}, {0, h / 2}};
  std::array<glm::vec2, 16> points{};
  size_t next = 0;
  for (const glm::vec2 screen : screen_points) {
    const Ray ray = screen_ray(inverse, viewport, screen.x, screen.y);
    if (std::abs(ray.direction.y) <= kLevelRay) {
      const glm::vec3 far = ray.origin + ray.direction * kFarReach;
      points[next++] = {far.x, far.z};
      points[next++] = {far.x, far.z};
      continue;
    }
    for (const float height : {lo, hi}) {
      const glm::vec3 point = ray.at_height(height);
      points[next++] = {point.x, point.z};
    }
  }
  return points;
}

GroundRect Camera::slab_bounds(float lo, float hi, bool precise) const {
  const glm::mat4 inverse = glm::inverse(view_proj());
  const bool perspective = mode == CameraMode::Perspective;
  const glm::vec3 f = forward();
  const glm::vec3 eye_point = perspective_eye();
  const float d = distance();
  const float low = std::min(lo, hi);
  const float high = std::max(lo, hi);

  const std::array<glm::vec2, 4> corners{glm::vec2{0, 0}, {viewport.x, 0}, {viewport.x, viewport.y},
                                         {0, viewport.y}};
  std::array<glm::vec3, 4> near_corners{};
  std::array<glm::vec3, 4> far_corners{};
  GroundRect bounds = GroundRect::empty();
  const auto add = [&bounds](glm::vec3 point) { bounds.add(point.x, point.z); };

  for (size_t i = 0; i < corners.size(); ++i) {
    const Ray ray = screen_ray(inverse, viewport, corners[i].x, corners[i].y);
    // The corner ray's far distance: to the far plane in perspective, through the classic depth range.
    const float reach = perspective ? (6.0F * d + 20000.0F) / std::max(glm::dot(ray.direction, f), 0.001F)
                                    : (4.0F * viewport.y / zoom + 8000.0F) / kSqrt5;
    near_corners[i] = ray.origin;
    far_corners[i] = (perspective ? eye_point : ray.origin) + ray.direction * reach;

    const bool not_down = ray.direction.y > -kLevelRay;
    if (precise && not_down) {
      if (ray.origin.y < high) add(ray.origin);
      if (perspective) {
        const glm::vec3 far = ray.origin + ray.direction * std::clamp(reach, 0.0F, kFarReach);
        add(far);
        add(far);
      }
    } else if (std::abs(ray.direction.y) > kLevelRay) {
      add(ray.at_height(lo));
      add(ray.at_height(hi));
    } else {
      const glm::vec3 far = ray.origin + ray.direction * kFarReach;
      add(far);
      add(far);
    }
  }

  if (precise) {
    for (const auto* rectangle : {&near_corners, &far_corners}) {
      for (size_t i = 0; i < 4; ++i) {
        const glm::vec3 start = (*rectangle)[i];
        const glm::vec3 end = (*rectangle)[(i + 1) % 4];
        if (start.y >= low && start.y <= high) add(start);
        const float rise = end.y - start.y;
        if (std::abs(rise) <= 0.000001F) continue;
        for (const float height : {lo, hi}) {
          const float s = (height - start.y) / rise;
          if (s >= 0.0F && s <= 1.0F) add(start + (end - start) * s);
        }
      }
    }
  }
  return bounds;
}

GroundRect Camera::scene_bounds(bool mirrored, std::optional<glm::vec3> sun, float top, float water) const {
  GroundRect bounds = slab_bounds(0.0F, top, true);
  if (mirrored) bounds = bounds.united(slab_bounds(2.0F * water - top, water, true));
  if (!sun) return bounds;
  const float length = glm::length(*sun);
  if (!(length > 0.0F) || !std::isfinite(length)) return bounds;
  const glm::vec3 towards_sun = *sun / length;
  const float s = towards_sun.y;
  if (!(s > 0.0F)) return bounds;
  // The horizontal part of the direction towards the sun: a caster at height `top` throws its shadow
  // `top / s` along the sun ray, which runs h * top / s across the ground.
  const glm::vec2 h{towards_sun.x, towards_sun.z};
  const float reach = std::min(std::max(top, 0.0F) / std::max(s, 0.0001F), 4000.0F / std::max(glm::length(h), 0.0001F));
  const glm::vec2 offset = h * reach;
  if (offset.x < 0.0F) bounds.min_x += offset.x;
  if (offset.x > 0.0F) bounds.max_x += offset.x;
  if (offset.y < 0.0F) bounds.min_z += offset.y;
  if (offset.y > 0.0F) bounds.max_z += offset.y;
  return bounds;
}

void Camera::keep_above_ground(const GroundHeights& ground, float dt) {
  if (mode == CameraMode::Classic) {
    lift = 0.0F;
    return;
  }
  const float d = distance();
  const float radius = std::max(0.05F * d, 24.0F);
  const float size_x = std::max(static_cast<float>(ground.width) * kWorldUnitsPerSample, 1.0F);
  const float size_z = std::max(static_cast<float>(ground.depth) * kWorldUnitsPerSample, 1.0F);

  // The ground under a point, folded into the map, with a margin that grows far outside it.
  const auto ground_at = [&](float x, float z) {
    const float outside_x = std::max({-x, x - size_x, 0.0F});
    const float outside_z = std::max({-z, z - size_z, 0.0F});
    const float outside = std::sqrt(outside_x * outside_x + outside_z * outside_z);
    const float t = std::clamp((outside - kMarginStart) / kMarginRamp, 0.0F, 1.0F);
    const float height = ground.sample(fold(x, size_x), fold(z, size_z)) + kMarginHeight * smoothstep01(t);
    return std::max(height, ground.floor);
  };
  const auto clear = [&](float extra) {
    const glm::vec3 eye_point = target - d * forward_at(yaw, pitch + extra);
    float highest = ground_at(eye_point.x, eye_point.z);
    const glm::vec2 ahead{std::sin(yaw), -std::cos(yaw)};
    highest = std::max(highest, ground_at(eye_point.x + ahead.x * 2.0F * radius, eye_point.z + ahead.y * 2.0F * radius));
    for (int step = 0; step < 8; ++step) {
      const float angle = static_cast<float>(step) * glm::radians(45.0F);
      highest = std::max(highest, ground_at(eye_point.x + radius * std::cos(angle), eye_point.z + radius * std::sin(angle)));
    }
    return eye_point.y >= highest + kClearance;
  };

  float wanted = 0.0F;
  if (!clear(0.0F)) {
    const float highest_extra = std::max(kHighestPitch - pitch, 0.0F);
    if (!clear(highest_extra)) {
      wanted = highest_extra;
    } else {
      float low = 0.0F;
      float high = highest_extra;
      for (int test = 0; test < kBisectionTests; ++test) {
        const float middle = (low + high) / 2.0F;
        (clear(middle) ? high : low) = middle;
      }
      wanted = high;
    }
  }
  if (wanted >= lift) {
    lift = wanted;
  } else {
    lift += (1.0F - std::exp(-kLiftEaseRate * dt)) * (wanted - lift);
  }
}

}  // namespace zarn_render::camera
