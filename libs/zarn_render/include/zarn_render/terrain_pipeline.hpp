// The terrain's pipelines: the "terrain layout" bind group layout (bind group 1 of the terrain, water
// and effect shaders), which the terrain's GPU data builds its bind group against. Made once with the
// renderer's GPU set-up, on the thread that owns the renderer.
#pragma once

#include "zarn_render/handles.hpp"

namespace zarn_render::terrain {

class TerrainPipeline {
 public:
  // The "terrain layout": ten single bindings (0-6, 9, 11, 12), no dynamic offsets. A refusal goes
  // to the GPU layer's error handling and gives an invalid layout.
  static gpu::BindGroupLayout bind_group_layout(const gpu::Device& device);
};

}  // namespace zarn_render::terrain
