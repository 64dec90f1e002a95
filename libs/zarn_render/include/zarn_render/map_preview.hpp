// Map preview pictures: a small picture of a TNT map, or of a rectangle of it, painted on the CPU
// from the map's own tile art averaged down in linear light, with a light relief shading so hills
// read, and darkened spots laid over it. The map lists, the map chooser and the intro room build
// them in worker-pool jobs; nothing here touches the GPU. Pure functions: any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zarn_formats/image.hpp"
#include "zarn_formats/tnt.hpp"

namespace zarn_render::map_preview {

struct MapPicture {
  std::vector<uint8_t> rgba;  // 4 bytes a pixel, row-major, alpha 255
  uint32_t width = 0;         // pixels
  uint32_t height = 0;
  float shown_width = 0.0F;   // the shown rectangle in art pixels (1 art pixel = 1 world unit)
  float shown_height = 0.0F;
  uint32_t origin_x = 0;      // the shown rectangle's first art pixel column and row
  uint32_t origin_y = 0;
};

// A darkened disc: centre and radius in art pixels, and the colour factor at its centre (0 black,
// 1 unchanged).
struct Spot {
  float x = 0.0F;
  float z = 0.0F;
  float radius = 0.0F;
  float shade = 1.0F;
};

// The picture of `columns` x `rows` cells from (first_column, first_row), clipped to the map (a
// rectangle wholly past it shows one art pixel), whose longer side is the smaller of `largest_side`
// and the rectangle's longer side in art pixels (1 for a largest side of 0). Tile indices past the
// map's tiles paint black.
MapPicture render_cells(const zarn_formats::tnt::TntMap& map, const zarn_formats::image::Palette& palette,
                        uint32_t largest_side, uint32_t first_column, uint32_t first_row, uint32_t columns,
                        uint32_t rows);

// Darkens the picture under each spot in turn, so overlapping spots multiply. Alpha is kept;
// spots wholly outside the picture or with values that are not finite are skipped.
void lay(MapPicture& picture, std::span<const Spot> spots);

}  // namespace zarn_render::map_preview
