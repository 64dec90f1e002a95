// The sky pass and the extended ground beyond the map's edges (perspective camera with the sky
// switch on): the "sky" pipeline that fills every background pixel with the procedural sky, the
// skirt mesh that continues the land out to the reach, and the renderer's per-frame upkeep of that
// mesh. Built with the renderer's pipelines; drawn by the battle frame. Main thread (creation on the
// loading worker).
#pragma once

#include <cstdint>
#include <optional>

#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/skirt.hpp"

namespace zarn_render::sky {

// The scene's depth buffer, which the sky tests against.
inline constexpr WGPUTextureFormat kSceneDepthFormat = WGPUTextureFormat_Depth32Float;

// The module "sky": the shared declarations, noise, the cloud layer, the sky model and the pass.
std::string sky_module_source(bool ray_traced);

class SkyPipeline {
 public:
  // The "sky" pipeline for the scene's colour format and sample count, with the frame layout as
  // group 0. A shader or pipeline the GPU layer refuses goes to its error path (an open error scope
  // or the uncaptured-error handler) and the pipeline is the invalid one.
  static SkyPipeline create(const gpu::Device& device, const gpu::BindGroupLayout& frame_layout,
                            WGPUTextureFormat colour_format, uint32_t samples = 1, bool ray_traced = false);
  // Sets the pipeline and draws the triangle; group 0 must already be bound.
  void draw(const gpu::RenderPass& pass) const;
  const gpu::RenderPipeline& pipeline() const { return pipeline_; }

 private:
  gpu::RenderPipeline pipeline_;
};

// The extended ground's mesh on the GPU: "skirt vertices" (world x, z as two f32) and "skirt
// indices" (u32), made with their contents through the memory guard.
class SkirtMesh {
 public:
  // The mesh round a map of width x height world units out to `reach`; empty (no buffers, index
  // count 0) when any of the three is not positive. Logs its vertex and triangle counts.
  static SkirtMesh create(const gpu::Gpu& gpu, float width, float height, float reach);

  // Nothing when empty; else sets the pipeline, group 1, the vertices in slot 0 and the indices and
  // draws them once.
  void draw(const gpu::RenderPass& pass, const gpu::RenderPipeline& pipeline, const gpu::BindGroup& group1) const;

  const SkirtSize& size() const { return size_; }
  uint32_t index_count() const { return index_count_; }
  uint32_t vertex_count() const { return vertex_count_; }
  const gpu::Buffer& vertices() const { return vertices_; }
  const gpu::Buffer& indices() const { return indices_; }

 private:
  gpu::Buffer vertices_;
  gpu::Buffer indices_;
  uint32_t index_count_ = 0;
  uint32_t vertex_count_ = 0;
  SkirtSize size_;
};

// The frame's skirt upkeep: drops the mesh without a terrain (`map_samples` none), keeps it while
// the map size and the reach stay the same, otherwise replaces it (none at reach 0, in space or with
// the void switch).
void update_skirt(const gpu::Gpu& gpu, std::optional<SkirtMesh>& held, std::optional<glm::uvec2> map_samples,
                  float reach, bool space, bool void_beyond);

}  // namespace zarn_render::sky
