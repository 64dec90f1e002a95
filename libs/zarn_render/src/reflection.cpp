#include "zarn_render/reflection.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>

#include "zarn_render/frame_groups.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/terrain_gpu.hpp"

namespace zarn_render::reflection {
namespace {

// The filter's pure functions (footprint, weights, the reach of a depth), then its passes.
constexpr std::string_view kFilterFunctions = R"(
const MIRROR_REACH: f32 = 400.0;

// The source rectangle of destination texel p over a source of size s: integer halving, so odd
// sizes are covered and not cropped.
struct Footprint {
  lo: vec2<f32>,
  hi: vec2<f32>,
  first: vec2<i32>,
  end: vec2<i32>,
}

fn reflection_footprint(p: vec2<i32>, size: vec2<i32>) -> Footprint {
  let s = vec2<f32>(size);
  let scale = s / vec2<f32>(max(size / 2, vec2<i32>(1)));
  var f: Footprint;
  f.lo = vec2<f32>(p) * scale;
  f.hi = min((vec2<f32>(p) + 1.0) * scale, s);
  f.first = vec2<i32>(floor(f.lo));
  f.end = vec2<i32>(ceil(f.hi));
  return f;
}

fn reflection_weight(f: Footprint, t: vec2<i32>) -> f32 {
  let tf = vec2<f32>(t);
  let a = max(min(f.hi, tf + 1.0) - max(f.lo, tf), vec2<f32>(0.0));
  return a.x * a.y;
}

// The reach of a texel of the mirror pass from its depth, through the scene camera.
fn reflection_reach_of_depth(t: vec2<i32>, size: vec2<i32>, z: f32) -> f32 {
  if (z >= 1.0) {
    return MIRROR_REACH;
  }
  let uv = (vec2<f32>(t) + 0.5) / vec2<f32>(size);
  let h = frame.inv_view_proj * vec4<f32>(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, z, 1.0);
  let image = h.xyz / h.w;
  let eye = frame.camera_pos.xyz;
  let ray = image - eye;
  if (ray.y > -0.0001) {
    return 0.0;
  }
  let hit = eye + ray * ((frame.world.y - eye.y) / ray.y);
  return min(distance(image, hit), MIRROR_REACH);
}
)";

constexpr std::string_view kFilterPasses = R"(
@group(1) @binding(0) var reflection_source: texture_2d<f32>;
@group(1) @binding(1) var reflection_depth: texture_depth_2d;
@group(1) @binding(2) var reflection_source_reach: texture_2d<f32>;

struct ReflectionOut {
  @location(0) colour: vec4<f32>,
  @location(1) reach: f32,
}

@fragment
fn fs_reflection_first(in: VsOut) -> ReflectionOut {
  let size = vec2<i32>(textureDimensions(reflection_source));
  let f = reflection_footprint(vec2<i32>(floor(in.position.xy)), size);
  var colour = vec4<f32>(0.0);
  var reach = MIRROR_REACH;
  for (var y = f.first.y; y < f.end.y; y++) {
    for (var x = f.first.x; x < f.end.x; x++) {
      let t = vec2<i32>(x, y);
      let w = reflection_weight(f, t);
      if (w > 0.0) {
        colour += textureLoad(reflection_source, t, 0) * w;
        reach = min(reach, reflection_reach_of_depth(t, size, textureLoad(reflection_depth, t, 0)));
      }
    }
  }
  let area = (f.hi.x - f.lo.x) * (f.hi.y - f.lo.y);
  return ReflectionOut(colour / area, reach);
}

@fragment
fn fs_reflection_down(in: VsOut) -> ReflectionOut {
  let size = vec2<i32>(textureDimensions(reflection_source));
  let f = reflection_footprint(vec2<i32>(floor(in.position.xy)), size);
  var colour = vec4<f32>(0.0);
  var reach = MIRROR_REACH;
  for (var y = f.first.y; y < f.end.y; y++) {
    for (var x = f.first.x; x < f.end.x; x++) {
      let t = vec2<i32>(x, y);
      let w = reflection_weight(f, t);
      if (w > 0.0) {
        colour += textureLoad(reflection_source, t, 0) * w;
        reach = min(reach, textureLoad(reflection_source_reach, t, 0).r);
      }
    }
  }
  let area = (f.hi.x - f.lo.x) * (f.hi.y - f.lo.y);
  return ReflectionOut(colour / area, reach);
}
)";

constexpr WGPUTextureFormat kColourFormat = WGPUTextureFormat_RGBA16Float;
constexpr WGPUTextureFormat kReachFormat = WGPUTextureFormat_R16Float;

WGPUBindGroupLayoutEntry texture_entry(uint32_t binding, WGPUTextureSampleType type) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = WGPUShaderStage_Fragment;
  entry.texture.sampleType = type;
  entry.texture.viewDimension = WGPUTextureViewDimension_2D;
  return entry;
}

gpu::BindGroupLayout make_layout(const gpu::Device& device, std::string_view label,
                                 const std::vector<WGPUBindGroupLayoutEntry>& entries) {
  WGPUBindGroupLayoutDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  return gpu::BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(device.get(), &descriptor));
}

gpu::Texture make_texture(const gpu::Device& device, std::string_view label, uint32_t width, uint32_t height,
                          WGPUTextureFormat format, uint32_t levels, WGPUTextureUsage usage) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = usage;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width, height, 1};
  descriptor.format = format;
  descriptor.mipLevelCount = levels;
  descriptor.sampleCount = 1;
  return gpu::Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
}

// A view of `count` levels from `base`.
gpu::TextureView level_view(const gpu::Texture& texture, uint32_t base, uint32_t count) {
  WGPUTextureViewDescriptor descriptor{};
  descriptor.dimension = WGPUTextureViewDimension_2D;
  descriptor.format = wgpuTextureGetFormat(texture.get());
  descriptor.baseMipLevel = base;
  descriptor.mipLevelCount = count;
  descriptor.baseArrayLayer = 0;
  descriptor.arrayLayerCount = 1;
  descriptor.aspect = WGPUTextureAspect_All;
  return gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), &descriptor));
}

gpu::RenderPipeline make_pipeline(const gpu::Device& device, std::string_view label, const gpu::ShaderModule& module,
                                  std::string_view entry, const gpu::BindGroupLayout& frame_layout,
                                  const gpu::BindGroupLayout& filter_layout) {
  const std::array<WGPUBindGroupLayout, 2> layouts{frame_layout.get(), filter_layout.get()};
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.label = gpu::view_of(label);
  layout_descriptor.bindGroupLayoutCount = layouts.size();
  layout_descriptor.bindGroupLayouts = layouts.data();
  const auto pipeline_layout = gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &layout_descriptor));

  std::array<WGPUColorTargetState, 2> targets{};
  targets[0].format = kColourFormat;
  targets[0].writeMask = WGPUColorWriteMask_All;
  targets[1].format = kReachFormat;
  targets[1].writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of(entry);
  fragment.targetCount = targets.size();
  fragment.targets = targets.data();
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.layout = pipeline_layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of("vs_fullscreen");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = 0xFFFFFFFFU;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

}  // namespace

std::string_view filter_functions_wgsl() { return kFilterFunctions; }

TargetSizes target_sizes(uint32_t width, uint32_t height) {
  TargetSizes s;
  s.width = std::max(width, 1U);
  s.height = std::max(height, 1U);
  const uint32_t short_side = std::min(s.width, s.height);
  const int log2 = static_cast<int>(std::bit_width(short_side)) - 1;
  s.colour_levels = 1 + static_cast<uint32_t>(std::clamp(log2 - 2, 0, 5));
  s.reach_width = std::max(s.width >> 1, 1U);
  s.reach_height = std::max(s.height >> 1, 1U);
  s.reach_levels = std::max(s.colour_levels - 1, 1U);
  s.filter_passes = s.colour_levels - 1;
  return s;
}

std::optional<glm::uvec2> target_size(zarn_config::Reflections setting, uint32_t width, uint32_t height) {
  switch (setting) {
    case zarn_config::Reflections::Off:
      return std::nullopt;
    case zarn_config::Reflections::Half:
      return glm::uvec2{std::max((width + 1) / 2, 1U), std::max((height + 1) / 2, 1U)};
    case zarn_config::Reflections::Full:
      break;
  }
  return glm::uvec2{std::max(width, 1U), std::max(height, 1U)};
}

MirrorDecision decide_mirror(const camera::Camera& camera, const MirrorInputs& in) {
  MirrorDecision decision;
  decision.size = target_size(in.setting, in.width, in.height);
  if (!decision.size) return decision;
  if (camera.mode != camera::CameraMode::Perspective || !in.water_shown || !in.water_surface || in.liquid > 1 ||
      !in.terrain_loaded) {
    return decision;
  }
  if (in.water_chunks_in_view == 0) {
    const camera::GroundRect& v = in.view_bounds;
    const bool leaves_map = v.min_x < 0 || v.min_z < 0 || v.max_x > in.map_size.x || v.max_z > in.map_size.y;
    if (!leaves_map || !(in.sky && in.extended_ground && in.below_sea)) return decision;
  }
  decision.run = true;
  decision.mirror_bounds = camera.slab_bounds(2.0F * in.sea_level - kMirrorSlabDepth, in.sea_level, true);
  return decision;
}

gpu::BindGroupLayout Reflections::water_layout(const gpu::Device& device) {
  return make_layout(device, "reflection",
                          {texture_entry(0, WGPUTextureSampleType_Float), texture_entry(1, WGPUTextureSampleType_Float),
                           [] {
                             WGPUBindGroupLayoutEntry entry{};
                             entry.binding = 2;
                             entry.visibility = WGPUShaderStage_Fragment;
                             entry.sampler.type = WGPUSamplerBindingType_Filtering;
                             return entry;
                           }()});
}

Reflections Reflections::create(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout, bool ray_traced) {
  Reflections r;
  r.layout_ = water_layout(device);
  WGPUSamplerDescriptor sampler{};
  sampler.label = gpu::view_of("reflection");
  sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = WGPUAddressMode_ClampToEdge;
  sampler.magFilter = sampler.minFilter = WGPUFilterMode_Linear;
  sampler.mipmapFilter = WGPUMipmapFilterMode_Linear;
  sampler.lodMaxClamp = 32.0F;
  sampler.maxAnisotropy = 8;
  r.sampler_ = gpu::Sampler::adopt(wgpuDeviceCreateSampler(device.get(), &sampler));
  r.first_layout_ = make_layout(device, "reflection filter (first)",
                                {texture_entry(0, WGPUTextureSampleType_UnfilterableFloat),
                                 texture_entry(1, WGPUTextureSampleType_Depth)});
  r.down_layout_ = make_layout(device, "reflection filter",
                               {texture_entry(0, WGPUTextureSampleType_UnfilterableFloat),
                                texture_entry(2, WGPUTextureSampleType_UnfilterableFloat)});

  const std::string source =
      shaders::assemble({.common = true, .pieces = {shaders::wgsl::fullscreen, kFilterFunctions, kFilterPasses}}, ray_traced);
  WGPUShaderSourceWGSL wgsl{};
  wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
  wgsl.code = gpu::view_of(source);
  WGPUShaderModuleDescriptor module_descriptor{};
  module_descriptor.label = gpu::view_of("reflection filter");
  module_descriptor.nextInChain = &wgsl.chain;
  const auto module = gpu::ShaderModule::adopt(wgpuDeviceCreateShaderModule(device.get(), &module_descriptor));
  r.first_pipeline_ =
      make_pipeline(device, "reflection filter (first)", module, "fs_reflection_first", frame_layout, r.first_layout_);
  r.down_pipeline_ = make_pipeline(device, "reflection filter", module, "fs_reflection_down", frame_layout, r.down_layout_);

  r.placeholder_colour_ = make_texture(device, "no reflection", 1, 1, kColourFormat, 1, WGPUTextureUsage_TextureBinding);
  r.placeholder_reach_ =
      make_texture(device, "no reflection reach", 1, 1, kReachFormat, 1, WGPUTextureUsage_TextureBinding);
  r.placeholder_ = frame::make_bind_group(device, "reflection", r.layout_,
                              {frame::view_binding(0, level_view(r.placeholder_colour_, 0, 1)),
                               frame::view_binding(1, level_view(r.placeholder_reach_, 0, 1)), frame::sampler_binding(2, r.sampler_)});
  return r;
}

void Reflections::prepare(const gpu::Device& device, uint32_t width, uint32_t height) {
  if (target_ && target_->sizes.width == width && target_->sizes.height == height) return;
  target_.reset();
  const TargetSizes sizes = target_sizes(width, height);
  // Copying out lets tools and tests read the levels back.
  constexpr WGPUTextureUsage kUsage =
      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopySrc;
  ReflectionTarget t;
  t.sizes = sizes;
  t.colour = make_texture(device, "reflection", sizes.width, sizes.height, kColourFormat, sizes.colour_levels, kUsage);
  t.reach = make_texture(device, "reflection reach", sizes.reach_width, sizes.reach_height, kReachFormat,
                         sizes.reach_levels, kUsage);
  t.depth = util::Target(device, "reflection depth", sizes.width, sizes.height, WGPUTextureFormat_Depth32Float, 1, kUsage);
  t.level0 = level_view(t.colour, 0, 1);
  for (uint32_t k = 1; k < sizes.colour_levels; ++k) {
    FilterPass pass;
    pass.colour = level_view(t.colour, k, 1);
    pass.reach = level_view(t.reach, k - 1, 1);
    if (k == 1) {
      pass.group = frame::make_bind_group(device, "reflection filter (first)", first_layout_,
                              {frame::view_binding(0, t.level0), frame::view_binding(1, t.depth.view())});
    } else {
      pass.group = frame::make_bind_group(device, "reflection filter", down_layout_,
                              {frame::view_binding(0, level_view(t.colour, k - 1, 1)), frame::view_binding(2, level_view(t.reach, k - 2, 1))});
    }
    t.passes.push_back(std::move(pass));
  }
  t.group = frame::make_bind_group(device, "reflection", layout_,
                       {frame::view_binding(0, level_view(t.colour, 0, sizes.colour_levels)),
                        frame::view_binding(1, level_view(t.reach, 0, sizes.reach_levels)), frame::sampler_binding(2, sampler_)});
  target_ = std::move(t);
}

void Reflections::filter(const gpu::CommandEncoder& encoder, const gpu::BindGroup& frame_group) const {
  if (!target_) return;
  for (size_t i = 0; i < target_->passes.size(); ++i) {
    const FilterPass& pass = target_->passes[i];
    std::array<WGPURenderPassColorAttachment, 2> attachments{};
    for (size_t a = 0; a < attachments.size(); ++a) {
      attachments[a].view = (a == 0 ? pass.colour : pass.reach).get();
      attachments[a].depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
      attachments[a].loadOp = WGPULoadOp_Clear;
      attachments[a].storeOp = WGPUStoreOp_Store;
    }
    WGPURenderPassDescriptor descriptor{};
    descriptor.label = gpu::view_of("reflection filter");
    descriptor.colorAttachmentCount = attachments.size();
    descriptor.colorAttachments = attachments.data();
    const auto encoded = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
    wgpuRenderPassEncoderSetPipeline(encoded.get(), (i == 0 ? first_pipeline_ : down_pipeline_).get());
    wgpuRenderPassEncoderSetBindGroup(encoded.get(), 0, frame_group.get(), 0, nullptr);
    wgpuRenderPassEncoderSetBindGroup(encoded.get(), 1, pass.group.get(), 0, nullptr);
    wgpuRenderPassEncoderDraw(encoded.get(), 3, 1, 0, 0);
    wgpuRenderPassEncoderEnd(encoded.get());
  }
}

const gpu::BindGroup& Reflections::water_group(bool mirror_ran) const {
  return mirror_ran && target_ ? target_->group : placeholder_;
}

MirrorDecision prepare_reflections(Reflections& reflections, const gpu::Device& device, const gpu::Queue& queue,
                                   const camera::Camera& camera, const MirrorInputs& inputs,
                                   terrain::TerrainGpu* terrain) {
  return prepare_reflections_of(reflections, device, queue, camera, inputs, terrain);
}

MirrorDecision prepare_reflections(Reflections& reflections, const gpu::Device& device, const camera::Camera& camera,
                                   const MirrorInputs& inputs) {
  return prepare_reflections(reflections, device, gpu::Queue{}, camera, inputs, nullptr);
}

}  // namespace zarn_render::reflection
