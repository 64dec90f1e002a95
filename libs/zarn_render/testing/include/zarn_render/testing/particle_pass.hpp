// The GPU particles drawn headless: one render pass over a colour and a Depth32Float target with the
// frame group as group 0 and the particle layers asked for, alpha-blended first. Used by the
// particle tests, the picture tool and the benchmarks.
#pragma once

#include "zarn_render/gpu_particles.hpp"
#include "zarn_render/handles.hpp"

namespace zarn_render::testing {

struct ParticleLayers {
  bool alpha = true;
  bool additive = true;
};

// Clears colour to 0 and depth to 1 when `clear`, else keeps what they hold.
void encode_particle_pass(const gpu::CommandEncoder& encoder, const gpu::TextureView& colour,
                          const gpu::TextureView& depth, bool clear, const gpu::BindGroup& frame_group,
                          const gpu_particles::GpuParticles& particles, ParticleLayers layers = {});

}  // namespace zarn_render::testing
