#include "zarn_render/renderer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "ground_gpu.hpp"
#include "zarn_base/log.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render {
namespace {

constexpr uint64_t kUniformUsage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
constexpr WGPUTextureUsage kShadowUsage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding;

// Runs a maker when the renderer has one; none otherwise.
template <typename Maker, typename... Args>
auto make_part(const Maker& maker, Args&&... args) -> decltype(maker(std::forward<Args>(args)...)) {
  if (!maker) return nullptr;
  return maker(std::forward<Args>(args)...);
}

}  // namespace

Renderer::Renderer(gpu::Gpu given)
    : gpu(std::move(given)), guard(gpu.instance(), gpu.device(), gpu.queue()) {}

Renderer Renderer::with_gpu(gpu::Gpu gpu, uint32_t width, uint32_t height, uint32_t requested_samples) {
  return with_gpu(std::move(gpu), width, height, requested_samples, parts::landed_parts());
}

Renderer Renderer::with_gpu(gpu::Gpu gpu, uint32_t width, uint32_t height, uint32_t requested_samples,
                            parts::SceneParts makers, BuildingOptions options) {
  Building building(std::move(options));
  util::RAY_TRACED.store(gpu.ray_tracing());
  const bool traced = gpu.ray_tracing();

  Renderer r(std::move(gpu));
  r.makers = std::move(makers);
  const parts::SceneParts& m = r.makers;
  const gpu::Gpu& g = r.gpu;
  const gpu::Device& device = g.device();
  const gpu::Queue& queue = g.queue();

  // This GPU layer is asked for no adapter-specific format features.
  const rules::SampleChoice choice = rules::negotiate_samples(requested_samples, {.adapter_features = false});
  if (choice.info) zarn_base::log::logger("zarn_render")->info("{}", *choice.info);
  r.samples = choice.count;
  const uint32_t samples = r.samples;
  constexpr WGPUTextureFormat format = parts::kSceneColourFormat;

  r.frame_layout = make_frame_layout(device, traced);
  r.frame_uniform = r.guard.create_buffer("frame uniform", kFrameBytes, kUniformUsage, false);
  r.reflection_uniform = r.guard.create_buffer("frame uniform (reflection)", kFrameBytes, kUniformUsage, false);
  r.light_buffers = lights::make_light_buffers(r.guard);

  r.shadow_map = util::Target(device, "shadow map", kShadowMapSide, kShadowMapSide, kShadowFormat, 1, kShadowUsage);
  r.shadow_compare = ground_gpu::make_sampler(device, "shadow compare", WGPUAddressMode_ClampToEdge,
                                              WGPUMipmapFilterMode_Nearest, 1, WGPUCompareFunction_LessEqual);
  r.shadow_dummy = util::Target(device, "shadow dummy", 1, 1, kShadowFormat, 1, WGPUTextureUsage_TextureBinding);
  if (traced) {
    r.feature_shadow_map =
        util::Target(device, "feature shadow map", kShadowMapSide, kShadowMapSide, kShadowFormat, 1, kShadowUsage);
  }

  r.fog_of_war = util::Target(device, "fog of war", 1, 1, kFogFormat, 1,
                              WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding);
  constexpr std::array<uint8_t, 4> kAllSeen{255, 255, 255, 255};
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = r.fog_of_war.texture().get();
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout texel_layout{};
  texel_layout.bytesPerRow = 4;
  texel_layout.rowsPerImage = 1;
  const WGPUExtent3D one{1, 1, 1};
  wgpuQueueWriteTexture(queue.get(), &destination, kAllSeen.data(), kAllSeen.size(), &texel_layout, &one);
  r.fog_sampler =
      ground_gpu::make_sampler(device, "fog of war", WGPUAddressMode_ClampToEdge, WGPUMipmapFilterMode_Nearest, 1);

  r.occlusion = building.step("the contact occlusion's pipelines", [&] { return make_part(m.occlusion, g); });
  r.cloud_shadows = building.step("the cloud shadows' pipelines", [&] { return make_part(m.clouds, g); });
  r.terrain_shadow = building.step("the relief's shadow pipelines", [&] { return make_part(m.terrain_shadow, g); });
  if (traced) {
    r.ray_tracing = building.step("the ray tracing's pipelines", [&] { return make_part(m.ray_tracing, g); });
  }

  r.rebuild_frame_groups();

  r.reflections = building.step("the reflections' pipelines", [&] { return make_part(m.reflections, device, r.frame_layout); });
  r.post = building.step("the post-processing pipelines",
                         [&] { return make_part(m.post, g, g.format(), width, height, samples); });
  r.detail = building.step("the ground's detail materials", [&] { return make_part(m.detail, device, queue); });

  gpu::BindGroupLayout terrain_layout = m.terrain_layout ? m.terrain_layout(device) : gpu::BindGroupLayout{};
  r.water_scene_layout = make_water_scene_layout(device, samples);

  const auto make_terrain = [&]() -> parts::Made<parts::TerrainPipeline> {
    if (!m.terrain || !r.detail) return nullptr;
    return m.terrain(device, r.frame_layout, terrain_layout, format, samples, *r.detail);
  };
  auto make_water = [&] {
    return make_part(m.water, device, r.frame_layout, terrain_layout, r.water_scene_layout, format, samples);
  };
  if (util::parallel_building()) {
    // The water's pipelines on a "pipeline builder" thread while the terrain's are built.
    auto water_task = make_water;
    util::detail::Launched<decltype(water_task)> water{std::move(water_task)};
    r.terrain_pipeline = building.step("the terrain's pipelines", make_terrain);
    r.water_pipeline = building.step("the water's pipelines", [&] { return water.take(); });
  } else {
    r.terrain_pipeline = building.step("the terrain's pipelines", make_terrain);
    r.water_pipeline = building.step("the water's pipelines", make_water);
  }

  r.sky_pipeline = building.step("the sky's pipelines", [&] { return make_part(m.sky, device, r.frame_layout, format, samples); });
  r.sprites =
      building.step("the sprites' pipelines", [&] { return make_part(m.sprites, device, r.frame_layout, format, samples); });
  building.step("the trees' and rocks' pipelines", [&] {
    if (!m.foliage) return;
    auto made = m.foliage(g, r.frame_layout, format, samples);
    if (made) {
      r.foliage = std::move(*made);
    } else {
      zarn_base::log::logger("zarn_render")->error("foliage: {}", made.error());
    }
  });
  r.beams = building.step("the beams' pipelines", [&] { return make_part(m.beams, device, r.frame_layout, format, samples); });
  r.rings = building.step("the rings' pipelines", [&] { return make_part(m.rings, device, r.frame_layout, format, samples); });
  r.shields =
      building.step("the shields' pipelines", [&] { return make_part(m.shields, device, r.frame_layout, format, samples); });
  r.world_text = building.step("the world text's pipelines",
                               [&] { return make_part(m.world_text, device, queue, r.frame_layout, format, samples); });
  r.wakes = building.step("the wakes' pipelines", [&] { return make_part(m.wakes, device, r.frame_layout); });
  r.icons = building.step("the icons' pipelines", [&] { return make_part(m.icons, device, g.format()); });
  r.heat = building.step("the heat haze's pipelines",
                         [&] { return make_part(m.heat, device, r.frame_layout, format, samples); });
  r.particles = building.step("the particles' pipelines", [&] {
    return make_part(m.particles, g, r.frame_layout, format, samples);
  });

  r.build_steps = building.finished();
  std::move(building).done("renderer");

  r.world_sky = sky::world_sky("");
  r.render_size = {std::max<uint32_t>(width, 1), std::max<uint32_t>(height, 1)};
  r.window_size = r.render_size;
  r.start = BuildClock::now();
  return r;
}

void Renderer::rebuild_frame_groups() {
  frame::FrameGroupSources sources;
  sources.uniform = frame_uniform;
  sources.reflection_uniform = reflection_uniform;
  sources.shadow_map = shadow_map.view();
  sources.shadow_dummy = shadow_dummy.view();
  sources.shadow_compare = shadow_compare;
  sources.point_lights = light_buffers.lights;
  sources.light_grid = light_buffers.grid;
  sources.fog_of_war = fog_of_war.view();
  sources.linear = fog_sampler;
  // The groups bind the maps of these three parts; without one there is nothing to bind.
  if (!occlusion || !cloud_shadows || !terrain_shadow) {
    zarn_base::log::logger("zarn_render")->error("renderer: the frame groups lack a world map and were not made");
    return;
  }
  sources.occlusion_map = occlusion->map();
  sources.cloud_map = cloud_shadows->map();
  sources.ground_map = terrain_shadow->ground_map();
  if (gpu.ray_tracing()) {
    frame::TracedViews traced;
    if (ray_tracing) {
      traced.result = ray_tracing->result();
      traced.reflections = ray_tracing->reflections();
    }
    traced.feature_shadow = feature_shadow_map ? feature_shadow_map->view() : shadow_dummy.view();
    sources.traced = std::move(traced);
  }
  frame::rebuild_frame_groups(gpu.device(), frame_layout, sources, groups);
}

}  // namespace zarn_render
