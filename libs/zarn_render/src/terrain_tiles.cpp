#include "zarn_render/terrain_tiles.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace zarn_render::terrain {

namespace {

// A tile of the strip is kept when its linear average lies within this of its neighbour ...
constexpr float kNeighbourDistance = 0.18F;
// ... and some tile nearby lies within this of it in encoded (sRGB) colour.
constexpr float kEncodedDistance = 0.3F;
// Rows at the bottom the classic game never showed, and the rows above them compared.
constexpr uint32_t kHiddenRows = 4;
constexpr uint32_t kStripMinRows = 5;
// A plain tile is used more than this many times ...
constexpr uint32_t kPlainMinUses = 2;
// ... and its 4 x 4 texels stay within this share of its luminance (at least kPlainFloor).
constexpr float kPlainSpread = 0.2F;
constexpr float kPlainFloor = 0.02F;
constexpr uint32_t kPlainLevel = 3;
// The land key of a map without usable tiles.
constexpr float kDarkLandKey = 0.05F;
constexpr double kLogFloor = 0.0001;

float luminance(const Linear& c) { return 0.2126F * c[0] + 0.7152F * c[1] + 0.0722F * c[2]; }

float distance(const Linear& a, const Linear& b) {
  const float dr = a[0] - b[0];
  const float dg = a[1] - b[1];
  const float db = a[2] - b[2];
  return std::sqrt(dr * dr + dg * dg + db * db);
}

Linear encoded(const Linear& c) {
  return {colour::linear_to_srgb(c[0]), colour::linear_to_srgb(c[1]), colour::linear_to_srgb(c[2])};
}

Linear average_of(std::span<const Linear> averages, uint16_t tile) {
  return tile < averages.size() ? averages[tile] : Linear{};
}

}  // namespace

AtlasLayout atlas_layout(std::size_t tile_count) {
  const std::size_t tiles = std::max<std::size_t>(tile_count, 1);
  const auto columns = static_cast<uint32_t>(std::min<std::size_t>(tiles, kMaxAtlasColumns));
  return {columns, static_cast<uint32_t>((tiles + columns - 1) / columns)};
}

Linear LinearTiles::texel(std::size_t tile, uint32_t level, uint32_t x, uint32_t y) const {
  const uint32_t side = kTileSide >> level;
  const float* t = &levels[level][((tile * side + y) * side + x) * 3];
  return {t[0], t[1], t[2]};
}

std::vector<Linear> LinearTiles::averages() const {
  std::vector<Linear> out(count);
  for (std::size_t t = 0; t < count; ++t) out[t] = texel(t, kLinearLevels - 1, 0, 0);
  return out;
}

LinearTiles linear_tiles(std::span<const zarn_formats::tnt::Tile> tiles, const zarn_formats::image::Palette& palette) {
  const auto linear = colour::linear_palette(palette);
  LinearTiles out;
  out.count = tiles.size();
  out.levels[0].resize(tiles.size() * zarn_formats::tnt::kTileBytes * 3);
  float* dst = out.levels[0].data();
  for (const auto& tile : tiles) {
    for (const uint8_t index : tile) {
      std::memcpy(dst, linear[index].data(), 3 * sizeof(float));
      dst += 3;
    }
  }
  for (uint32_t level = 1; level < kLinearLevels; ++level) {
    const uint32_t side = kTileSide >> level;
    const uint32_t above = side * 2;
    const std::vector<float>& src = out.levels[level - 1];
    std::vector<float>& next = out.levels[level];
    next.resize(tiles.size() * side * side * 3);
    for (std::size_t t = 0; t < tiles.size(); ++t) {
      const float* a = &src[t * above * above * 3];
      float* n = &next[t * side * side * 3];
      for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
          const std::size_t p00 = ((2 * y) * above + 2 * x) * 3;
          const std::size_t p01 = p00 + std::size_t{above} * 3;
          for (uint32_t c = 0; c < 3; ++c) {
            n[(y * side + x) * 3 + c] = (a[p00 + c] + a[p00 + 3 + c] + a[p01 + c] + a[p01 + 3 + c]) * 0.25F;
          }
        }
      }
    }
  }
  return out;
}

std::vector<uint8_t> atlas_level(const LinearTiles& tiles, const AtlasLayout& layout, uint32_t level) {
  const uint32_t side = kTileSide >> level;
  const std::size_t width = std::size_t{layout.columns} * side;
  std::vector<uint8_t> out(width * layout.rows * side * 4, 0);
  for (std::size_t t = 0; t < tiles.count; ++t) {
    const std::size_t left = (t % layout.columns) * side;
    const std::size_t top = (t / layout.columns) * side;
    for (uint32_t y = 0; y < side; ++y) {
      uint8_t* row = &out[((top + y) * width + left) * 4];
      for (uint32_t x = 0; x < side; ++x) {
        const Linear c = tiles.texel(t, level, x, y);
        row[4 * x] = colour::srgb_byte(c[0]);
        row[4 * x + 1] = colour::srgb_byte(c[1]);
        row[4 * x + 2] = colour::srgb_byte(c[2]);
        row[4 * x + 3] = 255;
      }
    }
  }
  return out;
}

std::vector<uint16_t> shown_tiles(std::span<const uint16_t> tile_map, uint32_t columns, uint32_t rows,
                                  std::span<const Linear> averages) {
  std::vector<uint16_t> out(tile_map.begin(), tile_map.end());
  const uint32_t n = columns;
  const uint32_t m = rows;
  if (n < 2 || m < kStripMinRows || tile_map.size() < std::size_t{n} * m) return out;
  const auto at = [&](uint32_t x, uint32_t y) { return std::size_t{y} * n + x; };
  const auto colour_at = [&](uint32_t x, uint32_t y) { return average_of(averages, tile_map[at(x, y)]); };
  // Whether some tile of the columns and rows given lies within the encoded distance of `tile`.
  const auto near_any = [&](const Linear& tile, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    const Linear mine = encoded(tile);
    for (uint32_t y = y0; y <= y1; ++y) {
      for (uint32_t x = x0; x <= x1; ++x) {
        if (distance(mine, encoded(colour_at(x, y))) <= kEncodedDistance) return true;
      }
    }
    return false;
  };

  // The rightmost column, down to the row above the hidden rows.
  const uint32_t last_shown_row = m - kStripMinRows;
  for (uint32_t j = 0; j <= last_shown_row; ++j) {
    const Linear tile = colour_at(n - 1, j);
    bool replace = distance(tile, colour_at(n - 2, j)) > kNeighbourDistance;
    if (!replace) {
      const uint32_t x0 = n == 2 ? 0 : n - 3;
      const uint32_t x1 = n == 2 ? 0 : n - 2;
      replace = !near_any(tile, x0, x1, j >= 2 ? j - 2 : 0, std::min(j + 2, last_shown_row));
    }
    if (replace) out[at(n - 1, j)] = out[at(n - 2, j)];
  }

  // The bottom rows mirror the rows above them where they stand out.
  for (uint32_t i = 0; i < kHiddenRows; ++i) {
    const uint32_t row = m - kHiddenRows + i;
    for (uint32_t l = 0; l < n; ++l) {
      const uint32_t c = std::min(l, n - 2);
      const Linear tile = colour_at(l, row);
      bool replace = distance(tile, colour_at(c, last_shown_row)) > kNeighbourDistance;
      if (!replace) {
        replace = !near_any(tile, c >= 2 ? c - 2 : 0, std::min(c + 2, n - 2),
                            last_shown_row >= 1 ? last_shown_row - 1 : 0, last_shown_row);
      }
      if (replace) out[at(l, row)] = out[at(c, last_shown_row >= i ? last_shown_row - i : 0)];
    }
  }
  return out;
}

std::vector<float> tile_average_texels(std::span<const uint16_t> shown, std::span<const Linear> averages) {
  std::vector<float> out(shown.size() * 3);
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const Linear c = average_of(averages, shown[k]);
    std::copy(c.begin(), c.end(), out.begin() + std::ptrdiff_t(k * 3));
  }
  return out;
}

std::vector<uint8_t> srgb_rgba(const FloatLevel& level, TexelRect rect) {
  const TexelRect area{std::min(rect.x0, level.width), std::min(rect.y0, level.height), std::min(rect.x1, level.width),
                       std::min(rect.y1, level.height)};
  std::vector<uint8_t> out;
  if (area.empty()) return out;
  out.reserve(std::size_t{area.x1 - area.x0} * (area.y1 - area.y0) * 4);
  for (uint32_t y = area.y0; y < area.y1; ++y) {
    for (uint32_t x = area.x0; x < area.x1; ++x) {
      const float* t = &level.texels[(std::size_t{y} * level.width + x) * 3];
      out.insert(out.end(), {colour::srgb_byte(t[0]), colour::srgb_byte(t[1]), colour::srgb_byte(t[2]), uint8_t{255}});
    }
  }
  return out;
}

LandMeasures land_key(const zarn_formats::tnt::TntMap& map, std::span<const uint16_t> shown,
                      std::span<const Linear> averages) {
  struct Sums {
    double logs = 0.0;
    std::array<double, 3> colour{};
    uint64_t count = 0;
  };
  Sums dry;
  Sums wet;
  const uint32_t columns = map.width / 2;
  const uint32_t rows = map.height / 2;
  const auto height = [&](uint32_t x, uint32_t y) -> double {
    const std::size_t k = std::size_t{y} * map.width + x;
    return x < map.width && y < map.height && k < map.heights.size() ? map.heights[k] : 0.0;
  };
  for (uint32_t ty = 0; ty < rows; ++ty) {
    for (uint32_t tx = 0; tx < columns; ++tx) {
      const std::size_t k = std::size_t{ty} * columns + tx;
      const Linear c = k < shown.size() ? average_of(averages, shown[k]) : Linear{};
      const double sum = height(2 * tx, 2 * ty) + height(2 * tx + 1, 2 * ty) + height(2 * tx, 2 * ty + 1) +
                         height(2 * tx + 1, 2 * ty + 1);
      Sums& into = sum < 4.0 * double(map.sea_level) ? wet : dry;
      into.logs += std::log(std::max(double(luminance(c)), kLogFloor));
      for (int ch = 0; ch < 3; ++ch) into.colour[ch] += c[ch];
      ++into.count;
    }
  }
  Sums used = dry;
  if (dry.count == 0) {
    used.logs += wet.logs;
    for (int ch = 0; ch < 3; ++ch) used.colour[ch] += wet.colour[ch];
    used.count += wet.count;
  }
  const double y = 0.2126 * used.colour[0] + 0.7152 * used.colour[1] + 0.0722 * used.colour[2];
  if (used.count == 0 || !(y > 0.0)) return {kDarkLandKey, {1.0F, 1.0F, 1.0F}};
  return {float(std::exp(used.logs / double(used.count))),
          {float(used.colour[0] / y), float(used.colour[1] / y), float(used.colour[2] / y)}};
}

std::vector<uint32_t> plain_tile_order(std::span<const uint16_t> shown, const LinearTiles& tiles) {
  std::vector<uint32_t> uses(tiles.count, 0);
  for (const uint16_t tile : shown) {
    if (tile < tiles.count) ++uses[tile];
  }
  std::vector<uint32_t> plain;
  const uint32_t side = kTileSide >> kPlainLevel;
  for (uint32_t t = 0; t < tiles.count; ++t) {
    if (uses[t] <= kPlainMinUses) continue;
    const float f = std::max(luminance(tiles.texel(t, kLinearLevels - 1, 0, 0)), kPlainFloor);
    bool even = true;
    for (uint32_t y = 0; y < side && even; ++y) {
      for (uint32_t x = 0; x < side && even; ++x) {
        even = std::abs(luminance(tiles.texel(t, kPlainLevel, x, y)) - f) < kPlainSpread * f;
      }
    }
    if (even) plain.push_back(t);
  }
  std::stable_sort(plain.begin(), plain.end(), [&](uint32_t a, uint32_t b) { return uses[a] > uses[b]; });
  return plain;
}

PlainTiles::PlainTiles(std::span<const uint32_t> order, const LinearTiles& linear) {
  const std::size_t used = std::min(order.size(), kPlainTiles);
  for (std::size_t k = 0; k < used; ++k) {
    const Linear c = order[k] < linear.count ? linear.texel(order[k], kLinearLevels - 1, 0, 0) : Linear{};
    tiles[k] = {std::sqrt(std::max(c[0], 0.0F)), std::sqrt(std::max(c[1], 0.0F)), std::sqrt(std::max(c[2], 0.0F)), 0.0F};
  }
  count = {static_cast<uint32_t>(used), 0, 0, 0};
}

std::vector<uint8_t> PlainTiles::bytes() const {
  std::vector<uint8_t> out(sizeof(PlainTiles));
  std::memcpy(out.data(), tiles.data(), sizeof(tiles));
  std::memcpy(out.data() + sizeof(tiles), count.data(), sizeof(count));
  return out;
}

TileUploads tile_uploads(uint32_t columns, uint32_t rows, TexelRect rect) {
  const TexelRect clipped{std::min(rect.x0, columns), std::min(rect.y0, rows), std::min(rect.x1, columns),
                          std::min(rect.y1, rows)};
  if (uint64_t{rect.x1} + 1 < columns && uint64_t{rect.y1} + kStripMinRows < rows) return {false, {clipped}};
  const uint32_t strip_top = rows >= kHiddenRows ? rows - kHiddenRows : 0;
  return {true,
          {clipped, {columns > 0 ? columns - 1 : 0, 0, columns, rows}, {0, strip_top, columns, rows}}};
}

}  // namespace zarn_render::terrain
