// Test-side terrain fixtures built in code: a TNT map whose heights come from a function, with a
// sea level, void cells and generated tile art painted after the ground (sea, beach, grass, rock),
// its palette, and a recording fake of the terrain's uploads. Shared by the terrain tests,
// benchmarks and picture-tool scenes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "zarn_formats/image.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_render/terrain.hpp"

namespace zarn_render::testing {

struct MapPlan {
  uint32_t width = 32;  // cells, even
  uint32_t height = 32;
  int32_t sea_level = 0;
  // The raw height of cell (x, z), rounded and clamped to 0..255; flat 0 when empty.
  std::function<double(uint32_t x, uint32_t z)> ground;
  // Whether cell (x, z) is void (its feature value is the void marker); none when empty.
  std::function<bool(uint32_t x, uint32_t z)> void_cell;
  // The painted sea's colour (the middle of its ramp); blue by default.
  zarn_formats::image::Rgb sea_colour{40, 90, 150};
  // Tiles with a dither pattern and four variants per kind; plain tiles are one colour each.
  bool textured = true;
};

// What a map tile is painted as, from the mean raw height of its four cells.
enum class TileKind : uint8_t { DeepSea, Sea, Beach, Grass, Rock };
inline constexpr uint32_t kTileKinds = 5;
inline constexpr uint32_t kTileVariants = 4;
// Palette ramps of 48 entries: sea, beach (sand), grass and rock, from index 16 up.
inline constexpr uint32_t kRampLength = 48;

struct TerrainFixture {
  zarn_formats::tnt::TntMap map;
  zarn_formats::image::Palette palette;
};

// The map and palette of `plan`. Tile t is kind t / 4, variant t % 4 (plain: variant 0 only).
TerrainFixture make_terrain(const MapPlan& plan);

// Hills, valleys and a sea at level 50 over a map of `side` x `side` cells (benchmarks' map).
TerrainFixture hilly(uint32_t side);

// A palette whose entry i is the grey (i, i, i).
zarn_formats::image::Palette grey_palette();

// The palette index a tile of `kind` uses for its plain colour.
uint8_t plain_index(TileKind kind);

// The map's height field: raw heights copied, drawn heights as given (may be empty).
terrain::HeightField height_field(const zarn_formats::tnt::TntMap& map, std::vector<float> drawn = {});

// A grid of drawn heights from a function of (x, z).
std::vector<float> grid(uint32_t width, uint32_t height, const std::function<float(uint32_t x, uint32_t z)>& value);

// Records every upload the terrain hands over, with copies of the shore bytes.
class RecordingUploads : public terrain::TerrainUploads {
 public:
  struct Shore {
    terrain::CellRect cells;
    std::vector<uint8_t> bytes;
  };
  std::vector<terrain::CellRect> heights_calls;
  std::vector<Shore> shore_calls;
  std::vector<terrain::ChunkRange> chunk_calls;

  void heights(const terrain::HeightField& field, terrain::CellRect cells) override;
  void shore(terrain::CellRect cells, std::span<const uint8_t> bytes) override;
  void chunk_tops(terrain::ChunkRange chunks) override;
};

}  // namespace zarn_render::testing
