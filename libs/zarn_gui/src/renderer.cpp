#include "zarn_gui/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "zarn_base/log.hpp"
#include "zarn_render/layer.hpp"

namespace zarn_gui {

namespace gpu = zarn_render::gpu;

namespace {

constexpr std::string_view kWgsl = R"(
struct Uniforms {
  screen_size_points: vec2f,
  padding: vec2f,
};
@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(1) @binding(0) var picture: texture_2d<f32>;
@group(1) @binding(1) var picture_sampler: sampler;

struct VertexOut {
  @builtin(position) position: vec4f,
  @location(0) uv: vec2f,
  @location(1) color: vec4f,
};

@vertex
fn vs_main(@location(0) pos: vec2f, @location(1) uv: vec2f, @location(2) color: vec4f) -> VertexOut {
  var out: VertexOut;
  out.position = vec4f(2.0 * pos.x / uniforms.screen_size_points.x - 1.0,
                       1.0 - 2.0 * pos.y / uniforms.screen_size_points.y, 0.0, 1.0);
  out.uv = uv;
  out.color = color;
  return out;
}

@fragment
fn fs_main(in: VertexOut) -> @location(0) vec4f {
  return in.color * textureSample(picture, picture_sampler, in.uv);
}
)";

constexpr uint64_t kCopyAlignment = 4;

gpu::Buffer make_buffer(gpu::GuardDevice& guard, std::string_view label, std::span<const std::byte> contents,
                        WGPUBufferUsage usage) {
  gpu::CheckedBufferInit init;
  init.label = std::string(label);
  init.contents = contents;
  init.usage = usage | WGPUBufferUsage_CopyDst;
  return gpu::create_buffer_checked(guard, init);
}

}  // namespace

std::string_view renderer_wgsl() { return kWgsl; }

std::optional<ScissorRect> scissor_of(const Rect& clip, float ppp, uint32_t target_width, uint32_t target_height) {
  const auto to_pixel = [ppp](float points, uint32_t limit) {
    const float pixels = points * ppp;
    if (std::isnan(pixels)) return 0.0F;
    return std::clamp(pixels, 0.0F, static_cast<float>(limit));
  };
  const float x0 = std::floor(to_pixel(clip.min.x, target_width));
  const float y0 = std::floor(to_pixel(clip.min.y, target_height));
  const float x1 = std::ceil(to_pixel(clip.max.x, target_width));
  const float y1 = std::ceil(to_pixel(clip.max.y, target_height));
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return ScissorRect{static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1 - x0),
                     static_cast<uint32_t>(y1 - y0)};
}

Renderer::Renderer(const gpu::Gpu& gpu) : gpu_(gpu.loading_clone()), guard_(gpu.instance(), gpu.device(), gpu.queue()) {}

Renderer::~Renderer() = default;

std::expected<std::unique_ptr<Renderer>, std::string> Renderer::create(const gpu::Gpu& gpu) {
  std::unique_ptr<Renderer> renderer(new Renderer(gpu));
  const WGPUDevice device = gpu.device().get();
  WGPULimits limits{};
  if (wgpuDeviceGetLimits(device, &limits) != WGPUStatus_Success) return std::unexpected("the device limits are unknown");
  renderer->max_side_ = limits.maxTextureDimension2D;

  wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
  WGPUShaderSourceWGSL source{};
  source.chain.sType = WGPUSType_ShaderSourceWGSL;
  source.code = gpu::view_of(kWgsl);
  WGPUShaderModuleDescriptor module_descriptor{};
  module_descriptor.nextInChain = &source.chain;
  module_descriptor.label = gpu::view_of("zarn_gui");
  renderer->module_ = gpu::ShaderModule::adopt(wgpuDeviceCreateShaderModule(device, &module_descriptor));

  WGPUBindGroupLayoutEntry uniform_entry{};
  uniform_entry.binding = 0;
  uniform_entry.visibility = WGPUShaderStage_Vertex;
  uniform_entry.buffer.type = WGPUBufferBindingType_Uniform;
  uniform_entry.buffer.minBindingSize = sizeof(RendererUniforms);
  WGPUBindGroupLayoutDescriptor uniform_layout{};
  uniform_layout.label = gpu::view_of("zarn_gui uniforms");
  uniform_layout.entryCount = 1;
  uniform_layout.entries = &uniform_entry;
  renderer->uniform_layout_ = gpu::BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(device, &uniform_layout));

  WGPUBindGroupLayoutEntry texture_entries[2]{};
  texture_entries[0].binding = 0;
  texture_entries[0].visibility = WGPUShaderStage_Fragment;
  texture_entries[0].texture.sampleType = WGPUTextureSampleType_Float;
  texture_entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
  texture_entries[1].binding = 1;
  texture_entries[1].visibility = WGPUShaderStage_Fragment;
  texture_entries[1].sampler.type = WGPUSamplerBindingType_Filtering;
  WGPUBindGroupLayoutDescriptor texture_layout{};
  texture_layout.label = gpu::view_of("zarn_gui texture");
  texture_layout.entryCount = 2;
  texture_layout.entries = texture_entries;
  renderer->texture_layout_ = gpu::BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(device, &texture_layout));

  const WGPUBindGroupLayout layouts[2] = {renderer->uniform_layout_.get(), renderer->texture_layout_.get()};
  WGPUPipelineLayoutDescriptor pipeline_layout{};
  pipeline_layout.label = gpu::view_of("zarn_gui");
  pipeline_layout.bindGroupLayoutCount = 2;
  pipeline_layout.bindGroupLayouts = layouts;
  renderer->pipeline_layout_ = gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device, &pipeline_layout));

  for (const TextureFilter filter : {TextureFilter::Linear, TextureFilter::Nearest}) {
    for (const TextureWrap wrap : {TextureWrap::Clamp, TextureWrap::Repeat}) {
      WGPUSamplerDescriptor sampler{};
      sampler.label = gpu::view_of("zarn_gui");
      const WGPUAddressMode address = wrap == TextureWrap::Repeat ? WGPUAddressMode_Repeat : WGPUAddressMode_ClampToEdge;
      sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = address;
      const WGPUFilterMode mode = filter == TextureFilter::Linear ? WGPUFilterMode_Linear : WGPUFilterMode_Nearest;
      sampler.magFilter = sampler.minFilter = mode;
      sampler.mipmapFilter = WGPUMipmapFilterMode_Nearest;
      sampler.lodMinClamp = 0.0F;
      sampler.lodMaxClamp = 32.0F;
      sampler.maxAnisotropy = 1;
      renderer->samplers_[static_cast<size_t>(filter) * 2 + static_cast<size_t>(wrap)] =
          gpu::Sampler::adopt(wgpuDeviceCreateSampler(device, &sampler));
    }
  }
  if (auto error = gpu::pop_error_scope(gpu.instance(), gpu.device())) {
    return std::unexpected("the interface renderer could not be made: " + error->description);
  }
  constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
  if (!renderer->create(kWhiteSlot, {1, 1}, {}, kWhite)) return std::unexpected("the white texture could not be made");
  return renderer;
}

const gpu::Sampler& Renderer::sampler_for(const TextureOptions& options) const {
  return samplers_[static_cast<size_t>(options.filter) * 2 + static_cast<size_t>(options.wrap)];
}

std::expected<const gpu::RenderPipeline*, std::string> Renderer::pipeline_for(WGPUTextureFormat format) {
  if (const auto found = pipelines_.find(format); found != pipelines_.end()) return &found->second;
  const WGPUDevice device = gpu_.device().get();
  WGPUVertexAttribute attributes[3]{};
  attributes[0].format = WGPUVertexFormat_Float32x2;
  attributes[0].offset = offsetof(DrawVertex, pos);
  attributes[0].shaderLocation = 0;
  attributes[1].format = WGPUVertexFormat_Float32x2;
  attributes[1].offset = offsetof(DrawVertex, uv);
  attributes[1].shaderLocation = 1;
  attributes[2].format = WGPUVertexFormat_Unorm8x4;
  attributes[2].offset = offsetof(DrawVertex, color);
  attributes[2].shaderLocation = 2;
  WGPUVertexBufferLayout buffer{};
  buffer.stepMode = WGPUVertexStepMode_Vertex;
  buffer.arrayStride = sizeof(DrawVertex);
  buffer.attributeCount = 3;
  buffer.attributes = attributes;

  // Premultiplied colours: source × 1 + destination × (1 − source alpha), for alpha alike.
  WGPUBlendState blend{};
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_OneMinusSrcAlpha};
  WGPUColorTargetState target{};
  target.format = format;
  target.blend = &blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module_.get();
  fragment.entryPoint = gpu::view_of("fs_main");
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of("zarn_gui");
  descriptor.layout = pipeline_layout_.get();
  descriptor.vertex.module = module_.get();
  descriptor.vertex.entryPoint = gpu::view_of("vs_main");
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &buffer;
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_None;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = ~0U;
  descriptor.fragment = &fragment;
  wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
  auto pipeline = gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device, &descriptor));
  if (auto error = gpu::pop_error_scope(gpu_.instance(), gpu_.device())) {
    return std::unexpected("the interface pipeline could not be made: " + error->description);
  }
  return &pipelines_.emplace(format, std::move(pipeline)).first->second;
}

bool Renderer::create(uint64_t slot, ImageSize size, const TextureOptions& options,
                      std::span<const uint8_t> premultiplied_rgba) {
  if (size.width == 0 || size.height == 0 || size.width > max_side_ || size.height > max_side_ ||
      premultiplied_rgba.size() != static_cast<size_t>(size.width) * size.height * 4) {
    return false;
  }
  const WGPUDevice device = gpu_.device().get();
  wgpuDevicePushErrorScope(device, WGPUErrorFilter_OutOfMemory);
  wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of("zarn_gui texture");
  descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {size.width, size.height, 1};
  descriptor.format = WGPUTextureFormat_RGBA8Unorm;
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  Slot made;
  made.texture = gpu::Texture::adopt(wgpuDeviceCreateTexture(device, &descriptor));
  made.view = gpu::TextureView::adopt(wgpuTextureCreateView(made.texture.get(), nullptr));
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = made.texture.get();
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.bytesPerRow = size.width * 4;
  layout.rowsPerImage = size.height;
  const WGPUExtent3D extent{size.width, size.height, 1};
  wgpuQueueWriteTexture(gpu_.queue().get(), &destination, premultiplied_rgba.data(), premultiplied_rgba.size(), &layout,
                        &extent);
  WGPUBindGroupEntry entries[2]{};
  entries[0].binding = 0;
  entries[0].textureView = made.view.get();
  entries[1].binding = 1;
  entries[1].sampler = sampler_for(options).get();
  WGPUBindGroupDescriptor group{};
  group.label = gpu::view_of("zarn_gui texture");
  group.layout = texture_layout_.get();
  group.entryCount = 2;
  group.entries = entries;
  made.group = gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(device, &group));
  const auto invalid = gpu::pop_error_scope(gpu_.instance(), gpu_.device());
  const auto short_of_memory = gpu::pop_error_scope(gpu_.instance(), gpu_.device());
  if (short_of_memory) gpu::OUT_OF_MEMORY.fetch_add(1);
  if (invalid || short_of_memory) {
    zarn_base::log::logger("zarn_gui")->warn("a texture of {}×{} pixels was not made: {}", size.width, size.height,
                                             (invalid ? invalid : short_of_memory)->description);
    return false;
  }
  slots_[slot] = std::move(made);
  return true;
}

void Renderer::release(uint64_t slot) { slots_.erase(slot); }

std::expected<void, std::string> Renderer::encode(TextureRegistry& registry, const gpu::CommandEncoder& encoder,
                                                  const FrameTarget& target, std::span<const DrawList> lists) {
  registry.upload(*this);
  auto pipeline = pipeline_for(target.format);
  if (!pipeline) return std::unexpected(pipeline.error());
  const float ppp = target.pixels_per_point > 0.0F ? target.pixels_per_point : 1.0F;

  std::vector<DrawVertex> vertices;
  std::vector<uint16_t> indices;
  for (const DrawList& list : lists) {
    vertices.insert(vertices.end(), list.vertices.begin(), list.vertices.end());
    indices.insert(indices.end(), list.indices.begin(), list.indices.end());
  }
  while ((indices.size() * sizeof(uint16_t)) % kCopyAlignment != 0) indices.push_back(0);

  const RendererUniforms uniforms{{static_cast<float>(target.width) / ppp, static_cast<float>(target.height) / ppp},
                                  {0.0F, 0.0F}};
  const gpu::Buffer uniform_buffer =
      make_buffer(guard_, "zarn_gui uniforms", std::as_bytes(std::span(&uniforms, 1)), WGPUBufferUsage_Uniform);
  WGPUBindGroupEntry uniform_entry{};
  uniform_entry.binding = 0;
  uniform_entry.buffer = uniform_buffer.get();
  uniform_entry.size = sizeof(RendererUniforms);
  WGPUBindGroupDescriptor uniform_group{};
  uniform_group.layout = uniform_layout_.get();
  uniform_group.entryCount = 1;
  uniform_group.entries = &uniform_entry;
  const auto uniforms_group = gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(gpu_.device().get(), &uniform_group));

  WGPURenderPassColorAttachment color{};
  color.view = target.view->get();
  color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  color.loadOp = target.clear ? WGPULoadOp_Clear : WGPULoadOp_Load;
  color.storeOp = WGPUStoreOp_Store;
  if (target.clear) {
    color.clearValue = {target.clear->r / 255.0, target.clear->g / 255.0, target.clear->b / 255.0,
                        target.clear->a / 255.0};
  }
  WGPURenderPassDescriptor pass_descriptor{};
  pass_descriptor.label = gpu::view_of("zarn_gui");
  pass_descriptor.colorAttachmentCount = 1;
  pass_descriptor.colorAttachments = &color;
  const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));

  if (!vertices.empty() && !indices.empty()) {
    const gpu::Buffer vertex_buffer = make_buffer(guard_, "zarn_gui vertices", std::as_bytes(std::span(vertices)),
                                                  WGPUBufferUsage_Vertex);
    const gpu::Buffer index_buffer =
        make_buffer(guard_, "zarn_gui indices", std::as_bytes(std::span(indices)), WGPUBufferUsage_Index);
    wgpuRenderPassEncoderSetPipeline(pass.get(), (*pipeline)->get());
    wgpuRenderPassEncoderSetBindGroup(pass.get(), 0, uniforms_group.get(), 0, nullptr);
    wgpuRenderPassEncoderSetVertexBuffer(pass.get(), 0, vertex_buffer.get(), 0, vertices.size() * sizeof(DrawVertex));
    wgpuRenderPassEncoderSetIndexBuffer(pass.get(), index_buffer.get(), WGPUIndexFormat_Uint16, 0,
                                        indices.size() * sizeof(uint16_t));
    uint32_t vertex_base = 0;
    uint32_t index_base = 0;
    for (const DrawList& list : lists) {
      for (const DrawCommand& command : list.commands) {
        if (command.index_count == 0) continue;
        const std::optional<uint64_t> slot =
            command.texture.value == 0 ? std::optional<uint64_t>(kWhiteSlot) : registry.slot(command.texture);
        const auto found = slot ? slots_.find(*slot) : slots_.end();
        if (found == slots_.end()) continue;
        const auto scissor = scissor_of(command.clip, ppp, target.width, target.height);
        if (!scissor) continue;
        wgpuRenderPassEncoderSetScissorRect(pass.get(), scissor->x, scissor->y, scissor->width, scissor->height);
        wgpuRenderPassEncoderSetBindGroup(pass.get(), 1, found->second.group.get(), 0, nullptr);
        wgpuRenderPassEncoderDrawIndexed(pass.get(), command.index_count, 1, index_base + command.index_offset,
                                         static_cast<int32_t>(vertex_base + command.vertex_offset), 0);
      }
      vertex_base += static_cast<uint32_t>(list.vertices.size());
      index_base += static_cast<uint32_t>(list.indices.size());
    }
  }
  wgpuRenderPassEncoderEnd(pass.get());
  return {};
}

std::expected<zarn_render::Picture, std::string> Renderer::render_offscreen(TextureRegistry& registry,
                                                                            std::span<const DrawList> lists,
                                                                            uint32_t width, uint32_t height,
                                                                            float pixels_per_point, Color32 clear) {
  const WGPUDevice device = gpu_.device().get();
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of("zarn_gui off-screen");
  descriptor.usage = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {width, height, 1};
  descriptor.format = gpu_.format();
  descriptor.mipLevelCount = 1;
  descriptor.sampleCount = 1;
  const auto texture = gpu::Texture::adopt(wgpuDeviceCreateTexture(device, &descriptor));
  const auto view = gpu::TextureView::adopt(wgpuTextureCreateView(texture.get(), nullptr));
  WGPUCommandEncoderDescriptor encoder_descriptor{};
  encoder_descriptor.label = gpu::view_of("zarn_gui off-screen");
  const auto encoder = gpu::CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(device, &encoder_descriptor));
  FrameTarget target;
  target.view = &view;
  target.format = gpu_.format();
  target.width = width;
  target.height = height;
  target.pixels_per_point = pixels_per_point;
  target.clear = clear;
  if (auto encoded = encode(registry, encoder, target, lists); !encoded) return std::unexpected(encoded.error());
  zarn_render::PendingReadback pending = zarn_render::encode_readback(gpu_.device(), encoder, texture);
  const auto commands = gpu::CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  const WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(gpu_.queue().get(), 1, &raw);
  submitted(registry);
  auto picture = zarn_render::finish_readback(gpu_, std::move(pending));
  if (!picture) return std::unexpected("the frame could not be read back");
  return std::move(*picture);
}

}  // namespace zarn_gui
