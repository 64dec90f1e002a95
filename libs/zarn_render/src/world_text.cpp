#include "zarn_render/world_text.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "effects_gpu.hpp"
#include "ground_gpu.hpp"
#include "zarn_base/log.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/frame_groups.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::world_text {

namespace {

auto logger() { return zarn_base::log::logger("zarn_render::world_text"); }

constexpr int32_t kDepthBias = -16;
constexpr float kDepthBiasSlope = -2.0F;

}  // namespace

Atlas::Atlas(uint32_t size, uint32_t bytes_per_texel)
    : data_(size_t{size} * size * bytes_per_texel, 0), size_(size), bytes_per_texel_(bytes_per_texel) {}

std::optional<std::array<float, 4>> Atlas::add(uint32_t width, uint32_t height, std::span<const uint8_t> bytes) {
  const uint64_t cell_width = uint64_t{width} + 2;
  const uint64_t cell_height = uint64_t{height} + 2;
  if (bytes.size() != uint64_t{width} * height * bytes_per_texel_ || width == 0 || height == 0) {
    return std::nullopt;
  }
  if (cell_width > size_ || cell_height > size_) return std::nullopt;
  uint32_t x = cursor_x_;
  uint32_t y = cursor_y_;
  uint32_t shelf = shelf_height_;
  if (x + cell_width > size_) {
    x = 0;
    y += shelf;
    shelf = 0;
  }
  if (y + cell_height > size_) {
    if (!warned_full_) {
      warned_full_ = true;
      logger()->warn("world text: the atlas of {} x {} texels is full", size_, size_);
    }
    return std::nullopt;
  }
  const uint32_t bpt = bytes_per_texel_;
  for (uint32_t r = 0; r < cell_height; ++r) {
    const uint32_t from_row = std::clamp<int64_t>(int64_t{r} - 1, 0, height - 1);
    const bool edge_row = r == 0 || r + 1 == cell_height;
    for (uint32_t c = 0; c < cell_width; ++c) {
      const uint32_t from_column = std::clamp<int64_t>(int64_t{c} - 1, 0, width - 1);
      const bool border = edge_row || c == 0 || c + 1 == cell_width;
      uint8_t* to = &data_[((size_t{y} + r) * size_ + x + c) * bpt];
      if (border && bpt == 1) {
        *to = 0;
        continue;
      }
      std::memcpy(to, &bytes[(size_t{from_row} * width + from_column) * bpt], bpt);
      if (border) to[bpt - 1] = 0;
    }
  }
  const float side = static_cast<float>(size_);
  const std::array<float, 4> uv = {static_cast<float>(x + 1) / side, static_cast<float>(y + 1) / side,
                                   static_cast<float>(x + 1 + width) / side, static_cast<float>(y + 1 + height) / side};
  cursor_x_ = x + width + 2;
  cursor_y_ = y;
  shelf_height_ = std::max(shelf, height + 2);
  dirty_ = true;
  return uv;
}

std::string module_source(uint32_t samples, bool ray_traced) {
  return shaders::assemble(
      {.common = true, .pieces = {shaders::builtin("world_text.wgsl").value_or("")}, .scene_samples = samples},
      ray_traced);
}

bool text_over_from(const char* value) { return value == nullptr || std::string_view(value) != "0"; }

WorldTextRenderer::WorldTextRenderer(const gpu::Device& device, const gpu::Queue& queue,
                                     const gpu::BindGroupLayout& frame_layout, WGPUTextureFormat format,
                                     uint32_t samples)
    : glyphs_(kGlyphAtlasSide, 1),
      pictures_(kPictureAtlasSide, 4),
      glyph_texture_(device, "world text glyphs", kGlyphAtlasSide, kGlyphAtlasSide, WGPUTextureFormat_R8Unorm, 1,
                     WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst),
      picture_texture_(device, "world text pictures", kPictureAtlasSide, kPictureAtlasSide,
                       WGPUTextureFormat_RGBA8UnormSrgb, 1, WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst),
      sampler_(
          ground_gpu::make_sampler(device, "world text", WGPUAddressMode_ClampToEdge, WGPUMipmapFilterMode_Nearest, 1)),
      instances_(device, "world text", sizeof(GlyphInstance), kGlyphFirstRoom),
      text_over_(text_over_from(std::getenv("ZARN_TEXT_OVER"))) {
  atlas_layout_ = make_layout(device, "world text",
                              {texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureSampleType_Float),
                               texture_entry(1, WGPUShaderStage_Fragment, WGPUTextureSampleType_Float),
                               sampler_entry(2, WGPUShaderStage_Fragment, WGPUSamplerBindingType_Filtering)});
  over_layout_ = make_layout(device, "world text over",
                             {texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureSampleType_Depth, samples > 1)});
  const auto module = effects_gpu::plain_module(device, "world text", module_source(samples, util::RAY_TRACED.load()));
  const std::array<WGPUBindGroupLayout, 2> scene_groups = {frame_layout.get(), atlas_layout_.get()};
  const std::array<WGPUBindGroupLayout, 3> over_groups = {frame_layout.get(), atlas_layout_.get(), over_layout_.get()};
  const auto scene_layout = effects_gpu::pipeline_layout(device, "world text", scene_groups);
  const auto over_layout = effects_gpu::pipeline_layout(device, "world text over", over_groups);
  const auto attributes = effects_gpu::float4_attributes(8);
  effects_gpu::PipelineDesc desc{.label = "world text",
                                 .module = module.get(),
                                 .layout = scene_layout.get(),
                                 .vertex_entry = "vs_text",
                                 .fragment_entry = "fs_text",
                                 .attributes = attributes,
                                 .record_bytes = sizeof(GlyphInstance),
                                 .format = format,
                                 .samples = samples,
                                 .depth_bias = kDepthBias,
                                 .depth_bias_slope = kDepthBiasSlope};
  pipeline_ = effects_gpu::make_pipeline(device, desc);
  desc.label = "world text over";
  desc.layout = over_layout.get();
  desc.fragment_entry = "fs_text_over";
  desc.depth_compare = WGPUCompareFunction_Greater;
  desc.scene_samples_constant = samples;
  over_pipeline_ = effects_gpu::make_pipeline(device, desc);

  atlas_group_ =
      frame::make_bind_group(device, "world text", atlas_layout_,
                             {frame::view_binding(0, glyph_texture_.view()),
                              frame::view_binding(1, picture_texture_.view()), frame::sampler_binding(2, sampler_)});
  upload(queue, glyphs_, glyph_texture_);
  upload(queue, pictures_, picture_texture_);
}

void WorldTextRenderer::upload(const gpu::Queue& queue, Atlas& atlas, const util::Target& texture) {
  ground_gpu::write_texture(queue, texture.texture(), 0, 0, 0, 0, atlas.size(), atlas.size(),
                            atlas.size() * atlas.bytes_per_texel(), atlas.data());
  atlas.clear_dirty();
}

void WorldTextRenderer::prepare(const gpu::Device& device, const gpu::Queue& queue,
                                std::span<const GlyphInstance> glyphs) {
  if (glyphs_.dirty()) upload(queue, glyphs_, glyph_texture_);
  if (pictures_.dirty()) upload(queue, pictures_, picture_texture_);
  instances_.write(device, queue, glyphs.data(), static_cast<uint32_t>(glyphs.size()));
}

void WorldTextRenderer::prepare_over(const gpu::Device& device, const gpu::TextureView& scene_depth) {
  if (depth_view_ && depth_view_ == scene_depth) return;
  over_group_ = frame::make_bind_group(device, "world text over", over_layout_, {frame::view_binding(0, scene_depth)});
  depth_view_ = scene_depth;
}

void WorldTextRenderer::draw(const gpu::RenderPass& pass) const {
  if (instances_.count() == 0) return;
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, atlas_group_.get(), 0, nullptr);
  effects_gpu::draw_instances(pass, pipeline_, instances_, kGlyphVertices);
}

void WorldTextRenderer::draw_over(const gpu::RenderPass& pass) const {
  if (!over_group_ || !text_over_ || instances_.count() == 0) return;
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, atlas_group_.get(), 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 2, over_group_.get(), 0, nullptr);
  effects_gpu::draw_instances(pass, over_pipeline_, instances_, kGlyphVertices);
}

}  // namespace zarn_render::world_text
