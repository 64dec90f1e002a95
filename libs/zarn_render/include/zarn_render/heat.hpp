// Heat haze: soft columns of hot air over explosions, fires and lava, written only into the alpha
// channel of the scene's HDR target (the composite turns it into a drifting distortion), depth tested
// against the scene, last in the translucent sequence. The thread that owns the renderer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zarn_render/gpu_vectors.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/instance_buffer.hpp"

namespace zarn_render::heat {

struct HeatSource {
  // The point the hot air rises from.
  std::array<float, 3> position{};
  float radius = 0.0F;
  float strength = 0.0F;
};

// One column on the GPU: xyz the source and w the radius; x the strength.
struct HeatInstance {
  Vec4 pos_radius{};
  Vec4 params{};
};
static_assert(sizeof(HeatInstance) == 32);

inline constexpr size_t kMostColumns = 512;
inline constexpr uint64_t kHeatFirstRoom = 64;
inline constexpr uint32_t kHeatVertices = 6;

// The columns drawn of the sources: those with a finite position and a finite radius and strength
// above 0; of more than kMostColumns the kMostColumns with the largest radius x strength (in no
// particular order).
std::vector<HeatInstance> heat_columns(std::span<const HeatSource> sources);

class HeatRenderer : public effects::InstancedRenderer {
 public:
  HeatRenderer(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout, WGPUTextureFormat format,
               uint32_t samples);

  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const HeatSource> sources);
  void draw(const gpu::RenderPass& pass) const;
};

}  // namespace zarn_render::heat
