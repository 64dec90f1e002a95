#include "zarn_sim/testing/ascii_map.hpp"

#include <algorithm>
#include <vector>

namespace zarn_sim::testing {

namespace {

constexpr std::uint16_t kNoFeature = 0xFFFF;
constexpr std::uint16_t kVoid = zarn_formats::tnt::kFirstFeatureMarker;
constexpr std::uint8_t kImpassable = 0x01;

zarn_formats::tnt::TntMap blank(std::uint32_t width, std::uint32_t height, std::int32_t sea_level) {
  zarn_formats::tnt::TntMap map;
  map.width = width;
  map.height = height;
  const std::size_t cells = std::size_t{width} * height;
  map.tile_indices.assign(std::size_t{(width + 1) / 2} * ((height + 1) / 2), 0);
  map.heights.assign(cells, 0);
  map.features.assign(cells, kNoFeature);
  map.tiles.resize(1);
  map.sea_level = sea_level;
  return map;
}

// splitmix64: a fixed stream of test values.
std::uint64_t next(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

zarn_formats::tnt::TntMap ascii_map(std::initializer_list<std::string_view> rows) {
  const auto width = static_cast<std::uint32_t>(rows.size() == 0 ? 0 : rows.begin()->size());
  auto map = blank(width, static_cast<std::uint32_t>(rows.size()), kAsciiSeaLevel);
  std::uint32_t z = 0;
  bool marked = false;
  std::vector<std::uint8_t> marks(map.heights.size(), 0);
  for (std::string_view row : rows) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const char c = x < row.size() ? row[x] : '.';
      const std::size_t i = std::size_t{z} * width + x;
      switch (c) {
        case '~':
          map.heights[i] = kAsciiShallow;
          break;
        case '_':
          map.heights[i] = kAsciiDeep;
          break;
        case '^':
          map.heights[i] = kAsciiHill;
          break;
        case '#':
          map.heights[i] = kAsciiGround;
          marks[i] = kImpassable;
          marked = true;
          break;
        case 'X':
          map.heights[i] = kAsciiGround;
          map.features[i] = kVoid;
          break;
        default:
          map.heights[i] = kAsciiGround;
          break;
      }
    }
    ++z;
  }
  if (marked) map.marks = std::move(marks);
  return map;
}

zarn_formats::tnt::TntMap flat_map(std::uint32_t width, std::uint32_t height) {
  auto map = blank(width, height, kAsciiSeaLevel);
  map.heights.assign(map.heights.size(), kAsciiGround);
  return map;
}

zarn_formats::tnt::TntMap terrain_map(std::uint32_t width, std::uint32_t height, std::uint64_t seed) {
  auto map = blank(width, height, 30);
  std::uint64_t state = seed;
  // Coarse random heights every 8 cells, interpolated, with a little roughness and a few ridges.
  constexpr std::uint32_t kCoarse = 8;
  const std::uint32_t coarse_w = width / kCoarse + 2;
  const std::uint32_t coarse_h = height / kCoarse + 2;
  std::vector<std::int32_t> coarse(std::size_t{coarse_w} * coarse_h);
  for (auto& value : coarse) value = static_cast<std::int32_t>(next(state) % 80);
  map.marks.assign(map.heights.size(), 0);
  for (std::uint32_t z = 0; z < height; ++z) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t cx = x / kCoarse;
      const std::uint32_t cz = z / kCoarse;
      const std::int32_t fx = static_cast<std::int32_t>(x % kCoarse);
      const std::int32_t fz = static_cast<std::int32_t>(z % kCoarse);
      const auto at = [&](std::uint32_t i, std::uint32_t j) { return coarse[std::size_t{j} * coarse_w + i]; };
      const std::int32_t top = at(cx, cz) * (8 - fx) + at(cx + 1, cz) * fx;
      const std::int32_t bottom = at(cx, cz + 1) * (8 - fx) + at(cx + 1, cz + 1) * fx;
      std::int32_t h = (top * (8 - fz) + bottom * fz) / 64;
      const std::uint64_t roll = next(state);
      h += static_cast<std::int32_t>(roll % 6);
      if ((x * 7 + z * 3) % 97 == 0) h += 15;  // ridges
      const std::size_t i = std::size_t{z} * width + x;
      map.heights[i] = static_cast<std::uint8_t>(std::clamp(h, 0, 95));
      const std::uint64_t kind = (roll >> 8) % 1000;
      // Walls with one-cell gaps split the land for all but the narrowest movers.
      const bool wall = (z % 13 == 6 && x % 11 != 3) || (x % 17 == 9 && z % 7 != 2);
      if (kind < 10 || wall) map.marks[i] = kImpassable;
      if (kind >= 10 && kind < 15) map.features[i] = kVoid;
    }
  }
  return map;
}

}  // namespace zarn_sim::testing
