// Strategic icons: for each unit the game wants marked, a small shape of a fixed size in pixels round
// the unit's projected position, filled with its colour inside a dark outline, drawn after the
// composite on the finished picture (no depth: icons show over hills and buildings). The thread that
// owns the renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "zarn_render/gpu_vectors.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/instance_buffer.hpp"

namespace zarn_render::icons {

// Shape numbers; any other number draws a disc.
enum IconShape : uint32_t {
  kDisc = 0,
  kRoundedSquare = 1,
  kTriangle = 2,
  kDiamond = 3,
  kStar = 4,
  kHexagon = 5,
  kRing = 6,
  kFrameWithDot = 7,
  kRingWithDot = 8,
};

struct IconUniform {
  Mat4 view_proj{};
  // x, y the target's size in pixels; z, w 0.
  Vec4 target_size{};
};
static_assert(sizeof(IconUniform) == 80);

struct IconInstance {
  // xyz world position; w size in pixels.
  Vec4 pos_size{};
  // rgb linear colour; a opacity.
  Vec4 color{};
  // x the shape number; y, z, w 0.
  UVec4 shape{};
};
static_assert(sizeof(IconInstance) == 48);
static_assert(offsetof(IconInstance, shape) == 32);

inline constexpr uint64_t kIconFirstRoom = 1024;
inline constexpr uint32_t kIconVertices = 4;

class IconRenderer {
 public:
  IconRenderer(const gpu::Device& device, WGPUTextureFormat format);

  void prepare(const gpu::Device& device, const gpu::Queue& queue, std::span<const IconInstance> icons,
               const Mat4& view_proj, uint32_t width, uint32_t height);
  // Opens the pass "icons" on the target (keeping what is there) and draws every icon; with none it
  // does nothing.
  void draw(const gpu::CommandEncoder& encoder, const gpu::TextureView& target) const;

  uint32_t count() const { return instances_.count(); }
  uint64_t room() const { return instances_.room(); }

 private:
  gpu::Buffer uniform_;
  gpu::BindGroup group_;
  gpu::RenderPipeline pipeline_;
  effects::InstanceBuffer instances_;
};

}  // namespace zarn_render::icons
