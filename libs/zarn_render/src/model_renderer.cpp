#include "zarn_render/model_renderer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <tbb/parallel_for.h>

#include "ground_gpu.hpp"
#include "zarn_base/log.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/frame_groups.hpp"
#include "zarn_render/model/far_models.hpp"
#include "zarn_render/model/switches.hpp"
#include "zarn_render/occlusion.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/unit_shader.hpp"

namespace zarn_render::model {
namespace {

constexpr WGPUTextureFormat kDepthFormat = WGPUTextureFormat_Depth32Float;
constexpr uint16_t kAnisotropy = 8;
constexpr int32_t kShadowDepthBias = 2;
constexpr float kShadowSlopeBias = 2.0F;
constexpr std::size_t kDetailTask = 128;

static_assert(sizeof(ModelInstance) == unit_shader::kInstanceStride);
static_assert(sizeof(Affine) == unit_shader::kAffineBytes);

std::uint32_t piece_count(const ModelLibrary& library, ModelId model) {
  return model < library.models.size() ? static_cast<std::uint32_t>(library.models[model].pieces.size()) : 0;
}

WGPUBindGroupLayoutEntry array_entry(uint32_t binding) {
  WGPUBindGroupLayoutEntry entry = texture_entry(binding, WGPUShaderStage_Fragment, WGPUTextureSampleType_Float);
  entry.texture.viewDimension = WGPUTextureViewDimension_2DArray;
  return entry;
}

struct PipelineKind {
  const char* label;
  const char* vertex_entry;
  const char* fragment_entry;  // none: depth only
  bool scene_samples;          // the scene's sample count and SCENE_SAMPLES
  bool backs;                  // BACKS_PASS set
  bool depth_write;
  WGPUCullMode cull;
  WGPUFrontFace front;
  bool biased;
};

constexpr PipelineKind kScene{"unit", "vs_main", "fs_main", true, false, true, WGPUCullMode_Back, WGPUFrontFace_CCW,
                              false};
// The mirror image turns the winding round.
constexpr PipelineKind kReflection{"unit reflection", "vs_main", "fs_reflection", false, false, true,
                                   WGPUCullMode_Back, WGPUFrontFace_CW, false};
constexpr PipelineKind kBacks{"unit backs", "vs_main", "fs_backs", true, true, false, WGPUCullMode_Front,
                              WGPUFrontFace_CCW, false};
constexpr PipelineKind kShadow{"unit shadow", "vs_shadow", nullptr, false, false, true, WGPUCullMode_None,
                               WGPUFrontFace_CCW, true};
constexpr PipelineKind kDepthPrepass{"unit depth prepass", "vs_main", nullptr, false, false, true, WGPUCullMode_Back,
                                     WGPUFrontFace_CCW, false};

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const gpu::ShaderModule& module,
                                  const gpu::PipelineLayout& layout, const PipelineKind& kind,
                                  WGPUTextureFormat colour_format, uint32_t samples, uint32_t second_bank) {
  VertexStreams streams;
  fill_vertex_streams(streams);
  const uint32_t count = kind.scene_samples ? samples : 1;
  std::vector<WGPUConstantEntry> vertex_constants;
  std::vector<WGPUConstantEntry> fragment_constants;
  const auto constant = [](std::vector<WGPUConstantEntry>& to, const char* key, double value) {
    WGPUConstantEntry entry{};
    entry.key = gpu::view_of(key);
    entry.value = value;
    to.push_back(entry);
  };
  if (kind.backs) {
    constant(vertex_constants, "BACKS_PASS", 1.0);
    constant(fragment_constants, "BACKS_PASS", 1.0);
  }
  if (kind.fragment_entry != nullptr && !kind.backs) {
    constant(fragment_constants, "SCENE_SAMPLES", count);
    constant(fragment_constants, "SECOND_BANK", second_bank);
  }

  WGPUColorTargetState target{};
  target.format = colour_format;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module.get();
  fragment.entryPoint = gpu::view_of(kind.fragment_entry != nullptr ? kind.fragment_entry : "");
  fragment.constantCount = fragment_constants.size();
  fragment.constants = fragment_constants.data();
  fragment.targetCount = 1;
  fragment.targets = &target;

  WGPUDepthStencilState depth{};
  depth.format = kDepthFormat;
  depth.depthWriteEnabled = kind.depth_write ? WGPUOptionalBool_True : WGPUOptionalBool_False;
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
  descriptor.vertex.constantCount = vertex_constants.size();
  descriptor.vertex.constants = vertex_constants.data();
  descriptor.vertex.bufferCount = streams.buffers.size();
  descriptor.vertex.buffers = streams.buffers.data();
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = kind.front;
  descriptor.primitive.cullMode = kind.cull;
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = count;
  descriptor.multisample.mask = ~0U;
  descriptor.multisample.alphaToCoverageEnabled = false;
  descriptor.fragment = kind.fragment_entry != nullptr ? &fragment : nullptr;
  return gpu::RenderPipeline::adopt(wgpuDeviceCreateRenderPipeline(device.get(), &descriptor));
}

}  // namespace

std::optional<IndexRange> draw_range(const ModelLibrary& library, const ModelDraw& draw, bool substitute) {
  ModelId model = draw.model;
  if (substitute) {
    if (const auto base = library.detail_bases.find(model); base != library.detail_bases.end()) {
      model = base->second;
    }
  }
  if (model >= library.models.size()) {
    return std::nullopt;
  }
  const ModelInfo& info = library.models[model];
  IndexRange range{info.first_index, info.index_count, info.base_vertex};
  if (draw.kind == DrawKind::Piece) {
    if (draw.piece >= info.pieces.size()) {
      return std::nullopt;
    }
    range.first_index = info.pieces[draw.piece].first_index;
    range.count = info.pieces[draw.piece].index_count;
  }
  if (range.count == 0) {
    return std::nullopt;
  }
  return range;
}

std::uint64_t grown_size(std::uint64_t current, std::uint64_t needed, std::uint64_t record_bytes) {
  if (current >= needed * record_bytes) {
    return current;
  }
  return record_bytes * std::bit_ceil(std::max<std::uint64_t>(needed, 1));
}

void PreparedModels::plan(std::span<const DrawInstance> instances, const ModelLibrary& library) {
  const std::size_t models = library.models.size();
  groups.build(models, instances);
  casters.clear();
  by_piece.clear();
  slot_counts.assign(instances.size(), 0);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const DrawInstance& instance = instances[i];
    if (instance.model >= models) {
      continue;
    }
    if (instance.only_piece) {
      // A piece the model lacks would place its matrix at an unbounded slot: dropped.
      if (*instance.only_piece < piece_count(library, instance.model)) {
        by_piece.push_back({instance.model, *instance.only_piece, static_cast<std::uint32_t>(i)});
      }
      continue;
    }
    slot_counts[i] = piece_count(library, instance.model);
    if ((instance.flags & (kFlagCloaked | kFlagRemembered)) != 0) {
      continue;
    }
    const float coverage = (instance.flags & kFlagHologram) != 0 ? std::clamp(instance.build, 0.0f, 1.0f) : 1.0f;
    if (coverage > 0.0f && !instance.pieces.empty()) {
      casters.push_back({instance.pieces.front(), instance.model, coverage});
    }
  }
  std::ranges::sort(by_piece);

  records.clear();
  draws.clear();
  one_piece.clear();
  running = 0;
  const auto record_of = [](const DrawInstance& instance, std::uint32_t base) {
    return ModelInstance{base,
                         instance.team,
                         instance.flags,
                         instance.build,
                         instance.damage,
                         {instance.travel.x, instance.travel.y},
                         instance.playing};
  };
  for (std::size_t m = 0; m < models; ++m) {
    const std::uint64_t begin = groups.starts[m];
    const std::uint64_t end = groups.starts[m + 1];
    if (begin == end) {
      continue;
    }
    const auto first = static_cast<std::uint32_t>(records.size());
    for (std::uint64_t k = begin; k < end; ++k) {
      const std::uint32_t i = groups.order[k];
      records.push_back(record_of(instances[i], static_cast<std::uint32_t>(running)));
      running += slot_counts[i];
    }
    draws.push_back({DrawKind::Whole, 0, static_cast<ModelId>(m), first, static_cast<std::uint32_t>(end - begin)});
  }
  grouped = running;
  for (std::size_t k = 0; k < by_piece.size();) {
    const std::uint32_t model = by_piece[k][0];
    const std::uint32_t piece = by_piece[k][1];
    const auto first = static_cast<std::uint32_t>(records.size());
    for (; k < by_piece.size() && by_piece[k][0] == model && by_piece[k][1] == piece; ++k) {
      const DrawInstance& instance = instances[by_piece[k][2]];
      if (instance.pieces.empty()) {
        continue;
      }
      const std::size_t slot = std::max<std::size_t>(piece, running);
      one_piece.push_back({static_cast<std::uint32_t>(slot), instance.pieces.front()});
      records.push_back(record_of(instance, static_cast<std::uint32_t>(slot - piece)));
      running = slot + 1;
    }
    const auto count = static_cast<std::uint32_t>(records.size()) - first;
    if (count > 0) {
      draws.push_back({DrawKind::Piece, piece, model, first, count});
    }
  }
}

void choose_detail(std::span<DrawInstance> instances, const ModelLibrary& library, const camera::Camera* camera,
                   bool want_detail, const std::unordered_map<std::uint64_t, bool>& memory) {
  const auto decide = [&](DrawInstance& instance) {
    if (instance.pieces.empty()) {
      return;
    }
    std::uint8_t previous = kChoseNone;
    if (instance.key != 0 && instance.model < library.kinds.size() && library.kinds[instance.model] == kHasFarModel &&
        !memory.empty()) {
      if (const auto found = memory.find(instance.key); found != memory.end()) {
        previous = found->second ? kChoseFar : kChoseModel;
      }
    }
    instance.model = library.detail_for(instance.model, instance.pieces.front(), camera, want_detail, previous);
  };
  if (instances.size() < kParallelDetail) {
    std::ranges::for_each(instances, decide);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, instances.size(), kDetailTask),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i < range.end(); ++i) {
                        decide(instances[i]);
                      }
                    });
}

void remember_detail(std::unordered_map<std::uint64_t, bool>& memory, std::span<const DrawInstance> instances,
                     const ModelLibrary& library) {
  if (library.far_variants.empty()) {
    return;
  }
  memory.clear();
  for (const DrawInstance& instance : instances) {
    if (instance.key != 0 && instance.model < library.kinds.size() && library.kinds[instance.model] != kNoFarRole) {
      memory[instance.key] = library.kinds[instance.model] == kIsFarModel;
    }
  }
}

void PaintStamps::request(std::span<const DrawInstance> instances, const ModelLibrary& library,
                          const std::function<void(std::uint32_t)>& want) {
  if (library.materials.empty()) {
    return;
  }
  if (frame == 0xFFFFFFFFu) {
    // Stamps left from before the wrap could equal the new ones and skip a model: forget them.
    frame = 1;
    std::ranges::fill(stamps, 0u);
  } else {
    ++frame;
  }
  stamps.resize(std::max(stamps.size(), library.models.size()), 0);
  for (const DrawInstance& instance : instances) {
    if (instance.model >= library.models.size() || stamps[instance.model] == frame) {
      continue;
    }
    stamps[instance.model] = frame;
    if (const auto found = library.materials.find(instance.model); found != library.materials.end()) {
      for (const std::uint32_t slot : found->second) {
        want(slot);
      }
    }
  }
}

std::string statistics_line(const ModelLibrary& library) {
  const BuildCounters& c = library.counters;
  const double ms = std::chrono::duration<double, std::milli>(library.build_time).count();
  return fmt::format(
      "model library: {} models, {} vertices, {} triangles; {} halves made whole and {} sheets given backs ({} faces "
      "mirrored), {} holes closed with {} caps ({} triangles), {} faces turned round; built in {:.0f} ms with "
      "Solvane's detail",
      library.models.size(), library.vertices.size(), library.indices.size() / 3, c.halves_made_whole,
      c.sheets_given_backs, c.faces_mirrored, c.holes_closed, c.caps, c.cap_triangles, c.faces_turned, ms);
}

bool upload(ModelLibrary& library, LibraryBuffers& buffers, gpu::GuardDevice& device) {
  if (!library.dirty || library.vertices.empty()) {
    return false;
  }
  const WGPUBufferUsage storage = buffers.ray_traced ? WGPUBufferUsage_Storage : WGPUBufferUsage_None;
  buffers.vertices = gpu::create_buffer_checked(
      device, {.label = "model vertices", .contents = std::as_bytes(std::span(library.vertices)),
               .usage = WGPUBufferUsage_Vertex | storage});
  buffers.indices = gpu::create_buffer_checked(
      device, {.label = "model indices", .contents = std::as_bytes(std::span(library.indices)),
               .usage = WGPUBufferUsage_Index | storage});
  library.dirty = false;
  const auto log = zarn_base::log::logger("zarn_render::model");
  if (log->should_log(spdlog::level::info)) {
    log->info("{}", statistics_line(library));
  }
  return true;
}

std::vector<WGPUBindGroupLayoutEntry> model_layout_entries() {
  return {
      buffer_entry(0, WGPUShaderStage_Vertex, WGPUBufferBindingType_ReadOnlyStorage),
      array_entry(1),
      sampler_entry(2, WGPUShaderStage_Fragment, WGPUSamplerBindingType_Filtering),
      array_entry(3),
      array_entry(4),
      array_entry(5),
      array_entry(6),
      buffer_entry(7, WGPUShaderStage_Fragment, WGPUBufferBindingType_Uniform),
      array_entry(8),
      array_entry(9),
      array_entry(10),
      array_entry(11),
      buffer_entry(12, WGPUShaderStage_Fragment, WGPUBufferBindingType_ReadOnlyStorage),
      array_entry(13),
  };
}

void fill_vertex_streams(VertexStreams& streams) {
  streams.vertex = {{
      {nullptr, WGPUVertexFormat_Float32x3, 0, 0},
      {nullptr, WGPUVertexFormat_Snorm8x4, 12, 1},
      {nullptr, WGPUVertexFormat_Unorm16x2, 16, 2},
      {nullptr, WGPUVertexFormat_Uint32, 20, 3},
      {nullptr, WGPUVertexFormat_Unorm8x4, 24, 4},
      {nullptr, WGPUVertexFormat_Uint32, 28, 5},
      {nullptr, WGPUVertexFormat_Float16x4, 32, 10},
      {nullptr, WGPUVertexFormat_Snorm8x4, 40, 11},
      {nullptr, WGPUVertexFormat_Float32x2, 44, 13},
  }};
  streams.instance = {{
      {nullptr, WGPUVertexFormat_Uint32, 0, 6},
      {nullptr, WGPUVertexFormat_Uint32, 4, 7},
      {nullptr, WGPUVertexFormat_Uint32, 8, 8},
      {nullptr, WGPUVertexFormat_Float32, 12, 9},
      {nullptr, WGPUVertexFormat_Float32, 16, 12},
      {nullptr, WGPUVertexFormat_Float32x2, 20, 14},
      {nullptr, WGPUVertexFormat_Uint32x2, 28, 15},
  }};
  streams.buffers = {};
  streams.buffers[0].stepMode = WGPUVertexStepMode_Vertex;
  streams.buffers[0].arrayStride = sizeof(ModelVertex);
  streams.buffers[0].attributeCount = streams.vertex.size();
  streams.buffers[0].attributes = streams.vertex.data();
  streams.buffers[1].stepMode = WGPUVertexStepMode_Instance;
  streams.buffers[1].arrayStride = unit_shader::kInstanceStride;
  streams.buffers[1].attributeCount = streams.instance.size();
  streams.buffers[1].attributes = streams.instance.data();
}

gpu::BindGroup make_bind_group(const gpu::Device& device, const gpu::BindGroupLayout& layout,
                               const gpu::Buffer& pieces, const TextureLibrary& textures,
                               const surfaced::GpuPaintDevice& paint, const gpu::Sampler& sampler) {
  const gpu::TextureView& enemy = textures.enemy_skins ? textures.enemy_skins->view : textures.skins.view;
  const std::vector<WGPUBindGroupEntry> entries = {
      frame::buffer_binding(0, pieces),
      frame::view_binding(1, textures.textures),
      frame::sampler_binding(2, sampler),
      frame::view_binding(3, textures.solvane_textures),
      frame::view_binding(4, textures.solvane_physical),
      frame::view_binding(5, textures.skins.view),
      frame::view_binding(6, enemy),
      frame::buffer_binding(7, textures.liveries),
      frame::view_binding(8, textures.textures_2),
      frame::view_binding(9, textures.solvane_textures_2),
      frame::view_binding(10, textures.solvane_physical_2),
      frame::view_binding(11, paint.view(surfaced::kSmallSide)),
      frame::buffer_binding(12, paint.slots()),
      frame::view_binding(13, paint.view(surfaced::kFineSide)),
  };
  return frame::make_bind_group(device, "model", layout, entries);
}

ModelRenderer::Switches ModelRenderer::Switches::current() {
  return {util::RAY_TRACED.load(), switches::show_backs()};
}

std::expected<ModelRenderer, std::string> ModelRenderer::make(const gpu::Gpu& gpu,
                                                              const gpu::BindGroupLayout& frame_layout,
                                                              WGPUTextureFormat colour_format, std::uint32_t samples,
                                                              TextureLibrary textures, Switches switches) {
  // The vertex stage reads the piece matrices from a storage buffer, which the compatibility level
  // (OpenGL ES) need not offer.
  if (gpu.adapter_facts().level == WGPUFeatureLevel_Compatibility) {
    return std::unexpected(
        "the model renderer needs storage buffers in the vertex stage, which this adapter's compatibility level "
        "does not offer");
  }
  ModelRenderer renderer;
  renderer.guard_ = std::make_unique<gpu::GuardDevice>(gpu.instance(), gpu.device(), gpu.queue());
  gpu::GuardDevice& guard = *renderer.guard_;
  const gpu::Device& device = gpu.device();

  // 1-2. The layout and the sampler.
  renderer.layout_ = make_layout(device, "model layout", model_layout_entries());
  renderer.sampler_ = ground_gpu::make_sampler(device, "model sampler", WGPUAddressMode_ClampToEdge,
                                               WGPUMipmapFilterMode_Linear, kAnisotropy);

  // 3-5. The module, the pipeline layout and the pipelines; a refusal fails with the GPU's text.
  guard.push_error_scope(WGPUErrorFilter_Validation);
  const auto module = ground_gpu::make_module(device, "unit", unit_shader::module_text(switches.ray_traced));
  const std::array<WGPUBindGroupLayout, 2> groups = {frame_layout.get(), renderer.layout_.get()};
  WGPUPipelineLayoutDescriptor layout_descriptor{};
  layout_descriptor.label = gpu::view_of("unit");
  layout_descriptor.bindGroupLayoutCount = groups.size();
  layout_descriptor.bindGroupLayouts = groups.data();
  const auto pipeline_layout =
      gpu::PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(device.get(), &layout_descriptor));
  const uint32_t second_bank = textures.second_bank;
  const auto pipeline = [&](const PipelineKind& kind) {
    return make_pipeline(device, module, pipeline_layout, kind, colour_format, samples, second_bank);
  };
  ModelPipelines& made = renderer.pipelines_;
  made.scene = pipeline(kScene);
  made.reflection = pipeline(kReflection);
  if (switches.show_backs) {
    made.backs = pipeline(kBacks);
  }
  made.shadow = pipeline(kShadow);
  if (switches.ray_traced) {
    made.depth_prepass = pipeline(kDepthPrepass);
  }
  if (auto error = guard.pop_error_scope()) {
    return std::unexpected("unit pipelines: " + error->description);
  }

  // 6. The per-frame buffers at their starting sizes.
  renderer.piece_bytes_ = kFirstPieceBytes;
  renderer.pieces_ = ground_gpu::make_buffer(device, "piece matrices", kFirstPieceBytes,
                                             WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst);
  renderer.instance_bytes_ = kFirstInstanceBytes;
  renderer.instances_ = ground_gpu::make_buffer(device, "model instances", kFirstInstanceBytes,
                                                WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);

  // 7-8. The surfaced paint store and the bind group.
  renderer.paint_ = std::make_shared<surfaced::GpuPaintDevice>(gpu);
  renderer.surface_ = std::make_unique<surfaced::SurfaceTextures>(renderer.paint_, renderer.paint_->max_layers(),
                                                                  renderer.paint_->compressed());
  renderer.textures_ = std::move(textures);
  renderer.rebuild_bind_group();

  // 9. The empty library.
  renderer.buffers_.ray_traced = switches.ray_traced;
  renderer.library_.footprint_of = &occlusion::Footprint::of;
  return renderer;
}

void ModelRenderer::rebuild_bind_group() {
  group_ = make_bind_group(guard_->device(), layout_, pieces_, textures_, *paint_, sampler_);
}

void ModelRenderer::want_paint(ModelId model) {
  if (library_.materials.empty()) {
    return;
  }
  if (const auto found = library_.materials.find(model); found != library_.materials.end()) {
    for (const std::uint32_t slot : found->second) {
      surface_->want(slot);
    }
  }
}

void ModelRenderer::wait_for_paint(std::chrono::milliseconds timeout) {
  if (surface_->update_waiting(true, timeout)) {
    rebuild_bind_group();
  }
}

void ModelRenderer::prepare(std::span<const DrawInstance> instances, const camera::Camera* camera,
                            bool keep_matrices) {
  gpu::GuardDevice& guard = *guard_;
  // 1. New models.
  upload(library_, buffers_, guard);
  // 2-3. Level of detail and its memory.
  chosen_.assign(instances.begin(), instances.end());
  choose_detail(chosen_, library_, camera, detail_preference_, detail_memory_);
  remember_detail(detail_memory_, chosen_, library_);
  // 4-5. Surfaced paint.
  stamps_.request(chosen_, library_, [this](std::uint32_t slot) { surface_->want(slot); });
  if (surface_->update_waiting(surfaced::WAITS.load())) {
    rebuild_bind_group();
  }
  // 6-9. Groups, contact casters, records, draws and matrix slots.
  prepared_.plan(chosen_, library_);
  // 10. Nothing to draw.
  if (prepared_.records.empty()) {
    kept_.clear();
    return;
  }
  // 11. Growth.
  const std::uint64_t piece_bytes = grown_size(piece_bytes_, prepared_.running, unit_shader::kAffineBytes);
  if (piece_bytes != piece_bytes_) {
    piece_bytes_ = piece_bytes;
    pieces_ = ground_gpu::make_buffer(guard.device(), "piece matrices", piece_bytes_,
                                      WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst);
    rebuild_bind_group();
  }
  const std::uint64_t instance_bytes =
      grown_size(instance_bytes_, prepared_.records.size(), unit_shader::kInstanceStride);
  if (instance_bytes != instance_bytes_) {
    instance_bytes_ = instance_bytes;
    instances_ = ground_gpu::make_buffer(guard.device(), "model instances", instance_bytes_,
                                         WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst);
  }
  // 12. The matrices, through one reused scratch (the kept list when ray tracing reads them).
  std::vector<Affine>& slots = keep_matrices ? kept_ : scratch_;
  if (!keep_matrices) {
    kept_.clear();
  }
  slots.resize(prepared_.running);
  batching::write_matrices(slots, prepared_.groups.order, chosen_, prepared_.one_piece, prepared_.grouped,
                           prepared_.slot_counts);
  if (!slots.empty()) {
    wgpuQueueWriteBuffer(guard.queue().get(), pieces_.get(), 0, slots.data(), slots.size() * sizeof(Affine));
  }
  // 13. The records.
  wgpuQueueWriteBuffer(guard.queue().get(), instances_.get(), 0, prepared_.records.data(),
                       prepared_.records.size() * sizeof(ModelInstance));
}

void ModelRenderer::draw_with(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline,
                              bool substitute) const {
  if (!buffers_.vertices || !buffers_.indices || prepared_.draws.empty()) {
    return;
  }
  WGPURenderPassEncoder encoder = pass.get();
  wgpuRenderPassEncoderSetPipeline(encoder, pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(encoder, 1, group_.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(encoder, 0, buffers_.vertices.get(), 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderSetVertexBuffer(encoder, 1, instances_.get(), 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderSetIndexBuffer(encoder, buffers_.indices.get(), WGPUIndexFormat_Uint32, 0, WGPU_WHOLE_SIZE);
  for (const ModelDraw& draw : prepared_.draws) {
    const auto range = draw_range(library_, draw, substitute);
    if (!range) {
      continue;
    }
    wgpuRenderPassEncoderDrawIndexed(encoder, range->count, draw.count, range->first_index,
                                     static_cast<int32_t>(range->base_vertex), draw.first);
  }
}

}  // namespace zarn_render::model
