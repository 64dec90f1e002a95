// The particles' depth sort on the card: for the camera and, when the water reflection is drawn, the
// mirrored camera, a far-to-near draw order of particle slots per layer, made by a 64-key block sort
// and parallel merges, every pass dispatched indirectly with sizes the simulation wrote. The
// additive layer is sorted only while flames or fireballs survive. The thread that owns the renderer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn_render/gpu_vectors.hpp"
#include "zarn_render/handles.hpp"

namespace zarn_render::gpu_particles {

struct Pool;

// One pass's parameters, at 256-byte steps of the uniform buffer.
struct SortParams {
  Vec4 depth{};
  UVec4 info{};
};
static_assert(sizeof(SortParams) == 32);

// A sort key: depth (larger is farther) and particle slot.
struct Key {
  float depth = 0.0F;
  uint32_t index = 0;
};
static_assert(sizeof(Key) == 8);
inline constexpr Key kEmptyKey{-3.402823e38F, 0xFFFFFFFFU};

inline constexpr uint32_t kSortPasses = 15;
inline constexpr uint64_t kSortRecordStride = 256;
inline constexpr uint64_t kSortViewBytes = kSortPasses * kSortRecordStride;  // 3840

// The parameter bytes of one frame: the camera's 15 records, then the reflection's when given.
std::vector<uint8_t> sort_records(uint32_t capacity, uint32_t list, const std::array<float, 4>& plane,
                                  const std::optional<std::array<float, 4>>& mirrored);

// The "particle sorting" module's source (the shared particle text and the sort text).
std::string sort_module_source();

class Sorter {
 public:
  Sorter(const gpu::Device& device, const Pool& pool);

  void prepare(const gpu::Queue& queue, uint32_t capacity, uint32_t list, const std::array<float, 4>& plane,
               const std::optional<std::array<float, 4>>& mirrored);
  void encode(const gpu::ComputePass& pass, const Pool& pool, uint32_t list) const;

  // The draw order of a view (0 camera, 1 reflection).
  const gpu::Buffer& draw_order(uint32_t view) const { return draw_orders_[view & 1U]; }
  const gpu::Buffer& keys(uint32_t which) const { return keys_[which & 1U]; }

 private:
  gpu::BindGroupLayout layout_;
  std::array<gpu::ComputePipeline, 2> pipelines_;
  gpu::Buffer params_;
  std::array<gpu::Buffer, 2> keys_;
  std::array<gpu::Buffer, 2> draw_orders_;
  std::array<gpu::BindGroup, 8> groups_;
  bool reflection_ = false;
};

}  // namespace zarn_render::gpu_particles
