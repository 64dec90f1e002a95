// Ray tracing's bookkeeping on the CPU: the walk over the model pieces in view, the table of
// bottom-level structures (one per kind of piece), the pieces table, the top-level capacity and its
// instance slots, the per-frame build list and the records the trace shader reads (`TracedPiece`,
// `TracedInstance`, `Params`). The acceleration structures themselves sit behind `Structures`, which
// a GPU with ray queries implements. The thread that owns the renderer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace zarn_render::raytrace {

inline constexpr uint32_t kFirstCapacity = 1024;
inline constexpr uint32_t kLargestCapacity = 2097152;
inline constexpr uint32_t kBuildsPerFrame = 64;
inline constexpr uint32_t kMostKinds = 1U << 24;
inline constexpr uint32_t kVertexStrideBytes = 52;
inline constexpr uint64_t kFirstPiecesBytes = 8192;
inline constexpr uint64_t kFirstInstancesBytes = 16384;
inline constexpr uint32_t kAllRays = 0xFF;
// The instance flags that keep an instance out of the traced scene, and the fading one.
inline constexpr uint32_t kFlagFading = 1U << 1;
inline constexpr uint32_t kFlagsUntraced = (1U << 2) | (1U << 6);
inline constexpr float kLeastFadingOpacity = 0.5F;
inline constexpr uint32_t kMostTeam = 9;

// A kind of piece in the shared buffers ("ray traced pieces"; its place is the custom index).
struct TracedPiece {
  uint32_t first_vertex = 0;
  uint32_t first_index = 0;
  friend bool operator==(const TracedPiece&, const TracedPiece&) = default;
};
static_assert(sizeof(TracedPiece) == 8);

// One top-level instance ("ray traced instances"): tread travel, team colour (0..9), state (bit 0
// the animated textures play, bits 8-15 how far the lights are out).
struct TracedInstance {
  std::array<float, 2> travel{};
  uint32_t team = 0;
  uint32_t state = 0;
  friend bool operator==(const TracedInstance&, const TracedInstance&) = default;
};
static_assert(sizeof(TracedInstance) == 16);

// The "ray tracing params" uniform.
struct Params {
  std::array<float, 16> inv_view_proj{};
  std::array<float, 4> eye{};        // xyz the eye, w the animation time
  std::array<float, 4> light{};      // xyz towards the sun or moon, w the disc's tangent
  std::array<uint32_t, 4> size{};    // W, H, 0, 0
  std::array<float, 4> depth{};      // near, far, occlusion reach, occlusion strength
  std::array<float, 4> grid{};       // corner x, z, 1 / cell size (0 no lights), unused
  std::array<uint32_t, 4> grid_dims{};  // cells x, z, lights, flags
  std::array<float, 4> sun_color{};
  std::array<float, 4> ambient{};
  std::array<float, 4> ground{};     // 1 / extent x, z, wetness, models reflected
};
inline constexpr std::size_t kParamsBytes = 208;
static_assert(sizeof(Params) == kParamsBytes);
static_assert(offsetof(Params, eye) == 64 && offsetof(Params, size) == 96 && offsetof(Params, grid_dims) == 144 &&
              offsetof(Params, ground) == 192);

inline constexpr float kSunDiscTangent = 0.014F;
inline constexpr float kOcclusionReach = 30.0F;
inline constexpr uint32_t kFlagColourBlind = 1;
inline constexpr uint32_t kFlagArtStyle = 2;

// What the battle frame hands the tracer (the values; the buffers and views stay with the GPU side).
struct TraceInputs {
  glm::mat4 view_proj{1.0F};
  glm::vec2 grid_corner{0.0F};
  float inverse_cell = 0;
  std::array<uint32_t, 2> cells{};
  uint32_t lights = 0;
  bool colour_blind = false;
  bool art_style = false;
  float near = 0;
  float far = 0;
  glm::vec2 ground_inverse_extent{0.0F};
  glm::vec3 eye{0.0F};
  float time = 0;
  glm::vec3 light_dir{0.0F, 1.0F, 0.0F};
  glm::vec3 sun_color{0.0F};
  glm::vec3 ambient{0.0F};
  float occlusion_strength = 0;
  float wetness = 0;
  bool models_reflected = false;
};
// The uniform for a W x H frame; a light direction that cannot be normalised points straight up.
Params make_params(const TraceInputs& inputs, uint32_t width, uint32_t height);

// ---- The model renderer's frame as the tracer reads it ----

// A run of instances of one model, covering one of its pieces or all of them.
struct InstanceGroup {
  bool one_piece = false;
  uint32_t piece = 0;
  uint32_t model = 0;
  uint32_t first = 0;
  uint32_t count = 0;
};
struct SourceInstance {
  uint32_t matrix_base = 0;
  uint32_t flags = 0;
  float opacity = 1;
  std::array<float, 2> travel{};
  uint32_t player = 0;
  uint32_t lights_out = 0;  // 0 lit .. 255 out
  uint64_t play_mask = 0;   // bit p: piece p's animated textures play (63 for the pieces from 63 on)
};
// A piece matrix's first three rows (all zeros for a hidden piece).
using Matrix34 = std::array<float, 12>;
struct PieceRange {
  uint32_t first_index = 0;
  uint32_t index_count = 0;
  uint32_t vertex_count = 0;
};
struct TracedModel {
  int32_t first_vertex = 0;
  std::vector<PieceRange> pieces;
};
struct SceneView {
  std::span<const InstanceGroup> groups;
  std::span<const SourceInstance> instances;
  std::span<const Matrix34> matrices;
  std::span<const TracedModel> models;
  // The model library's shared vertex and index buffers exist.
  bool buffers = false;
};

// A piece in view.
struct Candidate {
  uint32_t model = 0;
  uint32_t piece = 0;
  const Matrix34* matrix = nullptr;
  std::array<float, 2> travel{};
  uint32_t player = 0;
  uint32_t state = 0;
};

// Calls `visit` (returning false to stop) with each piece in view, in group and piece order.
template <typename Visit>
void walk_pieces(const SceneView& view, Visit&& visit) {
  for (const InstanceGroup& group : view.groups) {
    if (group.model >= view.models.size()) continue;
    const std::size_t piece_count = view.models[group.model].pieces.size();
    const uint32_t first_piece = group.one_piece ? group.piece : 0;
    const std::size_t end_piece = group.one_piece ? std::min<std::size_t>(std::size_t{group.piece} + 1, piece_count)
                                                  : piece_count;
    for (uint64_t i = group.first; i < uint64_t{group.first} + group.count && i < view.instances.size(); ++i) {
      const SourceInstance& instance = view.instances[i];
      if ((instance.flags & kFlagsUntraced) != 0) continue;
      if ((instance.flags & kFlagFading) != 0 && instance.opacity < kLeastFadingOpacity) continue;
      for (std::size_t piece = first_piece; piece < end_piece; ++piece) {
        const uint64_t slot = uint64_t{instance.matrix_base} + piece;
        if (slot >= view.matrices.size()) continue;
        const Matrix34& matrix = view.matrices[slot];
        bool hidden = true;
        for (const float value : matrix) hidden = hidden && value == 0.0F;
        if (hidden) continue;
        const unsigned play_bit = piece < 63 ? unsigned(piece) : 63U;
        const uint32_t state = instance.lights_out * 256 + uint32_t((instance.play_mask >> play_bit) & 1U);
        if (!visit(Candidate{group.model, uint32_t(piece), &matrix, instance.travel, instance.player, state})) return;
      }
    }
  }
}

// Whether any piece is in view.
bool any_piece_in_view(const SceneView& view);

// ---- The acceleration structures ----

struct BottomGeometry {
  uint32_t vertex_count = 0;
  uint32_t index_count = 0;
};
// One instance slot of the top-level structure.
struct Slot {
  uint32_t bottom = 0;  // the bottom-level structure's handle
  Matrix34 transform{};
  uint32_t custom_index = 0;
  uint32_t mask = kAllRays;
};
// A bottom-level structure to build, with its geometry's place in the shared buffers.
struct BottomBuild {
  uint32_t bottom = 0;
  uint32_t first_vertex = 0;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
};

// The GPU side of the structures. Errors come back as the device's text.
class Structures {
 public:
  virtual ~Structures() = default;
  // A bottom-level structure for one piece's triangles (made inside an error scope): its handle.
  virtual std::expected<uint32_t, std::string> make_bottom(const BottomGeometry& geometry) = 0;
  // A top-level structure of `slots` slots and an instance buffer of `instance_bytes` (inside an
  // error scope); they replace the old ones only on success.
  virtual std::expected<void, std::string> make_top(uint32_t slots, uint64_t instance_bytes) = 0;
  // Writes the whole pieces table into a buffer of `buffer_bytes` (grown to that size first).
  virtual void write_pieces(std::span<const TracedPiece> table, uint64_t buffer_bytes) = 0;
  // Fills slots 0 .. size - 1 and empties the slots from there up to `filled_before`.
  virtual void set_slots(std::span<const Slot> slots, uint32_t filled_before) = 0;
  virtual void write_instances(std::span<const TracedInstance> instances) = 0;
  // Encodes one build: these bottom-level structures, then the top-level one.
  virtual void encode_build(std::span<const BottomBuild> bottoms) = 0;
};

// A kind of piece's entry: absent when no structure can be made for it.
struct PieceStructure {
  bool present = false;
  uint32_t bottom = 0;
  uint32_t kind = 0;  // its place in the pieces table
  bool built = false;
};

class RayTracing {
 public:
  // `max_tlas_instances` is the device's limit (below 1024, or 0, counts as 1024).
  explicit RayTracing(uint64_t max_tlas_instances);

  // Brings the structures up to date with the pieces in view and encodes their build; whether the
  // scene is complete (every piece in view traced).
  bool build_scene(const SceneView& view, Structures& structures);
  // After a failed frame: the structures built this frame are built again.
  void forget_frame();

  uint32_t capacity() const { return capacity_; }
  uint32_t most_instances() const { return most_; }
  std::span<const TracedPiece> pieces() const { return pieces_; }
  std::span<const uint64_t> build_list() const { return build_list_; }
  std::span<const TracedInstance> traced() const { return traced_; }
  const std::map<uint64_t, PieceStructure>& structures() const { return table_; }
  bool pieces_marked() const { return pieces_marked_; }
  uint64_t pieces_bytes() const { return pieces_bytes_; }

  static uint64_t key(uint32_t model, uint32_t piece) { return (uint64_t{model} << 32) | piece; }

 private:
  void resize_top(uint32_t wanted, Structures& structures);

  std::vector<TracedPiece> pieces_;
  std::map<uint64_t, PieceStructure> table_;
  std::vector<uint64_t> build_list_;
  std::vector<BottomBuild> builds_;
  std::vector<Slot> slots_;
  std::vector<TracedInstance> traced_;
  uint64_t pieces_bytes_ = kFirstPiecesBytes;
  uint32_t capacity_ = kFirstCapacity;
  uint32_t most_ = kFirstCapacity;
  uint32_t filled_last_ = 0;
  bool pieces_marked_ = false;
  bool warned_ = false;
};

}  // namespace zarn_render::raytrace
