// Scenes of the relief-shadow ground map: the "terrain shadow" compute pass over a generated map of
// ridges and hills under a low sun, its clearance, heights and the sea's nearness shown from above.
#include <algorithm>
#include <cmath>

#include "scene.hpp"
#include "zarn_render/terrain_shadow_gpu.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/heightmap.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

namespace testing = zarn_render::testing;
namespace terrain_shadow = zarn_render::terrain_shadow;

constexpr uint32_t kWidth = 128;  // cells
constexpr uint32_t kHeight = 96;
constexpr float kSeaLevel = 40.0F;
// Clearance shown at full strength from this many height units.
constexpr float kDeepShadowUnits = 40.0F;

// Two ridges running north to south, knolls and a bay in the south-west.
float ground(uint32_t x, uint32_t z) {
  const float u = float(x) / kWidth;
  const float v = float(z) / kHeight;
  float h = 60.0F + 12.0F * std::sin(u * 17.0F) * std::cos(v * 13.0F);
  h += 110.0F * std::exp(-std::pow((u - 0.35F) * 14.0F, 2.0F)) * (0.7F + 0.3F * std::sin(v * 9.0F));
  h += 80.0F * std::exp(-std::pow((u - 0.72F) * 18.0F, 2.0F) - std::pow((v - 0.4F) * 3.0F, 2.0F));
  h -= 70.0F * std::exp(-std::pow((u - 0.12F) * 6.0F, 2.0F) - std::pow((v - 0.8F) * 5.0F, 2.0F));
  return std::clamp(h, 0.0F, 255.0F);
}

std::expected<zarn_render::Picture, std::string> render_ground_map(zarn_shot::Size size) {
  const zarn_render::gpu::Gpu& gpu = testing::headless_gpu();
  std::vector<float> heights;
  std::vector<uint8_t> raw;
  float highest = 0.0F;
  for (uint32_t z = 0; z < kHeight; ++z) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float h = ground(x, z);
      heights.push_back(h);
      raw.push_back(static_cast<uint8_t>(std::lround(h)));
      highest = std::max(highest, h);
    }
  }
  const auto heightmap = testing::make_heightmap(gpu, kWidth, kHeight, heights);

  terrain_shadow::TerrainShadow shadow(gpu.device());
  shadow.set_map(gpu.device(), heightmap.texture.view(), kWidth, kHeight, highest);
  const auto near = terrain_shadow::lava_nearness(kWidth, kHeight, raw, kSeaLevel);
  shadow.set_sea_near(gpu.device(), gpu.queue(), kWidth, kHeight, near);
  const auto encoder = testing::make_encoder(gpu, "ground map");
  shadow.update(gpu.queue(), encoder, {0.9F, 0.25F, -0.35F}, true);  // a low sun in the east-north-east
  testing::submit(gpu, encoder);
  const auto texels = testing::read_texels(gpu, shadow.ground_map().texture(), 4);
  if (!texels) return std::unexpected(texels.error());

  const auto [map_width, map_height] = shadow.plan().map().size;
  zarn_render::Picture out{std::vector<uint8_t>(std::size_t{size.width} * size.height * 4), size.width, size.height};
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      const uint32_t tx = std::min(x * map_width / size.width, map_width - 1);
      const uint32_t tz = std::min(y * map_height / size.height, map_height - 1);
      const uint8_t* t = &(*texels)[(std::size_t{tz} * map_width + tx) * 4];
      const float height = t[0] / 255.0F;
      const float shade = std::min(t[1] / kDeepShadowUnits, 1.0F) * 0.8F;
      const float sea = t[3] / 255.0F * 0.5F;
      const float base[3] = {0.25F + 0.75F * height, 0.22F + 0.7F * height, 0.15F + 0.55F * height};
      const float shadow_colour[3] = {0.12F, 0.16F, 0.38F};
      const float sea_colour[3] = {0.1F, 0.55F, 0.65F};
      for (int c = 0; c < 3; ++c) {
        const float lit = base[c] + (shadow_colour[c] - base[c]) * shade;
        const float v = lit + (sea_colour[c] - lit) * sea;
        out.rgba[(std::size_t{y} * size.width + x) * 4 + c] = static_cast<uint8_t>(std::clamp(v, 0.0F, 1.0F) * 255.0F);
      }
      out.rgba[(std::size_t{y} * size.width + x) * 4 + 3] = 255;
    }
  }
  return out;
}

const zarn_shot::Register kGroundMap{"ground-map",
                                     "the relief-shadow ground map of a ridge map under a low sun: heights in "
                                     "brown, clearance in blue, the sea's nearness in cyan",
                                     &render_ground_map};

}  // namespace
