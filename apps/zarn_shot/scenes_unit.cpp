// Scenes of the model shader without the model renderer: flat quads seen from straight above
// through the "unit" module and a hand-filled model group, lit in the Solvane style. "unit-liveries"
// shows the ten livery patterns, one per column, with trim along the quads' edges and wear rising
// from column to column (none, 0.33, 0.67, 1).
#include <algorithm>
#include <cmath>

#include "scene.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/unit_fixture.hpp"

namespace {

namespace testing = zarn_render::testing;

uint8_t srgb_byte(float linear) {
  const float c = std::clamp(linear, 0.0F, 1.0F);
  const float s = c <= 0.0031308F ? c * 12.92F : 1.055F * std::pow(c, 1.0F / 2.4F) - 0.055F;
  return static_cast<uint8_t>(std::lround(s * 255.0F));
}

std::expected<zarn_render::Picture, std::string> render_liveries(zarn_shot::Size size) {
  constexpr uint32_t kColumns = 10;
  constexpr uint32_t kRows = 4;
  auto rig = testing::UnitRig::make(testing::headless_gpu(), {.samples = 4}, size.width, size.height);
  if (!rig) {
    return std::unexpected(rig.error());
  }
  rig->set_frame(testing::livery_grid_frame(kColumns, kRows));
  rig->set_models(testing::livery_grid(kColumns, kRows, true));
  auto texels = rig->render();
  if (!texels) {
    return std::unexpected(texels.error());
  }
  zarn_render::Picture picture;
  picture.width = size.width;
  picture.height = size.height;
  picture.rgba.reserve(texels->size() * 4);
  for (const auto& t : *texels) {
    picture.rgba.insert(picture.rgba.end(), {srgb_byte(t[0]), srgb_byte(t[1]), srgb_byte(t[2]), 255});
  }
  return picture;
}

const zarn_shot::Register kLiveries{"unit-liveries", "the model shader's ten livery patterns on lit quads",
                                    &render_liveries};

}  // namespace
