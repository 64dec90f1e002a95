// The renderer's operations between frames: loading a map, the ground world, the fog of war and the
// window size.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "zarn_base/log.hpp"
#include "zarn_render/renderer.hpp"
#include "zarn_render/terrain_shadow.hpp"

namespace zarn_render {
namespace {

uint32_t largest_texture_side(const gpu::Device& device) {
  WGPULimits limits{};
  wgpuDeviceGetLimits(device.get(), &limits);
  return limits.maxTextureDimension2D;
}

}  // namespace

std::expected<void, std::string> Renderer::load_map(const zarn_formats::tnt::TntMap& map,
                                                    const zarn_formats::image::Palette& palette) {
  const gpu::Device& device = gpu.device();
  const gpu::Queue& queue = gpu.queue();
  auto log = zarn_base::log::logger("zarn_render");
  // A map the card cannot hold is refused before anything changes.
  if (makers.fits) {
    if (std::optional<std::string> message = makers.fits(map, largest_texture_side(device))) {
      log->error("{}", *message);
      return std::unexpected(std::move(*message));
    }
  }
  if (!makers.terrain_gpu || !terrain_pipeline) {
    return std::unexpected(std::string("the renderer has no terrain pipelines to draw the map with"));
  }
  auto made = makers.terrain_gpu(device, queue, *terrain_pipeline, map, palette);
  if (!made) {
    log->error("{}", made.error());
    return std::unexpected(std::move(made.error()));
  }
  parts::Made<parts::TerrainGpu> fresh = std::move(*made);

  water_surface = makers.water_surface ? makers.water_surface(device, *fresh, map, palette) : nullptr;
  if (wakes) wakes->clear(device, queue);

  const colour::Linear mean = fresh->mean_colour();
  painted_ground = glm::vec3(mean[0], mean[1], mean[2]);
  detail_measures = fresh->detail_measures();
  const std::array<float, 2> offset = rules::cloud_field_offset(map.width, map.height, map.heights);
  cloud_offset = {offset[0], offset[1]};

  const uint32_t width = fresh->width();
  const uint32_t height = fresh->height();
  if (particles) particles->set_ground(device, *fresh);
  const float top = rules::top_height(fresh->drawn(), fresh->heights());
  if (terrain_shadow) terrain_shadow->set_map(device, *fresh, width, height, top);

  const float sea_level = fresh->sea_level();
  below_sea_share = rules::share_below_sea(fresh->heights(), sea_level);
  if (sea_level > 0.0F && terrain_shadow) {
    const std::vector<uint8_t> nearness = terrain_shadow::lava_nearness(width, height, fresh->heights(), sea_level);
    terrain_shadow->set_sea_near(device, queue, width, height, nearness);
  }

  skirt.reset();
  terrain = std::move(fresh);
  rebuild_frame_groups();
  update_skirt();
  return {};
}

void Renderer::set_ground_world(std::string_view world, bool strands_allowed) {
  const gpu::Queue& queue = gpu.queue();
  if (detail) ground_look = detail->set_world(queue, world, detail_measures);
  const bool weights_flag = terrain_detail::world_weights(world).metal;
  world_strands = rules::strands_on(strands_allowed, terrain_detail::world_strands(world), std::getenv("ZARN_STRANDS"));
  world_sky = sky::world_sky(world);

  if (terrain) {
    bool redrawn = false;
    if (weights_flag != terrain->detail_weights()) {
      terrain->set_detail_weights(weights_flag);
      terrain->redraw(queue);
      redrawn = true;
    }
    const std::span<const uint8_t> marks = terrain->tile_marks();
    const bool space_wanted =
        world_sky.space > 0.0F && std::any_of(marks.begin(), marks.end(), [](uint8_t mark) { return (mark & 1) != 0; });
    if (space_wanted != terrain->space_ground()) {
      terrain->set_space_ground(space_wanted);
      terrain->redraw(queue);
      redrawn = true;
    }
    if (redrawn && terrain_shadow) {
      terrain_shadow->set_top_height(rules::top_height(terrain->drawn(), terrain->heights()));
    }
    terrain->set_strands(queue, perspective && world_strands && art_style);
  }
  update_skirt();
}

void Renderer::set_fog_of_war(const rules::FogCells& fog_cells) {
  if (!rules::fog_usable(fog_cells, largest_texture_side(gpu.device()))) {
    fog = {0.0F, 0.0F, 0.0F, 0.0F};
    return;
  }
  const uint32_t width = fog_cells.width;
  const uint32_t height = fog_cells.height;
  if (fog_size != std::array<uint32_t, 2>{width, height}) {
    fog_of_war = util::Target(gpu.device(), "fog of war", width, height, kFogFormat, 1,
                              WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding);
    fog_size = {width, height};
    rebuild_frame_groups();
  }
  const uint64_t bytes = uint64_t{width} * height * 4;
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = fog_of_war.texture().get();
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.bytesPerRow = width * 4;
  layout.rowsPerImage = height;
  const WGPUExtent3D extent{width, height, 1};
  wgpuQueueWriteTexture(gpu.queue().get(), &destination, fog_cells.cells->data(), bytes, &layout, &extent);
  fog = rules::fog_uniform(fog_cells, rules::fog_mean_brightness(fog_cells));
}

void Renderer::resize(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return;
  gpu.resize(width, height);
  window_size = {width, height};
  render_size = rules::post_size(width, height, render_scale, fixed_render_size);
  if (post) post->resize(render_size[0], render_size[1]);
}

void Renderer::update_skirt() {
  std::optional<glm::uvec2> samples_across;
  if (terrain) samples_across = glm::uvec2(terrain->width(), terrain->height());
  sky::update_skirt(gpu, skirt, samples_across, lighting.ground_reach, world_sky.space > 0.0F, lighting.void_beyond);
}

}  // namespace zarn_render
