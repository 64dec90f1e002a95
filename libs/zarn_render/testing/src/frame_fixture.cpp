#include "zarn_render/testing/frame_fixture.hpp"

#include <algorithm>
#include <cstring>

#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/texture_layers.hpp"

namespace zarn_render::testing {
namespace {

constexpr uint32_t kRowAlignBytes = 256;
constexpr uint32_t kFloatTexelBytes = 16;

// The fragment stage around a case table: pixel x evaluates case x.
constexpr std::string_view kCaseWrapper = R"(
@fragment
fn fs_case(@builtin(position) position: vec4<f32>) -> @location(0) vec4<f32> {
  return case_value(u32(position.x));
}
)";

constexpr std::string_view kProbeWgsl = R"(
@group(1) @binding(0) var scene_depth: texture_depth_multisampled_2d;

struct ProbeOut {
  @builtin(position) position: vec4<f32>,
  @location(0) world: vec3<f32>,
}

@vertex
fn vs_main(@builtin(vertex_index) vi: u32) -> ProbeOut {
  let p = vec2<f32>(f32((vi << 1u) & 2u), f32(vi & 2u));
  let root = vec3<f32>(p.x * 100.0, 0.0, p.y * 100.0);
  let world = root + wind_bend(root, 20.0, 10.0) * los_light(root) * contact_occlusion(root.xz);
  var out: ProbeOut;
  out.position = frame.view_proj * vec4<f32>(world, 1.0) + vec4<f32>(2.0 * p - 1.0, 0.0, 1.0);
  out.world = world + vec3<f32>(f32(light_grid[0]), point_lights[0].pos_radius.w, 0.0);
  return out;
}

@fragment
fn fs_main(in: ProbeOut) -> Covered {
  let frag = in.position;
  let p = in.world;
  let n = vec3<f32>(0.0, 1.0, 0.0);
  var c = apply_fog(vec3<f32>(0.5), p) * los_light(p) * cloud_light(p) * terrain_sunlight(p);
  c = c * near_ground_occlusion(p, 1.0, 8.0);
  c = c + lava_on(lava_light(p), n) + melt_glow(p, n, 3.0) + shade_fill() + sky_and_ground_light(n, c);
  c = world_graded(c) + vec3<f32>(ore_glints(p.xz, view_dir(p), frame.sun_dir.xyz, 1.0, frame.world.x, 0.5));
  if (seen_in_water(p)) {
    c = c * 0.5;
  }
  if (FAR_LAND) {
    c = c * 0.9;
  }
  let traced = rt_visibility(frag);
  c = c * traced.sun * traced.ao * traced.point * rt_feature_shadow(p, n) + rt_reflection(frag).rgb;
  let nd = noise_d(p.xz);
  var points: array<vec2<f32>, 8>;
  var weights: array<f32, 8>;
  points[1] = p.xz;
  weights[1] = 0.5;
  let four = noise_at(array<vec2<f32>, 4>(p.xz, p.zx, nd.yz, vec2<f32>(TAU)), 3u);
  c = c + noise_sum(points, weights, 2u, nd.x) + four.xyz;
  c = c + point_lights[0].color.rgb * f32(light_grid[0] + frame.light_grid_dims.z);
  let shadow = textureSampleCompareLevel(shadow_map, shadow_sampler, p.xz / 1000.0, 0.5 - shadow_bias());
  let depth = textureLoad(scene_depth, vec2<i32>(frag.xy), 0);
  c = c * shadow * shadow_edge_keep(p.xz) * depth * f32(lattice_gradient(vec2<i32>(frag.xy)).x);
  c = c * shadow_factor(p, n) + point_lighting(p, n) + point_lighting_omni(p);
  c = c + point_lights_eval(p, n, view_dir(p), 32.0).specular;
  c = c + vec3<f32>(gust_hash(vec2<i32>(frag.xy)), handover_dither(vec2<u32>(frag.xy)), fog_mean_state().x);
  var out: Covered;
  out.color = vec4<f32>(c, 1.0);
  out.mask = handover_mask(vec2<u32>(frag.xy), 0.5, SCENE_SAMPLES);
  return out;
}
)";

gpu::Buffer make_buffer(const gpu::Gpu& gpu, std::string_view label, WGPUBufferUsage usage, const void* data,
                        size_t size) {
  const size_t padded = std::max<size_t>((size + 3) / 4 * 4, 64);
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = usage | WGPUBufferUsage_CopyDst;
  descriptor.size = padded;
  auto buffer = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
  if (size > 0) {
    std::vector<std::byte> bytes(padded);
    std::memcpy(bytes.data(), data, size);
    wgpuQueueWriteBuffer(gpu.queue().get(), buffer.get(), 0, bytes.data(), bytes.size());
  }
  return buffer;
}

util::Target make_texture(const gpu::Gpu& gpu, std::string_view label, uint32_t width, uint32_t height,
                          WGPUTextureFormat format, const void* data, uint32_t bytes_per_texel) {
  util::Target texture(gpu.device(), label, width, height, format, 1,
                       WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  if (data != nullptr) {
    WGPUTexelCopyTextureInfo destination{};
    destination.texture = texture.texture().get();
    destination.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferLayout layout{};
    layout.bytesPerRow = width * bytes_per_texel;
    layout.rowsPerImage = height;
    const WGPUExtent3D extent{width, height, 1};
    wgpuQueueWriteTexture(gpu.queue().get(), &destination, data, static_cast<size_t>(width) * height * bytes_per_texel,
                          &layout, &extent);
  }
  return texture;
}

gpu::Sampler make_sampler(const gpu::Gpu& gpu, std::string_view label, bool comparison) {
  WGPUSamplerDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.addressModeU = WGPUAddressMode_ClampToEdge;
  descriptor.addressModeV = WGPUAddressMode_ClampToEdge;
  descriptor.addressModeW = WGPUAddressMode_ClampToEdge;
  descriptor.magFilter = WGPUFilterMode_Linear;
  descriptor.minFilter = WGPUFilterMode_Linear;
  descriptor.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  descriptor.lodMinClamp = 0.0F;
  descriptor.lodMaxClamp = 32.0F;
  descriptor.compare = comparison ? WGPUCompareFunction_LessEqual : WGPUCompareFunction_Undefined;
  descriptor.maxAnisotropy = 1;
  return gpu::Sampler::adopt(wgpuDeviceCreateSampler(gpu.device().get(), &descriptor));
}

}  // namespace

std::expected<FramePass, std::string> FramePass::make(const gpu::Gpu& gpu, bool ray_tracing,
                                                      std::string_view own_text, std::string_view fragment_entry,
                                                      WGPUTextureFormat format) {
  const std::string source = shaders::assemble(
      {.common = true, .pieces = {shaders::wgsl::fullscreen, shaders::wgsl::noise, own_text}}, ray_tracing);
  auto module = compile_wgsl(gpu, "frame pass", source);
  if (!module) {
    return std::unexpected(module.error());
  }
  FramePass pass(gpu, ray_tracing);
  const WGPUBindGroupLayout raw_layout = pass.bindings_.layout().get();
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.label = gpu::view_of("frame pass");
  layout_descriptor.bindGroupLayoutCount = 1;
  layout_descriptor.bindGroupLayouts = &raw_layout;
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &layout_descriptor));

  auto pipeline = make_pipeline(gpu, {.label = "frame pass",
                                     .module = module->get(),
                                     .layout = pipeline_layout.get(),
                                     .fragment_entry = fragment_entry,
                                     .format = format});
  if (!pipeline) {
    return std::unexpected(pipeline.error());
  }
  pass.pipeline_ = std::move(*pipeline);
  pass.set_inputs(FrameInputs{});
  return pass;
}

FrameBindings::FrameBindings(const gpu::Gpu& gpu, bool ray_tracing)
    : gpu_(&gpu), ray_tracing_(ray_tracing), layout_(make_frame_layout(gpu.device(), ray_tracing)) {}

void FrameBindings::set_inputs(const FrameInputs& inputs) {
  const gpu::Gpu& gpu = *gpu_;
  buffers_.clear();
  textures_.clear();
  samplers_.clear();

  const auto frame = frame_bytes(inputs.frame);
  buffers_.push_back(make_buffer(gpu, "frame uniform", WGPUBufferUsage_Uniform, frame.data(), frame.size()));
  buffers_.push_back(make_buffer(gpu, "point lights", WGPUBufferUsage_Storage, inputs.point_lights.data(),
                                 inputs.point_lights.size() * sizeof(lights::PointLightGpu)));
  buffers_.push_back(make_buffer(gpu, "point light grid", WGPUBufferUsage_Storage, inputs.light_grid.data(),
                                 inputs.light_grid.size() * sizeof(uint32_t)));
  const auto add_texture = [&](util::Target texture) {
    textures_.push_back(std::move(texture));
    return textures_.back().view().get();
  };
  const auto add8 = [&](std::string_view label, const Texels8& texels) {
    return add_texture(make_texture(gpu, label, texels.width, texels.height, WGPUTextureFormat_RGBA8Unorm,
                                    texels.rgba.data(), 4));
  };
  const auto add_float = [&](std::string_view label, const TexelsF& texels) {
    return add_texture(make_texture(gpu, label, texels.width, texels.height, WGPUTextureFormat_RGBA32Float,
                                    texels.rgba.data(), kFloatTexelBytes));
  };
  const auto add_depth = [&](std::string_view label) {
    return add_texture(make_texture(gpu, label, 1, 1, WGPUTextureFormat_Depth32Float, nullptr, 4));
  };
  samplers_.push_back(make_sampler(gpu, "shadow compare", true));
  samplers_.push_back(make_sampler(gpu, "fog of war", false));

  std::vector<WGPUBindGroupEntry> entries(ray_tracing_ ? kFrameLayoutEntriesTraced : kFrameLayoutEntries);
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].binding = static_cast<uint32_t>(i);
    entries[i].size = WGPU_WHOLE_SIZE;
  }
  entries[0].buffer = buffers_[0].get();
  entries[1].textureView = inputs.shadow_map ? inputs.shadow_map.get() : add_depth("shadow map");
  entries[2].sampler = samplers_[0].get();
  entries[3].buffer = inputs.point_light_buffer ? inputs.point_light_buffer.get() : buffers_[1].get();
  entries[4].buffer = inputs.light_grid_buffer ? inputs.light_grid_buffer.get() : buffers_[2].get();
  entries[5].textureView = add8("fog of war", inputs.los);
  entries[6].sampler = samplers_[1].get();
  entries[7].textureView = add8("contact occlusion", inputs.occlusion);
  entries[8].textureView = add8("cloud shadow", inputs.cloud);
  entries[9].textureView = add8("ground map", inputs.ground);
  if (ray_tracing_) {
    entries[10].textureView = add_float("ray tracing result", inputs.rt_result);
    entries[11].textureView = add_float("ray tracing reflections", inputs.rt_reflections);
    entries[12].textureView = add_depth("feature shadow map");
  }
  WGPUBindGroupDescriptor descriptor{};
  descriptor.label = gpu::view_of("frame");
  descriptor.layout = layout_.get();
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  group_ = gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(gpu.device().get(), &descriptor));
}

void FramePass::encode(const gpu::CommandEncoder& encoder, const gpu::TextureView& view) const {
  draw_triangle(encoder, view, pipeline_, &bindings_.group(), "frame pass", {0.0, 0.0, 0.0, 0.0});
}

std::expected<std::vector<Rgba>, std::string> evaluate_cases(const gpu::Gpu& gpu, const FrameInputs& inputs,
                                                            std::string_view case_text, uint32_t count,
                                                            bool ray_tracing) {
  if (count == 0) {
    return std::vector<Rgba>{};
  }
  const std::string own = std::string(case_text) + std::string(kCaseWrapper);
  auto pass = FramePass::make(gpu, ray_tracing, own, "fs_case", WGPUTextureFormat_RGBA32Float);
  if (!pass) {
    return std::unexpected(pass.error());
  }
  pass->set_inputs(inputs);
  const Target target = make_target(gpu, count, 1, WGPUTextureFormat_RGBA32Float);
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto encoder = make_encoder(gpu, "cases");
  pass->encode(encoder, target.view);
  submit(gpu, encoder);
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected(error->description);
  }
  return read_floats(gpu, target.texture);
}

std::string_view probe_wgsl() { return kProbeWgsl; }

std::string probe_source(const ProbeVariant& variant) {
  return shaders::assemble({.common = true,
                            .far_land = variant.far_land,
                            .pieces = {shaders::wgsl::noise, kProbeWgsl},
                            .scene_samples = variant.samples},
                           variant.ray_traced);
}

std::expected<gpu::RenderPipeline, std::string> make_probe_pipeline(const gpu::Gpu& gpu, std::string_view source,
                                                                    const ProbeVariant& variant) {
  auto module = compile_wgsl(gpu, "probe", source);
  if (!module) {
    return std::unexpected(module.error());
  }
  const gpu::BindGroupLayout frame_layout = make_frame_layout(gpu.device(), variant.ray_traced);
  const gpu::BindGroupLayout scene_layout = make_water_scene_layout(gpu.device(), variant.samples);
  const std::array<WGPUBindGroupLayout, 2> layouts = {frame_layout.get(), scene_layout.get()};
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.label = gpu::view_of("probe");
  layout_descriptor.bindGroupLayoutCount = layouts.size();
  layout_descriptor.bindGroupLayouts = layouts.data();
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &layout_descriptor));

  WGPUConstantEntry samples{};
  samples.key = gpu::view_of("SCENE_SAMPLES");
  samples.value = variant.samples;
  return make_pipeline(gpu, {.label = "probe",
                             .module = module->get(),
                             .layout = pipeline_layout.get(),
                             .vertex_entry = "vs_main",
                             .fragment_entry = "fs_main",
                             .format = WGPUTextureFormat_RGBA16Float,
                             .samples = variant.samples,
                             .fragment_constants = std::span(&samples, 1)});
}

std::expected<std::vector<uint8_t>, std::string> read_texels(const gpu::Gpu& gpu, const gpu::Texture& texture,
                                                            uint32_t bytes_per_texel, uint32_t level) {
  const uint32_t width = std::max(wgpuTextureGetWidth(texture.get()) >> level, 1U);
  const uint32_t height = std::max(wgpuTextureGetHeight(texture.get()) >> level, 1U);
  const uint32_t bytes_per_row = (width * bytes_per_texel + kRowAlignBytes - 1) / kRowAlignBytes * kRowAlignBytes;
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of("texel readback");
  descriptor.usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst;
  descriptor.size = static_cast<uint64_t>(bytes_per_row) * height;
  const auto buffer = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
  const auto encoder = make_encoder(gpu, "texel readback");
  WGPUTexelCopyTextureInfo source{};
  source.texture = texture.get();
  source.mipLevel = level;
  source.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferInfo destination{};
  destination.buffer = buffer.get();
  destination.layout.bytesPerRow = bytes_per_row;
  destination.layout.rowsPerImage = height;
  const WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
  submit(gpu, encoder);

  const auto mapped = map_read(gpu, buffer, descriptor.size);
  if (!mapped) {
    return std::unexpected(mapped.error());
  }
  const auto* bytes = mapped->data();
  const size_t row_bytes = static_cast<size_t>(width) * bytes_per_texel;
  std::vector<uint8_t> texels(row_bytes * height);
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(texels.data() + row * row_bytes, bytes + static_cast<size_t>(row) * bytes_per_row, row_bytes);
  }
  return texels;
}

std::expected<std::vector<Rgba>, std::string> read_floats(const gpu::Gpu& gpu, const gpu::Texture& texture) {
  auto bytes = read_texels(gpu, texture, kFloatTexelBytes);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  std::vector<Rgba> texels(bytes->size() / kFloatTexelBytes);
  std::memcpy(texels.data(), bytes->data(), texels.size() * kFloatTexelBytes);
  return texels;
}

}  // namespace zarn_render::testing
