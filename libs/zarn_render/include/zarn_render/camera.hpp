// The battle camera, shared by the renderer, battle control, the minimap, the HUD, first-person mode
// and stage scripts: Kalmurra's oblique top-down view or a free perspective view orbiting a target.
// It gives the view and view-projection matrices, the ground a view covers between two heights, and
// keeps the perspective eye clear of the drawn ground. Everything is computed on demand from the
// fields; nothing is cached. Plain value, any thread.
//
// World axes: x east, y up, z south; one map height sample every 16 world units; radians.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace zarn_render::camera {

enum class CameraMode : uint8_t { Classic = 0, Perspective = 1 };
std::string_view debug_name(CameraMode mode);

// A ground rectangle: (min x, min z, max x, max z).
struct GroundRect {
  float min_x = 0;
  float min_z = 0;
  float max_x = 0;
  float max_z = 0;

  // The rectangle that holds no point: largest floats as minimum, lowest as maximum.
  static GroundRect empty();
  bool is_empty() const { return min_x > max_x || min_z > max_z; }
  void add(float x, float z);
  GroundRect united(const GroundRect& other) const;
  bool operator==(const GroundRect&) const = default;
};

// The drawn ground heights as the camera reads them: the size in samples (one per 16 world units), the
// floor below which nothing is drawn, and the bilinear height at a world point (position clamped to
// the grid). The terrain's height field fills it with `GroundHeights::of`.
struct GroundHeights {
  uint32_t width = 0;
  uint32_t depth = 0;
  float floor = 0;
  const void* field = nullptr;
  float (*sample_fn)(const void* field, float x, float z) = nullptr;

  float sample(float x, float z) const { return sample_fn(field, x, z); }

  // A view of any field with `width`, `depth`, `floor` and `sample(x, z)`; the field must outlive it.
  template <typename Field>
  static GroundHeights of(const Field& height_field) {
    return GroundHeights{static_cast<uint32_t>(height_field.width), static_cast<uint32_t>(height_field.depth),
                         static_cast<float>(height_field.floor), &height_field,
                         [](const void* field, float x, float z) {
                           return static_cast<float>(static_cast<const Field*>(field)->sample(x, z));
                         }};
  }
};

// The eye of the classic view relative to its target: 4000 units along (0, 2, 1) / sqrt 5.
inline constexpr glm::vec3 kClassicEyeOffset{0.0F, 3577.7087F, 1788.8544F};
// The classic view's angle below the horizon, atan 2 (63.435 degrees).
inline constexpr float kClassicPitch = 1.1071486F;

struct Camera {
  // Near-plane distance of the perspective projection; derived when absent.
  std::optional<float> near;
  glm::vec3 target{0.0F};
  // Screen pixels per world unit at the target.
  float zoom = 1.6F;
  // 0 looks north (towards negative z); positive turns the view towards east.
  float yaw = 0;
  // Angle of the line of sight below the horizon.
  float pitch = kClassicPitch;
  // Vertical field of view of the perspective view.
  float fov = 0.5235988F;
  // Picture size in pixels.
  glm::vec2 viewport{0.0F};
  // Turn of the picture about the line of sight.
  float roll = 0;
  // Extra pitch, never negative, eased by keep_above_ground.
  float lift = 0;
  // Shift of the whole picture in pixels (x right, y down).
  glm::vec2 pixel_offset{0.0F};
  CameraMode mode = CameraMode::Perspective;

  // The battle's first camera: perspective, looking at the origin at the classic view's angle.
  static Camera first(glm::vec2 viewport);

  // pitch + lift.
  float effective_pitch() const { return pitch + lift; }
  // The line of sight at the effective pitch.
  glm::vec3 forward() const;
  // Distance at which the perspective view shows the target at the classic view's scale.
  float distance() const;
  // The perspective eye: target - distance * forward.
  glm::vec3 perspective_eye() const;
  // The eye of the current mode (the classic eye sits kClassicEyeOffset from the target).
  glm::vec3 eye() const;
  // The perspective near plane: `near` when set, else the derived one; never below 1.
  float near_plane() const;
  // The perspective far plane: 6 d + 20000.
  float far_plane() const;

  // World to view (right-handed, looking along negative view z).
  glm::mat4 view() const;
  // World to clip, depth 0 at the near plane and 1 at the far plane.
  glm::mat4 view_proj() const;

  // The 16 ground points where the picture's edge (8 screen points clockwise from the top-left) meets
  // heights lo and then hi.
  std::array<glm::vec2, 16> outline_points(float lo, float hi) const;
  // The ground rectangle the view covers between two heights.
  GroundRect slab_bounds(float lo, float hi, bool precise) const;
  // The rectangle to cull and shade for a frame: the slab from 0 to `top`, with its mirror in the
  // water when `mirrored`, grown towards the sun (a direction towards it) by what can cast a shadow.
  GroundRect scene_bounds(bool mirrored, std::optional<glm::vec3> sun, float top, float water) const;
  // Eases `lift` so the perspective eye stays clear of the drawn ground; `dt` in seconds.
  void keep_above_ground(const GroundHeights& ground, float dt);

  // A world point on the screen (pixels, y down), or none behind the camera.
  std::optional<glm::vec2> to_screen(glm::vec3 world) const;
};

}  // namespace zarn_render::camera
