// The GPU particle system: every loose particle of a battle (sparks, embers, glows, flames, dust,
// smoke, flying dirt, spray, fireballs and rain) lives on the card. The battle effects queue bursts;
// each frame `prepare` turns the queued bursts into GPU records, `encode` records the compute pass
// that emits, moves, compacts and sorts the particles, and `draw_with` draws one of the two layers
// (additive light, alpha-blended billows). The CPU reads back only a small statistics record, three
// frames late, that tells when the system has gone quiet.
//
// The CPU side (records packed as bytes, the burst queue and the emission plan, the billow texture)
// needs no device. The thread that owns the renderer.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn_render/gpu_particles/sort.hpp"
#include "zarn_render/gpu_vectors.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/terrain.hpp"

namespace zarn_render::gpu_particles {

enum class ParticleKind : uint32_t {
  Spark = 0,
  Ember = 1,
  Glow = 2,
  Fire = 3,
  Dust = 4,
  Smoke = 5,
  Dirt = 6,
  Spray = 7,
  Fireball = 8,
  Rain = 9,
};

// Whether particles of that kind code are drawn in the additive layer.
bool kind_additive(uint32_t kind);

// One queued burst, as the battle effects describe it.
struct ParticleBurst {
  // The colour its particles turn to over their life (linear RGB).
  std::optional<std::array<float, 3>> end_color;
  uint32_t kind = 0;
  uint32_t count = 0;
  std::array<float, 3> centre{};
  float radius = 0.0F;
  // Vertical scale of the emission ball.
  float squash = 1.0F;
  // Direction of flight; all zero = outward from the centre.
  std::array<float, 3> direction{};
  // Half angle of the cone of directions, radians.
  float cone = 0.0F;
  std::array<float, 2> speed{};
  std::array<float, 3> velocity{};
  std::array<float, 2> life{};
  // Diameter at birth and at death.
  std::array<float, 2> size{};
  // rgb; a = brightness (additive kinds) or opacity (alpha-blended kinds).
  std::array<float, 4> color{};
  float gravity = 0.0F;
  float drag = 0.0F;
  float spread = 0.0F;
  float delay = 0.0F;
  bool collide = false;
  bool ground_paint = false;
  bool cold = false;
  bool speck = false;
};

// Burst flags of GpuBurst::info.z, above the kind byte.
inline constexpr uint32_t kFlagCollide = 256;
inline constexpr uint32_t kFlagGroundPaint = 512;
inline constexpr uint32_t kFlagCold = 1024;
inline constexpr uint32_t kFlagSpeck = 2048;
inline constexpr uint32_t kFlagEndColor = 4096;

// The GPU copy of a burst ("particle bursts").
struct GpuBurst {
  Vec4 pos{};
  Vec4 dir{};
  Vec4 vel{};
  Vec4 speed_life{};
  Vec4 size_phys{};
  Vec4 color{};
  UVec4 info{};
  Vec4 extra{};
};
static_assert(sizeof(GpuBurst) == 128);

// One particle ("particles").
struct GpuParticle {
  std::array<float, 3> pos{};
  float age = 0.0F;
  std::array<float, 3> vel{};
  float life = 0.0F;
  UVec4 data{};
  UVec4 look{};
};
static_assert(sizeof(GpuParticle) == 64);

// This frame's parameters ("particle params").
struct GpuParams {
  Vec4 step{};
  UVec4 counts{};
  UVec4 state{};
  Vec4 wind{};
};
static_assert(sizeof(GpuParams) == 64);

// The pool's bookkeeping ("particle counters"), sixteen words.
struct GpuCounters {
  uint32_t emitted = 0;
  uint32_t free = 0;
  float pressure = 0.0F;
  uint32_t live = 0;
  uint32_t last_emitted = 0;
  uint32_t covered = 0;
  std::array<uint32_t, 2> pad0{};
  std::array<uint32_t, 2> front{};
  std::array<uint32_t, 2> back{};
  std::array<uint32_t, 2> total{};
  std::array<uint32_t, 2> pad1{};
};
static_assert(sizeof(GpuCounters) == 64);

// The GPU-written dispatch and draw arguments ("particle indirect").
struct Indirect {
  UVec4 dispatch{};
  std::array<uint32_t, 8> additive{};
  std::array<uint32_t, 8> alpha{};
  std::array<UVec4, 15> sorting{};
};
static_assert(sizeof(Indirect) == 320);
inline constexpr uint64_t kAdditiveDrawOffset = 16;
inline constexpr uint64_t kAlphaDrawOffset = 48;
inline constexpr uint64_t kSortingOffset = 80;

// Whether a burst is kept: a count above 0, a longest life above 0 and every number finite.
bool burst_valid(const ParticleBurst& burst);
// The GPU record of a burst whose particles are `first` .. first + count - 1 of this frame.
GpuBurst pack_burst(const ParticleBurst& burst, uint32_t first, uint32_t count);

// The most bursts kept queued, and taken per frame.
inline constexpr size_t kMaxQueuedBursts = 32768;
inline constexpr size_t kMaxBurstsPerFrame = 8192;
// Appends the valid bursts and keeps only the newest kMaxQueuedBursts.
void queue_bursts(std::deque<ParticleBurst>& queue, std::span<const ParticleBurst> bursts);

// The pool capacity for a wanted budget: at least 1024, at most 1048576, a multiple of 64.
uint32_t capacity_for(uint32_t budget);
inline constexpr uint32_t kDefaultBudget = 262144;
inline constexpr uint32_t kRoundingSeed = 0x9E3779B9U;
// Advances the 32-bit xorshift state and gives it.
uint32_t xorshift(uint32_t& state);
// The frame's random seed.
uint32_t frame_seed(uint32_t frame);

// This frame's emission: the records and the particles they ask for.
struct Emission {
  std::vector<GpuBurst> records;
  uint32_t particles = 0;
};
// Takes the first min(queued, kMaxBurstsPerFrame) bursts off the queue and gives their records,
// scaled by `density` (1 when not finite, negative = 0) and, when they ask for more than half the
// pool, all by one factor, rounded stochastically with `rounding`.
Emission plan_emission(std::deque<ParticleBurst>& queue, float density, uint32_t capacity, uint32_t& rounding);

// The billow texture: 256 x 256 single bytes (four 128 x 128 shapes in a 2 x 2 grid) and its
// rounded box mips down to 16 x 16.
inline constexpr uint32_t kBillowSide = 256;
inline constexpr uint32_t kBillowLevels = 5;
std::vector<terrain::ByteLevel> billow_texture();

// The "particle simulation" module's source (noise, the shared particle text, the compute text).
std::string simulation_module_source();
// The "particle draw" module's source (the frame's common text and the ray-tracing text in use first).
std::string draw_module_source();

// What the last statistics readback reported.
struct Statistics {
  uint32_t live = 0;
  uint32_t last_emitted = 0;
  uint32_t capacity = 0;
};

// The pool of one capacity.
struct Pool {
  Pool(const gpu::Device& device, uint32_t capacity);
  uint32_t capacity = 0;
  std::array<gpu::Buffer, 2> lists;
  gpu::Buffer counters;
  gpu::Buffer indirect;
  gpu::Buffer indices;
};

// Parameters of one frame's `prepare`.
struct PrepareInput {
  float dt = 0.0F;
  // The sea or lava surface's height, none without one.
  std::optional<float> liquid;
  std::array<float, 4> plane{};
  std::optional<std::array<float, 4>> mirrored;
};

class GpuParticles {
 public:
  // Builds the layouts, the two modules and their pipelines (no draw pipelines without
  // `vertex_storage`: an error is logged once and nothing is drawn), the billow texture, a first pool
  // of 1024 particles with its sorter and the bind groups. `instance` serves the readback's
  // non-blocking poll.
  GpuParticles(const gpu::Instance& instance, const gpu::Device& device, const gpu::Queue& queue,
               const gpu::BindGroupLayout& frame_layout, WGPUTextureFormat colour_format, uint32_t samples,
               bool vertex_storage = true);
  GpuParticles(const GpuParticles&) = delete;
  GpuParticles& operator=(const GpuParticles&) = delete;

  // The map's ground: its height texture (red = height / 255 per 16-unit cell) and, when given, its
  // tile-average colours. Drops queued bursts and the particles alive, and ignores readbacks in
  // flight.
  void set_ground(const gpu::Device& device, const gpu::TextureView& heights,
                  const std::optional<gpu::TextureView>& colours);
  // Queues bursts for the next frame.
  void bursts(std::span<const ParticleBurst> bursts) { queue_bursts(queued_, bursts); }
  // Forgets the queued bursts (a frame that is not drawn).
  void drop_bursts() { queued_.clear(); }
  // Plans and uploads the frame; whether the particle passes run.
  bool prepare(const gpu::Device& device, const gpu::Queue& queue, const PrepareInput& input);
  // Records the compute pass "particles" (nothing when not running).
  void encode(const gpu::CommandEncoder& encoder, const WGPUPassTimestampWrites* timestamps = nullptr);
  // Draws one layer into an open render pass whose group 0 is the frame group; view 0 camera, 1
  // reflection.
  void draw_with(const gpu::RenderPass& pass, bool additive, const gpu::RenderPipeline& pipeline,
                 uint32_t view) const;
  // After the frame's submission: maps the pending statistics slot and swaps the lists.
  void after_submit();

  // Settings the renderer fills.
  uint32_t budget = kDefaultBudget;
  float density = 1.0F;
  std::array<float, 2> wind{};
  float soft_fade = 12.0F;
  bool reduce_flashes = false;

  // The four pipelines: additive, alpha, additive reflection, alpha reflection (invalid without
  // vertex storage).
  const gpu::RenderPipeline& additive_pipeline() const { return draw_pipelines_[0]; }
  const gpu::RenderPipeline& alpha_pipeline() const { return draw_pipelines_[1]; }
  const gpu::RenderPipeline& additive_reflection_pipeline() const { return draw_pipelines_[2]; }
  const gpu::RenderPipeline& alpha_reflection_pipeline() const { return draw_pipelines_[3]; }

  // State, for the frame's bookkeeping and tests.
  uint32_t capacity() const { return pool_ ? pool_->capacity : 0; }
  uint32_t simulated_list() const { return list_; }
  uint32_t emitting() const { return emitting_; }
  bool running() const { return running_; }
  bool active() const { return active_; }
  size_t queued() const { return queued_.size(); }
  const Statistics& statistics() const { return statistics_; }
  const Pool& pool() const { return *pool_; }
  const Sorter& sorter() const { return *sorter_; }
  const gpu::Texture& billow_texture() const { return billows_; }

 private:
  enum SlotState : uint8_t { kIdle = 0, kMapping = 1, kMapped = 2, kFailed = 3 };
  struct Readback {
    gpu::Buffer buffer;
    std::shared_ptr<std::atomic<uint8_t>> state;
    uint64_t frame = 0;
  };

  void make_groups(const gpu::Device& device);
  void read_statistics();

  gpu::Instance instance_;
  gpu::Device device_;
  bool vertex_storage_ = true;
  gpu::BindGroupLayout simulation_layout_;
  gpu::BindGroupLayout control_layout_;
  gpu::BindGroupLayout draw_layout_;
  gpu::Buffer params_;
  gpu::Buffer bursts_buffer_;
  uint64_t bursts_bytes_ = 0;
  gpu::Texture billows_;
  gpu::TextureView billows_view_;
  gpu::Sampler billow_sampler_;
  gpu::Sampler ground_sampler_;
  gpu::Texture placeholder_;
  gpu::TextureView heights_;
  gpu::TextureView colours_;
  std::array<gpu::ComputePipeline, 4> compute_;
  std::array<gpu::RenderPipeline, 4> draw_pipelines_;
  std::unique_ptr<Pool> pool_;
  std::unique_ptr<Sorter> sorter_;
  std::array<gpu::BindGroup, 2> simulation_groups_;
  gpu::BindGroup control_group_;
  std::array<gpu::BindGroup, 4> draw_groups_;
  std::array<Readback, 3> readbacks_;

  std::deque<ParticleBurst> queued_;
  uint32_t list_ = 0;
  uint32_t emitting_ = 0;
  uint32_t bursts_this_frame_ = 0;
  uint64_t frame_ = 0;
  uint64_t last_emission_ = 0;
  uint64_t last_read_ = 0;
  Statistics statistics_;
  uint32_t rounding_ = kRoundingSeed;
  float clock_ = 0.0F;
  uint32_t cursor_ = 0;
  std::optional<uint32_t> pending_;
  bool reset_pending_ = true;
  bool active_ = false;
  bool running_ = false;
};

}  // namespace zarn_render::gpu_particles
