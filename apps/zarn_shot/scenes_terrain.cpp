// Scenes of the terrain's CPU-made pictures.
#include <algorithm>
#include <cmath>

#include "scene.hpp"
#include "zarn_render/map_preview.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"

namespace {

namespace map_preview = zarn_render::map_preview;

constexpr uint32_t kMapWidth = 128;  // cells
constexpr uint32_t kMapHeight = 96;
constexpr int32_t kSeaLevel = 40;
constexpr uint8_t kBackground = 28;

// Rolling hills and knolls round a central ridge, a bay cut into the south-west and a rocky plateau in the east.
double ground(uint32_t x, uint32_t z) {
  const double u = double(x) / kMapWidth;
  const double v = double(z) / kMapHeight;
  double h = 62.0 + 14.0 * std::sin(u * 11.0) * std::cos(v * 9.0) + 9.0 * std::sin((u + v) * 23.0) +
             16.0 * std::sin(u * 38.0) * std::sin(v * 29.0);
  h += 45.0 * std::exp(-std::pow((u - 0.5) * 7.0, 2.0) - std::pow((v - 0.45) * 2.5, 2.0));
  h -= 70.0 * std::exp(-std::pow((u - 0.18) * 4.5, 2.0) - std::pow((v - 0.78) * 4.0, 2.0));
  if (u > 0.78 && v < 0.6) h += 60.0 * std::min((u - 0.78) * 12.0, 1.0);
  return h;
}

// A generated map with its four start positions darkened, letterboxed into the requested size.
std::expected<zarn_render::Picture, std::string> render_map_preview(zarn_shot::Size size) {
  zarn_render::testing::MapPlan plan{.width = kMapWidth, .height = kMapHeight, .sea_level = kSeaLevel};
  plan.ground = &ground;
  const auto fixture = zarn_render::testing::make_terrain(plan);

  // The longest side that keeps the map's aspect inside the requested size.
  const uint64_t art_width = kMapWidth * 16;
  const uint64_t art_height = kMapHeight * 16;
  const uint64_t largest = std::min<uint64_t>(size.width, size.height * art_width / art_height);
  map_preview::MapPicture picture = map_preview::render_cells(
      fixture.map, fixture.palette, static_cast<uint32_t>(largest), 0, 0, kMapWidth, kMapHeight);
  const map_preview::Spot spots[] = {
      {.x = 260.0F, .z = 240.0F, .radius = 70.0F, .shade = 0.35F},
      {.x = 1800.0F, .z = 260.0F, .radius = 70.0F, .shade = 0.35F},
      {.x = 300.0F, .z = 1300.0F, .radius = 70.0F, .shade = 0.35F},
      {.x = 1750.0F, .z = 1280.0F, .radius = 70.0F, .shade = 0.35F},
      {.x = 1000.0F, .z = 700.0F, .radius = 120.0F, .shade = 0.7F},
      {.x = 1080.0F, .z = 760.0F, .radius = 120.0F, .shade = 0.7F},
  };
  map_preview::lay(picture, spots);
  if (picture.width > size.width || picture.height > size.height) return std::unexpected("the preview does not fit");

  zarn_render::Picture out;
  out.width = size.width;
  out.height = size.height;
  out.rgba.assign(std::size_t{size.width} * size.height * 4, kBackground);
  const uint32_t left = (size.width - picture.width) / 2;
  const uint32_t top = (size.height - picture.height) / 2;
  for (uint32_t row = 0; row < picture.height; ++row) {
    std::copy_n(picture.rgba.begin() + std::ptrdiff_t{row} * picture.width * 4, std::size_t{picture.width} * 4,
                out.rgba.begin() + (std::ptrdiff_t{top + row} * size.width + left) * 4);
  }
  for (std::size_t alpha = 3; alpha < out.rgba.size(); alpha += 4) out.rgba[alpha] = 255;
  return out;
}

const zarn_shot::Register kMapPreview{"map-preview", "a generated map's preview picture with start spots",
                                      &render_map_preview};

}  // namespace
