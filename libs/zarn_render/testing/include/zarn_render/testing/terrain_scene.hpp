// The terrain drawn headless through its real pipelines: a map's GPU data, the ground detail
// materials, the terrain pipelines and the frame group over a caller's frame uniform; culled with a
// ground rectangle and drawn (with the skirt round the map when asked) into an off-screen target.
// Used by the terrain tests, the picture tool and the benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_render/camera.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/sky_pass.hpp"
#include "zarn_render/terrain_detail_gpu.hpp"
#include "zarn_render/terrain_gpu.hpp"
#include "zarn_render/terrain_pipeline.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace zarn_render::testing {

// The frame uniform's camera fields for `camera` (matrices, eye, the perspective flag; the sky and
// the ground beyond the map on when `beyond` is positive, reaching that far), sun overhead.
Frame terrain_frame(const camera::Camera& camera, float beyond = 0.0F);

// The classic camera over world point `target` at `zoom` pixels a unit.
camera::Camera classic_camera(uint32_t width, uint32_t height, glm::vec3 target, float zoom);

// Evaluates `fn case_value(index: u32) -> vec4<f32>` (in `cases`) for indices 0 .. count - 1 with the
// terrain text of `far_land` over `terrain`'s bind group and `frame`; with `detail`, also over its
// bind group 2 and the ground shading texts. The compiler's or the GPU layer's message on a refusal.
std::expected<std::vector<Rgba>, std::string> evaluate_terrain_cases(const gpu::Gpu& gpu, const terrain::TerrainGpu& terrain,
                                                                     const Frame& frame, std::string_view cases,
                                                                     uint32_t count, bool far_land = false,
                                                                     const terrain_detail::TerrainDetail* detail = nullptr);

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
  // The same through the water's reflection pipeline (the chunks above the sea in the rectangle).
  std::expected<std::vector<Rgba>, std::string> render_reflection(uint32_t width, uint32_t height,
                                                                  const camera::GroundRect& rect);

  terrain::TerrainGpu& terrain() { return *terrain_; }
  terrain_detail::TerrainDetail& detail() { return *detail_; }
  const FrameBindings& bindings() const { return bindings_; }
  const terrain::TerrainPipeline& pipeline() const { return pipeline_; }

 private:
  std::expected<std::vector<Rgba>, std::string> draw(uint32_t width, uint32_t height,
                                                     const std::function<void(const gpu::CommandEncoder&,
                                                                              const Target&, const util::Target&)>& encode);
  explicit TerrainScene(const gpu::Gpu& gpu) : gpu_(&gpu), bindings_(gpu, false) {}
  const gpu::Gpu* gpu_;
  FrameBindings bindings_;
  std::optional<terrain_detail::TerrainDetail> detail_;
  terrain::TerrainPipeline pipeline_;
  std::optional<terrain::TerrainGpu> terrain_;
};

}  // namespace zarn_render::testing
