// Scenes of the foliage renderer: one row per family of the built-in library (trees, plants, rocks,
// crystals, vehicles and pipes, festive things), each model at levels of detail 0, 1 and 2 from
// left to right, drawn through the real foliage pipelines at four samples.
#include "scene.hpp"
#include "zarn_render/testing/foliage_stage.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

namespace testing = zarn_render::testing;

constexpr uint32_t kSamples = 4;

std::expected<zarn_render::Picture, std::string> render_foliage(zarn_shot::Size size) {
  auto stage = testing::FoliageStage::make(testing::headless_gpu(), kSamples);
  if (!stage) return std::unexpected(stage.error());
  return stage->shoot(testing::foliage_rows_shot(stage->renderer(), size.width, size.height));
}

const zarn_shot::Register kFoliage{"foliage", "the foliage library: a row per family at levels 0, 1 and 2",
                                   &render_foliage};

}  // namespace
