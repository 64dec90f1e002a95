// Ground detail materials on the GPU: the "terrain detail" texture array (one layer per material,
// built once from the ten detail pictures), its sampler and the "terrain detail world" uniform,
// bound as bind group 2 of the terrain shader. Built with the renderer's pipelines, before any map;
// each world change rewrites the uniform. The thread that owns the renderer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "zarn_render/handles.hpp"
#include "zarn_render/terrain_detail.hpp"

namespace zarn_render::terrain_detail {

class TerrainDetail {
 public:
  // Builds the texture array from `pictures` (ten PNGs in material order; a missing or unusable one
  // gives a flat layer and a warning), the sampler, the uniform, the layout and the bind group, then
  // sets the world of an empty name. Never fails: refusals go to the GPU layer's error handling.
  TerrainDetail(const gpu::Device& device, const gpu::Queue& queue,
                std::span<const std::span<const uint8_t>> pictures = builtin_pictures());

  // Chooses the world's ground from its name and the loaded map's land measures, writes the uniform
  // and gives the balance gains and the `WorldGrade` for the frame. Reads the four switches anew.
  GroundWorld set_world(const gpu::Queue& queue, std::string_view world, Rgb balance, float land_key);

  const gpu::BindGroupLayout& layout() const { return layout_; }
  const gpu::BindGroup& bind_group() const { return group_; }
  const gpu::Buffer& uniform() const { return uniform_; }

 private:
  gpu::BindGroupLayout layout_;
  gpu::BindGroup group_;
  gpu::Buffer uniform_;
};

}  // namespace zarn_render::terrain_detail
