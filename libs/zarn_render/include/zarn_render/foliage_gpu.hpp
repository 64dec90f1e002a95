// The foliage renderer: the library's models drawn as instanced meshes in the scene, the water's
// reflection and the sun's shadow passes, from one vertex buffer, one index buffer and one layer
// texture array shared by every model. Built once per GPU with the renderer's other pipelines;
// prepared once a frame; drawn in each pass. The thread that owns the renderer.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn_render/foliage.hpp"
#include "zarn_render/foliage_batches.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/memory_guard.hpp"

namespace zarn_render::foliage {

inline constexpr std::size_t kFirstInstanceRecords = 1024;
inline constexpr std::size_t kLayerMeansBytes = kLayers * 16;
inline constexpr std::size_t kSightBytes = 16;
inline constexpr uint32_t kLayerMipLevels = 10;

// The six pipelines, by label.
struct FoliagePipelines {
  gpu::RenderPipeline opaque;             // "foliage opaque"
  gpu::RenderPipeline cutout;             // "foliage cutout"
  gpu::RenderPipeline opaque_reflection;  // "foliage opaque reflection"
  gpu::RenderPipeline cutout_reflection;  // "foliage cutout reflection"
  gpu::RenderPipeline shadow;             // "foliage shadow"
  gpu::RenderPipeline shadow_cutout;      // "foliage shadow cutout"
};

// The "foliage" module's source: the shared declarations, the ray-tracing text, the foliage text.
std::string module_source(bool ray_traced);

class FoliageRenderer {
 public:
  // Parses the built-in library, uploads its buffers and layer pictures and builds the pipelines for
  // the scene's colour format and sample count: the renderer, or the library's error, a layer
  // picture's error under the layer's name, or the GPU layer's message when a pipeline is refused.
  static std::expected<FoliageRenderer, std::string> make(gpu::GuardDevice& device,
                                                          const gpu::BindGroupLayout& frame_layout,
                                                          WGPUTextureFormat colour_format, uint32_t samples);
  // The same over a given library and its layer pictures (in `LAYER_NAMES` order).
  static std::expected<FoliageRenderer, std::string> make_with(gpu::GuardDevice& device, FoliageLibrary library,
                                                               std::span<const zarn_base::ByteView> pictures,
                                                               const gpu::BindGroupLayout& frame_layout,
                                                               WGPUTextureFormat colour_format, uint32_t samples);

  // The frame's instances: writes the sight (zeros when none), lays out each pass's records and
  // batches, grows the instance buffer to the next power of two when needed and uploads the records.
  void prepare(gpu::GuardDevice& device, std::span<const FoliageInstance> instances,
               std::optional<std::array<float, 4>> sight, bool full_shadows);
  // Draws the batches in a pass whose bind group 0 is already set: every non-empty opaque range
  // with `opaque`, then every non-empty cutout range with `cutout`.
  void draw_with(const gpu::RenderPass& pass, const gpu::RenderPipeline& opaque, const gpu::RenderPipeline& cutout,
                 std::span<const FoliageBatch> batches) const;

  const std::vector<FoliageModel>& models() const { return models_; }
  const std::map<std::string, uint16_t, std::less<>>& names() const { return names_; }
  const FoliagePipelines& pipelines() const { return pipelines_; }
  std::span<const FoliageBatch> batches(Pass pass) const { return prepared_.batches[static_cast<std::size_t>(pass)]; }
  std::size_t instance_capacity() const { return capacity_; }
  const gpu::Texture& layers() const { return layers_; }
  // Each layer's mean linear colour, as the "foliage layer means" uniform holds it.
  const std::array<Rgb, kLayers>& layer_means() const { return means_; }

 private:
  FoliageRenderer() = default;

  std::vector<FoliageModel> models_;
  std::map<std::string, uint16_t, std::less<>> names_;
  PreparedFoliage prepared_;
  std::array<Rgb, kLayers> means_{};
  gpu::Buffer vertices_;
  gpu::Buffer indices_;
  gpu::Texture layers_;
  gpu::Buffer means_buffer_;
  gpu::Buffer sight_;
  gpu::Buffer instances_;
  std::size_t capacity_ = 0;
  gpu::BindGroup group_;
  FoliagePipelines pipelines_;
};

}  // namespace zarn_render::foliage
