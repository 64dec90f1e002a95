// The model renderer: draws every model of the model library in the renderer's passes. It uploads
// the library's vertex and index lists, holds the "model layout" (group 1) with its sampler and
// textures, the five "unit" pipelines, and each frame turns the frame's draw instances into
// per-instance records, piece matrices and one instanced draw per model (or model piece). The CPU
// half of a frame (level of detail, grouping, records, draws, matrix slots, buffer sizes, paint
// requests) is kept in functions of its own that need no device. The thread that owns the
// renderer.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/model/batching.hpp"
#include "zarn_render/model/library.hpp"
#include "zarn_render/model/surfaced.hpp"
#include "zarn_render/model_textures.hpp"
#include "zarn_render/surface_paint_gpu.hpp"

namespace zarn_render::camera {
struct Camera;
}

namespace zarn_render::model {

// One instance as vertex buffer 1 holds it (stride 36).
struct ModelInstance {
  std::uint32_t matrix_base = 0;  // the instance's first piece matrix
  std::uint32_t team = 0;         // bits 0-7 colour slot, 24-31 burnt share
  std::uint32_t flags = 0;
  float build = 0.0f;
  float damage = 0.0f;
  std::array<float, 2> travel{};
  std::array<std::uint32_t, 2> playing{};
  friend bool operator==(const ModelInstance&, const ModelInstance&) = default;
};
static_assert(sizeof(ModelInstance) == 36);

// Instance flag bits read here.
inline constexpr std::uint32_t kFlagHologram = 1u << 1;
inline constexpr std::uint32_t kFlagCloaked = 1u << 2;
inline constexpr std::uint32_t kFlagRemembered = 1u << 6;

// Starting sizes of the two per-frame buffers.
inline constexpr std::uint64_t kFirstPieceBytes = 49152;    // 1,024 matrices
inline constexpr std::uint64_t kFirstInstanceBytes = 9216;  // 256 instances
// From this many instances on, the level of detail is decided on the data-parallel pool.
inline constexpr std::size_t kParallelDetail = 512;

enum class DrawKind : std::uint8_t { Whole, Piece };

// One instanced draw: `count` records from `first`, of a whole model or of one of its pieces.
struct ModelDraw {
  DrawKind kind = DrawKind::Whole;
  std::uint32_t piece = 0;
  ModelId model = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  friend bool operator==(const ModelDraw&, const ModelDraw&) = default;
};

// A model that casts a contact shadow: its first piece matrix, its model and how much of it stands.
struct ContactCaster {
  glm::mat4 matrix{1.0f};
  ModelId model = 0;
  float coverage = 1.0f;
};

// The index range a draw covers, with the base vertex its indices are relative to.
struct IndexRange {
  std::uint32_t first_index = 0;
  std::uint32_t count = 0;
  std::uint32_t base_vertex = 0;
  friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

// The range of a draw: the whole model's or its piece's; with `substitute` a detail variant is
// replaced by its base model. None for an unknown model or piece or an empty range.
std::optional<IndexRange> draw_range(const ModelLibrary& library, const ModelDraw& draw, bool substitute);

// A buffer's size for `needed` records of `record_bytes`: `current` when it holds them, else the
// record size times the smallest power of two not below `needed` (one record at least).
std::uint64_t grown_size(std::uint64_t current, std::uint64_t needed, std::uint64_t record_bytes);

// The frame's CPU half: what a preparation leaves for the GPU writes and the draws. Its lists keep
// their storage from frame to frame.
struct PreparedModels {
  std::vector<ModelInstance> records;
  std::vector<ModelDraw> draws;
  std::vector<ContactCaster> casters;
  std::vector<batching::PieceSlot> one_piece;
  std::vector<std::uint32_t> slot_counts;  // per instance: the piece-matrix slots a grouped one takes
  batching::InstanceGroups groups;
  std::size_t grouped = 0;  // slots of the whole-model instances
  std::size_t running = 0;  // every slot written
  // (model, piece, instance) of the one-piece instances, sorted.
  std::vector<std::array<std::uint32_t, 3>> by_piece;

  // Groups `instances` (their models already chosen) into records, draws and matrix slots. Each
  // whole-model instance takes exactly its model's piece count of slots (missing matrices stay
  // zero, extras are ignored); a one-piece instance whose piece the model lacks is dropped.
  // Cloaked and remembered instances cast no contact shadow, holograms one by their built share.
  void plan(std::span<const DrawInstance> instances, const ModelLibrary& library);
};

// Level of detail: the model each instance is drawn with. `memory` tells, per key, whether the
// instance was drawn with its far variant last frame.
void choose_detail(std::span<DrawInstance> instances, const ModelLibrary& library, const camera::Camera* camera,
                   bool want_detail, const std::unordered_map<std::uint64_t, bool>& memory);
// What the memory keeps of this frame's choices: far or own, per key of an instance of a model
// that has a far variant or is one. Emptied and refilled only when the library has far variants.
void remember_detail(std::unordered_map<std::uint64_t, bool>& memory, std::span<const DrawInstance> instances,
                     const ModelLibrary& library);

// Asks for each drawn surfaced model's paint at most once a frame.
struct PaintStamps {
  std::vector<std::uint32_t> stamps;  // per model: the frame it was last asked for
  std::uint32_t frame = 0;            // counts 1, 2, ..., and after 0xFFFFFFFF starts again at 1 (all stamps cleared)

  // When the library has surfaced models: advances the frame and calls `want` with each slot word
  // of each model among the instances not yet asked for in this frame.
  void request(std::span<const DrawInstance> instances, const ModelLibrary& library,
               const std::function<void(std::uint32_t)>& want);
};

// The library's two lists on the GPU.
struct LibraryBuffers {
  gpu::Buffer vertices;     // "model vertices"
  gpu::Buffer indices;      // "model indices"
  bool ray_traced = false;  // both also usable as storage
};

// The statistics line logged after an upload.
std::string statistics_line(const ModelLibrary& library);

// Uploads both lists when the library is dirty and has a vertex, replacing the buffers, clears the
// flag and logs the statistics line; an empty library makes no buffer and stays dirty. Whether it
// uploaded.
bool upload(ModelLibrary& library, LibraryBuffers& buffers, gpu::GuardDevice& device);

// The five pipelines; the depth prepass only with ray tracing, the backs only with the back-face
// switch.
struct ModelPipelines {
  gpu::RenderPipeline scene;       // "unit"
  gpu::RenderPipeline reflection;  // "unit reflection"
  gpu::RenderPipeline shadow;      // "unit shadow"
  std::optional<gpu::RenderPipeline> depth_prepass;  // "unit depth prepass"
  std::optional<gpu::RenderPipeline> backs;          // "unit backs"
};

// The 14 entries of the "model layout", and the two vertex buffers' layouts the pipelines read.
std::vector<WGPUBindGroupLayoutEntry> model_layout_entries();
struct VertexStreams {
  std::array<WGPUVertexAttribute, 9> vertex;
  std::array<WGPUVertexAttribute, 7> instance;
  std::array<WGPUVertexBufferLayout, 2> buffers;
};
// The layouts point into the record itself: keep it in place while they are used.
void fill_vertex_streams(VertexStreams& streams);

// The bind group "model" over a piece-matrix buffer, the texture library and the surfaced paint.
gpu::BindGroup make_bind_group(const gpu::Device& device, const gpu::BindGroupLayout& layout,
                               const gpu::Buffer& pieces, const TextureLibrary& textures,
                               const surfaced::GpuPaintDevice& paint, const gpu::Sampler& sampler);

class ModelRenderer {
 public:
  struct Switches {
    bool ray_traced = false;  // the depth prepass, the "on" ray-tracing text, storage-usable lists
    bool show_backs = false;  // the magenta back-face pass
    static Switches current();
  };

  // The renderer over the frame layout (group 0) for a scene target of `colour_format` with
  // `samples` samples, owning `textures`. Fails with a clear message on an adapter whose vertex
  // stage cannot read storage buffers, and with the GPU layer's message when a pipeline is refused.
  static std::expected<ModelRenderer, std::string> make(const gpu::Gpu& gpu, const gpu::BindGroupLayout& frame_layout,
                                                        WGPUTextureFormat colour_format, std::uint32_t samples,
                                                        TextureLibrary textures,
                                                        Switches switches = Switches::current());

  // This frame's instances: uploads new models, chooses each instance's level of detail (measured
  // with `camera` when given), asks for surfaced paint, writes the records and piece matrices and
  // records the draws. `keep_matrices` keeps the matrices on the CPU (for ray tracing).
  void prepare(std::span<const DrawInstance> instances, const camera::Camera* camera, bool keep_matrices);
  // Records the prepared draws into a pass whose group 0 is set; `substitute` draws detail
  // variants as their base models (the water's reflection).
  void draw_with(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline, bool substitute) const;

  // Asks for a surfaced model's paint ahead of its first draw; nothing for other models.
  void want_paint(ModelId model);
  // Holds until every requested paint has arrived (or `timeout` passed without a result).
  void wait_for_paint(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  ModelLibrary& library() { return library_; }
  const ModelLibrary& library() const { return library_; }
  const TextureLibrary& textures() const { return textures_; }
  surfaced::SurfaceTextures& surface_textures() { return *surface_; }
  const ModelPipelines& pipelines() const { return pipelines_; }
  const gpu::BindGroupLayout& layout() const { return layout_; }
  const gpu::BindGroup& bind_group() const { return group_; }
  const LibraryBuffers& buffers() const { return buffers_; }
  const PreparedModels& prepared() const { return prepared_; }
  std::span<const ContactCaster> casters() const { return prepared_.casters; }
  std::span<const Affine> kept_matrices() const { return kept_; }
  std::uint64_t piece_bytes() const { return piece_bytes_; }
  std::uint64_t instance_bytes() const { return instance_bytes_; }
  const gpu::Buffer& piece_buffer() const { return pieces_; }
  const gpu::Buffer& instance_buffer() const { return instances_; }
  void set_detail_preference(bool detail) { detail_preference_ = detail; }

 private:
  ModelRenderer() = default;
  void rebuild_bind_group();

  std::unique_ptr<gpu::GuardDevice> guard_;
  ModelLibrary library_;
  TextureLibrary textures_;
  std::shared_ptr<surfaced::GpuPaintDevice> paint_;
  std::unique_ptr<surfaced::SurfaceTextures> surface_;
  LibraryBuffers buffers_;
  ModelPipelines pipelines_;
  gpu::BindGroupLayout layout_;
  gpu::Sampler sampler_;
  gpu::BindGroup group_;
  gpu::Buffer pieces_;
  gpu::Buffer instances_;
  std::uint64_t piece_bytes_ = 0;
  std::uint64_t instance_bytes_ = 0;
  std::vector<DrawInstance> chosen_;
  PreparedModels prepared_;
  std::vector<Affine> kept_;
  std::vector<Affine> scratch_;
  std::unordered_map<std::uint64_t, bool> detail_memory_;
  PaintStamps stamps_;
  bool detail_preference_ = true;
};

}  // namespace zarn_render::model
