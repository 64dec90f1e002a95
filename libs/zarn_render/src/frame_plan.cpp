#include "zarn_render/frame_plan.hpp"

#include <algorithm>
#include <cmath>

#include "zarn_render/frame_uniform.hpp"

namespace zarn_render::frame_plan {
namespace {

// The classic camera's eye distance and the spread of its linear depth.
constexpr float kClassicDistance = 4000.0F;
constexpr float kClassicDepthSpread = 8000.0F;
constexpr float kSqrt5 = 2.236068F;
constexpr float kRayCloudShare = 0.35F;
constexpr float kLeastFocus = 0.05F;

std::array<float, 4> row(const glm::mat4& m, int index) {
  // glm is column-major: m[column][row].
  return {m[0][index], m[1][index], m[2][index], m[3][index]};
}

}  // namespace

const Step* FramePlan::find(Work work) const {
  const auto found = std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return s.work == work; });
  return found == steps.end() ? nullptr : &*found;
}

std::string_view FramePlan::span_of(const Step& step) const {
  if (!step.span || *step.span >= spans.size()) return {};
  return spans[*step.span];
}

std::optional<uint32_t> FramePlan::span_index(std::string_view label) const {
  const auto found = std::find(spans.begin(), spans.end(), label);
  if (found == spans.end()) return std::nullopt;
  return static_cast<uint32_t>(found - spans.begin());
}

FramePlan plan_frame(const Conditions& c) {
  FramePlan plan;
  plan.sky_shown = c.perspective && c.sky;
  plan.particles_on_water = c.water_in_view && c.terrain;
  plan.water_active = plan.particles_on_water && c.water_scene;
  plan.over_pass = c.text_over || plan.water_active;
  const bool cockpit = c.perspective && c.cockpit;
  const bool ms = c.multisampled;

  // The spans, each under its condition, at most kMaxSpans.
  const auto reserve = [&](bool when, std::string_view label) {
    if (c.timed && when && plan.spans.size() < kMaxSpans) plan.spans.push_back(label);
  };
  reserve(c.ray_traced, "ray tracing");
  reserve(true, "shadow");
  reserve(c.particles_work, "particles");
  reserve(c.mirror, "reflection");
  reserve(true, "scene");
  reserve(c.text_over || plan.particles_on_water, "water and effects");
  reserve(cockpit, "cockpit");
  reserve(true, "bloom");
  reserve(true, "composite");

  const auto add = [&](Work work) -> Step& {
    plan.steps.push_back(Step{.work = work});
    return plan.steps.back();
  };
  const auto depth_pass = [&](Work work, std::string_view label, View view, Group group,
                              std::optional<uint32_t> span) {
    Step& s = add(work);
    s.label = label;
    s.depth = DepthPlan{.view = view};
    s.group = group;
    s.span = span;
  };

  if (c.relief_shadow) add(Work::ReliefUpdate);
  if (c.ray_traced) {
    if (c.ray_targets) depth_pass(Work::RayDepthPass, "ray tracing depth", View::RayDepth, Group::Frame, std::nullopt);
    if (c.models) add(Work::RayTrace).span = plan.span_index("ray tracing");
  }
  depth_pass(Work::ShadowPass, "shadow", View::ShadowMap, Group::Shadow, plan.span_index("shadow"));
  if (c.feature_shadow_map && c.foliage && c.ray_traced) {
    depth_pass(Work::FeatureShadowPass, "feature shadow", View::FeatureShadowMap, Group::Shadow, std::nullopt);
  }
  if (c.clouds && c.perspective) add(Work::CloudShadows);
  if (c.occlusion && c.perspective) add(Work::Occlusion);
  add(Work::Particles).span = plan.span_index("particles");
  if (c.mirror) {
    Step& s = add(Work::ReflectionPass);
    s.label = "reflection";
    s.group = Group::Reflection;
    s.span = plan.span_index("reflection");
    add(Work::ReflectionFilter);
  }
  if (plan.water_active) add(Work::WaterScenePrepare);
  if (c.text_over) add(Work::OverTextPrepare);

  {
    Step& s = add(Work::ScenePass);
    s.label = "scene";
    s.group = Group::Frame;
    s.span = plan.span_index("scene");
    ColourPlan colour{.view = ms ? View::HdrMsaa : View::Hdr, .load = Load::Clear};
    if (plan.water_active) {
      colour.resolve = ms ? View::WaterCopy : View::None;
    } else {
      colour.resolve = ms && !c.text_over ? View::Hdr : View::None;
    }
    if (c.metal && ms && !plan.over_pass && !cockpit) colour.store = Store::Discard;
    s.colour = colour;
    DepthPlan depth{.view = View::Depth};
    if (c.metal && !plan.over_pass && !c.dof) depth.store = Store::Discard;
    s.depth = depth;
  }
  const auto models_and_trees = [&] {
    plan.scene_draws.insert(plan.scene_draws.end(), {Draw::UnitModels, Draw::SecondModels, Draw::Foliage, Draw::Billboards});
  };
  const auto ground_and_marks = [&] {
    plan.scene_draws.push_back(Draw::Terrain);
    if (c.skirt && plan.sky_shown) plan.scene_draws.push_back(Draw::Skirt);
    plan.scene_draws.insert(plan.scene_draws.end(), {Draw::WorldTexts, Draw::Decals, Draw::Lying, Draw::Rings});
  };
  if (c.perspective) {
    models_and_trees();
    ground_and_marks();
  } else {
    ground_and_marks();
    models_and_trees();
  }
  if (plan.sky_shown) plan.scene_draws.push_back(Draw::Sky);
  if (!plan.over_pass) plan.scene_draws.push_back(Draw::Translucent);

  if (plan.water_active) {
    if (!ms) add(Work::WaterCopy);
    add(Work::Wakes);
  }
  if (plan.over_pass) {
    Step& s = add(Work::OverPass);
    s.label = "water and effects";
    s.group = Group::Frame;
    s.span = plan.span_index("water and effects");
    ColourPlan colour{.view = ms ? View::HdrMsaa : View::Hdr, .load = Load::Load, .resolve = ms ? View::Hdr : View::None};
    if (c.metal && ms && !cockpit) colour.store = Store::Discard;
    s.colour = colour;
    s.depth = DepthPlan{.view = View::Depth, .read_only = true};
  }
  if (cockpit) add(Work::Cockpit).span = plan.span_index("cockpit");
  add(Work::Post).span = plan.span_index("bloom");
  add(Work::Icons);
  if (c.painter) add(Work::Interface);
  if (c.readback) add(Work::Readback);
  return plan;
}

float frame_time(std::optional<float> fixed, double seconds_since_start) {
  if (fixed) return *fixed;
  return frame::wrap_frame_time(std::max(seconds_since_start, 0.0));
}

float cloud_factor(bool perspective, float overcast) {
  if (!perspective) return 0.0F;
  return std::clamp(overcast, 0.0F, 1.0F) * kRayCloudShare;
}

DepthForm post_depth_form(const camera::Camera& camera) {
  if (camera.mode == camera::CameraMode::Perspective) {
    return {.near_or_offset = camera.near_plane(), .far_or_scale = camera.far_plane(), .linear = 0.0F};
  }
  const float d = (4.0F * camera.viewport.y / camera.zoom + kClassicDepthSpread) / kSqrt5;
  return {.near_or_offset = kClassicDistance - d / 2.0F, .far_or_scale = d, .linear = 1.0F};
}

SortPlanes sort_planes(const camera::Camera& camera, std::optional<float> mirror_level) {
  const bool perspective = camera.mode == camera::CameraMode::Perspective;
  glm::mat4 m = perspective ? camera.view() : camera.view_proj();
  if (perspective) m = -m;
  SortPlanes planes{.plane = row(m, 2)};
  if (mirror_level) {
    glm::mat4 mirror(1.0F);
    mirror[1][1] = -1.0F;
    mirror[3][1] = 2.0F * *mirror_level;
    planes.mirrored = row(m * mirror, 2);
  }
  return planes;
}

camera::Camera picture_camera(const camera::Camera& camera, uint32_t width, uint32_t height) {
  camera::Camera picture = camera;
  picture.zoom = camera.zoom * static_cast<float>(height) / std::max(camera.viewport.y, 1.0F);
  picture.viewport = {static_cast<float>(width), static_cast<float>(height)};
  return picture;
}

bool picture_fits(uint32_t width, uint32_t height, uint32_t largest_side) {
  return width > 0 && height > 0 && width <= largest_side && height <= largest_side;
}

float room_focus(glm::vec3 eye, glm::vec3 looked_at, glm::vec3 focus_point) {
  const glm::vec3 line = looked_at - eye;
  const float inverse = 1.0F / glm::length(line);
  const glm::vec3 d = std::isnormal(inverse) ? line * inverse : glm::vec3(0.0F, -1.0F, 0.0F);
  return std::max(glm::dot(focus_point - eye, d), kLeastFocus);
}

}  // namespace zarn_render::frame_plan
