// Test helpers for the foliage renderer: a stage that draws foliage instances through the real
// renderer and pipelines, with the real frame layout as bind group 0, into an off-screen target of
// one or several samples (resolved), and reads the picture back; and the picture tool's scene. Used
// by tests, the picture tool and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zarn_render/camera.hpp"
#include "zarn_render/foliage_gpu.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/testing/frame_fixture.hpp"

namespace zarn_render::testing {

// A frame lit by a sun from the south-east and a dim sky, seen by the camera (its matrices, eye and
// viewport); no shadows, fog or grade.
Frame foliage_frame(const camera::Camera& camera);

struct FoliageShot {
  camera::Camera camera;
  std::vector<foliage::FoliageInstance> instances;
  FrameInputs inputs;  // the frame is taken as given: fill it with foliage_frame
  foliage::Pass pass = foliage::Pass::Scene;
  std::array<double, 4> clear{0.0, 0.0, 0.0, 1.0};
  std::optional<std::array<float, 4>> sight;
  bool full_shadows = false;
};

class FoliageStage {
 public:
  // The renderer over the built-in library, or over `library` with the built-in pictures, for the
  // scene pass at `samples` samples into RGBA8: the stage, or the renderer's error.
  static std::expected<FoliageStage, std::string> make(const gpu::Gpu& gpu, uint32_t samples,
                                                       std::optional<foliage::FoliageLibrary> library = std::nullopt);
  // Prepares the instances and draws the shot's pass (the scene's pipelines at the stage's samples,
  // the others at one sample), then reads the resolved picture back.
  std::expected<Picture, std::string> shoot(const FoliageShot& shot);
  // Draws without reading back (waits for the card to finish); the frame inputs are those of the
  // first shot drawn.
  std::expected<void, std::string> draw(const FoliageShot& shot);

  foliage::FoliageRenderer& renderer() { return *renderer_; }
  gpu::GuardDevice& guard() { return *guard_; }

 private:
  FoliageStage() = default;
  std::expected<util::Target, std::string> render(const FoliageShot& shot, bool new_inputs);
  const gpu::Gpu* gpu_ = nullptr;
  uint32_t samples_ = 1;
  bool inputs_set_ = false;
  std::unique_ptr<gpu::GuardDevice> guard_;
  std::unique_ptr<FramePass> frame_;
  std::unique_ptr<foliage::FoliageRenderer> renderer_;
};

// The picture tool's "foliage" scene: one row per family (trees, bushes, rocks, crystals, vehicles
// and pipes, festive things), each model at levels 0, 1 and 2 left to right.
FoliageShot foliage_rows_shot(const foliage::FoliageRenderer& renderer, uint32_t width, uint32_t height);

}  // namespace zarn_render::testing
