// The terrain drawn headless through its real pipelines: a map's GPU data, the ground detail
// materials, the terrain pipelines and the frame group over a caller's frame uniform; culled with a
// ground rectangle and drawn (with the skirt round the map when asked) into an off-screen target.
// Used by the terrain tests, the picture tool and the benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn_render/camera.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/sky_pass.hpp"
#include "zarn_render/terrain_detail_gpu.hpp"
#include "zarn_render/terrain_gpu.hpp"
#include "zarn_render/terrain_pipeline.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace zarn_render::testing {

// The frame uniform's camera fields for `camera` (matrices, eye, the perspective flag; the sky and
// the ground beyond the map on when `beyond` is positive, reaching that far), sun overhead.
Frame terrain_frame(const camera::Camera& camera, float beyond = 0.0F);

// The classic camera over world point `target` at `zoom` pixels a unit.
camera::Camera classic_camera(uint32_t width, uint32_t height, glm::vec3 target, float zoom);

class TerrainScene {
 public:
  // Everything for `fixture`'s map, drawing into targets of `format`; the compiler's or the GPU
  // layer's message on a refusal.
  static std::expected<std::unique_ptr<TerrainScene>, std::string> make(
      const gpu::Gpu& gpu, const TerrainFixture& fixture, WGPUTextureFormat format = WGPUTextureFormat_RGBA32Float);

  void set_frame(const Frame& frame) { bindings_.set_inputs({.frame = frame}); }
  // Culls for the rectangle and records one pass clearing `colour` to (0, 0, 0, 0) and depth to 1,
  // drawing the ground (and the skirt when given).
  void encode(const gpu::CommandEncoder& encoder, const gpu::TextureView& colour, const gpu::TextureView& depth,
              const camera::GroundRect& rect, const sky::SkirtMesh* skirt = nullptr);
  // One frame of width x height drawn into an RGBA16Float target and read back as floats.
  std::expected<std::vector<Rgba>, std::string> render(uint32_t width, uint32_t height,
                                                       const camera::GroundRect& rect,
                                                       const sky::SkirtMesh* skirt = nullptr);

  terrain::TerrainGpu& terrain() { return *terrain_; }
  const FrameBindings& bindings() const { return bindings_; }
  const terrain::TerrainPipeline& pipeline() const { return pipeline_; }

 private:
  explicit TerrainScene(const gpu::Gpu& gpu) : gpu_(&gpu), bindings_(gpu, false) {}
  const gpu::Gpu* gpu_;
  FrameBindings bindings_;
  std::optional<terrain_detail::TerrainDetail> detail_;
  terrain::TerrainPipeline pipeline_;
  std::optional<terrain::TerrainGpu> terrain_;
};

}  // namespace zarn_render::testing
