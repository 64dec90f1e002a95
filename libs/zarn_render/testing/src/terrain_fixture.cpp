#include "zarn_render/testing/terrain_fixture.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zarn_render::testing {

namespace {

using zarn_formats::image::Rgb;
namespace tnt = zarn_formats::tnt;

constexpr uint16_t kNoFeature = 0xFFFF;
constexpr uint32_t kFirstRamp = 16;
// Tiles this far under the sea level are deep; up to this far above it, beach; from this high, rock.
constexpr double kDeepUnits = 12.0;
constexpr double kBeachUnits = 8.0;
constexpr double kRockHeight = 90.0;

constexpr std::array<Rgb, kTileKinds> kKindColours{{
    {0, 0, 0},  // deep sea: the plan's sea colour, darkened
    {0, 0, 0},  // sea: the plan's sea colour
    {194, 178, 128},
    {88, 140, 60},
    {128, 122, 116},
}};

uint32_t ramp_of(TileKind kind) {
  switch (kind) {
    case TileKind::DeepSea:
    case TileKind::Sea: return 0;
    case TileKind::Beach: return 1;
    case TileKind::Grass: return 2;
    case TileKind::Rock: return 3;
  }
  return 0;
}

// Entry `step` (0 darkest .. kRampLength - 1 lightest) of a ramp round `middle`.
Rgb ramp_colour(Rgb middle, uint32_t step) {
  const double factor = 0.55 + 0.9 * step / (kRampLength - 1);
  Rgb out{};
  for (std::size_t c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::clamp(std::lround(middle[c] * factor), 0L, 255L));
  return out;
}

// The ramp step of a plain tile of `kind`: deep sea is darker than sea.
uint32_t plain_step(TileKind kind) { return kind == TileKind::DeepSea ? kRampLength / 4 : kRampLength / 2; }

uint32_t hash(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1U ^ (b + 0x7F4A7C15U) * 0x85EBCA77U;
  h ^= h >> 15;
  h *= 0xC2B2AE3DU;
  return h ^ (h >> 13);
}

tnt::Tile make_tile(TileKind kind, uint32_t variant, bool textured) {
  tnt::Tile tile{};
  const uint32_t base = kFirstRamp + ramp_of(kind) * kRampLength;
  for (uint32_t y = 0; y < tnt::kTilePixels; ++y) {
    for (uint32_t x = 0; x < tnt::kTilePixels; ++x) {
      int32_t step = static_cast<int32_t>(plain_step(kind));
      if (textured) {
        // Gentle ripples along the variant's direction plus a little grain.
        const double wave = std::sin((x * (1 + variant % 2) + y * (2 - variant % 2)) * 0.39 + variant);
        step += static_cast<int32_t>(std::lround(wave * 5.0)) + static_cast<int32_t>(hash(x + 32 * variant, y) % 5) - 2;
      }
      step = std::clamp<int32_t>(step, 0, kRampLength - 1);
      tile[y * tnt::kTilePixels + x] = static_cast<uint8_t>(base + static_cast<uint32_t>(step));
    }
  }
  return tile;
}

TileKind kind_at(double mean_height, double sea_level) {
  if (mean_height < sea_level - kDeepUnits) return TileKind::DeepSea;
  if (mean_height < sea_level) return TileKind::Sea;
  if (mean_height < sea_level + kBeachUnits) return TileKind::Beach;
  if (mean_height < kRockHeight) return TileKind::Grass;
  return TileKind::Rock;
}

}  // namespace

uint8_t plain_index(TileKind kind) {
  return static_cast<uint8_t>(kFirstRamp + ramp_of(kind) * kRampLength + plain_step(kind));
}

TerrainFixture make_terrain(const MapPlan& plan) {
  TerrainFixture out;
  for (uint32_t k = 0; k < zarn_formats::image::Palette::kColours; ++k) {
    const uint8_t grey = static_cast<uint8_t>(k);
    out.palette.colours[k] = {grey, grey, grey};
  }
  for (uint32_t ramp = 0; ramp < 4; ++ramp) {
    const Rgb middle = ramp == 0 ? plan.sea_colour : kKindColours[ramp + 1];
    for (uint32_t step = 0; step < kRampLength; ++step) {
      out.palette.colours[kFirstRamp + ramp * kRampLength + step] = ramp_colour(middle, step);
    }
  }

  tnt::TntMap& map = out.map;
  map.width = plan.width;
  map.height = plan.height;
  map.sea_level = plan.sea_level;
  const std::size_t cells = std::size_t{plan.width} * plan.height;
  map.heights.resize(cells);
  map.features.assign(cells, kNoFeature);
  for (uint32_t z = 0; z < plan.height; ++z) {
    for (uint32_t x = 0; x < plan.width; ++x) {
      const double value = plan.ground ? plan.ground(x, z) : 0.0;
      map.heights[std::size_t{z} * plan.width + x] = static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
      if (plan.void_cell && plan.void_cell(x, z)) map.features[std::size_t{z} * plan.width + x] = tnt::kFirstFeatureMarker;
    }
  }

  const uint32_t variants = plan.textured ? kTileVariants : 1;
  for (uint32_t kind = 0; kind < kTileKinds; ++kind) {
    for (uint32_t variant = 0; variant < variants; ++variant) {
      map.tiles.push_back(make_tile(static_cast<TileKind>(kind), variant, plan.textured));
    }
  }
  const uint32_t tiles_across = plan.width / 2;
  const uint32_t tiles_down = plan.height / 2;
  map.tile_indices.resize(std::size_t{tiles_across} * tiles_down);
  for (uint32_t ty = 0; ty < tiles_down; ++ty) {
    for (uint32_t tx = 0; tx < tiles_across; ++tx) {
      double sum = 0.0;
      for (uint32_t k = 0; k < 4; ++k) sum += map.heights[std::size_t{2 * ty + k / 2} * plan.width + 2 * tx + k % 2];
      const auto kind = static_cast<uint32_t>(kind_at(sum / 4.0, plan.sea_level));
      const uint32_t variant = plan.textured ? hash(tx, ty) % kTileVariants : 0;
      map.tile_indices[std::size_t{ty} * tiles_across + tx] = static_cast<uint16_t>(kind * variants + variant);
    }
  }
  map.minimap = map.build_minimap(out.palette);
  return out;
}

terrain::HeightField height_field(const tnt::TntMap& map, std::vector<float> drawn) {
  return terrain::HeightField{
      .raw = map.heights,
      .drawn = std::move(drawn),
      .width = map.width,
      .height = map.height,
      .sea_level = static_cast<float>(map.sea_level),
  };
}

std::vector<float> grid(uint32_t width, uint32_t height, const std::function<float(uint32_t x, uint32_t z)>& value) {
  std::vector<float> out(std::size_t{width} * height);
  for (uint32_t z = 0; z < height; ++z) {
    for (uint32_t x = 0; x < width; ++x) out[std::size_t{z} * width + x] = value(x, z);
  }
  return out;
}

void RecordingUploads::heights(const terrain::HeightField&, terrain::CellRect cells) { heights_calls.push_back(cells); }

void RecordingUploads::shore(terrain::CellRect cells, std::span<const uint8_t> bytes) {
  shore_calls.push_back({cells, {bytes.begin(), bytes.end()}});
}

void RecordingUploads::chunk_tops(terrain::ChunkRange chunks) { chunk_calls.push_back(chunks); }

TerrainFixture hilly(uint32_t side) {
  MapPlan plan{.width = side, .height = side, .sea_level = 50};
  plan.ground = [side](uint32_t x, uint32_t z) {
    const double u = double(x) / side * 40.0;
    const double v = double(z) / side * 40.0;
    return 70.0 + 40.0 * std::sin(u) * std::cos(v * 0.7) + 25.0 * std::sin(u * 0.3 + v * 0.5);
  };
  return make_terrain(plan);
}

zarn_formats::image::Palette grey_palette() {
  zarn_formats::image::Palette palette;
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    palette.colours[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  }
  return palette;
}

}  // namespace zarn_render::testing
