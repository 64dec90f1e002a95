#include "zarn_render/foliage_gpu.hpp"

#include <array>
#include <cstring>

#include "ground_gpu.hpp"
#include "zarn_base/log.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"

namespace zarn_render::foliage {
namespace {

constexpr uint16_t kAnisotropy = 8;
constexpr WGPUTextureFormat kDepthFormat = WGPUTextureFormat_Depth32Float;
constexpr WGPUTextureFormat kLayerFormat = WGPUTextureFormat_RGBA8UnormSrgb;
constexpr int32_t kShadowDepthBias = 2;
constexpr float kShadowSlopeBias = 2.0F;

gpu::Buffer checked_buffer(gpu::GuardDevice& device, std::string label, std::span<const std::byte> contents,
                           WGPUBufferUsage usage) {
  return gpu::create_buffer_checked(device, {.label = std::move(label), .contents = contents, .usage = usage});
}

template <typename T>
std::span<const std::byte> bytes_of(const std::vector<T>& values) {
  return std::as_bytes(std::span(values));
}

gpu::Texture make_layer_texture(const gpu::Device& device) {
  WGPUTextureDescriptor descriptor{};
  descriptor.label = gpu::view_of("foliage layers");
  descriptor.usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst;
  descriptor.dimension = WGPUTextureDimension_2D;
  descriptor.size = {kPictureSide, kPictureSide, static_cast<uint32_t>(kLayers)};
  descriptor.format = kLayerFormat;
  descriptor.mipLevelCount = kLayerMipLevels;
  descriptor.sampleCount = 1;
  return gpu::Texture::adopt(wgpuDeviceCreateTexture(device.get(), &descriptor));
}

gpu::Buffer make_instances(const gpu::Device& device, std::size_t records) {
  return ground_gpu::make_buffer(device, "foliage instances", records * kDrawInstanceBytes,
                                 WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
}

struct PipelineKind {
  const char* label;
  const char* vertex_entry;
  const char* fragment_entry;
  bool colour;      // has a colour target (else depth only)
  bool scene;       // the scene's sample count, SCENE_SAMPLES set
  WGPUCullMode cull;
  WGPUFrontFace front;
  bool biased;
};

constexpr std::array<PipelineKind, 6> kPipelines = {{
    {"foliage opaque", "vs_main", "fs_opaque", true, true, WGPUCullMode_Back, WGPUFrontFace_CCW, false},
    {"foliage cutout", "vs_main", "fs_cutout", true, true, WGPUCullMode_None, WGPUFrontFace_CCW, false},
    // The reflection pass draws the world mirrored, so its front faces turn the other way.
    {"foliage opaque reflection", "vs_main", "fs_opaque_reflection", true, false, WGPUCullMode_Back, WGPUFrontFace_CW,
     false},
    {"foliage cutout reflection", "vs_main", "fs_cutout_reflection", true, false, WGPUCullMode_None, WGPUFrontFace_CW,
     false},
    {"foliage shadow", "vs_shadow", "fs_shadow_opaque", false, false, WGPUCullMode_None, WGPUFrontFace_CCW, true},
    {"foliage shadow cutout", "vs_shadow", "fs_shadow_cutout", false, false, WGPUCullMode_None, WGPUFrontFace_CCW, true},
}};

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::ShaderModule& module,
                                  const gpu::PipelineLayout& layout, const PipelineKind& kind,
                                  WGPUTextureFormat colour_format, uint32_t samples) {
  const std::array<WGPUVertexAttribute, 5> vertex_attributes = {{
      {nullptr, WGPUVertexFormat_Float32x3, 0, 0},
      {nullptr, WGPUVertexFormat_Snorm8x4, 12, 1},
      {nullptr, WGPUVertexFormat_Float32x2, 16, 2},
      {nullptr, WGPUVertexFormat_Unorm8x4, 24, 3},
      {nullptr, WGPUVertexFormat_Uint32, 28, 4},
  }};
  const std::array<WGPUVertexAttribute, 10> instance_attributes = {{
      {nullptr, WGPUVertexFormat_Float32x3, 0, 5},
      {nullptr, WGPUVertexFormat_Float32, 12, 6},
      {nullptr, WGPUVertexFormat_Float32x3, 16, 7},
      {nullptr, WGPUVertexFormat_Float32, 28, 8},
      {nullptr, WGPUVertexFormat_Float32x4, 32, 9},
      {nullptr, WGPUVertexFormat_Float32x4, 48, 10},
      {nullptr, WGPUVertexFormat_Float32x4, 64, 11},
      {nullptr, WGPUVertexFormat_Float32x4, 80, 12},
      {nullptr, WGPUVertexFormat_Float32, 96, 14},
      {nullptr, WGPUVertexFormat_Float32x2, 100, 13},
  }};
  std::array<WGPUVertexBufferLayout, 2> buffers{};
  buffers[0].stepMode = WGPUVertexStepMode_Vertex;
  buffers[0].arrayStride = sizeof(FoliageVertex);
  buffers[0].attributeCount = vertex_attributes.size();
  buffers[0].attributes = vertex_attributes.data();
  buffers[1].stepMode = WGPUVertexStepMode_Instance;
  buffers[1].arrayStride = kDrawInstanceBytes;
  buffers[1].attributeCount = instance_attributes.size();
  buffers[1].attributes = instance_attributes.data();

  const uint32_t count = kind.scene ? samples : 1;
  WGPUConstantEntry samples_constant{};
  samples_constant.key = gpu::view_of("SCENE_SAMPLES");
  samples_constant.value = static_cast<double>(count);

  WGPUColorTargetState target{};
  target.format = colour_format;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of(kind.fragment_entry);
  fragment.targetCount = kind.colour ? 1 : 0;
  fragment.targets = kind.colour ? &target : nullptr;
  if (kind.scene) {
    fragment.constantCount = 1;
    fragment.constants = &samples_constant;
  }

  WGPUDepthStencilState depth{};
  depth.format = kDepthFormat;
  depth.depthWriteEnabled = WGPUOptionalBool_True;
  depth.depthCompare = WGPUCompareFunction_LessEqual;
  depth.stencilFront.compare = WGPUCompareFunction_Always;
  depth.stencilBack.compare = WGPUCompareFunction_Always;
  depth.stencilReadMask = ~0U;
  depth.stencilWriteMask = ~0U;
  if (kind.biased) {
    depth.depthBias = kShadowDepthBias;
    depth.depthBiasSlopeScale = kShadowSlopeBias;
  }

  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::view_of(kind.label);
  descriptor.layout = layout.get();
  descriptor.vertex.module = module.get();
  descriptor.vertex.entryPoint = gpu::view_of(kind.vertex_entry);
  descriptor.vertex.bufferCount = buffers.size();
  descriptor.vertex.buffers = buffers.data();
  if (kind.scene) {
    descriptor.vertex.constantCount = 1;
    descriptor.vertex.constants = &samples_constant;
  }
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = kind.front;
  descriptor.primitive.cullMode = kind.cull;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = count;
  descriptor.multisample.mask = ~0U;
  // No alpha to coverage: the fragments write their sample mask, which the GPU layer does not allow
  // together with it; the mask carries the coverage instead.
  descriptor.multisample.alphaToCoverageEnabled = false;
  descriptor.fragment = &fragment;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

}  // namespace

std::string module_source(bool ray_traced) {
  return shaders::assemble({.common = true, .pieces = {shaders::builtin("foliage.wgsl").value_or("")}}, ray_traced);
}

std::expected<FoliageRenderer, std::string> FoliageRenderer::make(gpu::GuardDevice& guard,
                                                                  const gpu::BindGroupLayout& frame_layout,
                                                                  WGPUTextureFormat colour_format, uint32_t samples) {
  auto library = parse();
  if (!library) return std::unexpected(library.error());
  return make_with(guard, std::move(*library), builtin_layer_pictures(), frame_layout, colour_format, samples);
}

std::expected<FoliageRenderer, std::string> FoliageRenderer::make_with(gpu::GuardDevice& guard, FoliageLibrary given,
                                                                       std::span<const zarn_base::ByteView> pictures,
                                                                       const gpu::BindGroupLayout& frame_layout,
                                                                       WGPUTextureFormat colour_format,
                                                                       uint32_t samples) {
  FoliageLibrary* library = &given;
  const gpu::Device& device = guard.device();
  const gpu::Queue& queue = guard.queue();

  FoliageRenderer renderer;
  renderer.vertices_ = checked_buffer(guard, "foliage vertices", bytes_of(library->vertices), WGPUBufferUsage_Vertex);
  renderer.indices_ = checked_buffer(guard, "foliage indices", bytes_of(library->indices), WGPUBufferUsage_Index);

  renderer.layers_ = make_layer_texture(device);
  std::vector<float> means(kLayers * 4, 1.0F);
  for (uint32_t layer = 0; layer < kLayers; ++layer) {
    if (layer >= pictures.size()) return std::unexpected(std::string(LAYER_NAMES[layer]) + ": no picture");
    auto rgba = texels(pictures[layer]);
    if (!rgba) return std::unexpected(std::string(LAYER_NAMES[layer]) + ": " + rgba.error());
    renderer.means_[layer] = mean_colour(*rgba);
    std::copy(renderer.means_[layer].begin(), renderer.means_[layer].end(), means.begin() + layer * 4);
    const auto levels = layer_levels(*rgba, layer < kFirstOpaqueLayer);
    for (uint32_t level = 0; level < levels.size() && level < kLayerMipLevels; ++level) {
      const terrain::ByteLevel& l = levels[level];
      ground_gpu::write_texture(queue, renderer.layers_, level, layer, 0, 0, l.width, l.height, l.width * 4, l.bytes);
    }
  }
  renderer.means_buffer_ = checked_buffer(guard, "foliage layer means", bytes_of(means),
                                          WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
  const std::vector<float> no_sight(4, 0.0F);
  renderer.sight_ =
      checked_buffer(guard, "foliage sight", bytes_of(no_sight), WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst);
  const gpu::Sampler sampler =
      ground_gpu::make_sampler(device, "foliage", WGPUAddressMode_Repeat, WGPUMipmapFilterMode_Linear, kAnisotropy);

  const std::array<WGPUBindGroupLayoutEntry, 4> layout_entries = {
      ground_gpu::texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureViewDimension_2DArray),
      ground_gpu::sampler_entry(1, WGPUShaderStage_Fragment),
      ground_gpu::uniform_entry(2, WGPUShaderStage_Vertex | WGPUShaderStage_Fragment),
      ground_gpu::uniform_entry(3, WGPUShaderStage_Fragment)};
  const auto layout = ground_gpu::make_layout(device, "foliage", layout_entries);
  WGPUTextureViewDescriptor view_descriptor{};
  view_descriptor.format = kLayerFormat;
  view_descriptor.dimension = WGPUTextureViewDimension_2DArray;
  view_descriptor.mipLevelCount = kLayerMipLevels;
  view_descriptor.arrayLayerCount = static_cast<uint32_t>(kLayers);
  view_descriptor.aspect = WGPUTextureAspect_All;
  const auto view = gpu::TextureView::adopt(wgpuTextureCreateView(renderer.layers_.get(), &view_descriptor));
  std::array<WGPUBindGroupEntry, 4> entries{};
  for (uint32_t i = 0; i < entries.size(); ++i) entries[i].binding = i;
  entries[0].textureView = view.get();
  entries[1].sampler = sampler.get();
  entries[2].buffer = renderer.means_buffer_.get();
  entries[2].size = kLayerMeansBytes;
  entries[3].buffer = renderer.sight_.get();
  entries[3].size = kSightBytes;
  renderer.group_ = ground_gpu::make_group(device, "foliage", layout, entries);

  // Validation errors of the module and the pipelines fail the renderer with the compiler's text.
  guard.push_error_scope(WGPUErrorFilter_Validation);
  const auto module = ground_gpu::make_module(device, "foliage", module_source(util::RAY_TRACED.load()));
  const std::array<WGPUBindGroupLayout, 2> groups = {frame_layout.get(), layout.get()};
  WGPUPipelineLayoutDescriptor pipeline_layout_descriptor{};
  pipeline_layout_descriptor.label = gpu::view_of("foliage");
  pipeline_layout_descriptor.bindGroupLayoutCount = groups.size();
  pipeline_layout_descriptor.bindGroupLayouts = groups.data();
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &pipeline_layout_descriptor));
  std::array<gpu::RenderPipeline, kPipelines.size()> made;
  for (std::size_t i = 0; i < kPipelines.size(); ++i) {
    made[i] = make_pipeline(device, module, pipeline_layout, kPipelines[i], colour_format, samples);
  }
  if (auto error = guard.pop_error_scope()) return std::unexpected("foliage pipelines: " + error->description);
  renderer.pipelines_ = {made[0], made[1], made[2], made[3], made[4], made[5]};

  renderer.capacity_ = kFirstInstanceRecords;
  renderer.instances_ = make_instances(device, renderer.capacity_);
  for (std::size_t i = 0; i < library->models.size(); ++i) {
    renderer.names_.try_emplace(library->models[i].name, static_cast<uint16_t>(i));
  }
  zarn_base::log::logger("zarn_render::foliage")->info("foliage: {} models, {} vertices, {} triangles", library->models.size(),
                                              library->vertices.size(), library->indices.size() / 3);
  renderer.models_ = std::move(library->models);
  return renderer;
}

void FoliageRenderer::prepare(gpu::GuardDevice& device, std::span<const FoliageInstance> instances,
                              std::optional<std::array<float, 4>> sight, bool full_shadows) {
  const std::array<float, 4> sight_values = sight.value_or(std::array<float, 4>{});
  wgpuQueueWriteBuffer(device.queue().get(), sight_.get(), 0, sight_values.data(), kSightBytes);
  prepared_ = prepare_batches(instances, models_.size(), full_shadows);
  if (prepared_.records.empty()) return;
  const std::size_t wanted = foliage::instance_capacity(capacity_, prepared_.records.size());
  if (wanted != capacity_) {
    capacity_ = wanted;
    instances_ = make_instances(device.device(), capacity_);
  }
  wgpuQueueWriteBuffer(device.queue().get(), instances_.get(), 0, prepared_.records.data(),
                       prepared_.records.size() * kDrawInstanceBytes);
}

void FoliageRenderer::draw_with(const gpu::RenderPass& pass, const gpu::RenderPipeline& opaque,
                                const gpu::RenderPipeline& cutout, std::span<const FoliageBatch> batches) const {
  if (batches.empty()) return;
  WGPURenderPassEncoder encoder = pass.get();
  wgpuRenderPassEncoderSetBindGroup(encoder, 1, group_.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(encoder, 0, vertices_.get(), 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderSetVertexBuffer(encoder, 1, instances_.get(), 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderSetIndexBuffer(encoder, indices_.get(), WGPUIndexFormat_Uint32, 0, WGPU_WHOLE_SIZE);
  for (const bool cut : {false, true}) {
    wgpuRenderPassEncoderSetPipeline(encoder, (cut ? cutout : opaque).get());
    for (const FoliageBatch& batch : batches) {
      if (batch.model >= models_.size() || batch.level >= kLevels) continue;
      const FoliageLevel& level = models_[batch.model].levels[batch.level];
      const uint32_t start = cut ? level.cutout_start : level.opaque_start;
      const uint32_t end = cut ? level.cutout_end : level.opaque_end;
      if (start == end) continue;
      wgpuRenderPassEncoderDrawIndexed(encoder, end - start, batch.count, start,
                                       static_cast<int32_t>(level.base_vertex), batch.first);
    }
  }
}

}  // namespace zarn_render::foliage
