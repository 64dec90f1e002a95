// Scenes of the shaded ground seen up close under a perspective camera with the high-definition finish:
// the same generated map under each kind of world (one strip a world, top to bottom: temperate, desert,
// ice, lava, urban metal, moon), cliffs a cell high as rock and as metal walls, and grass, sand and
// snow moving in the wind. Uncovered pixels show a plain sky backdrop.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "scene.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/sky_fixture.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/testing/terrain_scene.hpp"

namespace {

namespace testing = zarn_render::testing;
namespace camera = zarn_render::camera;

constexpr uint32_t kSide = 64;  // cells
constexpr float kMapUnits = kSide * 16.0F;
constexpr std::array<float, 3> kBackdrop{0.35F, 0.5F, 0.75F};

uint8_t to_srgb(float linear) {
  const float c = std::clamp(linear, 0.0F, 1.0F);
  const float s = c <= 0.0031308F ? c * 12.92F : 1.055F * std::pow(c, 1.0F / 2.4F) - 0.055F;
  return uint8_t(std::lround(s * 255.0F));
}

// The lit frame of a close view: a morning sun, sky light, the finish and the engine's own style.
zarn_render::Frame shading_frame(const camera::Camera& view, float sea) {
  zarn_render::Frame frame = testing::terrain_frame(view, 6000.0F);
  frame.world = {2.0F, sea, kMapUnits, kMapUnits};
  frame.sky[2] = 20000.0F;  // the haze of a far horizon, not of this close view's far plane
  frame.sun_dir = {0.55F, 0.62F, 0.56F, 1.6F};
  frame.sun_color = {1.0F, 0.95F, 0.88F, 0.35F};
  frame.ambient = {0.25F, 0.28F, 0.34F, 0.0F};
  frame.daylight = {1.0F, 1.0F, 1.0F, 0.0F};
  frame.night = {0.18F, 0.2F, 0.24F, 0.0F};
  frame.sky_zenith = {kBackdrop[0], kBackdrop[1], kBackdrop[2], 1.0F};
  frame.ground_bounce = {0.25F, 0.25F, 0.2F, 0.5F};
  frame.detail = {1.0F, 0.0F, 0.0F, 0.0F};
  frame.ao = {0.0F, 0.0F, 0.0F, 1.0F};
  return frame;
}

struct Strip {
  std::string_view world;
  glm::vec3 target;
  float pitch;
  float distance;
};

// The strips drawn one under another, each through its own world and camera; `adjust` changes the
// frame (wind, rain) of every strip.
template <typename Adjust>
std::expected<zarn_render::Picture, std::string> draw_strips(zarn_shot::Size size, const testing::TerrainFixture& fixture,
                                                             float sea, const std::vector<Strip>& strips, Adjust adjust) {
  auto scene = testing::TerrainScene::make(testing::headless_gpu(), fixture);
  if (!scene) return std::unexpected(scene.error());
  zarn_render::Picture out{std::vector<uint8_t>(std::size_t{size.width} * size.height * 4), size.width, size.height};
  const uint32_t rows = std::max<uint32_t>(size.height / uint32_t(strips.size()), 1);
  for (std::size_t s = 0; s < strips.size(); ++s) {
    const uint32_t top = uint32_t(s) * rows;
    const uint32_t height = s + 1 == strips.size() ? size.height - top : rows;
    const auto view = testing::horizon_camera(size.width, height, strips[s].target, strips[s].pitch, 0.9F, strips[s].distance);
    const auto chosen = (*scene)->detail().set_world(testing::headless_gpu().queue(), strips[s].world, {1.0F, 1.0F, 1.0F}, 0.1F);
    zarn_render::Frame frame = shading_frame(view, sea);
    frame.world_grade = chosen.grade;
    adjust(frame);
    (*scene)->set_frame(frame);
    const auto pixels = (*scene)->render(size.width, height, view.scene_bounds(false, std::nullopt, 255.0F, 50.0F));
    if (!pixels) return std::unexpected(pixels.error());
    for (std::size_t k = 0; k < pixels->size(); ++k) {
      const auto& p = (*pixels)[k];
      const std::size_t at = (std::size_t{top} * size.width + k) * 4;
      for (std::size_t c = 0; c < 3; ++c) out.rgba[at + c] = to_srgb(p[3] > 0.0F ? p[c] : kBackdrop[c]);
      out.rgba[at + 3] = 255;
    }
  }
  return out;
}

testing::TerrainFixture rolling() {
  testing::MapPlan plan{.width = kSide, .height = kSide, .sea_level = 40};
  plan.ground = [](uint32_t x, uint32_t z) {
    return 70.0 + 40.0 * std::sin(x * 0.19) * std::cos(z * 0.13) + 18.0 * std::sin((x + 2.0 * z) * 0.07);
  };
  return testing::make_terrain(plan);
}

std::expected<zarn_render::Picture, std::string> render_worlds(zarn_shot::Size size) {
  const glm::vec3 target{kMapUnits * 0.55F, 80.0F, kMapUnits * 0.5F};
  std::vector<Strip> strips;
  for (std::string_view world : {"Green Planet", "Desert Dunes", "Frozen Ice", "Lava", "Urban Metal", "Lunar Moon"}) {
    strips.push_back({world, target, 0.8F, 140.0F});
  }
  return draw_strips(size, rolling(), 40.0F, strips, [](zarn_render::Frame&) {});
}

std::expected<zarn_render::Picture, std::string> render_walls(zarn_shot::Size size) {
  // Terraces a cell high: steps of 64 units every eight cells, rising toward the north, with
  // the faces turned toward the camera south of them.
  testing::MapPlan plan{.width = kSide, .height = kSide};
  plan.ground = [](uint32_t x, uint32_t z) {
    const double step = 160.0 - 64.0 * std::floor((z + (x / 16) % 3) / 8.0);
    return std::clamp(step, 20.0, 250.0);
  };
  const auto fixture = testing::make_terrain(plan);
  const glm::vec3 target{kMapUnits * 0.5F, 60.0F, kMapUnits * 0.45F};
  return draw_strips(size, fixture, 0.0F, {{"Green Planet", target, 0.3F, 190.0F}, {"Urban Metal", target, 0.3F, 190.0F}},
                     [](zarn_render::Frame&) {});
}

std::expected<zarn_render::Picture, std::string> render_wind(zarn_shot::Size size) {
  const glm::vec3 target{kMapUnits * 0.55F, 80.0F, kMapUnits * 0.5F};
  return draw_strips(size, rolling(), 0.0F,
                     {{"Green Planet", target, 0.8F, 120.0F}, {"Desert Dunes", target, 0.8F, 120.0F},
                      {"Frozen Ice", target, 0.8F, 120.0F}},
                     [](zarn_render::Frame& frame) {
                       frame.wind = {0.9F, 0.35F, 0.0F, 0.0F};
                       frame.drift = {2.5F, 1.0F, 0.0F, 0.0F};
                       frame.rain = {0.0F, 0.0F, 1.0F, 0.0F};
                     });
}

const zarn_shot::Register kWorlds{"ground-worlds", "the shaded ground of one map under six worlds, a strip each",
                                  &render_worlds};
const zarn_shot::Register kWalls{"walls", "terrace cliffs as rock walls (top) and metal walls (bottom)", &render_walls};
const zarn_shot::Register kWind{"wind", "grass, sand and snow in the wind, a strip each", &render_wind};

}  // namespace
