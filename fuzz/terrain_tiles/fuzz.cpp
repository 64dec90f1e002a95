// The terrain's GPU data prepared on the CPU from maps of outside data: any map the reader accepts
// gives its fit test, tile art, shown tiles, land measures, plain tiles, height mips with edits,
// lowered void ground, chunk tops and strand clean-up, never a crash.
#include <cstdlib>

#include "zarn_formats/tnt.hpp"
#include "zarn_render/terrain_mips.hpp"
#include "zarn_render/terrain_strands.hpp"
#include "zarn_render/terrain_surface.hpp"
#include "zarn_render/terrain_tiles.hpp"

namespace {

// Larger maps and tile sets are valid but only slow the search down.
constexpr std::size_t kMaxCells = 64 * 64;
constexpr std::size_t kMaxTiles = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_render;
  using namespace zarn_render::terrain;
  const auto map = zarn_formats::tnt::TntMap::parse({reinterpret_cast<const std::byte*>(data), size});
  if (!map || std::size_t{map->width} * map->height > kMaxCells || map->tiles.size() > kMaxTiles) return 0;
  zarn_formats::image::Palette palette;
  for (std::size_t k = 0; k < palette.colours.size(); ++k) {
    palette.colours[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k * 3), static_cast<uint8_t>(255 - k)};
  }
  (void)fits(*map, map->heights.empty() ? 1 : map->heights[0]);

  const uint32_t columns = map->width / 2;
  const uint32_t rows = map->height / 2;
  const LinearTiles linear = linear_tiles(map->tiles, palette);
  const AtlasLayout layout = atlas_layout(map->tiles.size());
  if (atlas_level(linear, layout, 4).size() != std::size_t{layout.columns} * layout.rows * 16) std::abort();
  const auto averages = linear.averages();
  const auto shown = shown_tiles(map->tile_indices, columns, rows, averages);
  if (shown.size() != map->tile_indices.size()) std::abort();
  auto tile_mips = float_mips(columns, rows, kColourChannels, tile_average_texels(shown, averages));
  const TexelRect corner{columns / 3, rows / 2, columns, rows};
  const auto tile_rects = update_float_mips(tile_mips, kColourChannels, corner);
  for (std::size_t level = 0; level < tile_rects.size(); ++level) (void)srgb_rgba(tile_mips[level], tile_rects[level]);
  (void)land_key(*map, shown, averages);
  (void)PlainTiles(plain_tile_order(shown, linear), linear).bytes();
  (void)tile_uploads(columns, rows, corner);

  const auto sea_level = static_cast<float>(map->sea_level);
  std::vector<float> drawn = terrain_surface::display_heights(map->width, map->height, map->heights, false, sea_level);
  const auto voids = void_flags(*map);
  const auto marks = space_ground(drawn, voids, map->width, map->height);
  auto height_mips = float_mips(map->width, map->height, kHeightChannels, heightmap_texels(drawn, sea_level, marks));
  const TexelRect edit{map->width / 4, map->height / 5, map->width / 2 + 1, map->height};
  const auto height_rects = update_height_mips(height_mips, drawn, map->width, edit, sea_level);
  for (std::size_t level = 0; level < height_rects.size(); ++level) (void)half_rows(height_mips[level], height_rects[level]);
  const HeightField field{.raw = map->heights, .drawn = drawn, .width = map->width, .height = map->height,
                          .sea_level = sea_level};
  const auto tops = chunk_tops(field, chunk_count(map->width), chunk_count(map->height));
  if (tops.size() != std::size_t{chunk_count(map->width)} * chunk_count(map->height)) std::abort();

  terrain_strands::Strands strands;
  const terrain_strands::StrandMap strand_map{map->tiles, &palette, shown, map->heights, map->width, map->height};
  (void)strands.switch_to(true, strand_map);
  (void)strands.switch_to(false, strand_map);
  return 0;
}
