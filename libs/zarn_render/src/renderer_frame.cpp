// The renderer's frames: the battle frame (planned as data by frame_plan, then encoded into one
// command encoder "frame" and submitted once), the interface, room and space frames, and
// off-screen pictures of the battle scene.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "zarn_base/log.hpp"
#include "zarn_render/frame_uniform.hpp"
#include "zarn_render/renderer.hpp"

namespace zarn_render {
namespace {

using frame_plan::Draw;
using frame_plan::FramePlan;
using frame_plan::Step;
using frame_plan::View;
using frame_plan::Work;
using scene_prep::effect_byte;
using scene_prep::has_effect;

constexpr float kSlabTop = 260.0F;
constexpr uint8_t kHiddenLiquid = 3;
constexpr uint32_t kBillboards = 2;
constexpr uint32_t kDecals = 0;
constexpr uint32_t kLying = 1;
constexpr float kRoomExposure = 1.35F;
constexpr uint8_t kDofLens = post::kDofLens;
constexpr uint8_t kDofOff = post::kDofOff;
constexpr WGPUTextureUsage kPhotoUsage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;

Mat4 mat4_of(const glm::mat4& m) {
  Mat4 out{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) out[static_cast<std::size_t>(column * 4 + row)] = m[column][row];
  }
  return out;
}

auto logger() { return zarn_base::log::logger("zarn_render"); }

// A view of a whole 2D texture in `format` (the texture's own when undefined).
gpu::TextureView view_in(const gpu::Texture& texture, WGPUTextureFormat format = WGPUTextureFormat_Undefined) {
  WGPUTextureViewDescriptor descriptor{};
  descriptor.format = format;
  descriptor.dimension = WGPUTextureViewDimension_2D;
  descriptor.mipLevelCount = 1;
  descriptor.arrayLayerCount = 1;
  descriptor.aspect = WGPUTextureAspect_All;
  return gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), &descriptor));
}

// The error an error scope pair caught: the validation error when both caught one.
std::optional<gpu::DeviceError> pop_pair(gpu::GuardDevice& guard) {
  std::optional<gpu::DeviceError> validation = guard.pop_error_scope();
  std::optional<gpu::DeviceError> memory = guard.pop_error_scope();
  return validation ? std::move(validation) : std::move(memory);
}

void submit(const gpu::Queue& queue, const gpu::CommandEncoder& encoder) {
  const auto commands = gpu::CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  const WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(queue.get(), 1, &raw);
}

gpu::CommandEncoder make_encoder(const gpu::Device& device, std::string_view label) {
  WGPUCommandEncoderDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  return gpu::CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(device.get(), &descriptor));
}

// One colour attachment (or none) and one depth attachment (or none), as the plan says.
struct PassViews {
  const gpu::TextureView* colour = nullptr;
  const gpu::TextureView* resolve = nullptr;
  const gpu::TextureView* depth = nullptr;
  WGPUColor clear{0.0, 0.0, 0.0, 1.0};
};

gpu::RenderPass begin_pass(const gpu::CommandEncoder& encoder, const Step& step, const PassViews& views,
                           std::optional<timing::Span> span) {
  WGPURenderPassColorAttachment colour{};
  WGPURenderPassDepthStencilAttachment depth{};
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of(step.label);
  if (step.colour && views.colour != nullptr) {
    colour.view = views.colour->get();
    colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    colour.resolveTarget = views.resolve != nullptr ? views.resolve->get() : nullptr;
    colour.loadOp = step.colour->load == frame_plan::Load::Clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
    colour.storeOp = step.colour->store == frame_plan::Store::Store ? WGPUStoreOp_Store : WGPUStoreOp_Discard;
    colour.clearValue = views.clear;
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &colour;
  }
  if (step.depth && views.depth != nullptr) {
    depth.view = views.depth->get();
    if (step.depth->read_only) {
      depth.depthReadOnly = 1;
    } else {
      depth.depthLoadOp = step.depth->load == frame_plan::Load::Clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
      depth.depthStoreOp = step.depth->store == frame_plan::Store::Store ? WGPUStoreOp_Store : WGPUStoreOp_Discard;
      depth.depthClearValue = 1.0F;
    }
    descriptor.depthStencilAttachment = &depth;
  }
  WGPUPassTimestampWrites writes{};
  if (span) {
    writes = span->writes();
    descriptor.timestampWrites = &writes;
  }
  return gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
}

}  // namespace

frame::FrameScene Renderer::frame_scene() const {
  frame::FrameScene scene;
  if (terrain) {
    scene.map_loaded = true;
    scene.sea_level = terrain->sea_level();
    scene.map_size = {float(terrain->width()) * 16.0F, float(terrain->height()) * 16.0F};
  }
  if (water_surface) {
    scene.water_surface = frame::WaterSurfaceInputs{.body_color = water_surface->body_color(lighting.water),
                                                    .opacity = water_surface->opacity(lighting.water)};
    scene.map_liquid = water_surface->liquid_known() ? water_surface->liquid() : 0;
    if (water_surface->sea_bed_measured()) scene.painted_water = water_surface->painted_water();
    if (water_surface->beach_found()) scene.painted_beach = water_surface->painted_beach();
  }
  scene.los_inv_extent = {fog[0], fog[1]};
  scene.fog_of_war = fog[2] > 0.0F;
  scene.fog_mean = fog[3];
  scene.extended_ground = skirt.has_value();
  scene.cloud_offset = cloud_offset;
  if (cloud_shadows) scene.cloud_centre = cloud_shadows->centre();
  scene.below_sea_share = below_sea_share;
  scene.ground_mean = painted_ground;
  if (ground_look) {
    scene.ground_tint = {ground_look->balance_gains[0], ground_look->balance_gains[1], ground_look->balance_gains[2]};
  }
  if (terrain_shadow && terrain_shadow->holds_map() && terrain) {
    scene.relief_shadow = true;
    scene.clearance_cells = {float(terrain->width()), float(terrain->height())};
    scene.clearance_texel = 16.0F;
  }
  scene.colour_blind = colour_blind;
  scene.own_art_style = art_style;
  scene.unit_models = models != nullptr;
  if (heat) scene.heat_haze = heat->strength();
  if (post) scene.haze_suppressed = post->look().no_haze || post->look().no_bloom;
  scene.sky_ground = sky_ground();
  scene.world_sky = world_sky;
  scene.drift = wind_drift;
  return scene;
}

Renderer::Encoded Renderer::encode_battle(const camera::Camera& camera, const gpu::CommandEncoder& encoder,
                                          bool timed, bool painter, bool readback) {
  const gpu::Device& device = gpu.device();
  const gpu::Queue& queue = gpu.queue();
  const bool persp = camera.mode == camera::CameraMode::Perspective;

  // 6-7. Lighting, shadow fit, skirt, lights; the slab of ground in view.
  const frame::FrameLighting frame_lighting = begin_frame_lighting(camera);
  update_shadow_matrix(camera, frame_lighting.lighting.sun_dir);
  update_skirt();
  const lights::LightGrid grid = upload_lights(camera);
  const camera::GroundRect bounds = camera.slab_bounds(0.0F, kSlabTop, true);
  perspective = persp;

  // 8. Culling.
  if (terrain) {
    terrain->set_strands(queue, art_style && world_strands && persp);
    terrain->cull(queue, bounds.min_x, bounds.min_z, bounds.max_x, bounds.max_z);
  }
  if (water_surface) water_surface->cull(queue, bounds.min_x, bounds.min_z, bounds.max_x, bounds.max_z);

  // 9. Effects, mirror, ray tracing.
  uint64_t effects = prepare_effects(camera);
  const uint8_t liquid = liquid_in_force();
  const reflection::MirrorDecision mirror = prepare_reflections(
      camera, {.setting = lighting.reflections,
               .width = render_size[0],
               .height = render_size[1],
               .water_shown = lighting.water.show,
               .water_surface = water_surface != nullptr,
               .liquid = liquid,
               .terrain_loaded = terrain != nullptr,
               .sea_level = terrain ? terrain->sea_level() : 0.0F,
               .water_chunks_in_view = water_surface ? water_surface->chunk_count() : 0,
               .view_bounds = bounds,
               .map_size = terrain ? glm::vec2(float(terrain->width()) * 16.0F, float(terrain->height()) * 16.0F)
                                   : glm::vec2(0.0F),
               .sky = lighting.sky,
               .extended_ground = skirt.has_value(),
               .below_sea = below_sea_share > 0.0F});
  if (mirror.run) effects |= effect_byte(scene_prep::kEffectMirror);
  // 11. The ray tracer's scene for this frame.
  bool traced = prepare_ray_tracing(camera);
  if (traced) traced = ray_tracing && models && ray_tracing->build_scene(encoder, models->traced_view());
  if (traced) effects |= effect_byte(scene_prep::kEffectTraced);

  // 12-13. Frame time and wind drift.
  const double since = std::chrono::duration<double>(frame_clock() - start).count();
  const float time = frame_plan::frame_time(fixed_time, since);
  const float dt = previous_time ? time - *previous_time : 0.0F;
  wind_drift = frame::advance_drift(wind_drift, frame_lighting.lighting.wind, dt);
  previous_time = time;

  // 14. The frame uniform.
  frame::write_frame_uniform(queue, frame_uniform, reflection_uniform, camera, frame_lighting, grid, shadow_state,
                             frame_scene(),
                             {.contact_occlusion = has_effect(effects, scene_prep::kEffectOcclusion),
                              .cloud_shadows = has_effect(effects, scene_prep::kEffectClouds),
                              .heat_haze = has_effect(effects, scene_prep::kEffectHeat),
                              .mirror = mirror.run,
                              .ray_traced = traced},
                             time);

  // 15-16. Water in view, the sort planes, the particles.
  const bool water_in_view = lighting.water.show && water_surface && liquid != kHiddenLiquid;
  const float level = terrain ? terrain->sea_level() : 0.0F;
  const frame_plan::SortPlanes planes =
      frame_plan::sort_planes(camera, mirror.run ? std::optional<float>(level) : std::nullopt);
  if (sprites) {
    sprites->sort_transparency(device, queue, planes.plane,
                               planes.mirrored ? std::optional<sprites::Plane>(*planes.mirrored)
                                               : std::nullopt);
  }
  bool particles_work = false;
  if (particles) {
    const bool on_water = water_in_view && terrain;
    particles_work = particles->prepare(device, queue,
                                        {.dt = std::max(dt, 0.0F),
                                         .liquid = on_water ? std::optional<float>(level) : std::nullopt,
                                         .plane = planes.plane,
                                         .mirrored = planes.mirrored});
  }
  // 17. Cockpit.
  const bool cockpit_runs = persp && cockpit && cockpit_state && prepare_cockpit();

  // 18. The plan.
  if (!water_scene && water_pipeline) water_scene.emplace(water_scene_layout);
  const parts::SceneTargets targets = post ? post->targets() : parts::SceneTargets{};
  const post::PostLook* look = post ? &post->look() : nullptr;
  frame_plan::Conditions c;
  c.perspective = persp;
  c.ray_traced = traced;
  c.ray_targets = false;
  c.models = models != nullptr;
  c.foliage = foliage != nullptr;
  c.feature_shadow_map = feature_shadow_map.has_value();
  c.terrain = terrain != nullptr;
  c.skirt = skirt.has_value();
  c.sky = lighting.sky;
  c.relief_shadow = terrain_shadow != nullptr;
  c.occlusion = has_effect(effects, scene_prep::kEffectOcclusion);
  c.clouds = has_effect(effects, scene_prep::kEffectClouds);
  c.particles_work = particles_work;
  c.mirror = mirror.run;
  c.water_in_view = water_in_view;
  c.water_scene = water_scene.has_value() && targets.depth != nullptr;
  c.text_over = world_text && world_text->text_over();
  c.cockpit = cockpit_runs;
  c.multisampled = targets.hdr_msaa != nullptr;
  c.metal = gpu.metal();
  c.dof = look != nullptr && look->blur > 0.0F && look->mode != kDofOff;
  c.painter = painter;
  c.readback = readback;
  c.timed = timed && timer.has_value();
  FramePlan plan = frame_plan::plan_frame(c);
  // 18. The spans, reserved once each in the plan's order.
  std::vector<std::optional<timing::Span>> spans;
  if (timer) {
    for (std::string_view label : plan.spans) spans.push_back(timer->span(label));
  }
  const auto span_of = [&](const Step& step) -> std::optional<timing::Span> {
    if (!step.span || *step.span >= spans.size()) return std::nullopt;
    return spans[*step.span];
  };
  const bool sky_shown = plan.sky_shown;
  const uint32_t post_w = targets.hdr != nullptr ? targets.hdr->width() : render_size[0];
  const uint32_t post_h = targets.hdr != nullptr ? targets.hdr->height() : render_size[1];

  const auto draw_scene = [&](const gpu::RenderPass& pass, Draw draw) {
    switch (draw) {
      case Draw::UnitModels:
        if (models) models->draw_with(pass, parts::InstanceSet::Scene, 0);
        break;
      case Draw::SecondModels:
        if (models && !models->empty(parts::InstanceSet::SecondScene)) {
          models->draw_with(pass, parts::InstanceSet::SecondScene, 0);
        }
        break;
      case Draw::Foliage:
        if (foliage) foliage->draw_with(pass, foliage::Pass::Scene);
        break;
      case Draw::Billboards:
        if (sprites) sprites->draw(pass, kBillboards);
        break;
      case Draw::Terrain:
        if (terrain) terrain->draw(pass);
        break;
      case Draw::Skirt:
        if (terrain && skirt) terrain->draw_skirt(pass, *skirt, false);
        break;
      case Draw::WorldTexts:
        if (world_text) world_text->draw(pass);
        break;
      case Draw::Decals:
        if (sprites) sprites->draw(pass, kDecals);
        break;
      case Draw::Lying:
        if (sprites) sprites->draw(pass, kLying);
        break;
      case Draw::Rings:
        if (rings) rings->draw(pass);
        break;
      case Draw::Sky:
        if (sky_pipeline) sky_pipeline->draw(pass);
        break;
      case Draw::Translucent:
        draw_translucent(pass, effects, sky_shown, nullptr);
        break;
    }
  };
  const auto scene_view = [&](View view) -> const gpu::TextureView* {
    switch (view) {
      case View::HdrMsaa:
        return targets.hdr_msaa != nullptr ? &targets.hdr_msaa->view() : nullptr;
      case View::Hdr:
        return targets.hdr != nullptr ? &targets.hdr->view() : nullptr;
      case View::Depth:
        return targets.depth != nullptr ? &targets.depth->view() : nullptr;
      case View::WaterCopy:
        return water_scene && water_scene->prepared() ? &water_scene->scene().view() : nullptr;
      case View::ShadowMap:
        return &shadow_map.view();
      case View::FeatureShadowMap:
        return feature_shadow_map ? &feature_shadow_map->view() : nullptr;
      case View::RayDepth:
      case View::None:
        return nullptr;
    }
    return nullptr;
  };
  const auto set_group = [&](const gpu::RenderPass& pass, frame_plan::Group group) {
    const gpu::BindGroup* bound = nullptr;
    switch (group) {
      case frame_plan::Group::Frame:
        bound = &groups.frame;
        break;
      case frame_plan::Group::Shadow:
        bound = &groups.shadow_pass;
        break;
      case frame_plan::Group::Reflection:
        bound = &groups.reflection;
        break;
      case frame_plan::Group::None:
        break;
    }
    if (bound != nullptr && *bound) wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, bound->get(), 0, nullptr);
  };
  const auto pass_views = [&](const Step& step) {
    PassViews views;
    if (step.colour) {
      views.colour = scene_view(step.colour->view);
      views.resolve = scene_view(step.colour->resolve);
    }
    if (step.depth) views.depth = scene_view(step.depth->view);
    return views;
  };

  for (const Step& step : plan.steps) {
    switch (step.work) {
      case Work::ReliefUpdate:
        // 19. The relief shadow follows a change of light only with the perspective camera.
        if (terrain_shadow->holds_map()) {
          const glm::vec3 sun = frame_lighting.lighting.sun_dir;
          terrain_shadow->update(queue, encoder, {sun.x, sun.y, sun.z},
                                 frame_lighting.lighting.relief_shadow_strength > 0.0F && persp);
        }
        break;
      case Work::RayDepthPass:
      case Work::RayTrace:
        // The ray tracer keeps no frame-size depth view and traces nothing on this GPU layer.
        break;
      case Work::ShadowPass:
      case Work::FeatureShadowPass: {
        const gpu::RenderPass pass = begin_pass(encoder, step, pass_views(step), span_of(step));
        set_group(pass, step.group);
        if (step.work == Work::ShadowPass && models) models->draw_with(pass, parts::InstanceSet::Shadow, 0);
        if (foliage) foliage->draw_with(pass, foliage::Pass::Shadow);
        wgpuRenderPassEncoderEnd(pass.get());
        break;
      }
      case Work::CloudShadows:
        if (cloud_shadows) cloud_shadows->draw(encoder);
        break;
      case Work::Occlusion:
        if (occlusion) occlusion->draw(encoder);
        break;
      case Work::Particles:
        if (particles) particles->encode_timed(encoder, span_of(step));
        break;
      case Work::ReflectionPass: {
        const std::optional<timing::Span> span = span_of(step);
        const WGPUPassTimestampWrites writes = span ? span->writes() : WGPUPassTimestampWrites{};
        draw_reflection(encoder, sky_shown, span ? &writes : nullptr);
        break;
      }
      case Work::ReflectionFilter:
        if (reflections && groups.frame) reflections->filter(encoder, groups.frame);
        break;
      case Work::WaterScenePrepare:
        water_scene->prepare(device, targets.depth->view(), post_w, post_h);
        break;
      case Work::OverTextPrepare:
        if (world_text && targets.depth != nullptr) world_text->prepare_over(device, targets.depth->view());
        break;
      case Work::ScenePass: {
        PassViews views = pass_views(step);
        if (views.colour == nullptr || views.depth == nullptr) break;
        const glm::vec3 fog_colour = frame_lighting.lighting.fog_color;
        views.clear = {fog_colour.r, fog_colour.g, fog_colour.b, 1.0};
        const gpu::RenderPass pass = begin_pass(encoder, step, views, span_of(step));
        set_group(pass, step.group);
        for (const Draw draw : plan.scene_draws) draw_scene(pass, draw);
        wgpuRenderPassEncoderEnd(pass.get());
        break;
      }
      case Work::WaterCopy: {
        if (targets.hdr == nullptr || !water_scene || !water_scene->prepared()) break;
        WGPUTexelCopyTextureInfo source{};
        source.texture = targets.hdr->texture().get();
        source.aspect = WGPUTextureAspect_All;
        WGPUTexelCopyTextureInfo destination{};
        destination.texture = water_scene->scene().texture().get();
        destination.aspect = WGPUTextureAspect_All;
        const WGPUExtent3D extent{water_scene->scene().width(), water_scene->scene().height(), 1};
        wgpuCommandEncoderCopyTextureToTexture(encoder.get(), &source, &destination, &extent);
        break;
      }
      case Work::Wakes:
        if (wakes && water_scene && water_scene->prepared() && groups.frame) {
          wakes->draw(encoder, water_scene->wake_map().view(), groups.frame);
        }
        break;
      case Work::OverPass: {
        const PassViews views = pass_views(step);
        if (views.colour == nullptr || views.depth == nullptr) break;
        const gpu::RenderPass pass = begin_pass(encoder, step, views, span_of(step));
        set_group(pass, step.group);
        if (c.text_over) world_text->draw_over(pass);
        const bool water_active = plan.water_active && water_scene && water_scene->prepared();
        draw_translucent(pass, effects, sky_shown, water_active ? &water_scene->group() : nullptr);
        wgpuRenderPassEncoderEnd(pass.get());
        break;
      }
      case Work::Cockpit: {
        // 33. The cockpit's light from the frame's sky.
        const sky::FrameSky fs = frame_sky(frame_lighting, camera::CameraMode::Perspective);
        // The frame's sky carries no separate dimming of the light: the weather's tint holds it.
        constexpr float dimming = 1.0F;
        const Lighting& l = frame_lighting.lighting;
        const parts::CockpitLight light{.direction = l.sun_dir,
                                        .colour = l.sun_color * l.sun_intensity * dimming * fs.tint,
                                        .fog = fs.fog,
                                        .ambient = l.ambient * dimming * fs.tint};
        const View colour = targets.hdr_msaa != nullptr ? View::HdrMsaa : View::Hdr;
        const gpu::TextureView* resolve = targets.hdr_msaa != nullptr ? scene_view(View::Hdr) : nullptr;
        if (cockpit_kit && cockpit && cockpit_state && scene_view(colour) != nullptr) {
          cockpit->draw(*cockpit_kit, queue, encoder, *scene_view(colour), resolve, camera, light, *cockpit_state);
        }
        break;
      }
      case Work::Post:
      case Work::Icons:
      case Work::Interface:
      case Work::Readback:
        break;
    }
  }
  return {.plan = std::move(plan), .effects = effects, .time = time, .spans = std::move(spans)};
}

post::PostFrame Renderer::battle_post_frame(const camera::Camera& camera, uint64_t effects, uint32_t width,
                                            uint32_t height) const {
  post::PostFrame frame;
  frame.kind = post::kKindOrdinary;
  const double since = std::chrono::duration<double>(frame_clock() - start).count();
  frame.time = frame_plan::frame_time(fixed_time, since);
  const post::PostLook* look = post ? &post->look() : nullptr;
  frame.haze = look != nullptr && has_effect(effects, scene_prep::kEffectHeat) && !look->no_haze && !look->no_bloom
                   ? look->haze
                   : 0.0F;
  const frame_plan::DepthForm form = frame_plan::post_depth_form(camera);
  frame.near_or_offset = form.near_or_offset;
  frame.far_or_scale = form.far_or_scale;
  frame.linear = form.linear;
  frame.picture_width = width;
  frame.picture_height = height;
  frame.perspective = camera.mode == camera::CameraMode::Perspective;
  frame.room = false;
  return frame;
}

void Renderer::encode_interface(const gpu::CommandEncoder& encoder, const gpu::TextureView& view,
                                InterfacePainter& interface) {
  const gpu::Device& device = gpu.device();
  const gpu::Queue& queue = gpu.queue();
  const std::optional<bool> updated = gpu::unless_short_of_memory([&] {
    interface.update_buffers(device, queue, encoder);
    return true;
  });
  if (!updated) return;
  WGPURenderPassColorAttachment colour{};
  colour.view = view.get();
  colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour.loadOp = WGPULoadOp_Load;
  colour.storeOp = WGPUStoreOp_Store;
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of(interface.label());
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &colour;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  interface.draw(pass);
  wgpuRenderPassEncoderEnd(pass.get());
}

void Renderer::skip_frame() {
  heat_sources.clear();
  if (particles) particles->drop_bursts();
  // An empty submission: the queue's pending writes take effect with it.
  wgpuQueueSubmit(gpu.queue().get(), 0, nullptr);
}

void Renderer::close_window_frame(const gpu::CommandEncoder& encoder, const gpu::Texture& surface, bool readback) {
  std::optional<PendingReadback> pending;
  if (readback) pending = encode_readback(gpu.device(), encoder, surface);
  submit(gpu.queue(), encoder);
  if (pending) last_readback = finish_readback(gpu, std::move(*pending));
  gpu.present();
}

void Renderer::render(const camera::Camera& camera, InterfacePainter* interface) {
  // 1-2. The surface texture and the readback request.
  std::optional<gpu::Texture> surface = gpu.acquire();
  if (!surface) {
    skip_frame();
    return;
  }
  const bool readback = std::exchange(readback_requested, false);
  // 3-5. Error scopes when the relief is computed or a ray tracer exists; the pass timer.
  const bool relief = terrain_shadow && terrain_shadow->holds_map() && terrain_shadow->due();
  const bool scoped = ray_tracing != nullptr || relief;
  if (scoped) {
    guard.push_error_scope(WGPUErrorFilter_OutOfMemory);
    guard.push_error_scope(WGPUErrorFilter_Validation);
  }
  if (timer) timer->begin_frame();

  const gpu::CommandEncoder encoder = make_encoder(gpu.device(), "frame");
  Encoded encoded = encode_battle(camera, encoder, true, interface != nullptr, readback);
  const FramePlan& plan = encoded.plan;

  // 34-36. Post chain and icons into the surface.
  const uint32_t width = wgpuTextureGetWidth(surface->get());
  const uint32_t height = wgpuTextureGetHeight(surface->get());
  const gpu::TextureView output = view_in(*surface, gpu.format());
  if (post) {
    const auto span = [&](std::string_view label) -> std::optional<timing::Span> {
      const std::optional<uint32_t> index = plan.span_index(label);
      if (!index || *index >= encoded.spans.size()) return std::nullopt;
      return encoded.spans[*index];
    };
    post->run_timed(encoder, output, battle_post_frame(camera, encoded.effects, width, height), span("bloom"),
                    span("composite"));
  }
  if (icons) {
    icons->prepare(gpu.device(), gpu.queue(), strategic_icons, mat4_of(camera.view_proj()), width, height);
    icons->draw(encoder, output);
  }
  // 37. The interface.
  if (interface != nullptr) encode_interface(encoder, view_in(*surface), *interface);
  // 38-40. Readback, the timer's resolve, one submission.
  std::optional<PendingReadback> pending;
  if (readback) pending = encode_readback(gpu.device(), encoder, *surface);
  if (timer) timer->resolve(encoder);
  submit(gpu.queue(), encoder);
  if (timer) timer->after_submit();
  // 41. The particles' after-submission step.
  if (particles) particles->after_submit();
  // 42-44. Pixels, the caught error, the last readback.
  std::optional<Picture> pixels;
  if (pending) pixels = finish_readback(gpu, std::move(*pending));
  if (scoped) {
    if (std::optional<gpu::DeviceError> error = pop_pair(guard)) {
      logger()->error("frame failed: {}", error->description);
      forget_frame(relief);
    }
  }
  if (readback) last_readback = std::move(pixels);
  last_plan = std::move(encoded.plan);
  // 45.
  gpu.present();
}

void Renderer::render_ui(InterfacePainter& interface) {
  std::optional<gpu::Texture> surface = gpu.acquire();
  if (!surface) {
    skip_frame();
    return;
  }
  const gpu::CommandEncoder encoder = make_encoder(gpu.device(), "interface alone");
  const gpu::TextureView view = view_in(*surface);
  {
    WGPURenderPassColorAttachment colour{};
    colour.view = view.get();
    colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    colour.loadOp = WGPULoadOp_Clear;
    colour.storeOp = WGPUStoreOp_Store;
    colour.clearValue = {0.0, 0.0, 0.0, 1.0};
    WGPURenderPassDescriptor descriptor{};
    descriptor.label = gpu::view_of("black");
    descriptor.colorAttachmentCount = 1;
    descriptor.colorAttachments = &colour;
    const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    wgpuRenderPassEncoderEnd(pass.get());
  }
  encode_interface(encoder, view, interface);
  close_window_frame(encoder, *surface, std::exchange(readback_requested, false));
}

void Renderer::render_room(const parts::RoomView& view, InterfacePainter& interface) {
  // Without the renderer nothing is drawn, but the heat sources and bursts cannot pile up.
  heat_sources.clear();
  if (particles) particles->drop_bursts();
  if (!room) return;
  std::optional<gpu::Texture> surface = gpu.acquire();
  if (!surface) {
    skip_frame();
    return;
  }
  const gpu::Device& device = gpu.device();
  const gpu::CommandEncoder encoder = make_encoder(device, "room");
  const parts::SceneTargets targets = post ? post->targets() : parts::SceneTargets{};
  const uint32_t post_w = render_size[0];
  const uint32_t post_h = render_size[1];
  const float exposure = post ? post->look().exposure * kRoomExposure : kRoomExposure;
  const std::array<float, 2> planes = room->prepare(gpu.queue(), view, post_w, post_h, exposure);
  if (targets.hdr != nullptr && targets.depth != nullptr) {
    const bool ms = targets.hdr_msaa != nullptr;
    room->draw(device, encoder, ms ? targets.hdr_msaa->view() : targets.hdr->view(), ms ? &targets.hdr->view() : nullptr,
               targets.hdr->view(), targets.depth->view(), post_w, post_h);
  }
  if (post) {
    post::PostLook& look = post->look();
    const post::PostLook kept = look;
    look.focus = frame_plan::room_focus(view.eye, view.looked_at, room->focus());
    look.blur = view.blur;
    look.band = 0.0F;
    look.mode = view.blur > 0.0F ? kDofLens : kDofOff;
    post::PostFrame frame;
    frame.kind = post::kKindOrdinary;
    frame.time = view.time;
    frame.near_or_offset = planes[0];
    frame.far_or_scale = planes[1];
    frame.picture_width = wgpuTextureGetWidth(surface->get());
    frame.picture_height = wgpuTextureGetHeight(surface->get());
    frame.room = true;
    post->run(encoder, view_in(*surface, gpu.format()), frame);
    look.focus = kept.focus;
    look.blur = kept.blur;
    look.band = kept.band;
    look.mode = kept.mode;
  }
  encode_interface(encoder, view_in(*surface), interface);
  close_window_frame(encoder, *surface, std::exchange(readback_requested, false));
}

void Renderer::render_space(const parts::SpaceView& view) {
  // Without the renderer nothing is drawn, but the heat sources and bursts cannot pile up.
  heat_sources.clear();
  if (particles) particles->drop_bursts();
  if (!space) return;
  std::optional<gpu::Texture> surface = gpu.acquire();
  if (!surface) {
    skip_frame();
    return;
  }
  const gpu::Device& device = gpu.device();
  const gpu::CommandEncoder encoder = make_encoder(device, "space");
  const parts::SceneTargets targets = post ? post->targets() : parts::SceneTargets{};
  space->prepare(device, gpu.queue(), view, render_size[0], render_size[1]);
  if (targets.hdr != nullptr && targets.depth != nullptr) {
    const bool ms = targets.hdr_msaa != nullptr;
    space->draw(device, encoder, ms ? targets.hdr_msaa->view() : targets.hdr->view(),
                ms ? &targets.hdr->view() : nullptr, targets.hdr->view(), targets.depth->view());
  }
  if (post) {
    post::PostLook& look = post->look();
    const post::PostLook kept = look;
    look.mode = kDofOff;
    const std::array<float, 3> values = space->look();
    post::PostFrame frame;
    frame.kind = post::kKindSpace;
    frame.exposure = values[0];
    frame.bloom = values[1];
    frame.vignette = values[2];
    frame.fade = view.fade;
    frame.time = view.time;
    frame.picture_width = wgpuTextureGetWidth(surface->get());
    frame.picture_height = wgpuTextureGetHeight(surface->get());
    post->run(encoder, view_in(*surface, gpu.format()), frame);
    look.focus = kept.focus;
    look.blur = kept.blur;
    look.band = kept.band;
    look.mode = kept.mode;
  }
  close_window_frame(encoder, *surface, std::exchange(readback_requested, false));
}

std::optional<Picture> Renderer::render_image(const camera::Camera& camera, uint32_t width, uint32_t height) {
  return render_image_inner(camera, width, height, nullptr);
}

std::optional<Picture> Renderer::render_image_inner(const camera::Camera& camera, uint32_t width, uint32_t height,
                                                    InterfacePainter* layer) {
  // 1. Size check: silently none.
  WGPULimits limits{};
  wgpuDeviceGetLimits(gpu.device().get(), &limits);
  if (!frame_plan::picture_fits(width, height, limits.maxTextureDimension2D)) return std::nullopt;
  const gpu::Device& device = gpu.device();
  // 2-3. Two error scopes; the relief flag.
  guard.push_error_scope(WGPUErrorFilter_OutOfMemory);
  guard.push_error_scope(WGPUErrorFilter_Validation);
  const bool relief = terrain_shadow && terrain_shadow->holds_map() && terrain_shadow->due();
  // 4. The picture target "photo" in the window surface's format, with the GPU context's format as
  // view format.
  const WGPUTextureFormat surface_format = gpu.config().format;
  const WGPUTextureFormat view_format = gpu.format();
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of("photo");
  descriptor.usage = kPhotoUsage;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width, height, 1};
  descriptor.format = surface_format;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  descriptor.viewFormatCount = 1;
  descriptor.viewFormats = &view_format;
  const gpu::Texture photo = gpu::Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
  // 5-7. The picture camera, the post size, the icons taken out.
  const camera::Camera picture = frame_plan::picture_camera(camera, width, height);
  if (post) post->resize(width, height);
  std::vector<icons::IconInstance> kept_icons = std::exchange(strategic_icons, {});

  // 8-10. The battle frame's passes, the post chain and (no) icons, untimed.
  const gpu::CommandEncoder encoder = make_encoder(device, "frame");
  Encoded encoded = encode_battle(picture, encoder, false, layer != nullptr, true);
  const gpu::TextureView output = view_in(photo, view_format);
  if (post) post->run(encoder, output, battle_post_frame(picture, encoded.effects, width, height));
  if (icons) {
    icons->prepare(device, gpu.queue(), strategic_icons, mat4_of(picture.view_proj()), width, height);
    icons->draw(encoder, output);
  }
  // 11. The interface layer on the texture-format view.
  if (layer != nullptr) encode_interface(encoder, view_in(photo), *layer);
  // 12-15. Readback, submission, the particles' after-submission step, the pixels.
  PendingReadback pending = encode_readback(device, encoder, photo);
  submit(gpu.queue(), encoder);
  if (particles) particles->after_submit();
  std::optional<Picture> pixels = finish_readback(gpu, std::move(pending));
  // 16-17. Icons and post size back.
  strategic_icons = std::move(kept_icons);
  if (post) post->resize(render_size[0], render_size[1]);
  last_plan = std::move(encoded.plan);
  // 18-19.
  if (std::optional<gpu::DeviceError> error = pop_pair(guard)) {
    logger()->error("photo {} x {} failed: {}", width, height, error->description);
    forget_frame(relief);
    return std::nullopt;
  }
  return pixels;
}

}  // namespace zarn_render
