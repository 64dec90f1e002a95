// The relief shadow's ground map on the GPU: the "terrain shadow" RGBA8 texture over the whole map
// (height, relief clearance, ore, sea nearness), the ore and sea-near "ground cells" maps, and the
// "terrain shadow" compute pass that fills it from the terrain's heightmap as the plan decides.
// Built with the renderer's pipelines; `set_map` per loaded map; `update` per perspective frame.
// The thread that owns the renderer.
#pragma once

#include <cstdint>
#include <span>

#include "zarn_render/handles.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/terrain_shadow.hpp"

namespace zarn_render::terrain_shadow {

class TerrainShadow {
 public:
  // The pipeline, layout, params buffer, sampler and 1 x 1 placeholders of the three textures.
  explicit TerrainShadow(const gpu::Device& device);

  // A loaded map: its heightmap view (RG16F, r = drawn height / 255), size in cells and highest
  // height. Sizes the ground map, resets the ore and sea-near maps, and fills everything next update.
  void set_map(const gpu::Device& device, const gpu::TextureView& heightmap, uint32_t width, uint32_t height,
               float max_height);
  // Replace the ore or sea-near map with one byte per cell; ignored when a side is 0 or fewer than
  // width x height bytes are given. Fills everything next update.
  void set_ore(const gpu::Device& device, const gpu::Queue& queue, uint32_t width, uint32_t height,
               std::span<const uint8_t> bytes);
  void set_sea_near(const gpu::Device& device, const gpu::Queue& queue, uint32_t width, uint32_t height,
                    std::span<const uint8_t> bytes);
  // Heights changed between these world corners.
  void mark_changed(float min_x, float min_z, float max_x, float max_z) {
    plan_.mark_changed(min_x, min_z, max_x, max_z);
  }

  // The next update fills everything (what an earlier fill made is not trusted).
  void invalidate() { plan_.forget_light(); }

  // Records the compute pass on `encoder` when the light or changed heights call for one; gives
  // whether it did. Nothing before `set_map`.
  bool update(const gpu::Queue& queue, const gpu::CommandEncoder& encoder, Light light, bool follow);

  const util::Target& ground_map() const { return ground_map_; }
  const ShadowPlan& plan() const { return plan_; }

 private:
  void set_cells(const gpu::Device& device, const gpu::Queue& queue, util::Target& map, uint32_t width,
                 uint32_t height, std::span<const uint8_t> bytes);
  void rebuild_group(const gpu::Device& device);

  ShadowPlan plan_;
  util::Target ground_map_;
  util::Target ore_;
  util::Target sea_near_;
  gpu::TextureView heightmap_;
  gpu::BindGroupLayout layout_;
  gpu::ComputePipeline pipeline_;
  gpu::Buffer params_;
  gpu::Sampler sampler_;
  gpu::BindGroup group_;
};

}  // namespace zarn_render::terrain_shadow
