#include "zarn_render/sprite_renderer.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "ground_gpu.hpp"
#include "zarn_base/log.hpp"
#include "zarn_render/frame_groups.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::sprites {
namespace {

auto logger() { return zarn_base::log::logger("zarn_render::sprites"); }

constexpr WGPUTextureFormat kAtlasFormat = WGPUTextureFormat_RGBA8UnormSrgb;
constexpr WGPUBufferUsage kInstanceUsage = WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst;
constexpr WGPUBufferUsage kTableUsage = WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst;
constexpr uint64_t kFrameBytes = sizeof(SpriteFrame);

gpu::Texture make_atlas_texture(const gpu::Device& device, uint32_t width, uint32_t height) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of("sprite atlas");
  descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {std::max(width, 1U), std::max(height, 1U), 1};
  descriptor.format = kAtlasFormat;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  return gpu::Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
}

gpu::BindGroupLayout make_sprite_layout(const gpu::Device& device) {
  std::array<WGPUBindGroupLayoutEntry, 3> entries{};
  entries[0].binding = 0;
  entries[0].visibility = WGPUShaderStage_Vertex;
  entries[0].buffer.type = WGPUBufferBindingType_ReadOnlyStorage;
  entries[1] = ground_gpu::texture_entry(1, WGPUShaderStage_Fragment);
  entries[2] = ground_gpu::sampler_entry(2, WGPUShaderStage_Fragment);
  return ground_gpu::make_layout(device, "sprites", entries);
}

struct PipelineKind {
  const char* label;
  const char* vertex;
  const char* fragment;
  enum class Blend { Replace, Premultiplied, Additive } blend;
  bool depth_write;
  bool depth_bias;
  bool reflection;
};

// Layer order, then the three reflections.
constexpr std::array<PipelineKind, kLayerCount + 3> kKinds = {{
    {"sprite decal", "vs_decal", "fs_decal", PipelineKind::Blend::Premultiplied, false, true, false},
    {"sprite lying", "vs_lying", "fs_lying", PipelineKind::Blend::Premultiplied, false, true, false},
    {"sprite billboard", "vs_billboard", "fs_cutout", PipelineKind::Blend::Replace, true, false, false},
    {"sprite additive", "vs_effect", "fs_additive", PipelineKind::Blend::Additive, false, false, false},
    {"sprite smoke", "vs_effect", "fs_smoke", PipelineKind::Blend::Premultiplied, false, false, false},
    {"sprite billboard reflection", "vs_billboard", "fs_cutout_reflection", PipelineKind::Blend::Replace, true, false,
     true},
    {"sprite additive reflection", "vs_effect", "fs_additive_reflection", PipelineKind::Blend::Additive, false, false,
     true},
    {"sprite smoke reflection", "vs_effect", "fs_smoke_reflection", PipelineKind::Blend::Premultiplied, false, false,
     true},
}};

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::PipelineLayout& layout,
                                  const gpu::ShaderModule& module, const PipelineKind& kind,
                                  WGPUTextureFormat colour_format, uint32_t scene_samples) {
  const uint32_t samples = kind.reflection ? 1 : scene_samples;
  std::array<WGPUVertexAttribute, 4> attributes{};
  attributes[0] = {nullptr, WGPUVertexFormat_Float32x3, 0, 0};
  attributes[1] = {nullptr, WGPUVertexFormat_Uint32, 12, 1};
  attributes[2] = {nullptr, WGPUVertexFormat_Float32x4, 16, 2};
  attributes[3] = {nullptr, WGPUVertexFormat_Float32x4, 32, 3};
  WGPUVertexBufferLayout instances{};
  instances.stepMode = WGPUVertexStepMode_Instance;
  instances.arrayStride = kInstanceBytes;
  instances.attributeCount = attributes.size();
  instances.attributes = attributes.data();

  WGPUBlendState blend{};
  switch (kind.blend) {
    case PipelineKind::Blend::Replace:
      break;
    case PipelineKind::Blend::Premultiplied:
      blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
      blend.alpha = blend.color;
      break;
    case PipelineKind::Blend::Additive:
      // Light added, `cover` of what lies behind taken away; the destination alpha is kept.
      blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
      blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_Zero, WGPUBlendFactor_One};
      break;
  }
  WGPUColorTargetState target{};
  target.format = colour_format;
  target.blend = kind.blend == PipelineKind::Blend::Replace ? nullptr : &blend;
  target.writeMask = WGPUColorWriteMask_All;

  const WGPUConstantEntry constant{nullptr, gpu::view_of("SCENE_SAMPLES"), static_cast<double>(samples)};
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of(kind.fragment);
  fragment.constantCount = 1;
  fragment.constants = &constant;
  fragment.targetCount = 1;
  fragment.targets = &target;

  WGPUDepthStencilState depth{};
  depth.format = WGPUTextureFormat_Depth32Float;
  depth.depthWriteEnabled = kind.depth_write ? WGPUOptionalBool_True : WGPUOptionalBool_False;
  depth.depthCompare = WGPUCompareFunction_LessEqual;
  depth.stencilFront.compare = WGPUCompareFunction_Always;
  depth.stencilBack.compare = WGPUCompareFunction_Always;
  depth.stencilFront.failOp = depth.stencilFront.depthFailOp = depth.stencilFront.passOp = WGPUStencilOperation_Keep;
  depth.stencilBack = depth.stencilFront;
  if (kind.depth_bias) {
    depth.depthBias = -8;
    depth.depthBiasSlopeScale = -1.0F;
  }

  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(kind.label);
  descriptor.layout = layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of(kind.vertex);
  descriptor.vertex.constantCount = 1;
  descriptor.vertex.constants = &constant;
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &instances;
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = kind.reflection ? WGPUFrontFace_CW : WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = samples;
  descriptor.multisample.mask = 0xFFFFFFFFU;
  // Billboards turn their edge's coverage into samples themselves: the GPU layer refuses alpha to
  // coverage beside a written sample mask.
  descriptor.multisample.alphaToCoverageEnabled = 0U;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

void write_buffer(const gpu::Queue& queue, const gpu::Buffer& buffer, uint64_t offset,
                  std::span<const SpriteInstance> instances) {
  if (instances.empty()) return;
  wgpuQueueWriteBuffer(queue.get(), buffer.get(), offset, instances.data(), instances.size_bytes());
}

// The device's largest 2D texture side.
uint32_t largest_side(const gpu::Device& device) {
  WGPULimits limits{};
  wgpuDeviceGetLimits(device.get(), &limits);
  return std::max<uint32_t>(limits.maxTextureDimension2D, 1);
}

}  // namespace

bool vertex_storage_buffers(const gpu::AdapterFacts& adapter) {
  return adapter.level != WGPUFeatureLevel_Compatibility;
}

std::string sprite_module_source(bool ray_traced) {
  return shaders::assemble({.common = true, .pieces = {shaders::builtin("sprite.wgsl").value_or("")}}, ray_traced);
}

SpriteRenderer::SpriteRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                               WGPUTextureFormat colour_format, uint32_t samples, bool vertex_storage)
    : atlas_(kAtlasStartSide, largest_side(device)), usable_(vertex_storage) {
  layout_ = make_sprite_layout(device);
  sampler_ = ground_gpu::make_sampler(device, "sprites", WGPUAddressMode_ClampToEdge, WGPUMipmapFilterMode_Nearest, 1);
  atlas_texture_ = make_atlas_texture(device, atlas_.width(), atlas_.height());
  texture_width_ = atlas_.width();
  texture_height_ = atlas_.height();
  frame_table_bytes_ = kFrameTableStartBytes;
  frame_table_ = ground_gpu::make_buffer(device, "sprite frames", frame_table_bytes_, kTableUsage);
  instance_bytes_ = kInstancesStartBytes;
  instances_ = ground_gpu::make_buffer(device, "sprite instances", instance_bytes_, kInstanceUsage);
  reflection_bytes_ = kReflectionStartBytes;
  reflection_instances_ = ground_gpu::make_buffer(device, "sprite instances", reflection_bytes_, kInstanceUsage);
  make_bind_group(device);
  if (!usable_) {
    logger()->error("sprites: this graphics adapter cannot read storage buffers in vertex shaders; no sprites are drawn");
    return;
  }
  const std::array<WGPUBindGroupLayout, 2> layouts{frame_layout.get(), layout_.get()};
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.label = gpu::view_of("sprites");
  layout_descriptor.bindGroupLayoutCount = layouts.size();
  layout_descriptor.bindGroupLayouts = layouts.data();
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &layout_descriptor));
  const auto module = ground_gpu::make_module(device, "sprites", sprite_module_source(util::RAY_TRACED.load()));
  for (uint32_t i = 0; i < kKinds.size(); ++i) {
    auto pipeline = make_pipeline(device, pipeline_layout, module, kKinds[i], colour_format, std::max(samples, 1U));
    if (i < kLayerCount) {
      pipelines_[i] = std::move(pipeline);
    } else {
      reflection_pipelines_[i - kLayerCount] = std::move(pipeline);
    }
  }
}

void SpriteRenderer::make_bind_group(const gpu::Device& device) {
  const auto view = gpu::TextureView::adopt(wgpuTextureCreateView(atlas_texture_.get(), nullptr));
  const std::array<WGPUBindGroupEntry, 3> entries = {frame::buffer_binding(0, frame_table_),
                                                     frame::view_binding(1, view), frame::sampler_binding(2, sampler_)};
  group_ = ground_gpu::make_group(device, "sprites", layout_, entries);
}

void SpriteRenderer::upload_atlas(const gpu::Device& device, const gpu::Queue& queue) {
  bool remade = false;
  if (atlas_.width() != texture_width_ || atlas_.height() != texture_height_) {
    atlas_texture_ = make_atlas_texture(device, atlas_.width(), atlas_.height());
    texture_width_ = atlas_.width();
    texture_height_ = atlas_.height();
    remade = true;
  }
  ground_gpu::write_texture(queue, atlas_texture_, 0, 0, 0, 0, atlas_.width(), atlas_.height(), 4 * atlas_.width(),
                            atlas_.pixels());
  const auto& table = atlas_.frames();
  const uint64_t needed = table.size() * kFrameBytes;
  if (needed > frame_table_bytes_) {
    frame_table_bytes_ = grown_size(needed, 1);
    frame_table_ = ground_gpu::make_buffer(device, "sprite frames", frame_table_bytes_, kTableUsage);
    remade = true;
  }
  if (remade) make_bind_group(device);
  if (!table.empty()) wgpuQueueWriteBuffer(queue.get(), frame_table_.get(), 0, table.data(), needed);
  atlas_.clear_dirty();
}

void SpriteRenderer::prepare(const gpu::Device& device, const gpu::Queue& queue,
                             std::span<const SpriteInstance> decals, std::span<const SpriteInstance> billboards,
                             std::span<const SpriteInstance> additive, std::span<const SpriteInstance> smoke,
                             std::span<const SpriteInstance> lying) {
  if (atlas_.dirty()) upload_atlas(device, queue);
  runs_.fill(decals, billboards, additive, smoke, lying);
  const auto& all = runs_.instances();
  if (all.empty()) return;
  if (instance_bytes_ < all.size() * kInstanceBytes) {
    instance_bytes_ = grown_size(all.size(), kInstanceBytes);
    instances_ = ground_gpu::make_buffer(device, "sprite instances", instance_bytes_, kInstanceUsage);
  }
  write_buffer(queue, instances_, 0, all);
}

void SpriteRenderer::sort_transparency(const gpu::Device& device, const gpu::Queue& queue, const Plane& plane,
                                       const std::optional<Plane>& mirrored) {
  runs_.sort(plane, mirrored);
  const Range span = runs_.translucent();
  if (span.count > 0) {
    write_buffer(queue, instances_, uint64_t{span.first} * kInstanceBytes,
                 std::span(runs_.instances()).subspan(span.first, span.count));
  }
  const auto& copies = runs_.reflection_copies();
  if (copies.empty()) return;
  if (reflection_bytes_ < copies.size() * kInstanceBytes) {
    reflection_bytes_ = grown_size(copies.size(), kInstanceBytes);
    reflection_instances_ = ground_gpu::make_buffer(device, "sprite instances", reflection_bytes_, kInstanceUsage);
  }
  write_buffer(queue, reflection_instances_, 0, copies);
}

void SpriteRenderer::draw_range(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline,
                                const gpu::Buffer& buffer, Range range, uint32_t vertices) const {
  if (!usable_ || range.count == 0) return;
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, group_.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, buffer.get(), 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderDraw(pass.get(), vertices, range.count, 0, range.first);
}

void SpriteRenderer::draw(const gpu::RenderPass& pass, uint32_t layer) const {
  if (layer >= kLayerCount) return;
  draw_range(pass, pipelines_[layer], instances_, runs_.layer_range(layer), kLayerVertices[layer]);
}

void SpriteRenderer::draw_reflection(const gpu::RenderPass& pass, uint32_t layer) const {
  const Range range = runs_.reflection_layer_range(layer);
  switch (layer) {
    case 2:
      draw_range(pass, reflection_pipelines_[0], instances_, range, 6);
      break;
    case 3:
      draw_range(pass, reflection_pipelines_[1], reflection_instances_, range, 6);
      break;
    case 4:
      draw_range(pass, reflection_pipelines_[2], reflection_instances_, range, 6);
      break;
    default:
      break;
  }
}

}  // namespace zarn_render::sprites
