// Scenes of the drawn terrain: a generated hilly map with a sea under the classic camera, under a
// perspective camera, and seen low over its edge with the ground beyond the map (the skirt) fading
// into the haze. The ground shows its art unlit; uncovered pixels show a plain sky backdrop.
#include <algorithm>
#include <cmath>

#include "scene.hpp"
#include "zarn_render/sky_pass.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/sky_fixture.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/testing/terrain_scene.hpp"

namespace {

namespace testing = zarn_render::testing;
namespace camera = zarn_render::camera;

constexpr uint32_t kSide = 128;  // cells
constexpr float kMapUnits = kSide * 16.0F;

testing::TerrainFixture hills() {
  testing::MapPlan plan{.width = kSide, .height = kSide, .sea_level = 50};
  plan.ground = [](uint32_t x, uint32_t z) {
    return 62.0 + 48.0 * std::sin(x * 0.07) * std::cos(z * 0.05) + 22.0 * std::sin((x + 2.0 * z) * 0.031);
  };
  return testing::make_terrain(plan);
}

uint8_t to_srgb(float linear) {
  const float c = std::clamp(linear, 0.0F, 1.0F);
  const float s = c <= 0.0031308F ? c * 12.92F : 1.055F * std::pow(c, 1.0F / 2.4F) - 0.055F;
  return uint8_t(std::lround(s * 255.0F));
}

std::expected<zarn_render::Picture, std::string> draw(zarn_shot::Size size, const camera::Camera& view, float beyond) {
  const auto fixture = hills();
  auto scene = testing::TerrainScene::make(testing::headless_gpu(), fixture);
  if (!scene) return std::unexpected(scene.error());
  zarn_render::Frame frame = testing::terrain_frame(view, beyond);
  frame.world = {50.0F, 50.0F, kMapUnits, kMapUnits};
  frame.sky_zenith = {0.35F, 0.5F, 0.75F, 1.0F};
  std::optional<zarn_render::sky::SkirtMesh> skirt;
  if (beyond > 0.0F) {
    skirt = zarn_render::sky::SkirtMesh::create(testing::headless_gpu(), kMapUnits, kMapUnits, beyond);
  }
  (*scene)->set_frame(frame);
  const auto rect = view.scene_bounds(false, std::nullopt, 255.0F, 50.0F);
  const auto pixels = (*scene)->render(size.width, size.height, rect, skirt ? &*skirt : nullptr);
  if (!pixels) return std::unexpected(pixels.error());
  zarn_render::Picture out{std::vector<uint8_t>(std::size_t{size.width} * size.height * 4), size.width, size.height};
  for (std::size_t k = 0; k < pixels->size(); ++k) {
    const auto& p = (*pixels)[k];
    const bool ground = p[3] > 0.0F;
    const std::array<float, 3> backdrop{0.35F, 0.5F, 0.75F};
    for (std::size_t c = 0; c < 3; ++c) out.rgba[k * 4 + c] = to_srgb(ground ? p[c] : backdrop[c]);
    out.rgba[k * 4 + 3] = 255;
  }
  return out;
}

std::expected<zarn_render::Picture, std::string> render_classic(zarn_shot::Size size) {
  auto view = testing::classic_camera(size.width, size.height, {kMapUnits / 2, 60.0F, kMapUnits / 2},
                                      float(size.width) / kMapUnits * 1.1F);
  return draw(size, view, 0.0F);
}

std::expected<zarn_render::Picture, std::string> render_perspective(zarn_shot::Size size) {
  auto view = testing::horizon_camera(size.width, size.height, {kMapUnits / 2, 60.0F, kMapUnits / 2}, 0.75F, 0.9F,
                                      1800.0F);
  return draw(size, view, 0.0F);
}

std::expected<zarn_render::Picture, std::string> render_beyond(zarn_shot::Size size) {
  auto view = testing::horizon_camera(size.width, size.height, {kMapUnits / 2, 60.0F, 300.0F}, 0.3F, 0.9F, 1200.0F);
  return draw(size, view, 12000.0F);
}

const zarn_shot::Register kClassic{"terrain-classic", "a generated map's drawn ground under the classic camera",
                                   &render_classic};
const zarn_shot::Register kPerspective{"terrain-perspective", "the drawn ground under a perspective camera",
                                       &render_perspective};
const zarn_shot::Register kBeyond{"terrain-beyond", "looking over the map's north edge at the ground beyond it",
                                  &render_beyond};

}  // namespace
