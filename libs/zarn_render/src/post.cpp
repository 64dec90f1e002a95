#include "zarn_render/post.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zarn_render/frame_groups.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::shaders::wgsl {
extern const std::string_view post;
extern const std::string_view bloom;
extern const std::string_view dof;
}  // namespace zarn_render::shaders::wgsl

namespace zarn_render::post {
namespace {

using frame::buffer_binding;
using frame::sampler_binding;
using frame::view_binding;

constexpr WGPUTextureFormat kHdrFormat = WGPUTextureFormat_RGBA16Float;
constexpr WGPUTextureFormat kDepthFormat = WGPUTextureFormat_Depth32Float;
constexpr WGPUTextureFormat kDistanceFormat = WGPUTextureFormat_R32Float;
constexpr std::string_view kPassLabel = "post";

// The looks' fixed values.
constexpr float kRoomExposure = 1.35F;
constexpr float kRoomBloom = 0.8F;
constexpr float kRoomThreshold = 2.0F;
constexpr float kSpaceThreshold = 1.6F;
constexpr float kDimExposure = 0.14F;
constexpr float kDimVignette = 0.22F;
constexpr float kDimSaturation = 0.3F;
constexpr float kHazePixelsAt1080 = 7.0F;
constexpr float kReferenceHeight = 1080.0F;
constexpr float kRoomToe = 1.25F;
constexpr float kRoomShoulder = 0.35F;
constexpr float kDitherSteps = 1.0F;
constexpr float kTilesPerPixel = 1.0F / static_cast<float>(kDofTilePixels);

WGPUBindGroupLayoutEntry uniform_entry(uint32_t binding) {
  return buffer_entry(binding, WGPUShaderStage_Fragment, WGPUBufferBindingType_Uniform);
}

WGPUBindGroupLayoutEntry fragment_texture(uint32_t binding, WGPUTextureSampleType type, bool multisampled = false) {
  return texture_entry(binding, WGPUShaderStage_Fragment, type, multisampled);
}

WGPUBindGroupLayoutEntry filtering_sampler(uint32_t binding) {
  return sampler_entry(binding, WGPUShaderStage_Fragment, WGPUSamplerBindingType_Filtering);
}

gpu::ShaderModule make_module(const gpu::Device& device, std::string_view label, const std::string& source) {
  WGPUShaderSourceWGSL wgsl{};
  wgsl.chain.sType = WGPUSType_ShaderSourceWGSL;
  wgsl.code = gpu::view_of(source);
  WGPUShaderModuleDescriptor descriptor{};
  descriptor.nextInChain = &wgsl.chain;
  descriptor.label = gpu::view_of(label);
  return gpu::ShaderModule::adopt(wgpuDeviceCreateShaderModule(device.get(), &descriptor));
}

gpu::RenderPipeline make_pipeline(const gpu::Device& device, std::string_view label, const gpu::ShaderModule& module,
                                  const gpu::BindGroupLayout& layout, std::string_view fragment_entry,
                                  WGPUTextureFormat format, bool additive) {
  const WGPUBindGroupLayout raw_layout = layout.get();
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.label = gpu::view_of(label);
  layout_descriptor.bindGroupLayoutCount = 1;
  layout_descriptor.bindGroupLayouts = &raw_layout;
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &layout_descriptor));

  // colour = source + destination; alpha = source + destination x (1 - source alpha).
  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_One};
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  WGPUColorTargetState target{};
  target.format = format;
  target.blend = additive ? &blend : nullptr;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of(fragment_entry);
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.layout = pipeline_layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of("vs_fullscreen");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

gpu::BindGroup make_group(const gpu::Device& device, std::string_view label, const gpu::BindGroupLayout& layout,
                          const std::vector<WGPUBindGroupEntry>& entries) {
  WGPUBindGroupDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.layout = layout.get();
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  return gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(device.get(), &descriptor));
}

gpu::BindGroup bloom_group(const gpu::Device& device, const SizedInputs& inputs, const gpu::Buffer& uniform,
                           const gpu::TextureView& source) {
  return make_group(device, "bloom", *inputs.bloom_layout,
                    {buffer_binding(0, uniform), view_binding(1, source), sampler_binding(2, *inputs.sampler)});
}

gpu::BindGroup composite_group(const gpu::Device& device, const SizedInputs& inputs, const gpu::TextureView& scene,
                               const gpu::TextureView& bloom_level0) {
  return make_group(device, "composite", *inputs.composite_layout,
                    {buffer_binding(0, *inputs.post_uniform), view_binding(1, scene), view_binding(2, bloom_level0),
                     sampler_binding(3, *inputs.sampler)});
}

gpu::Buffer make_uniform(gpu::GuardDevice& guard, std::string_view label, size_t bytes) {
  const std::vector<std::byte> zeros(bytes);
  return gpu::create_buffer_checked(
      guard,
      {.label = std::string(label), .contents = zeros, .usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst});
}

template <typename Record>
void write_record(const gpu::Queue& queue, const gpu::Buffer& buffer, const Record& record) {
  // A refused write reaches the uncaptured-error handler, named by the GPU layer; the run goes on.
  const auto bytes = record_bytes(record);
  wgpuQueueWriteBuffer(queue.get(), buffer.get(), 0, bytes.data(), bytes.size());
}

// One "post" pass: one colour attachment, cleared to opaque black unless `keep`, one triangle.
void encode_pass(const gpu::CommandEncoder& encoder, const gpu::TextureView& view, const gpu::RenderPipeline& pipeline,
                 const gpu::BindGroup& group, bool keep, const WGPUPassTimestampWrites* writes) {
  WGPURenderPassColorAttachment color{};
  color.view = view.get();
  color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  color.loadOp = keep ? WGPULoadOp_Load : WGPULoadOp_Clear;
  color.storeOp = WGPUStoreOp_Store;
  color.clearValue = {0.0, 0.0, 0.0, 1.0};
  WGPURenderPassDescriptor descriptor{};
  descriptor.label = gpu::view_of(kPassLabel);
  descriptor.colorAttachmentCount = 1;
  descriptor.colorAttachments = &color;
  descriptor.timestampWrites = writes;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, group.get(), 0, nullptr);
  wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass.get());
}

float reciprocal_side(uint32_t side, size_t shift) { return 1.0F / static_cast<float>(std::max(side >> shift, 1U)); }

}  // namespace

// ---- CPU side ----

Size2 bloom_level_size(uint32_t width, uint32_t height, size_t level) {
  const auto shift = static_cast<uint32_t>(level + 1);
  return {std::max(width >> shift, 1U), std::max(height >> shift, 1U)};
}

uint32_t dof_tiles(uint32_t pixels) { return std::max((pixels + kDofTilePixels - 1) / kDofTilePixels, 1U); }

Effective effective_values(const PostLook& look, const PostFrame& frame) {
  Effective values;
  if (frame.kind == kKindSpace) {
    values = {frame.exposure, frame.bloom, frame.vignette, 1.0F, kSpaceThreshold};
  } else {
    values = {look.exposure, look.bloom, look.vignette, look.saturation, look.threshold};
    if (frame.room) {
      values.exposure *= kRoomExposure;
      values.bloom *= kRoomBloom;
      values.threshold = kRoomThreshold;
    }
  }
  if (look.no_bloom) {
    values.bloom = 0.0F;
  }
  return values;
}

PostParams pack_post_params(const PostLook& look, const PostFrame& frame, float dim, uint32_t width, uint32_t height) {
  const Effective values = effective_values(look, frame);
  const float dimmed = std::clamp(dim, 0.0F, 1.0F);
  const bool space = frame.kind == kKindSpace;
  const auto w = static_cast<float>(std::max(width, 1U));
  const auto h = static_cast<float>(std::max(height, 1U));
  PostParams params;
  params.grade = {values.exposure * (1.0F - kDimExposure * dimmed), std::max(values.bloom, 0.0F),
                  values.vignette + kDimVignette * dimmed, values.saturation * (1.0F - kDimSaturation * dimmed)};
  params.info = {1.0F / w, 1.0F / h, frame.time, frame.perspective ? std::clamp(look.cinematic, 0.0F, 2.0F) : 0.0F};
  params.heat = {std::max(frame.haze, 0.0F) * kHazePixelsAt1080 * h / kReferenceHeight,
                 frame.perspective ? std::clamp(look.sharpen, 0.0F, 2.0F) : 0.0F, frame.room ? kRoomToe : 0.0F,
                 kRoomShoulder};
  const bool enlarged = frame.picture_height > height || frame.picture_width > width;
  params.look = {space ? 1.0F : 0.0F, kDitherSteps, space ? std::clamp(frame.fade, 0.0F, 1.0F) : 1.0F,
                 enlarged ? 1.0F : 0.0F};
  if (look.special == kPhotoOff || look.special > kPhotoNight) {
    params.photo = {1.0F, 0.0F, 0.0F, 0.0F};
    return params;
  }
  params.photo = {std::clamp(look.contrast, 0.3F, 2.5F), std::clamp(look.warmth, -1.0F, 1.0F),
                  std::clamp(look.grain, 0.0F, 1.0F), std::clamp(look.fringe, 0.0F, 1.0F)};
  params.photo_tone = {std::clamp(look.monochrome, 0.0F, 1.0F), std::clamp(look.black_lift, 0.0F, 0.3F),
                       static_cast<float>(look.special), 1.0F};
  params.shadows = look.shadows;
  params.highlights = look.highlights;
  return params;
}

std::optional<DofUniform> pack_dof_uniform(const PostLook& look, const PostFrame& frame, uint32_t height) {
  if (!(look.blur > 0.0F) || look.mode >= kDofOff) {
    return std::nullopt;
  }
  const float radius = std::min(look.blur * static_cast<float>(std::max(height, 1U)), kMaxDofRadiusPixels);
  DofUniform uniform;
  uniform.params = {static_cast<float>(look.mode + 1), look.focus, radius, look.band};
  uniform.clip = {frame.near_or_offset, frame.far_or_scale, frame.linear, std::ceil(radius * kTilesPerPixel)};
  return uniform;
}

std::array<BloomParams, kBloomBuffers> pack_bloom_params(uint32_t width, uint32_t height, float threshold) {
  std::array<BloomParams, kBloomBuffers> params{};
  params[0].texel = {reciprocal_side(width, 0), reciprocal_side(height, 0), threshold, 0.0F};
  for (size_t level = 1; level < kBloomLevels; ++level) {
    params[level].texel = {reciprocal_side(width, level), reciprocal_side(height, level), 0.0F, 0.0F};
  }
  for (size_t up = 0; up < kBloomUpPasses; ++up) {
    params[kBloomLevels + up].texel = {reciprocal_side(width, up + 2), reciprocal_side(height, up + 2), 0.0F, 0.0F};
  }
  return params;
}

std::string post_module_source() {
  return shaders::assemble({.pieces = {shaders::wgsl::fullscreen, shaders::wgsl::noise, shaders::wgsl::post}});
}

std::string bloom_module_source() {
  return shaders::assemble({.pieces = {shaders::wgsl::fullscreen, shaders::wgsl::bloom}});
}

std::string dof_module_source(uint32_t samples) {
  return shaders::assemble({.pieces = {shaders::wgsl::fullscreen, shaders::wgsl::dof}, .scene_samples = samples});
}

// ---- GPU side ----

Post Post::create(const gpu::Gpu& gpu, WGPUTextureFormat output_format, uint32_t width, uint32_t height,
                  uint32_t samples) {
  const gpu::Device& device = gpu.device();
  gpu::GuardDevice guard(gpu.instance(), device, gpu.queue());
  Post made;
  made.device_ = device;
  made.queue_ = gpu.queue();
  made.samples_ = std::max(samples, 1U);
  for (gpu::Buffer& buffer : made.bloom_uniforms_) {
    buffer = make_uniform(guard, "bloom uniform", kBloomParamsBytes);
  }
  made.post_uniform_ = make_uniform(guard, "post uniform", kPostParamsBytes);
  made.composite_layout_ = make_layout(device, "composite",
                                       {uniform_entry(0), fragment_texture(1, WGPUTextureSampleType_Float),
                                        fragment_texture(2, WGPUTextureSampleType_Float), filtering_sampler(3)});
  made.bloom_layout_ = make_layout(
      device, "bloom", {uniform_entry(0), fragment_texture(1, WGPUTextureSampleType_Float), filtering_sampler(2)});

  const gpu::ShaderModule post_module = make_module(device, "post", post_module_source());
  const gpu::ShaderModule bloom_module = make_module(device, "bloom", bloom_module_source());
  const gpu::ShaderModule dof_module = make_module(device, "dof", dof_module_source(made.samples_));
  made.composite_ =
      make_pipeline(device, "composite", post_module, made.composite_layout_, "fs_composite", output_format, false);
  made.bloom_down_ =
      make_pipeline(device, "bloom down", bloom_module, made.bloom_layout_, "fs_bloom_down", kHdrFormat, false);
  made.bloom_up_ = make_pipeline(device, "bloom up", bloom_module, made.bloom_layout_, "fs_bloom_up", kHdrFormat, true);

  DofPipelines& dof = made.dof_;
  dof.uniform = make_uniform(guard, "dof uniform", kDofUniformBytes);
  const bool multisampled = made.samples_ >= 2;
  dof.distances_layout = make_layout(
      device, "dof distances", {uniform_entry(0), fragment_texture(1, WGPUTextureSampleType_Depth, multisampled)});
  dof.tiles_layout = make_layout(device, "dof tiles",
                                 {uniform_entry(0), fragment_texture(2, WGPUTextureSampleType_UnfilterableFloat)});
  dof.blur_layout = make_layout(device, "dof blur",
                                {uniform_entry(0), fragment_texture(2, WGPUTextureSampleType_UnfilterableFloat),
                                 fragment_texture(3, WGPUTextureSampleType_UnfilterableFloat),
                                 fragment_texture(4, WGPUTextureSampleType_UnfilterableFloat)});
  dof.distances =
      make_pipeline(device, "dof distances", dof_module, dof.distances_layout, "fs_distance", kDistanceFormat, false);
  dof.tiles = make_pipeline(device, "dof tiles", dof_module, dof.tiles_layout, "fs_tiles", kDistanceFormat, false);
  dof.blur = make_pipeline(device, "dof blur", dof_module, dof.blur_layout, "fs_dof", kHdrFormat, false);

  WGPUSamplerDescriptor sampler{};
  sampler.label = gpu::view_of("post linear");
  sampler.addressModeU = WGPUAddressMode_ClampToEdge;
  sampler.addressModeV = WGPUAddressMode_ClampToEdge;
  sampler.addressModeW = WGPUAddressMode_ClampToEdge;
  sampler.magFilter = WGPUFilterMode_Linear;
  sampler.minFilter = WGPUFilterMode_Linear;
  sampler.mipmapFilter = WGPUMipmapFilterMode_Nearest;
  sampler.lodMinClamp = 0.0F;
  sampler.lodMaxClamp = 32.0F;
  sampler.maxAnisotropy = 1;
  made.sampler_ = gpu::Sampler::adopt(wgpuDeviceCreateSampler(device.get(), &sampler));

  made.sized_ = make_sized(device, made.sized_inputs(), width, height, made.samples_);
  return made;
}

SizedInputs Post::sized_inputs() const {
  return {.composite_layout = &composite_layout_,
          .bloom_layout = &bloom_layout_,
          .post_uniform = &post_uniform_,
          .bloom_uniforms = std::span<const gpu::Buffer, kBloomBuffers>(bloom_uniforms_),
          .sampler = &sampler_};
}

Sized Post::make_sized(const gpu::Device& device, const SizedInputs& inputs, uint32_t width, uint32_t height,
                       uint32_t samples) {
  Sized sized;
  sized.width = std::max(width, 1U);
  sized.height = std::max(height, 1U);
  const uint32_t count = std::max(samples, 1U);
  if (count >= 2) {
    sized.hdr_msaa.emplace(device, "hdr msaa", sized.width, sized.height, kHdrFormat, count,
                           WGPUTextureUsage_RenderAttachment);
  }
  sized.hdr =
      util::Target(device, "hdr", sized.width, sized.height, kHdrFormat, 1,
                   WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopySrc);
  sized.depth = util::Target(device, "depth", sized.width, sized.height, kDepthFormat, count,
                             WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  for (size_t level = 0; level < kBloomLevels; ++level) {
    const Size2 size = bloom_level_size(sized.width, sized.height, level);
    sized.bloom[level] = util::Target(device, "bloom", size.width, size.height, kHdrFormat, 1,
                                      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  }
  for (size_t level = 0; level < kBloomLevels; ++level) {
    const gpu::TextureView& source = level == 0 ? sized.hdr.view() : sized.bloom[level - 1].view();
    sized.bloom_down[level] = bloom_group(device, inputs, inputs.bloom_uniforms[level], source);
  }
  for (size_t up = 0; up < kBloomUpPasses; ++up) {
    sized.bloom_up[up] =
        bloom_group(device, inputs, inputs.bloom_uniforms[kBloomLevels + up], sized.bloom[up + 1].view());
  }
  sized.composite = composite_group(device, inputs, sized.hdr.view(), sized.bloom[0].view());
  return sized;
}

void Post::resize(uint32_t width, uint32_t height) {
  if (std::max(width, 1U) == sized_.width && std::max(height, 1U) == sized_.height) {
    return;
  }
  sized_ = make_sized(device_, sized_inputs(), width, height, samples_);
}

gpu::BindGroup Post::make_dof(std::string_view label, const gpu::BindGroupLayout& layout,
                              std::span<const std::pair<uint32_t, const gpu::TextureView*>> textures) const {
  std::vector<WGPUBindGroupEntry> entries = {buffer_binding(0, dof_.uniform)};
  for (const auto& [binding, view] : textures) {
    entries.push_back(view_binding(binding, *view));
  }
  return make_group(device_, label, layout, entries);
}

void Post::make_dof_targets() {
  const uint32_t width = sized_.width;
  const uint32_t height = sized_.height;
  constexpr WGPUTextureUsage kUsage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding;
  DofTargets targets;
  targets.distances = util::Target(device_, "dof distances", width, height, kDistanceFormat, 1, kUsage);
  targets.tiles = util::Target(device_, "dof tiles", dof_tiles(width), dof_tiles(height), kDistanceFormat, 1, kUsage);
  targets.image = util::Target(device_, "dof image", width, height, kHdrFormat, 1, kUsage);
  const std::pair<uint32_t, const gpu::TextureView*> depth[] = {{1, &sized_.depth.view()}};
  const std::pair<uint32_t, const gpu::TextureView*> distances[] = {{2, &targets.distances.view()}};
  const std::pair<uint32_t, const gpu::TextureView*> blur[] = {
      {2, &targets.distances.view()}, {3, &sized_.hdr.view()}, {4, &targets.tiles.view()}};
  targets.distances_group = make_dof("dof distances", dof_.distances_layout, depth);
  targets.tiles_group = make_dof("dof tiles", dof_.tiles_layout, distances);
  targets.blur_group = make_dof("dof blur", dof_.blur_layout, blur);
  const SizedInputs inputs = sized_inputs();
  targets.bloom_group = bloom_group(device_, inputs, bloom_uniforms_[0], targets.image.view());
  targets.composite_group = composite_group(device_, inputs, targets.image.view(), sized_.bloom[0].view());
  sized_.dof = std::move(targets);
}

void Post::run(const gpu::CommandEncoder& encoder, const gpu::TextureView& output, const PostFrame& frame,
               std::optional<timing::Span> bloom_span, std::optional<timing::Span> composite_span) {
  const uint32_t width = sized_.width;
  const uint32_t height = sized_.height;
  const Effective values = effective_values(look_, frame);

  const std::optional<DofUniform> dof_uniform = pack_dof_uniform(look_, frame, height);
  if (!dof_uniform) {
    sized_.dof.reset();
  } else if (!sized_.dof) {
    make_dof_targets();
  }

  write_record(queue_, post_uniform_, pack_post_params(look_, frame, dim, width, height));

  const gpu::BindGroup* first_bloom = &sized_.bloom_down[0];
  const gpu::BindGroup* composite = &sized_.composite;
  if (dof_uniform) {
    write_record(queue_, dof_.uniform, *dof_uniform);
    const DofTargets& targets = *sized_.dof;
    encode_pass(encoder, targets.distances.view(), dof_.distances, targets.distances_group, false, nullptr);
    encode_pass(encoder, targets.tiles.view(), dof_.tiles, targets.tiles_group, false, nullptr);
    encode_pass(encoder, targets.image.view(), dof_.blur, targets.blur_group, false, nullptr);
    first_bloom = &targets.bloom_group;
    composite = &targets.composite_group;
  }

  // The bloom span: the first bloom pass writes its beginning, the last its end.
  const auto bloom_writes = [&](bool first, bool last) {
    std::optional<WGPUPassTimestampWrites> writes;
    if (bloom_span && (first || last)) {
      writes = bloom_span->writes();
      if (!first) writes->beginningOfPassWriteIndex = WGPU_QUERY_SET_INDEX_UNDEFINED;
      if (!last) writes->endOfPassWriteIndex = WGPU_QUERY_SET_INDEX_UNDEFINED;
    }
    return writes;
  };
  const auto pointer = [](const std::optional<WGPUPassTimestampWrites>& writes) { return writes ? &*writes : nullptr; };

  if (values.bloom > 0.0F) {
    const auto params = pack_bloom_params(width, height, values.threshold);
    for (size_t i = 0; i < kBloomBuffers; ++i) {
      write_record(queue_, bloom_uniforms_[i], params[i]);
    }
    for (size_t level = 0; level < kBloomLevels; ++level) {
      const gpu::BindGroup& group = level == 0 ? *first_bloom : sized_.bloom_down[level];
      const auto writes = bloom_writes(level == 0, false);
      encode_pass(encoder, sized_.bloom[level].view(), bloom_down_, group, false, pointer(writes));
    }
    for (size_t j = kBloomUpPasses; j-- > 0;) {
      const auto writes = bloom_writes(false, j == 0);
      encode_pass(encoder, sized_.bloom[j].view(), bloom_up_, sized_.bloom_up[j], true, pointer(writes));
    }
  } else {
    const auto writes = bloom_writes(true, true);
    encode_pass(encoder, sized_.bloom[0].view(), bloom_down_, *first_bloom, false, pointer(writes));
  }

  std::optional<WGPUPassTimestampWrites> composite_writes;
  if (composite_span) composite_writes = composite_span->writes();
  encode_pass(encoder, output, composite_, *composite, false, pointer(composite_writes));
}

}  // namespace zarn_render::post
