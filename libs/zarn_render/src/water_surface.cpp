#include "zarn_render/water_surface.hpp"

#include <algorithm>
#include <cmath>

#include "ground_gpu.hpp"
#include "zarn_base/log.hpp"
#include "zarn_render/building.hpp"
#include "zarn_render/colour.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/terrain_gpu.hpp"

namespace zarn_render::water {
namespace {

constexpr Linear kDeepWater{0.012F, 0.066F, 0.16F};
constexpr Linear kLava{0.46F, 0.012F, 0.0F};
constexpr WGPUTextureFormat kSceneFormat = WGPUTextureFormat_RGBA16Float;
// The alpha channel's bit of a colour write mask.
constexpr WGPUColorWriteMask kAlphaOnly = 0x8;

float smooth01(float t) {
  t = std::clamp(t, 0.0F, 1.0F);
  return t * t * (3.0F - 2.0F * t);
}

Linear normalised_to_peak(Linear c) {
  const float peak = std::max({c[0], c[1], c[2], 0.001F});
  return {c[0] / peak, c[1] / peak, c[2] / peak};
}

Linear as_linear(const glm::vec3& c) { return {c.x, c.y, c.z}; }

struct Hsv {
  float h = 0;
  float s = 0;
  float v = 0;
};

// HSV of the colour's quantised sRGB.
Hsv quantised_hsv(const Linear& c) {
  std::array<float, 3> q{};
  for (size_t i = 0; i < 3; ++i) q[i] = float(colour::srgb_byte(c[i])) / 255.0F;
  const float max = std::max({q[0], q[1], q[2]});
  const float min = std::min({q[0], q[1], q[2]});
  Hsv out;
  out.v = max;
  out.s = max > 0.0F ? (max - min) / max : 0.0F;
  if (max == min) return out;
  const float d = max - min;
  float h = 0;
  if (max == q[0]) {
    h = 60.0F * std::fmod((q[1] - q[2]) / d, 6.0F);
  } else if (max == q[1]) {
    h = 60.0F * ((q[2] - q[0]) / d + 2.0F);
  } else {
    h = 60.0F * ((q[0] - q[1]) / d + 4.0F);
  }
  if (h < 0.0F) h += 360.0F;
  out.h = h;
  return out;
}

float vividness_of(const Hsv& hsv) {
  return smooth01(4.0F * (hsv.v - 0.6F)) * smooth01((hsv.s - 0.65F) / 0.15000004F);
}

}  // namespace

ChunkGrid chunk_grid(uint32_t width, uint32_t height) {
  return {(width + kChunkCells - 1) / kChunkCells, (height + kChunkCells - 1) / kChunkCells};
}

std::optional<std::vector<uint8_t>> wet_chunks(const terrain::HeightField& field) {
  if (!(field.sea_level > 0.0F) || field.width == 0 || field.height == 0) return std::nullopt;
  const ChunkGrid grid = chunk_grid(field.width, field.height);
  std::vector<uint8_t> wet(size_t{grid.columns} * grid.rows, 0);
  bool any = false;
  for (uint32_t r = 0; r < grid.rows; ++r) {
    for (uint32_t c = 0; c < grid.columns; ++c) {
      const uint32_t z0 = std::min(r * kChunkCells, field.height - 1);
      const uint32_t z1 = std::min(r * kChunkCells + kChunkCells, field.height - 1);
      const uint32_t x0 = std::min(c * kChunkCells, field.width - 1);
      const uint32_t x1 = std::min(c * kChunkCells + kChunkCells, field.width - 1);
      bool below = false;
      for (uint32_t z = z0; z <= z1 && !below; ++z) {
        for (uint32_t x = x0; x <= x1; ++x) {
          if (field.at(size_t{z} * field.width + x) < field.sea_level) {
            below = true;
            break;
          }
        }
      }
      wet[size_t{r} * grid.columns + c] = below ? 1 : 0;
      any = any || below;
    }
  }
  if (!any) return std::nullopt;
  return wet;
}

std::vector<terrain::ChunkIndex> visible_wet_chunks(std::span<const uint8_t> wet, ChunkGrid grid, float x0, float z0,
                                                    float x1, float z1) {
  std::vector<terrain::ChunkIndex> chunks = terrain::cull_chunks(grid.columns, grid.rows, x0, z0, x1, z1);
  std::erase_if(chunks, [&](const terrain::ChunkIndex& chunk) {
    const size_t k = size_t{chunk[1]} * grid.columns + chunk[0];
    return k >= wet.size() || wet[k] != 1;
  });
  return chunks;
}

Fluid fluid_in_force(const std::optional<PaintedSea>& painted, const WaterSettings& settings) {
  if (settings.liquid_override <= uint8_t(Fluid::Void)) return Fluid(settings.liquid_override);
  return painted ? painted->fluid : Fluid::Water;
}

float vividness(const PaintedSea& painted) { return vividness_of(quantised_hsv(painted.sea)); }

Linear body_color(const std::optional<PaintedSea>& painted, const WaterSettings& settings) {
  const bool lava = fluid_in_force(painted, settings) == Fluid::Lava;
  if (settings.body_color) {
    return lava ? normalised_to_peak(as_linear(*settings.body_color)) : as_linear(*settings.body_color);
  }
  if (!painted) return lava ? normalised_to_peak(kLava) : kDeepWater;
  if (lava) return normalised_to_peak(painted->sea);
  Linear s = painted->sea;
  const Hsv hsv = quantised_hsv(s);
  const float w = vividness_of(hsv);
  if (w > 0.0F) {
    const float v = hsv.v + w * (0.45F - hsv.v);
    const float sat = hsv.s + w * (0.72F - hsv.s);
    const float chroma = sat * v;
    const std::array<float, 3> n{5.0F, 3.0F, 1.0F};
    for (size_t i = 0; i < 3; ++i) {
      float k = std::fmod(hsv.h / 60.0F + n[i], 6.0F);
      if (k < 0.0F) k += 6.0F;
      const float channel = std::clamp(v - chroma * std::clamp(std::min(k, 4.0F - k), 0.0F, 1.0F), 0.0F, 1.0F);
      s[i] = colour::srgb_to_linear()[size_t(std::lround(channel * 255.0F))];
    }
  }
  return {0.8F * s[0], 0.8F * s[1], 0.8F * s[2]};
}

float opacity(const std::optional<PaintedSea>& painted, const WaterSettings& settings) {
  const float a = std::clamp(settings.opacity, 0.0F, 1.0F);
  const float w = painted && painted->fluid != Fluid::Lava ? vividness(*painted) : 0.0F;
  return a + std::max(0.75F - a, 0.0F) * w;
}

std::string scene_source(std::string text, uint32_t samples) {
  return shaders::for_scene_samples(std::move(text), samples);
}

std::string water_module_source(bool far_land, bool ray_traced) {
  return shaders::assemble({.common = true,
                            .far_land = far_land,
                            .pieces = {shaders::builtin("terrain_common.wgsl").value_or(""), shaders::wgsl::noise,
                                       shaders::builtin("water_common.wgsl").value_or(""),
                                       shaders::builtin("clouds.wgsl").value_or(""),
                                       shaders::builtin("sky_common.wgsl").value_or(""),
                                       shaders::builtin("water.wgsl").value_or("")}},
                           ray_traced);
}

std::array<uint32_t, 2> wake_map_size(uint32_t width, uint32_t height) {
  return {std::max(width - width / 2, 1U), std::max(height - height / 2, 1U)};
}

// ---- WaterSurface ----

std::optional<WaterSurface> WaterSurface::create(const gpu::Device& device, const terrain::TerrainGpu& terrain,
                                                 const zarn_formats::tnt::TntMap& map,
                                                 const zarn_formats::image::Palette& palette) {
  const terrain::HeightField& field = terrain.field();
  auto wet = wet_chunks(field);
  if (!wet) return std::nullopt;
  WaterSurface s;
  s.grid_ = chunk_grid(field.width, field.height);
  s.sea_level_ = field.sea_level;
  s.wet_ = std::move(*wet);
  const size_t count = s.wet_.size();
  const auto wet_count = size_t(std::count(s.wet_.begin(), s.wet_.end(), uint8_t{1}));
  s.instances_ = ground_gpu::make_buffer(device, "water chunks", count * sizeof(terrain::ChunkIndex),
                                         WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
  s.painted_ = PaintedSea::measure(map, palette, field);
  zarn_base::log::logger("zarn_render::water")
      ->info("water: sea level {}, {} of {} chunks under water, painted {}", s.sea_level_, wet_count, count,
             debug_form(s.painted_));
  return s;
}

void WaterSurface::cull(const gpu::Queue& queue, float x0, float z0, float x1, float z1) {
  const auto chunks = visible_wet_chunks(wet_, grid_, x0, z0, x1, z1);
  visible_ = uint32_t(chunks.size());
  if (chunks.empty()) return;
  wgpuQueueWriteBuffer(queue.get(), instances_.get(), 0, chunks.data(), chunks.size() * sizeof(terrain::ChunkIndex));
}

void WaterSurface::draw_with(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline,
                             const terrain::TerrainGpu& terrain) const {
  if (visible_ == 0 || !pipeline) return;
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, terrain.bind_group().get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, instances_.get(), 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderDraw(pass.get(), 6, visible_, 0, 0);
}

// ---- WaterPipeline ----

namespace {

struct Kind {
  const char* label;
  bool outer;
  const char* fragment;
  bool heat;
};

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::PipelineLayout& layout,
                                  const gpu::ShaderModule& module, const Kind& kind, WGPUTextureFormat colour_format,
                                  uint32_t samples) {
  WGPUVertexAttribute attribute{};
  attribute.format = kind.outer ? WGPUVertexFormat_Float32x2 : WGPUVertexFormat_Uint32x2;
  attribute.shaderLocation = 0;
  WGPUVertexBufferLayout buffer{};
  buffer.stepMode = kind.outer ? WGPUVertexStepMode_Vertex : WGPUVertexStepMode_Instance;
  buffer.arrayStride = 8;
  buffer.attributeCount = 1;
  buffer.attributes = &attribute;

  WGPUBlendState blend{};
  if (kind.heat) {
    blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_One};
    blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One};
  } else {
    blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
    blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  }
  WGPUColorTargetState target{};
  target.format = colour_format;
  target.blend = &blend;
  target.writeMask = kind.heat ? kAlphaOnly : WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of(kind.fragment);
  fragment.targetCount = 1;
  fragment.targets = &target;
  const WGPUConstantEntry constant{
      .nextInChain = nullptr, .key = gpu::view_of("SCENE_SAMPLES"), .value = double(samples)};
  fragment.constantCount = 1;
  fragment.constants = &constant;

  WGPUDepthStencilState depth{};
  depth.format = WGPUTextureFormat_Depth32Float;
  depth.depthWriteEnabled = WGPUOptionalBool_False;
  depth.depthCompare = WGPUCompareFunction_LessEqual;
  depth.stencilFront.compare = WGPUCompareFunction_Always;
  depth.stencilFront.failOp = depth.stencilFront.depthFailOp = depth.stencilFront.passOp = WGPUStencilOperation_Keep;
  depth.stencilBack = depth.stencilFront;

  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(kind.label);
  descriptor.layout = layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of(kind.outer ? "vs_water_outer" : "vs_water");
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &buffer;
  descriptor.vertex.constantCount = 1;
  descriptor.vertex.constants = &constant;
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = samples;
  descriptor.multisample.mask = 0xFFFFFFFFU;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

}  // namespace

WaterPipeline WaterPipeline::create(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                                    const gpu::BindGroupLayout& terrain_layout,
                                    const gpu::BindGroupLayout& reflection_layout,
                                    const gpu::BindGroupLayout& scene_layout, WGPUTextureFormat colour_format,
                                    uint32_t scene_samples) {
  const bool ray_traced = util::RAY_TRACED.load();
  const uint32_t samples = std::max(scene_samples, 1U);
  const std::array<WGPUBindGroupLayout, 4> layouts{frame_layout.get(), terrain_layout.get(), reflection_layout.get(),
                                                   scene_layout.get()};
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.label = gpu::view_of("water");
  layout_descriptor.bindGroupLayoutCount = layouts.size();
  layout_descriptor.bindGroupLayouts = layouts.data();
  const auto layout = gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &layout_descriptor));
  const auto water =
      ground_gpu::make_module(device, "water", scene_source(water_module_source(false, ray_traced), samples));
  const auto outer = ground_gpu::make_module(device, "water beyond the map",
                                             scene_source(water_module_source(true, ray_traced), samples));
  const auto build = [&](const gpu::ShaderModule& module, Kind kind) {
    return [&device, &layout, &module, kind, colour_format, samples] {
      return make_pipeline(device, layout, module, kind, colour_format, samples);
    };
  };
  auto [a, b, c, d] = util::side_by_side(build(water, {"water", false, "fs_water", false}),
                                         build(outer, {"water beyond the map", true, "fs_water_outer", false}),
                                         build(water, {"lava heat", false, "fs_heat_water", true}),
                                         build(outer, {"lava heat beyond the map", true, "fs_heat_outer", true}));
  WaterPipeline made;
  made.pipelines_ = {std::move(a), std::move(b), std::move(c), std::move(d)};
  return made;
}

// ---- WaterScene ----

void WaterScene::prepare(const gpu::Device& device, const gpu::TextureView& scene_depth, uint32_t width,
                         uint32_t height) {
  if (group_ && width == width_ && height == height_ && scene_depth.get() == depth_.get()) return;
  scene_ = util::Target(device, "water scene", width, height, kSceneFormat, 1,
                        WGPUTextureUsage_CopyDst | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment);
  const auto [wake_width, wake_height] = wake_map_size(width, height);
  wake_map_ = util::Target(device, "wake map", wake_width, wake_height, kSceneFormat, 1,
                           WGPUTextureUsage_TextureBinding | WGPUTextureUsage_RenderAttachment |
                               WGPUTextureUsage_CopySrc);
  std::array<WGPUBindGroupEntry, 3> entries{};
  entries[0].binding = 0;
  entries[0].textureView = scene_depth.get();
  entries[1].binding = 1;
  entries[1].textureView = scene_.view().get();
  entries[2].binding = 2;
  entries[2].textureView = wake_map_.view().get();
  group_ = ground_gpu::make_group(device, "water scene", layout_, entries);
  depth_ = scene_depth;
  width_ = width;
  height_ = height;
}

}  // namespace zarn_render::water
