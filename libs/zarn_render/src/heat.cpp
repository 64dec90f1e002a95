#include "zarn_render/heat.hpp"

#include <algorithm>
#include <cmath>

#include "effects_gpu.hpp"

namespace zarn_render::heat {

namespace {

WGPUBlendState colour_kept_alpha_added() {
  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_One};
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One};
  return blend;
}

}  // namespace

std::vector<HeatInstance> heat_columns(std::span<const HeatSource> sources) {
  std::vector<HeatInstance> columns;
  columns.reserve(std::min(sources.size(), kMostColumns * 2));
  for (const HeatSource& s : sources) {
    const bool finite = std::ranges::all_of(s.position, [](float v) { return std::isfinite(v); }) &&
                        std::isfinite(s.radius) && std::isfinite(s.strength);
    if (!finite || !(s.radius > 0.0F) || !(s.strength > 0.0F)) continue;
    columns.push_back({{s.position[0], s.position[1], s.position[2], s.radius}, {s.strength, 0.0F, 0.0F, 0.0F}});
  }
  if (columns.size() > kMostColumns) {
    const auto weight = [](const HeatInstance& c) { return c.pos_radius[3] * c.params[0]; };
    std::ranges::nth_element(columns, columns.begin() + kMostColumns - 1,
                             [&](const HeatInstance& a, const HeatInstance& b) { return weight(a) > weight(b); });
    columns.resize(kMostColumns);
  }
  return columns;
}

HeatRenderer::HeatRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                           WGPUTextureFormat format, uint32_t samples)
    : InstancedRenderer(effects_gpu::family_pipeline(device, frame_layout, format, samples,
                                                     {.label = "heat",
                                                      .file = "heat.wgsl",
                                                      .vertex_entry = "vs_heat",
                                                      .fragment_entry = "fs_heat",
                                                      .attributes = 2,
                                                      .record_bytes = sizeof(HeatInstance),
                                                      .blend = colour_kept_alpha_added()}),
                        effects::InstanceBuffer(device, "heat sources", sizeof(HeatInstance), kHeatFirstRoom)) {}

void HeatRenderer::prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const HeatSource> sources) {
  const std::vector<HeatInstance> columns = heat_columns(sources);
  instances_.write(device, queue, columns.data(), static_cast<uint32_t>(columns.size()));
}

void HeatRenderer::draw(const gpu::RenderPass& pass) const { draw_instances(pass, kHeatVertices); }

}  // namespace zarn_render::heat
