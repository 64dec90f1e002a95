// Scenes of the terrain's GPU data: the tile atlas of a generated map (every distinct tile once, at
// its place in the atlas), read back from the card and scaled to fit the picture.
#include <algorithm>
#include <cmath>

#include "scene.hpp"
#include "zarn_render/terrain_gpu.hpp"
#include "zarn_render/terrain_pipeline.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace {

namespace testing = zarn_render::testing;
namespace terrain = zarn_render::terrain;

constexpr uint8_t kBackdrop = 24;

// Hills over a sea with a beach and rocky tops: every kind of generated tile art.
testing::TerrainFixture generated_map() {
  testing::MapPlan plan{.width = 128, .height = 96, .sea_level = 50};
  plan.ground = [](uint32_t x, uint32_t z) {
    return 65.0 + 45.0 * std::sin(x * 0.08) * std::cos(z * 0.06) + 20.0 * std::sin((x + z) * 0.03);
  };
  return testing::make_terrain(plan);
}

std::expected<zarn_render::Picture, std::string> render_tile_atlas(zarn_shot::Size size) {
  const zarn_render::gpu::Gpu& gpu = testing::headless_gpu();
  const auto fixture = generated_map();
  const auto layout = terrain::TerrainPipeline::bind_group_layout(gpu.device());
  const auto made = terrain::TerrainGpu::create(gpu.device(), gpu.queue(), layout, fixture.map, fixture.palette);
  if (!made) return std::unexpected(made.error());
  const auto texels = testing::read_texels(gpu, made->tile_atlas(), 4);
  if (!texels) return std::unexpected(texels.error());

  // The atlas scaled by a whole factor (or shrunk) to fit, centred on a dark backdrop.
  const uint32_t atlas_width = made->atlas().width();
  const uint32_t atlas_height = made->atlas().height();
  const double scale = std::min(double(size.width) / atlas_width, double(size.height) / atlas_height);
  const double shown = scale >= 1.0 ? std::floor(scale) : scale;
  const auto shown_width = uint32_t(atlas_width * shown);
  const auto shown_height = uint32_t(atlas_height * shown);
  const uint32_t left = (size.width - shown_width) / 2;
  const uint32_t top = (size.height - shown_height) / 2;
  zarn_render::Picture out{std::vector<uint8_t>(std::size_t{size.width} * size.height * 4, kBackdrop), size.width,
                           size.height};
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      uint8_t* pixel = &out.rgba[(std::size_t{y} * size.width + x) * 4];
      pixel[3] = 255;
      if (x < left || y < top || x >= left + shown_width || y >= top + shown_height) continue;
      const auto ax = std::min(uint32_t((x - left) / shown), atlas_width - 1);
      const auto ay = std::min(uint32_t((y - top) / shown), atlas_height - 1);
      std::copy_n(&(*texels)[(std::size_t{ay} * atlas_width + ax) * 4], 3, pixel);
    }
  }
  return out;
}

const zarn_shot::Register kTileAtlas{"tile-atlas", "the tile atlas of a generated map", &render_tile_atlas};

}  // namespace
