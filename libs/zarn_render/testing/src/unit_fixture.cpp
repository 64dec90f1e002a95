#include "zarn_render/testing/unit_fixture.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zarn_render/frame.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/model_renderer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/unit_shader.hpp"
#include "zarn_skins/livery.hpp"

#include <glm/glm.hpp>

namespace zarn_render::testing {
namespace {

constexpr uint32_t kHalfTexelBytes = 8;

static_assert(sizeof(UnitInstance) == unit_shader::kInstanceStride);
static_assert(sizeof(model::Affine) == unit_shader::kAffineBytes);
static_assert(sizeof(model::skin::LiveryUniform) == unit_shader::kLiveryBytes);
static_assert(2 * unit_shader::kLiveryBytes == unit_shader::kLiveriesBytes);

gpu::Texture make_texture(const gpu::Gpu& gpu, std::string_view label, uint32_t width, uint32_t height,
                          uint32_t layers, WGPUTextureFormat format, uint32_t samples, WGPUTextureUsage usage) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = usage;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width, height, layers};
  descriptor.format = format;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = samples;
  return gpu::Texture::adopt(wgpuDeviceCreateTexture(gpu.device().get(), &descriptor));
}

Target make_attachment(const gpu::Gpu& gpu, std::string_view label, uint32_t width, uint32_t height,
                       WGPUTextureFormat format, uint32_t samples) {
  Target target;
  target.texture = make_texture(gpu, label, width, height, 1, format, samples,
                                WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  target.view = gpu::TextureView::adopt(wgpuTextureCreateView(target.texture.get(), nullptr));
  return target;
}

gpu::Buffer make_buffer(const gpu::Gpu& gpu, std::string_view label, WGPUBufferUsage usage, const void* data,
                        size_t size) {
  const size_t padded = std::max<size_t>((size + 3) / 4 * 4, 64);
  WGPUBufferDescriptor descriptor{};
  descriptor.label = gpu::view_of(label);
  descriptor.usage = usage | WGPUBufferUsage_CopyDst;
  descriptor.size = padded;
  auto buffer = gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
  std::vector<std::byte> bytes(padded);
  if (size > 0) {
    std::memcpy(bytes.data(), data, size);
  }
  wgpuQueueWriteBuffer(gpu.queue().get(), buffer.get(), 0, bytes.data(), bytes.size());
  return buffer;
}

template <typename T>
gpu::Buffer buffer_of(const gpu::Gpu& gpu, std::string_view label, WGPUBufferUsage usage, const std::vector<T>& v) {
  return make_buffer(gpu, label, usage, v.data(), v.size() * sizeof(T));
}

float smooth_step(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0F, 1.0F);
  return t * t * (3.0F - 2.0F * t);
}

float luminance(glm::vec3 c) { return glm::dot(c, glm::vec3(0.2126F, 0.7152F, 0.0722F)); }

}  // namespace

float half_to_float(uint16_t half) {
  const uint32_t sign = (half >> 15U) & 1U;
  const uint32_t exponent = (half >> 10U) & 0x1FU;
  const uint32_t mantissa = half & 0x3FFU;
  float value = 0.0F;
  if (exponent == 0) {
    value = static_cast<float>(mantissa) * 0x1p-24F;
  } else if (exponent == 31) {
    value = mantissa == 0 ? 65504.0F * 2.0F : 0.0F;
  } else {
    value = std::ldexp(1.0F + static_cast<float>(mantissa) / 1024.0F, static_cast<int>(exponent) - 15);
  }
  return sign != 0 ? -value : value;
}

std::vector<WGPUBindGroupLayoutEntry> model_layout_entries() { return model::model_layout_entries(); }

gpu::BindGroupLayout make_model_layout(const gpu::Device& device) {
  return make_layout(device, "model layout", model_layout_entries());
}

std::expected<gpu::ShaderModule, std::string> compile_unit_module(const gpu::Gpu& gpu, bool ray_traced) {
  return compile_wgsl(gpu, "unit", unit_shader::module_text(ray_traced));
}

std::expected<gpu::RenderPipeline, std::string> make_unit_pipeline(const gpu::Gpu& gpu,
                                                                   const gpu::ShaderModule& module,
                                                                   const UnitPipelineChoice& choice) {
  const gpu::BindGroupLayout frame_layout = make_frame_layout(gpu.device(), choice.ray_traced);
  const gpu::BindGroupLayout model_layout = make_model_layout(gpu.device());
  const std::array<WGPUBindGroupLayout, 2> layouts = {frame_layout.get(), model_layout.get()};
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.label = gpu::view_of("unit");
  layout_descriptor.bindGroupLayoutCount = layouts.size();
  layout_descriptor.bindGroupLayouts = layouts.data();
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(gpu.device().get(), &layout_descriptor));

  model::VertexStreams streams;
  model::fill_vertex_streams(streams);
  const auto& buffers = streams.buffers;

  std::vector<WGPUConstantEntry> constants;
  const auto constant = [&](std::string_view key, double value) {
    WGPUConstantEntry entry{};
    entry.key = gpu::view_of(key);
    entry.value = value;
    constants.push_back(entry);
  };
  if (choice.backs) {
    constant("BACKS_PASS", 1.0);
  }
  const size_t vertex_constants = constants.size();
  if (!choice.fragment_entry.empty()) {
    constant("SCENE_SAMPLES", choice.samples);
    constant("SECOND_BANK", choice.second_bank);
  }
  if (choice.backs) {
    constant("BACKS_PASS", 1.0);
  }

  WGPUColorTargetState target{};
  target.format = WGPUTextureFormat_RGBA16Float;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of(choice.fragment_entry);
  fragment.constantCount = constants.size() - vertex_constants;
  fragment.constants = constants.data() + vertex_constants;
  fragment.targetCount = 1;
  fragment.targets = &target;

  WGPUDepthStencilState depth{};
  depth.format = WGPUTextureFormat_Depth32Float;
  depth.depthWriteEnabled = choice.depth_write ? WGPUOptionalBool_True : WGPUOptionalBool_False;
  depth.depthCompare = WGPUCompareFunction_LessEqual;
  depth.stencilFront.compare = WGPUCompareFunction_Always;
  depth.stencilBack.compare = WGPUCompareFunction_Always;

  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of("unit");
  descriptor.layout = pipeline_layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of(choice.vertex_entry);
  descriptor.vertex.constantCount = vertex_constants;
  descriptor.vertex.constants = constants.data();
  descriptor.vertex.bufferCount = buffers.size();
  descriptor.vertex.buffers = buffers.data();
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = choice.front_face;
  descriptor.primitive.cullMode = choice.cull;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = choice.samples;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = choice.fragment_entry.empty() ? nullptr : &fragment;
  auto pipeline = gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(gpu.device().get(), &descriptor));
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected(error->description);
  }
  return pipeline;
}

std::expected<UnitRig, std::string> UnitRig::make(const gpu::Gpu& gpu, const UnitPipelineChoice& choice,
                                                  uint32_t width, uint32_t height) {
  auto module = compile_unit_module(gpu, choice.ray_traced);
  if (!module) {
    return std::unexpected(module.error());
  }
  auto pipeline = make_unit_pipeline(gpu, *module, choice);
  if (!pipeline) {
    return std::unexpected(pipeline.error());
  }
  // Only its frame group is used.
  auto frame = FramePass::make(gpu, choice.ray_traced, "@fragment fn fs_none() -> @location(0) vec4<f32> { return vec4<f32>(0.0); }\n", "fs_none",
                               WGPUTextureFormat_RGBA16Float);
  if (!frame) {
    return std::unexpected(frame.error());
  }
  UnitRig rig;
  rig.gpu_ = &gpu;
  rig.width_ = width;
  rig.height_ = height;
  rig.samples_ = choice.samples;
  rig.frame_ = std::move(*frame);
  rig.model_layout_ = make_model_layout(gpu.device());
  rig.pipeline_ = std::move(*pipeline);
  rig.colour_ = make_attachment(gpu, "unit colour", width, height, WGPUTextureFormat_RGBA16Float, choice.samples);
  if (choice.samples > 1) {
    rig.resolved_ = make_attachment(gpu, "unit resolved", width, height, WGPUTextureFormat_RGBA16Float, 1);
  }
  rig.depth_ = make_attachment(gpu, "unit depth", width, height, WGPUTextureFormat_Depth32Float, choice.samples);
  rig.set_models(UnitModels{});
  return rig;
}

void UnitRig::set_frame(const FrameInputs& inputs) { frame_->set_inputs(inputs); }

void UnitRig::set_models(const UnitModels& models) {
  const gpu::Gpu& gpu = *gpu_;
  buffers_.clear();
  textures_.clear();
  views_.clear();
  batches_ = models.batches;
  if (batches_.empty()) {
    batches_.push_back({0, static_cast<uint32_t>(models.indices.size()), 0,
                        static_cast<uint32_t>(models.instances.size()), 0});
  }
  buffers_.push_back(buffer_of(gpu, "model vertices", WGPUBufferUsage_Vertex, models.vertices));
  buffers_.push_back(buffer_of(gpu, "model instances", WGPUBufferUsage_Vertex, models.instances));
  buffers_.push_back(buffer_of(gpu, "model indices", WGPUBufferUsage_Index, models.indices));
  buffers_.push_back(buffer_of(gpu, "piece matrices", WGPUBufferUsage_Storage, models.pieces));
  const auto liveries_buffer = [&](const std::array<model::skin::LiveryUniform, 2>& set) {
    std::array<std::byte, unit_shader::kLiveriesBytes> liveries{};
    for (size_t bank = 0; bank < 2; ++bank) {
      const auto bytes = set[bank].bytes();
      std::memcpy(liveries.data() + bank * unit_shader::kLiveryBytes, bytes.data(), bytes.size());
    }
    return make_buffer(gpu, "liveries", WGPUBufferUsage_Uniform, liveries.data(), liveries.size());
  };
  buffers_.push_back(liveries_buffer(models.liveries));
  const std::vector<uint32_t> slots = models.surface_slots.empty() ? std::vector<uint32_t>{0xFFFFFFFFU}
                                                                   : models.surface_slots;
  buffers_.push_back(buffer_of(gpu, "surface slots", WGPUBufferUsage_Storage, slots));

  const auto add_array = [&](std::string_view label, std::vector<Texels8> layers, uint8_t fill_g) {
    if (layers.empty()) {
      Texels8 one;
      one.rgba = {255, fill_g, 255, 255};
      if (fill_g != 255) {
        one.rgba = {128, 128, 200, 0};
      }
      layers.push_back(one);
    }
    const uint32_t w = layers.front().width;
    const uint32_t h = layers.front().height;
    gpu::Texture texture =
        make_texture(gpu, label, w, h, static_cast<uint32_t>(layers.size()), WGPUTextureFormat_RGBA8Unorm, 1,
                     WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
    for (uint32_t layer = 0; layer < layers.size(); ++layer) {
      WGPUTexelCopyTextureInfo destination{};
      destination.texture = texture.get();
      destination.origin = {0, 0, layer};
      destination.aspect = WGPUTextureAspect_All;
      WGPUTexelCopyBufferLayout layout{};
      layout.bytesPerRow = w * 4;
      layout.rowsPerImage = h;
      const WGPUExtent3D extent{w, h, 1};
      wgpuQueueWriteTexture(gpu.queue().get(), &destination, layers[layer].rgba.data(), layers[layer].rgba.size(),
                            &layout, &extent);
    }
    WGPUTextureViewDescriptor view{};
    view.format = WGPUTextureFormat_RGBA8Unorm;
    view.dimension = WGPUTextureViewDimension_2DArray;
    view.mipLevelCount = 1;
    view.arrayLayerCount = static_cast<uint32_t>(layers.size());
    view.aspect = WGPUTextureAspect_All;
    views_.push_back(gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), &view)));
    textures_.push_back(std::move(texture));
    return views_.back().get();
  };
  const WGPUTextureView classic = add_array("classic model paint", models.classic, 255);
  const WGPUTextureView solvane = add_array("Solvane model paint", models.solvane, 255);
  const WGPUTextureView finish = add_array("Solvane model finish", models.finish, 128);
  const WGPUTextureView filler = add_array("model paint (no second bank)", {}, 255);

  WGPUSamplerDescriptor sampler{};
  sampler.label = gpu::view_of("model sampler");
  sampler.addressModeU = WGPUAddressMode_ClampToEdge;
  sampler.addressModeV = WGPUAddressMode_ClampToEdge;
  sampler.addressModeW = WGPUAddressMode_ClampToEdge;
  sampler.magFilter = WGPUFilterMode_Linear;
  sampler.minFilter = WGPUFilterMode_Linear;
  sampler.mipmapFilter = WGPUMipmapFilterMode_Linear;
  sampler.lodMinClamp = 0.0F;
  sampler.lodMaxClamp = 32.0F;
  sampler.maxAnisotropy = 8;
  sampler_ = gpu::Sampler::adopt(wgpuDeviceCreateSampler(gpu.device().get(), &sampler));

  std::array<WGPUBindGroupEntry, unit_shader::kModelLayoutEntries> entries{};
  for (uint32_t i = 0; i < entries.size(); ++i) {
    entries[i].binding = i;
    entries[i].size = WGPU_WHOLE_SIZE;
  }
  entries[0].buffer = buffers_[3].get();
  entries[1].textureView = classic;
  entries[2].sampler = sampler_.get();
  entries[3].textureView = solvane;
  entries[4].textureView = finish;
  entries[5].textureView = classic;
  entries[6].textureView = classic;
  entries[7].buffer = buffers_[4].get();
  entries[8].textureView = filler;
  entries[9].textureView = filler;
  entries[10].textureView = filler;
  entries[11].textureView = filler;
  entries[12].buffer = buffers_[5].get();
  entries[13].textureView = filler;
  groups_.clear();
  const auto add_group = [&](WGPUBuffer liveries) {
    entries[7].buffer = liveries;
    WGPUBindGroupDescriptor descriptor{};
    descriptor.label = gpu::view_of("model");
    descriptor.layout = model_layout_.get();
    descriptor.entryCount = entries.size();
    descriptor.entries = entries.data();
    groups_.push_back(gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(gpu.device().get(), &descriptor)));
  };
  add_group(buffers_[4].get());
  for (const auto& set : models.livery_sets) {
    buffers_.push_back(liveries_buffer(set));
    add_group(buffers_.back().get());
  }
}

void UnitRig::draw() {
  const auto encoder = make_encoder(*gpu_, "unit");
  WGPURenderPassColorAttachment colour{};
  colour.view = colour_.view.get();
  colour.resolveTarget = samples_ > 1 ? resolved_.view.get() : nullptr;
  colour.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  colour.loadOp = WGPULoadOp_Clear;
  colour.storeOp = WGPUStoreOp_Store;
  colour.clearValue = {0.0, 0.0, 0.0, 0.0};
  WGPURenderPassDepthStencilAttachment depth{};
  depth.view = depth_.view.get();
  depth.depthLoadOp = WGPULoadOp_Clear;
  depth.depthStoreOp = WGPUStoreOp_Store;
  depth.depthClearValue = 1.0F;
  WGPURenderPassDescriptor pass_descriptor{};
  pass_descriptor.label = gpu::view_of("unit");
  pass_descriptor.colorAttachmentCount = 1;
  pass_descriptor.colorAttachments = &colour;
  pass_descriptor.depthStencilAttachment = &depth;
  {
    const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
    wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline_.get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, frame_->group().get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, buffers_[0].get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 1, buffers_[1].get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderSetIndexBuffer(pass.get(), buffers_[2].get(), WGPUIndexFormat_Uint32, 0, WGPU_WHOLE_SIZE);
    for (const UnitBatch& batch : batches_) {
      if (batch.index_count == 0 || batch.instance_count == 0 || batch.livery_set >= groups_.size()) {
        continue;
      }
      wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, groups_[batch.livery_set].get(), 0, nullptr);
      wgpuRenderPassEncoderDrawIndexed(pass.get(), batch.index_count, batch.instance_count, batch.first_index, 0,
                                       batch.first_instance);
    }
    wgpuRenderPassEncoderEnd(pass.get());
  }
  submit(*gpu_, encoder);
}

std::expected<std::vector<Rgba>, std::string> UnitRig::render() {
  wgpuDevicePushErrorScope(gpu_->device().get(), WGPUErrorFilter_Validation);
  draw();
  if (auto error = gpu::pop_error_scope(gpu_->instance(), gpu_->device())) {
    return std::unexpected(error->description);
  }
  return read_half_texels(*gpu_, samples_ > 1 ? resolved_.texture : colour_.texture);
}

glm::vec3 classic_lit(const Frame& f, glm::vec3 albedo, glm::vec3 n, glm::vec3 v) {
  const glm::vec3 l(f.sun_dir[0], f.sun_dir[1], f.sun_dir[2]);
  const glm::vec3 amb_in(f.ambient[0], f.ambient[1], f.ambient[2]);
  const glm::vec3 sky = amb_in * glm::mix(glm::vec3(1.0F), glm::vec3(f.daylight[0], f.daylight[1], f.daylight[2]), 0.6F);
  const glm::vec3 ground = amb_in * glm::vec3(0.75F, 0.62F, 0.5F);
  const glm::vec3 ambient = glm::mix(ground, sky, n.y * 0.5F + 0.5F);
  const float ndl = std::max(glm::dot(n, l), 0.0F);
  const glm::vec3 h = glm::normalize(l + v);
  const float spec_mask = 0.25F + 0.75F * smooth_step(0.1F, 0.6F, glm::dot(albedo, glm::vec3(0.333F)));
  const float spec = std::pow(std::max(glm::dot(n, h), 0.0F), 48.0F) * 0.55F * spec_mask;
  const float rim = std::pow(1.0F - std::max(glm::dot(n, v), 0.0F), 4.0F) * 0.25F;
  const glm::vec3 sun = glm::vec3(f.sun_color[0], f.sun_color[1], f.sun_color[2]) * f.sun_dir[3];
  glm::vec3 color = albedo * (ambient + sun * ndl * 1.1F) + sun * spec + ambient * rim;
  const glm::vec3 r = glm::reflect(-v, n);
  const glm::vec3 env_classic = glm::mix(ground * 0.8F, ambient * 1.4F, smooth_step(-0.25F, 0.2F, r.y));
  const float fresnel = 0.04F + 0.96F * std::pow(1.0F - std::max(glm::dot(n, v), 0.0F), 5.0F);
  const float style = 0.30F;
  color += env_classic * spec_mask * fresnel * 0.6F * style;

  const float big_l = luminance(albedo);
  const float top = std::max({albedo.r, albedo.g, albedo.b});
  const float chroma = (top - std::min({albedo.r, albedo.g, albedo.b})) / std::max(top, 0.001F);
  const float metal = std::clamp(smooth_step(0.2F, 0.48F, big_l) * (1.0F - smooth_step(0.08F, 0.3F, chroma)), 0.0F, 1.0F);
  const float dark = 1.0F - smooth_step(0.02F, 0.1F, big_l);
  const float rough = std::clamp(glm::mix(glm::mix(0.5F, 0.27F, metal), 0.85F, dark), 0.08F, 1.0F);
  const glm::vec3 f0 = glm::mix(glm::vec3(0.04F), albedo * 1.15F, metal);
  const glm::vec3 diffuse = albedo * (1.0F - 0.72F * metal);
  const float a2 = std::min(std::pow(rough, 4.0F), 1.0F);
  const float a = std::sqrt(a2);
  const float nh = std::clamp(glm::dot(n, h), 0.0F, 1.0F);
  const float nv = std::max(glm::dot(n, v), 0.001F);
  const float vh = std::clamp(glm::dot(v, h), 0.0F, 1.0F);
  const float dd = nh * nh * (a2 - 1.0F) + 1.0F;
  const float d_term = a2 / (3.14159265F * dd * dd);
  const float k = a / 2.0F;
  const float vis = 0.25F / ((nv * (1.0F - k) + k) * (ndl * (1.0F - k) + k));
  const glm::vec3 f_term = f0 + (1.0F - f0) * std::pow(1.0F - vh, 5.0F);
  const glm::vec3 highlight = std::min(d_term * vis, 30.0F) * f_term * ndl;
  const glm::vec3 env_f = f0 + (glm::max(glm::vec3(1.0F - rough), f0) - f0) * std::pow(1.0F - nv, 5.0F);
  const float sky_rough = std::sqrt(a);
  const float blur = sky_rough * 0.6F;
  const glm::vec3 sharp = glm::mix(ground * 0.8F, ambient * 1.4F, smooth_step(-0.12F - blur, 0.08F + blur, r.y));
  const glm::vec3 dull = glm::mix(ground * 0.8F, ambient * 1.3F, 0.5F + 0.5F * r.y);
  const glm::vec3 env = glm::mix(sharp, dull, smooth_step(0.25F, 0.85F, sky_rough));
  const float coat = (1.0F - metal) * (1.0F - dark) * 0.08F;
  const float ca2 = 0.006F;
  const float cd = nh * nh * (ca2 - 1.0F) + 1.0F;
  const float clear = std::min(ca2 / (3.14159265F * cd * cd), 120.0F) * 0.25F *
                      (0.04F + 0.96F * std::pow(1.0F - vh, 5.0F)) * ndl * coat;
  const glm::vec3 pbr = diffuse * ambient + sun * (diffuse * ndl * 1.1F + highlight + clear) +
                        env * env_f * glm::mix(0.45F, 1.0F, metal) + ambient * rim * 0.6F;
  return glm::mix(color, pbr, style);
}

glm::vec3 srgb_to_linear(float r, float g, float b) {
  const auto one = [](float c) {
    c /= 255.0F;
    return c <= 0.04045F ? c / 12.92F : std::pow((c + 0.055F) / 1.055F, 2.4F);
  };
  return {one(r), one(g), one(b)};
}

zarn_skins::livery::Livery sample_livery(uint32_t n) {
  using zarn_skins::livery::Colour;
  const std::array<std::array<Colour, 3>, 4> palettes = {{
      {Colour{92, 96, 60}, Colour{60, 48, 36}, Colour{150, 140, 100}},
      {Colour{200, 40, 30}, Colour{240, 240, 240}, Colour{20, 40, 140}},
      {Colour{230, 180, 40}, Colour{30, 30, 30}, Colour{200, 90, 20}},
      {Colour{40, 120, 60}, Colour{200, 220, 200}, Colour{170, 30, 30}},
  }};
  const auto& palette = palettes[n % palettes.size()];
  zarn_skins::livery::Livery livery(static_cast<zarn_skins::livery::Pattern>(n % 10), {palette.begin(), palette.end()});
  livery.trim = Colour{220, 220, 210};
  livery.seed = n;
  livery.wear = static_cast<float>(n % 4) / 3.0F;
  return livery;
}

std::expected<std::vector<Rgba>, std::string> read_half_texels(const gpu::Gpu& gpu, const gpu::Texture& texture) {
  auto bytes = read_texels(gpu, texture, kHalfTexelBytes);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  std::vector<Rgba> texels(bytes->size() / kHalfTexelBytes);
  for (size_t i = 0; i < texels.size(); ++i) {
    for (size_t c = 0; c < 4; ++c) {
      uint16_t half = 0;
      std::memcpy(&half, bytes->data() + i * kHalfTexelBytes + c * 2, 2);
      texels[i][c] = half_to_float(half);
    }
  }
  return texels;
}

UnitModels livery_grid(uint32_t columns, uint32_t rows, bool liveries) {
  constexpr float kSize = 48.0F;
  constexpr float kHalf = kSize / 2.0F;
  UnitModels models;
  const std::array<glm::vec2, 4> corners = {glm::vec2(-kHalf, -kHalf), glm::vec2(kHalf, -kHalf),
                                            glm::vec2(kHalf, kHalf), glm::vec2(-kHalf, kHalf)};
  for (const glm::vec2 c : corners) {
    model::ModelVertex v;
    v.position = glm::vec3(c.x, 0.0F, c.y);
    v.normal = model::pack_normal(glm::vec3(0.0F, 1.0F, 0.0F), 0.6F);
    v.uv = model::pack_uv(c / kSize + 0.5F);
    v.layer = model::kNoLayer | (liveries ? model::kLiveryBit : 0U);
    v.color = model::pack_color({150, 150, 140}, 0.0F);
    const std::array<float, 4> distances = {c.x + kHalf, kHalf - c.x, c.y + kHalf, kHalf - c.y};
    const std::array<float, 4> weights = {1.0F, 1.0F, 1.0F, 1.0F};
    v.edge_dist = model::pack_edge_dist(distances);
    v.edge_weight = model::pack_edge_weight(weights);
    models.vertices.push_back(v);
  }
  models.indices = {0, 1, 2, 0, 2, 3};
  const float scale = 0.9F / kSize;
  for (uint32_t column = 0; column < columns; ++column) {
    for (uint32_t row = 0; row < rows; ++row) {
      model::Affine m;
      m.rows = {{{scale, 0, 0, static_cast<float>(column) + 0.5F},
                 {0, scale, 0, 0},
                 {0, 0, scale, static_cast<float>(row) + 0.5F}}};
      models.instances.push_back(
          UnitInstance{.matrix_base = static_cast<uint32_t>(models.pieces.size()), .team = column % 10});
      models.pieces.push_back(m);
    }
  }
  if (!liveries) {
    return models;
  }
  for (uint32_t column = 0; column < columns; ++column) {
    const zarn_skins::livery::Livery livery = sample_livery(column);
    const std::array<model::skin::LiveryUniform, 2> set = {model::skin::LiveryUniform::of(livery),
                                                           model::skin::LiveryUniform::of(livery)};
    if (column == 0) {
      models.liveries = set;
    } else {
      models.livery_sets.push_back(set);
    }
    models.batches.push_back({0, 6, column * rows, rows, column});
  }
  return models;
}

FrameInputs livery_grid_frame(uint32_t columns, uint32_t rows) {
  FrameInputs in;
  Frame& f = in.frame;
  const float sx = 2.0F / static_cast<float>(std::max(columns, 1U));
  const float sz = 2.0F / static_cast<float>(std::max(rows, 1U));
  f.view_proj = {sx, 0, 0, 0, 0, 0, -0.01F, 0, 0, sz, 0, 0, -1, -1, 0.5F, 1};
  f.shadow_view_proj = f.view_proj;
  const glm::vec3 sun = glm::normalize(glm::vec3(0.4F, 0.8F, 0.45F));
  f.sun_dir = {sun.x, sun.y, sun.z, 1.1F};
  f.sun_color = {1.0F, 0.95F, 0.88F, 0.0F};
  f.ambient = {0.28F, 0.31F, 0.36F, 0.0F};
  f.daylight = {1.0F, 0.97F, 0.92F, 0.0F};
  f.fog = {0.5F, 0.6F, 0.7F, 0.0F};
  f.ao = {0.0F, 0.0F, 0.0F, 1.0F};
  f.world = {1.5F, -100.0F, 0.0F, 0.0F};
  return in;
}

}  // namespace zarn_render::testing
