// The point lights on the card: the "point lights" and "point light grid" storage buffers (bindings 3
// and 4 of the frame bind group), both of fixed size, and the frame's step that bins the renderer's
// lights over the ground the camera sees and writes them there. Main thread.
#pragma once

#include <span>

#include "zarn_render/camera.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/lights.hpp"
#include "zarn_render/memory_guard.hpp"

namespace zarn_render::lights {

struct LightBuffers {
  // kLightBufferBytes: the PointLightGpu records.
  gpu::Buffer lights;
  // kGridBufferBytes: the light grid's words.
  gpu::Buffer grid;
};

// Both buffers, zeroed, with storage and copy-destination usage, made through the memory guard's
// checked creation (a refusal is logged and leaves an unusable buffer that the GPU layer reports).
LightBuffers make_light_buffers(gpu::GuardDevice& device);

// Writes the grid's records and words to the start of the two buffers. A grid without lights writes
// nothing: its light count 0 in the frame uniform makes every shader skip the lights, so stale
// contents are never read. A refused write goes to the GPU layer's error handler and the frame goes on.
void write_light_grid(const gpu::Queue& queue, const LightBuffers& buffers, const LightGrid& grid);

// The frame's step: the grid of `lights` over lit_rect(camera), written to the buffers. The grid gives
// the frame uniform its two light-grid fields.
LightGrid upload_lights(const gpu::Queue& queue, const LightBuffers& buffers, const camera::Camera& camera,
                        std::span<const PointLight> lights);

}  // namespace zarn_render::lights
