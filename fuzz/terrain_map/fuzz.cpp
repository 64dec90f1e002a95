// The terrain's CPU work on maps from outside data: any map the reader accepts gives displayed
// heights, shore distances, a painted sea (or none), previews and levelled pads, never a crash.
#include <cstdlib>

#include "zarn_formats/tnt.hpp"
#include "zarn_render/map_preview.hpp"
#include "zarn_render/terrain.hpp"
#include "zarn_render/terrain_pads.hpp"
#include "zarn_render/terrain_surface.hpp"
#include "zarn_render/water.hpp"

namespace {

// Larger maps are valid but only slow the search down.
constexpr std::size_t kMaxCells = 96 * 96;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_render;
  const auto map = zarn_formats::tnt::TntMap::parse({reinterpret_cast<const std::byte*>(data), size});
  if (!map || std::size_t{map->width} * map->height > kMaxCells) return 0;

  zarn_formats::image::Palette palette;
  for (std::size_t k = 0; k < palette.colours.size(); ++k) {
    palette.colours[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k * 7), static_cast<uint8_t>(255 - k)};
  }
  const auto sea_level = static_cast<float>(map->sea_level);
  const std::vector<float> shown =
      terrain_surface::display_heights(map->width, map->height, map->heights, map->sea_level % 2 != 0, sea_level);
  if (shown.size() != map->heights.size()) std::abort();

  const auto width = static_cast<int32_t>(map->width);
  const auto height = static_cast<int32_t>(map->height);
  const auto bytes = water::shore_distances(shown, map->width, map->height, {0, 0, width, height}, sea_level);
  if (bytes.size() != shown.size()) std::abort();

  terrain::HeightField field{.raw = map->heights, .drawn = shown, .width = map->width, .height = map->height,
                             .sea_level = sea_level};
  (void)water::debug_form(water::PaintedSea::measure(*map, palette, field));

  for (const uint32_t side : {0u, 7u, 64u}) {
    auto picture = map_preview::render_cells(*map, palette, side, map->width / 3, map->height / 4, map->width, 5);
    if (picture.rgba.size() != std::size_t{picture.width} * picture.height * 4) std::abort();
    const map_preview::Spot spot{.x = sea_level, .z = float(side), .radius = float(map->heights[0]), .shade = 0.5F};
    map_preview::lay(picture, std::span(&spot, 1));
  }

  // Pads placed and sized by the map's own bytes, then levelled and rolled back.
  terrain::TerrainHeights terrain(field);
  struct NoUploads : terrain::TerrainUploads {
    void heights(const terrain::HeightField&, terrain::CellRect) override {}
    void shore(terrain::CellRect, std::span<const uint8_t>) override {}
    void chunk_tops(terrain::ChunkRange) override {}
  } uploads;
  std::vector<terrain_pads::Pad> pads;
  for (std::size_t k = 0; k + 3 < map->heights.size() && pads.size() < 12; k += 7) {
    const auto* h = &map->heights[k];
    pads.push_back({h[0] - 8, h[1] - 8, h[0] - 8 + h[2] % 9, h[1] - 8 + h[3] % 9, k, float(h[2]) - 20.0F});
  }
  (void)terrain.add_pads(uploads, pads);
  const auto dropped = terrain.pads().retain_until(pads.size() / 2);
  (void)terrain.relevel(uploads, dropped, 0.0F);
  return 0;
}
