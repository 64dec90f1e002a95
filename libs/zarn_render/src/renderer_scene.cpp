// The frame's scene steps over the renderer record: the game's lists of models, foliage and sprites
// handed to the sub-renderers, the occluders and effect switches of the frame, the mirror pass and
// the translucent layer in their fixed orders, and what a failed frame undoes.
#include <algorithm>
#include <chrono>

#include "zarn_render/frame_uniform.hpp"
#include "zarn_render/renderer.hpp"

namespace zarn_render {
namespace {

using scene_prep::effect_byte;
using scene_prep::has_effect;

// The occlusion window's slab of heights.
constexpr float kSlabTop = 200.0F;
constexpr uint8_t kLava = 2;
// The sprite layers and particle groups, in the renderer's words.
constexpr uint32_t kBillboards = 2;
constexpr uint32_t kAdditive = 3;
constexpr uint32_t kSmoke = 4;
constexpr uint32_t kAlphaParticles = 0;
constexpr uint32_t kAdditiveParticles = 1;

}  // namespace

void Renderer::prepare_models_for_view(const camera::Camera& camera, std::vector<model::DrawInstance> instances) {
  if (!models) return;
  model_frame.instances = std::move(instances);
  models->set_art_style(art_style);
  const bool surfaced = lighting.surface_detail > 0.0F;
  const bool shown = models->surfaced_available() && surfaced;
  if (shown != surfaced_shown) {
    surfaced_shown = shown;
    if (models->uses_surfaced()) models->release_surfaced();
  }
  models->prepare(gpu.device(), gpu.queue(), model_frame, camera,
                  {.surfaced = surfaced,
                   .ray_traced = lighting.ray_tracing,
                   .perspective = camera.mode == camera::CameraMode::Perspective});
}

void Renderer::prepare_foliage(RecordList instances, std::optional<std::array<float, 4>> sight) {
  foliage_occluders.clear();
  if (!foliage) return;
  const std::span<const foliage::FoliageInstance> records =
      scene_prep::records_of<foliage::FoliageInstance>(instances.bytes, instances.count, foliage_records_);
  foliage->prepare(guard, records, sight, lighting.shadow_strength > 0.0F);
  const std::vector<parts::FoliageKind> kinds = foliage->kinds();
  scene_prep::foliage_occluders(records, kinds, foliage_occluders);
}

void Renderer::prepare_sprites(const SpriteLists& lists) {
  const auto read = [&](const RecordList& list, std::size_t slot) {
    return scene_prep::records_of<sprites::SpriteInstance>(list.bytes, list.count, sprite_records_[slot]);
  };
  const auto decals = read(lists.decals, 0);
  const auto billboards = read(lists.billboards, 1);
  const auto additive = read(lists.additive, 2);
  const auto smoke = read(lists.smoke, 3);
  const auto lying = read(lists.lying, 4);
  sprite_occluders.clear();
  if (!sprites) return;
  sprites->prepare(gpu.device(), gpu.queue(), decals, billboards, additive, smoke, lying);
  scene_prep::sprite_occluders(billboards, sprites->frame_sizes(), sprite_occluders);
}

uint64_t Renderer::prepare_effects(const camera::Camera& camera) {
  if (camera.mode == camera::CameraMode::Classic) {
    heat_sources.clear();
    return 0;
  }
  uint64_t effects = 0;
  const gpu::Device& device = gpu.device();
  const gpu::Queue& queue = gpu.queue();

  if (lighting.ambient_occlusion && lighting.contact_occlusion > 0.0F && occlusion) {
    const float strength = std::min(lighting.contact_occlusion, 1.0F);
    model_occluders.clear();
    if (models) {
      const std::span<const occlusion::Footprint> footprints = models->footprints();
      occlusion->upload_masks(queue, footprints);
      const terrain::HeightField* heights = terrain ? terrain->height_field() : nullptr;
      for (const model::ContactCaster& caster : models->casters()) {
        if (caster.model >= footprints.size()) continue;
        const std::optional<occlusion::MaskSlot> mask = occlusion->mask(caster.model);
        const auto made = footprints[caster.model].occluder(caster.matrix, heights, mask.value_or(occlusion::MaskSlot{}),
                                                            strength * caster.coverage);
        if (made) model_occluders.push_back(*made);
      }
    }
    frame_occluders.assign(model_occluders.begin(), model_occluders.end());
    scene_prep::append_scaled(sprite_occluders, strength, frame_occluders);
    scene_prep::append_scaled(foliage_occluders, strength, frame_occluders);
    const camera::GroundRect slab = camera.slab_bounds(0.0F, kSlabTop, false);
    const occlusion::Region region = scene_prep::occlusion_window(slab, {camera.target.x, camera.target.z});
    if (occlusion->prepare(device, queue, region, frame_occluders)) effects |= effect_byte(scene_prep::kEffectOcclusion);
  }

  const float length = glm::length(lighting.sun_dir);
  const glm::vec3 sun = length > 0.0F ? lighting.sun_dir / length : glm::vec3(0.0F, 1.0F, 0.0F);
  const float cover = scene_prep::cloud_cover(world_sky.cloud_cover, lighting.cloud_cover, lighting.overcast);
  if (cloud_shadows && scene_prep::cloud_shadows_drawn({.sky = lighting.sky,
                                                        .sun_dir = sun,
                                                        .cover = cover,
                                                        .strength = lighting.cloud_shadow_strength})) {
    const float time = fixed_time ? *fixed_time
                                  : frame::wrap_frame_time(
                                        std::max(std::chrono::duration<double>(BuildClock::now() - start).count(), 0.0));
    cloud_shadows->prepare(queue, {.light_dir = sun,
                                   .focus = {camera.target.x, camera.target.z},
                                   .drift_speed = lighting.cloud_drift,
                                   .time = time,
                                   .cover = cover,
                                   .field_offset = cloud_offset});
    effects |= effect_byte(scene_prep::kEffectClouds);
  }

  const post::PostLook* look = post ? &post->look() : nullptr;
  if (look == nullptr || look->no_haze || look->no_bloom || !(look->haze > 0.0F) || !heat) {
    heat_sources.clear();
    return effects;
  }
  if (lighting.water.show && water_surface && liquid_in_force() == kLava) effects |= effect_byte(scene_prep::kEffectLava);
  heat->prepare(device, queue, heat_sources);
  heat_sources.clear();
  return effects | effect_byte(scene_prep::kEffectHeat);
}

void Renderer::draw_reflection(const gpu::CommandEncoder& encoder, bool sky_shown,
                               const WGPUPassTimestampWrites* span) {
  if (!reflections) return;
  const std::optional<std::array<gpu::TextureView, 2>> views = reflections->mirror_views();
  if (!views) return;
  WGPURenderPassColorAttachment colour{};
  colour.view = (*views)[0].get();
  colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour.loadOp = WGPULoadOp_Clear;
  colour.storeOp = WGPUStoreOp_Store;
  colour.clearValue = {0.0, 0.0, 0.0, 0.0};
  WGPURenderPassDepthStencilAttachment depth{};
  depth.view = (*views)[1].get();
  depth.depthLoadOp = WGPULoadOp_Clear;
  depth.depthStoreOp = WGPUStoreOp_Store;
  depth.depthClearValue = 1.0F;
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of("reflection");
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &colour;
  descriptor.depthStencilAttachment = &depth;
  descriptor.timestampWrites = span;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, groups.reflection.get(), 0, nullptr);

  if (models) models->draw_with(pass, parts::InstanceSet::Reflection, 1);
  if (foliage) foliage->draw_with(pass, foliage::Pass::Reflection);
  if (sprites) sprites->draw_reflection(pass, kBillboards);
  if (terrain) {
    terrain->draw_reflection(pass);
    if (sky_shown && skirt) terrain->draw_skirt(pass, *skirt, true);
  }
  if (sprites) sprites->draw_reflection(pass, kSmoke);
  if (particles) particles->draw_with(pass, kAlphaParticles, true);
  if (sprites) sprites->draw_reflection(pass, kAdditive);
  if (particles) particles->draw_with(pass, kAdditiveParticles, true);
  if (beams) beams->draw_reflection(pass);
  wgpuRenderPassEncoderEnd(pass.get());
}

void Renderer::draw_translucent(const gpu::RenderPass& pass, uint64_t effects, bool sky_shown,
                                const gpu::BindGroup* water_group) {
  const bool water = water_surface && water_group != nullptr && terrain;
  const auto bind_water = [&] {
    const gpu::BindGroup mirror =
        reflections ? reflections->water_group(has_effect(effects, scene_prep::kEffectMirror)) : gpu::BindGroup{};
    if (mirror) wgpuRenderPassEncoderSetBindGroup(pass.get(), 2, mirror.get(), 0, nullptr);
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 3, water_group->get(), 0, nullptr);
  };
  if (water) {
    bind_water();
    water_surface->draw_with(pass, parts::WaterPass::Water, *terrain);
    if (sky_shown && skirt) water_surface->draw_skirt(pass, parts::WaterPass::Beyond, *skirt, *terrain);
  }
  if (shields) shields->draw(pass);
  if (sprites) sprites->draw(pass, kSmoke);
  if (particles) particles->draw_with(pass, kAlphaParticles, false);
  if (sprites) sprites->draw(pass, kAdditive);
  if (particles) particles->draw_with(pass, kAdditiveParticles, false);
  if (beams) beams->draw(pass);
  if (!has_effect(effects, scene_prep::kEffectHeat)) return;
  if (heat) heat->draw(pass);
  if (has_effect(effects, scene_prep::kEffectLava) && water) {
    bind_water();
    water_surface->draw_with(pass, parts::WaterPass::LavaHeat, *terrain);
    if (sky_shown && skirt) water_surface->draw_skirt(pass, parts::WaterPass::LavaHeatBeyond, *skirt, *terrain);
  }
}

void Renderer::forget_frame(bool relief_recomputed) {
  if (ray_tracing) ray_tracing->forget_frame();
  if (relief_recomputed && terrain_shadow) terrain_shadow->invalidate();
}

}  // namespace zarn_render
