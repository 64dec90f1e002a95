// Test helpers for the world-effect renderers: a small scene of a colour target and a 32-bit float
// depth target, the real "frame layout" as bind group 0 over a frame uniform the caller fills (ground
// map black, everything in sight, no lights), passes that run a caller's draws, and cameras.
// Used by tests, the picture tool and benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/mat4x4.hpp>
#include <optional>
#include <vector>

#include "zarn_render/frame.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/testing/frame_fixture.hpp"

namespace zarn_render::testing {

// A Frame seeing through `view_proj` from `eye` (w 1: perspective) over a viewport of width x height,
// lit by a sun from above, with the heat haze at full strength.
Frame effect_frame(const glm::mat4& view_proj, const glm::vec4& eye, uint32_t width, uint32_t height);

class EffectScene {
 public:
  EffectScene(const gpu::Gpu& gpu, uint32_t width, uint32_t height, WGPUTextureFormat format);

  const gpu::BindGroupLayout& frame_layout() const { return layout_; }
  // Uploads the frame uniform and makes the frame bind group; `ground` replaces the black ground map.
  void set_frame(const Frame& frame, const std::optional<Texels8>& ground = std::nullopt);

  enum class Depth { kClear, kKeep, kReadOnly };
  // Records and submits one pass on the colour and depth targets: the colour cleared to `clear` (kept
  // when none), the depth cleared to 1, kept or bound read only, group 0 set, then `draw`.
  void pass(const std::function<void(const gpu::RenderPass&)>& draw, std::optional<WGPUColor> clear,
            Depth depth = Depth::kClear) const;
  // Clears the depth target to 1 and writes `depth` where the pixel's x is at least `from_x` (the
  // colour is kept).
  void depth_plate(float depth, uint32_t from_x) const;

  // The colour target's texels (4 bytes each, rows from the top).
  std::vector<uint8_t> colour() const;
  const util::Target& colour_target() const { return colour_; }
  const util::Target& depth_target() const { return depth_; }
  uint32_t width() const { return colour_.width(); }
  uint32_t height() const { return colour_.height(); }

 private:
  const gpu::Gpu* gpu_;
  util::Target colour_;
  util::Target depth_;
  gpu::BindGroupLayout layout_;
  gpu::BindGroup group_;
  gpu::BindGroupLayout plate_layout_;
  gpu::RenderPipeline plate_;
  // What the group binds, kept alive with it.
  std::vector<gpu::Buffer> buffers_;
  std::vector<util::Target> textures_;
  std::vector<gpu::Sampler> samplers_;
};

}  // namespace zarn_render::testing
