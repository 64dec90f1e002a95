// The battle frame planned as data before anything is encoded: which passes and side steps run, in
// which order, with which attachments, load and store operations, resolve targets, frame groups and
// timer spans, and the scene pass's draw order. Also the frame's small values that need no device:
// the frame time, the cloud factor of the ray trace, the post chain's depth form, the sort planes,
// the camera of an off-screen picture and the room's focus distance. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_render/camera.hpp"

namespace zarn_render::frame_plan {

// The textures a pass draws into, by role.
enum class View : uint8_t {
  None,
  HdrMsaa,           // the post chain's multisampled scene colour
  Hdr,               // the post chain's scene colour
  Depth,             // the post chain's scene depth
  WaterCopy,         // the water scene's copy of the opaque scene
  ShadowMap,         // "shadow map"
  FeatureShadowMap,  // "feature shadow map"
  RayDepth,          // the ray tracer's depth target
};
enum class Load : uint8_t { Clear, Load };
enum class Store : uint8_t { Store, Discard };
// Bind group 0 of a scene pass.
enum class Group : uint8_t { None, Frame, Shadow, Reflection };

struct ColourPlan {
  View view = View::None;
  Load load = Load::Clear;
  Store store = Store::Store;
  View resolve = View::None;
  friend bool operator==(const ColourPlan&, const ColourPlan&) = default;
};
struct DepthPlan {
  View view = View::None;
  // Read-only: no depth operations at all.
  bool read_only = false;
  Load load = Load::Clear;
  Store store = Store::Store;
  friend bool operator==(const DepthPlan&, const DepthPlan&) = default;
};

// The frame's work in encoding order: render passes and side steps.
enum class Work : uint8_t {
  ReliefUpdate,
  RayDepthPass,
  RayTrace,
  ShadowPass,
  FeatureShadowPass,
  CloudShadows,
  Occlusion,
  Particles,
  ReflectionPass,
  ReflectionFilter,
  WaterScenePrepare,
  OverTextPrepare,
  ScenePass,
  WaterCopy,
  Wakes,
  OverPass,
  Cockpit,
  Post,
  Icons,
  Interface,
  Readback,
};

struct Step {
  Work work = Work::ScenePass;
  // Render passes only: label, attachments, group 0.
  std::string_view label;
  std::optional<ColourPlan> colour;
  std::optional<DepthPlan> depth;
  Group group = Group::None;
  // The timer span the step writes (an index into FramePlan::spans), none without.
  std::optional<uint32_t> span;
};

// What the scene pass draws, in order.
enum class Draw : uint8_t {
  UnitModels,
  SecondModels,
  Foliage,
  Billboards,
  Terrain,
  Skirt,
  WorldTexts,
  Decals,
  Lying,
  Rings,
  Sky,
  Translucent,
};

// The frame's conditions as the preparation found them.
struct Conditions {
  bool perspective = true;
  // The ray tracer's scene was built this frame, and its frame-size targets exist.
  bool ray_traced = false;
  bool ray_targets = false;
  bool models = false;
  bool foliage = false;
  bool feature_shadow_map = false;
  bool terrain = false;
  bool skirt = false;
  // The Lighting's sky switch.
  bool sky = false;
  bool relief_shadow = false;
  // Effect bytes 0 and 1.
  bool occlusion = false;
  bool clouds = false;
  bool particles_work = false;
  bool mirror = false;
  // The water is in view (shown, a surface, a liquid that is not hidden) and the water scene exists.
  bool water_in_view = false;
  bool water_scene = false;
  bool text_over = false;
  // Cockpit state was given and the cockpit could be prepared.
  bool cockpit = false;
  bool multisampled = false;
  bool metal = false;
  // The PostLook's depth of field runs (blur above 0 and mode not off).
  bool dof = false;
  bool painter = false;
  bool readback = false;
  // The pass timer measures this frame.
  bool timed = false;
};

struct FramePlan {
  std::vector<Step> steps;
  // Timer span labels in order (at most kMaxSpans).
  std::vector<std::string_view> spans;
  std::vector<Draw> scene_draws;
  bool sky_shown = false;
  // Particles are prepared against the water (water in view on a map with terrain).
  bool particles_on_water = false;
  bool water_active = false;
  bool over_pass = false;

  // The first step of that kind, none when it does not run.
  const Step* find(Work work) const;
  bool runs(Work work) const { return find(work) != nullptr; }
  // The span label a step writes, empty without one.
  std::string_view span_of(const Step& step) const;
  // The index of a reserved span, none when it was not reserved.
  std::optional<uint32_t> span_index(std::string_view label) const;
};

inline constexpr std::size_t kMaxSpans = 12;

FramePlan plan_frame(const Conditions& c);

// ---- The frame's values ----

// The frame time: the fixed time when given, else the seconds since the start (0 before it)
// wrapped at 65536.
float frame_time(std::optional<float> fixed, double seconds_since_start);
// The ray trace's cloud factor: overcast clamped to 0..1 times 0.35 for the perspective camera, 0
// for the classic one.
float cloud_factor(bool perspective, float overcast);

// How the post chain turns depth into distance.
struct DepthForm {
  float near_or_offset = 0;
  float far_or_scale = 1;
  float linear = 0;
};
// The perspective camera's near and far planes; the classic camera's linear form
// (D = (4 h / zoom + 8000) / 2.236068, offset 4000 - D / 2, scale D).
DepthForm post_depth_form(const camera::Camera& camera);

// The sort plane of the transparent sprites and particles: the negated third row of the view for
// the perspective camera, the third row of the view-projection for the classic one; with a water
// level, also that row through the mirror y -> 2 level - y.
struct SortPlanes {
  std::array<float, 4> plane{};
  std::optional<std::array<float, 4>> mirrored;
};
SortPlanes sort_planes(const camera::Camera& camera, std::optional<float> mirror_level);

// The camera of a width x height picture: viewport the picture's size, zoom scaled by
// height / max(caller's viewport height, 1); all else copied.
camera::Camera picture_camera(const camera::Camera& camera, uint32_t width, uint32_t height);
// Whether a picture side fits the device (1 .. largest 2D texture side).
bool picture_fits(uint32_t width, uint32_t height, uint32_t largest_side);

// The room's focus distance along the line of sight (straight down when the eye is the looked-at
// point), at least 0.05.
float room_focus(glm::vec3 eye, glm::vec3 looked_at, glm::vec3 focus_point);

}  // namespace zarn_render::frame_plan
