// Scenes of the water surface: a generated hilly map's sea under the classic camera (water), the same
// sea as lava, and ships' and a hovercraft's wakes on open water.
#include <algorithm>
#include <cmath>

#include "scene.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/testing/terrain_scene.hpp"
#include "zarn_render/testing/water_scene.hpp"

namespace {

namespace testing = zarn_render::testing;
namespace wakes = zarn_render::wakes;

constexpr uint32_t kSide = 128;  // cells
constexpr float kMapUnits = kSide * 16.0F;
constexpr float kSea = 50.0F;

testing::TerrainFixture hills(bool deep) {
  testing::MapPlan plan{.width = kSide, .height = kSide, .sea_level = uint8_t(kSea)};
  plan.ground = [deep](uint32_t x, uint32_t z) {
    const double base = deep ? 20.0 : 62.0;
    return base + 48.0 * std::sin(x * 0.07) * std::cos(z * 0.05) + 22.0 * std::sin((x + 2.0 * z) * 0.031);
  };
  return testing::make_terrain(plan);
}

uint8_t to_srgb(float linear) {
  const float c = std::clamp(linear, 0.0F, 1.0F);
  const float s = c <= 0.0031308F ? c * 12.92F : 1.055F * std::pow(c, 1.0F / 2.4F) - 0.055F;
  return uint8_t(std::lround(s * 255.0F));
}

struct Look {
  bool lava = false;
  bool deep = false;
  float zoom = 1.1F;
  std::vector<wakes::WakePoint> points;
  std::vector<wakes::WakeTrack> tracks;
};

std::expected<zarn_render::Picture, std::string> draw(zarn_shot::Size size, const Look& look) {
  const auto fixture = hills(look.deep);
  auto water = testing::WaterFixture::make(testing::headless_gpu(), fixture);
  if (!water) return std::unexpected(water.error());
  const auto view = testing::classic_camera(size.width, size.height, {kMapUnits / 2, kSea, kMapUnits / 2},
                                            float(size.width) / kMapUnits * look.zoom);
  zarn_render::Frame frame = testing::terrain_frame(view);
  frame.world = {7.0F, kSea, kMapUnits, kMapUnits};
  frame.screen = {float(size.width), float(size.height), 1.0F / float(size.width), 1.0F / float(size.height)};
  frame.sun_dir = {0.4F, 0.8F, 0.3F, 0.0F};
  const float len = std::sqrt(0.4F * 0.4F + 0.8F * 0.8F + 0.3F * 0.3F);
  for (size_t i = 0; i < 3; ++i) frame.sun_dir[i] /= len;
  frame.sun_color = {1.0F, 0.95F, 0.85F, 1.6F};
  frame.ambient = {0.25F, 0.3F, 0.38F, 0.0F};
  frame.water = {1.0F, 1.0F, 0.85F, 0.0F};
  frame.wind = {0.8F, 0.3F, 0.0F, 0.0F};
  if (look.lava) {
    frame.water_color = {1.0F, 0.026087F, 0.0F, 0.08F};
    frame.water_extra = {0.0F, 1.0F, 0.0F, 0.0F};
  } else {
    frame.water_color = {0.012F, 0.066F, 0.16F, 0.05F};
    frame.water_extra = {0.5F, 0.0F, 0.0F, 0.0F};
  }
  const auto rect = view.scene_bounds(false, std::nullopt, 255.0F, kSea);
  const auto pixels = (*water)->render(size.width, size.height, frame, rect, look.points, look.tracks);
  if (!pixels) return std::unexpected(pixels.error());
  zarn_render::Picture out{std::vector<uint8_t>(std::size_t{size.width} * size.height * 4), size.width, size.height};
  for (std::size_t k = 0; k < pixels->size(); ++k) {
    for (std::size_t c = 0; c < 3; ++c) out.rgba[k * 4 + c] = to_srgb((*pixels)[k][c]);
    out.rgba[k * 4 + 3] = 255;
  }
  return out;
}

std::expected<zarn_render::Picture, std::string> render_water(zarn_shot::Size size) { return draw(size, {}); }

std::expected<zarn_render::Picture, std::string> render_lava(zarn_shot::Size size) {
  return draw(size, {.lava = true});
}

// Three hulls steaming across open water: a turning ship, a straight fast ship and a hovercraft.
std::expected<zarn_render::Picture, std::string> render_wakes(zarn_shot::Size size) {
  Look look{.deep = true, .zoom = 3.0F};
  const auto add = [&](glm::vec2 start, float heading, float turn, float speed, float beam, bool hover) {
    const auto first = uint32_t(look.points.size());
    glm::vec2 at = start;
    float h = heading;
    float travelled = 2000.0F;
    for (int i = 0; i < 48; ++i) {
      look.points.push_back({.x = at.x, .z = at.y, .heading = h, .age = i * 0.25F, .speed = speed,
                             .travelled = travelled});
      at -= glm::vec2(std::sin(h), std::cos(h)) * speed * 0.25F;
      travelled -= speed * 0.25F;
      h -= turn;
    }
    look.tracks.push_back({.first = first, .count = 48, .bow_ahead = 2.0F * beam, .stern_behind = 2.0F * beam,
                           .beam = beam, .hovercraft = uint8_t(hover ? 1 : 0)});
  };
  add({kMapUnits / 2 - 150.0F, kMapUnits / 2 + 60.0F}, 0.6F, 0.05F, 45.0F, 9.0F, false);
  add({kMapUnits / 2 + 40.0F, kMapUnits / 2 - 80.0F}, 2.8F, 0.0F, 70.0F, 7.0F, false);
  add({kMapUnits / 2 + 200.0F, kMapUnits / 2 + 120.0F}, -0.4F, 0.0F, 60.0F, 8.0F, true);
  return draw(size, look);
}

const zarn_shot::Register kWater{"water", "a generated map's sea under the classic camera", &render_water};
const zarn_shot::Register kLava{"lava", "the same map's sea as lava", &render_lava};
const zarn_shot::Register kWakes{"wakes", "wakes of two ships and a hovercraft on open water", &render_wakes};

}  // namespace
