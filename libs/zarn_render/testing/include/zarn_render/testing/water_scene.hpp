// The water drawn headless through its real pipelines over the drawn terrain: the terrain scene in
// the scene's colour format, the scene copy and the wake map, the wakes, and the "water" pass with
// the reflection's placeholder group. Used by the water tests, the picture tool and the benchmarks.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn_render/camera.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/reflection.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/testing/terrain_scene.hpp"
#include "zarn_render/testing/unit_fixture.hpp"
#include "zarn_render/wakes.hpp"
#include "zarn_render/water_surface.hpp"

namespace zarn_render::testing {

class WaterFixture {
 public:
  // Everything for `fixture`'s map (which must have water); the GPU layer's message on a refusal.
  static std::expected<std::unique_ptr<WaterFixture>, std::string> make(const gpu::Gpu& gpu,
                                                                        const TerrainFixture& fixture);

  // One frame: the ground, then the wakes into the wake map, then the water surface with
  // `pipeline` (0 "water", 2 "lava heat"), read back as floats. `skip_ground` leaves the ground
  // out of the colour (the depth still holds it), so the water's own output is read.
  std::expected<std::vector<Rgba>, std::string> render(uint32_t width, uint32_t height, const Frame& frame,
                                                       const camera::GroundRect& rect,
                                                       std::span<const wakes::WakePoint> points = {},
                                                       std::span<const wakes::WakeTrack> tracks = {},
                                                       size_t pipeline = 0, bool skip_ground = false);
  // The wake map of the last frame, read back as floats.
  std::expected<std::vector<Rgba>, std::string> read_wake_map() const;

  water::WaterSurface& surface() { return *surface_; }
  wakes::WakeRenderer& wakes() { return *wakes_; }

 private:
  explicit WaterFixture(const gpu::Gpu& gpu) : gpu_(&gpu) {}
  const gpu::Gpu* gpu_;
  std::unique_ptr<TerrainScene> terrain_;
  std::optional<water::WaterSurface> surface_;
  std::optional<water::WaterPipeline> pipeline_;
  std::optional<water::WaterScene> scene_;
  std::optional<wakes::WakeRenderer> wakes_;
  std::optional<reflection::Reflections> reflections_;
};

}  // namespace zarn_render::testing
