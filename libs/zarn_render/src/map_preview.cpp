#include "zarn_render/map_preview.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "zarn_base/numeric.hpp"
#include "zarn_render/colour.hpp"

namespace zarn_render::map_preview {

namespace {

using zarn_formats::tnt::TntMap;
using colour::Linear;

constexpr uint64_t kCellPixels = 16;
constexpr uint64_t kTilePixels = zarn_formats::tnt::kTilePixels;
// Block sides tried, largest first: pixels averaged per block of the picture's source grid.
constexpr std::array<uint64_t, 4> kBlockSides{16, 8, 4, 2};
constexpr float kMinWeightSum = 1e-6F;

// Relief shading: a slope (gx, gz) (minus the height's rise per art pixel) is lit by
// (kLightUp - kLightSide gx - kLightSide gz) / |(gx, 1, gz)|, from the north-west as the art is
// painted; slopes are measured at least kMinSlopeReach art pixels apart; the shade's strength and
// limits.
constexpr float kLightUp = 0.6941172F;
constexpr float kLightSide = 0.50901926F;
constexpr float kMinSlopeReach = 8.0F;
constexpr float kReliefStrength = 0.35F;
constexpr float kMinShade = 0.55F;
constexpr float kMaxShade = 1.35F;

// A spot's box reaches a pixel past its radius; radii are at least this many pixels.
constexpr float kMinSpotRadius = 0.6F;

// The mean linear colour of every block x block square of each tile the picture uses, computed
// once per tile index.
class BlockMeans {
 public:
  BlockMeans(const TntMap& map, const std::array<Linear, 256>& palette, uint64_t block)
      : map_(map), palette_(palette), block_(block), per_side_(kTilePixels / block) {}

  // The mean of block (bx, by) of the tile at map tile (tx, ty); black off the tile map or past the
  // map's tiles.
  Linear at(uint64_t tx, uint64_t ty, uint64_t bx, uint64_t by) {
    const uint64_t across = map_.width / 2;
    if (tx >= across) return {};
    const uint64_t entry = ty * across + tx;
    if (entry >= map_.tile_indices.size()) return {};
    const uint16_t tile = map_.tile_indices[entry];
    if (tile >= map_.tiles.size()) return {};
    auto [found, fresh] = means_.try_emplace(tile);
    if (fresh) found->second = tile_means(map_.tiles[tile]);
    return found->second[by * per_side_ + bx];
  }

 private:
  std::vector<Linear> tile_means(const zarn_formats::tnt::Tile& pixels) const {
    std::vector<Linear> means(per_side_ * per_side_);
    const float scale = 1.0F / static_cast<float>(block_ * block_);
    for (uint64_t by = 0; by < per_side_; ++by) {
      for (uint64_t bx = 0; bx < per_side_; ++bx) {
        Linear sum{};
        for (uint64_t y = by * block_; y < (by + 1) * block_; ++y) {
          for (uint64_t x = bx * block_; x < (bx + 1) * block_; ++x) {
            const Linear& colour = palette_[pixels[y * kTilePixels + x]];
            for (std::size_t c = 0; c < 3; ++c) sum[c] += colour[c];
          }
        }
        for (std::size_t c = 0; c < 3; ++c) means[by * per_side_ + bx][c] = sum[c] * scale;
      }
    }
    return means;
  }

  const TntMap& map_;
  const std::array<Linear, 256>& palette_;
  uint64_t block_;
  uint64_t per_side_;
  std::unordered_map<uint16_t, std::vector<Linear>> means_;
};

// The area weights of `blocks` source blocks for each of `out` output pixels.
struct Span {
  uint64_t first = 0;
  std::vector<float> weights;
};

std::vector<Span> area_spans(uint64_t blocks, uint64_t out) {
  std::vector<Span> spans(out);
  const float step = static_cast<float>(blocks) / static_cast<float>(out);
  for (uint64_t i = 0; i < out; ++i) {
    const float start = static_cast<float>(i) * step;
    const float end = static_cast<float>(i + 1) * step;
    const uint64_t first = std::min(zarn_base::saturate_cast<uint64_t>(std::floor(start)), blocks - 1);
    const uint64_t last = std::min(zarn_base::saturate_cast<uint64_t>(std::ceil(end)), blocks);
    Span& span = spans[i];
    span.first = first;
    float sum = 0.0F;
    for (uint64_t k = first; k < std::max(last, first + 1); ++k) {
      const float kf = static_cast<float>(k);
      const float weight = std::max(std::min(end, kf + 1.0F) - std::max(start, kf), 0.0F);
      span.weights.push_back(weight);
      sum += weight;
    }
    for (float& weight : span.weights) weight /= std::max(sum, kMinWeightSum);
  }
  return spans;
}

// The raw heights read bilinearly at an art pixel (u, v), in cells shifted by half a cell.
class Relief {
 public:
  explicit Relief(const TntMap& map) : map_(map) {}

  float at(float u, float v) const {
    if (map_.width == 0 || map_.height == 0 || map_.heights.size() < std::size_t{map_.width} * map_.height) {
      return 0.0F;
    }
    const float max_x = static_cast<float>(map_.width - 1);
    const float max_z = static_cast<float>(map_.height - 1);
    const float cx = std::clamp(u / 16.0F - 0.5F, 0.0F, max_x);
    const float cz = std::clamp(v / 16.0F - 0.5F, 0.0F, max_z);
    if (std::isnan(cx) || std::isnan(cz)) return 0.0F;
    const auto i = static_cast<std::size_t>(cx);
    const auto j = static_cast<std::size_t>(cz);
    const std::size_t i1 = std::min<std::size_t>(i + 1, map_.width - 1);
    const std::size_t j1 = std::min<std::size_t>(j + 1, map_.height - 1);
    const float fx = cx - static_cast<float>(i);
    const float fz = cz - static_cast<float>(j);
    const auto h = [&](std::size_t x, std::size_t z) { return static_cast<float>(map_.heights[z * map_.width + x]); };
    const float top = h(i, j) + (h(i1, j) - h(i, j)) * fx;
    const float bottom = h(i, j1) + (h(i1, j1) - h(i, j1)) * fx;
    return top + (bottom - top) * fz;
  }

  // The shade of the ground the art pixel (x, y) shows; `reach` is the slope's half span.
  float shade(float x, float y, float reach, float sea_level) const {
    // The art is painted in an oblique projection (art row = z - h / 2): two steps find the ground.
    const float z1 = y + at(x, y) / 2.0F;
    const float z2 = y + at(x, z1) / 2.0F;
    if (at(x, z2) <= sea_level) return 1.0F;
    const float gx = -(at(x + reach, z2) - at(x - reach, z2)) / (2.0F * reach);
    const float gz = -(at(x, z2 + reach) - at(x, z2 - reach)) / (2.0F * reach);
    const float lit = (kLightUp - kLightSide * gx - kLightSide * gz) / std::sqrt(gx * gx + 1.0F + gz * gz);
    return std::clamp((lit / kLightUp - 1.0F) * kReliefStrength + 1.0F, kMinShade, kMaxShade);
  }

 private:
  const TntMap& map_;
};

}  // namespace

MapPicture render_cells(const TntMap& map, const zarn_formats::image::Palette& palette, uint32_t largest_side,
                        uint32_t first_column, uint32_t first_row, uint32_t columns, uint32_t rows) {
  // The source rectangle in art pixels, clipped to the map, at least one pixel.
  const uint64_t x0 = kCellPixels * first_column;
  const uint64_t z0 = kCellPixels * first_row;
  const uint64_t map_width = kCellPixels * map.width;
  const uint64_t map_height = kCellPixels * map.height;
  const uint64_t ws = std::max<uint64_t>(std::min(map_width - std::min(x0, map_width), kCellPixels * columns), 1);
  const uint64_t hs = std::max<uint64_t>(std::min(map_height - std::min(z0, map_height), kCellPixels * rows), 1);

  // The picture's size keeps the rectangle's aspect.
  const uint64_t longest = largest_side == 0 ? 1 : std::min<uint64_t>(largest_side, std::max(ws, hs));
  uint64_t width = longest;
  uint64_t height = longest;
  if (ws < hs) {
    width = std::max<uint64_t>(ws * longest / hs, 1);
  } else {
    height = std::max<uint64_t>(hs * longest / ws, 1);
  }
  uint64_t block = 1;
  for (const uint64_t side : kBlockSides) {
    if (ws / side >= width && hs / side >= height) {
      block = side;
      break;
    }
  }

  const std::array<Linear, 256> linear_palette = colour::linear_palette(palette);

  // The block grid over the rectangle, aligned to the tiles (x0 and z0 are multiples of 16).
  const uint64_t blocks_across = (ws + block - 1) / block;
  const uint64_t blocks_down = (hs + block - 1) / block;
  const uint64_t blocks_per_tile = kTilePixels / block;
  BlockMeans means(map, linear_palette, block);

  // Columns first: every block row resampled to the picture's width ...
  const std::vector<Span> across = area_spans(blocks_across, width);
  std::vector<Linear> rows_resampled(blocks_down * width);
  std::vector<Linear> block_row(blocks_across);
  for (uint64_t by = 0; by < blocks_down; ++by) {
    const uint64_t py = z0 / block + by;  // block row in the whole art
    for (uint64_t bx = 0; bx < blocks_across; ++bx) {
      const uint64_t px = x0 / block + bx;
      block_row[bx] = means.at(px / blocks_per_tile, py / blocks_per_tile, px % blocks_per_tile, py % blocks_per_tile);
    }
    for (uint64_t i = 0; i < width; ++i) {
      Linear sum{};
      for (std::size_t k = 0; k < across[i].weights.size(); ++k) {
        for (std::size_t c = 0; c < 3; ++c) sum[c] += block_row[across[i].first + k][c] * across[i].weights[k];
      }
      rows_resampled[by * width + i] = sum;
    }
  }

  // ... then rows, shaded by the relief and encoded.
  MapPicture picture;
  picture.width = static_cast<uint32_t>(width);
  picture.height = static_cast<uint32_t>(height);
  picture.shown_width = static_cast<float>(ws);
  picture.shown_height = static_cast<float>(hs);
  picture.origin_x = zarn_base::saturate_cast<uint32_t>(x0);
  picture.origin_y = zarn_base::saturate_cast<uint32_t>(z0);
  picture.rgba.resize(width * height * 4);
  const std::vector<Span> down = area_spans(blocks_down, height);
  const Relief relief(map);
  const float pixel_x = static_cast<float>(ws) / static_cast<float>(width);
  const float pixel_z = static_cast<float>(hs) / static_cast<float>(height);
  const float reach = std::max({pixel_x, pixel_z, kMinSlopeReach});
  const auto sea_level = static_cast<float>(map.sea_level);
  for (uint64_t row = 0; row < height; ++row) {
    const float y = static_cast<float>(z0) + (static_cast<float>(row) + 0.5F) * pixel_z;
    for (uint64_t column = 0; column < width; ++column) {
      Linear sum{};
      for (std::size_t k = 0; k < down[row].weights.size(); ++k) {
        const Linear& value = rows_resampled[(down[row].first + k) * width + column];
        for (std::size_t c = 0; c < 3; ++c) sum[c] += value[c] * down[row].weights[k];
      }
      const float x = static_cast<float>(x0) + (static_cast<float>(column) + 0.5F) * pixel_x;
      const float shade = relief.shade(x, y, reach, sea_level);
      uint8_t* pixel = picture.rgba.data() + (row * width + column) * 4;
      for (std::size_t c = 0; c < 3; ++c) pixel[c] = colour::srgb_byte(std::max(sum[c] * shade, 0.0F));
      pixel[3] = 255;
    }
  }
  return picture;
}

void lay(MapPicture& picture, std::span<const Spot> spots) {
  const float f = static_cast<float>(picture.width) / std::max(picture.shown_width, 1.0F);
  const float g = static_cast<float>(picture.height) / std::max(picture.shown_height, 1.0F);
  const auto picture_width = static_cast<int64_t>(picture.width);
  const auto picture_height = static_cast<int64_t>(picture.height);
  if (picture.rgba.size() < static_cast<std::size_t>(picture_width * picture_height * 4)) return;
  for (const Spot& spot : spots) {
    if (!std::isfinite(spot.x) || !std::isfinite(spot.z) || !std::isfinite(spot.radius) || !std::isfinite(spot.shade)) {
      continue;
    }
    const float cx = f * (spot.x - static_cast<float>(picture.origin_x));
    const float cy = g * (spot.z - static_cast<float>(picture.origin_y));
    const float r = std::max(f * spot.radius, kMinSpotRadius);
    if (cx + r < 0.0F || cy + r < 0.0F || cx - r > static_cast<float>(picture.width) ||
        cy - r > static_cast<float>(picture.height)) {
      continue;
    }
    const auto bound = [](float value, int64_t limit) {
      return std::clamp<int64_t>(zarn_base::saturate_cast<int64_t>(value), 0, limit);
    };
    const int64_t first_column = bound(std::floor(cx - r - 1.0F), picture_width);
    const int64_t end_column = bound(std::ceil(cx + r + 1.0F) + 1.0F, picture_width);
    const int64_t first_row = bound(std::floor(cy - r - 1.0F), picture_height);
    const int64_t end_row = bound(std::ceil(cy + r + 1.0F) + 1.0F, picture_height);
    for (int64_t i = first_row; i < end_row; ++i) {
      for (int64_t j = first_column; j < end_column; ++j) {
        const float dx = static_cast<float>(j) + 0.5F - cx;
        const float dy = static_cast<float>(i) + 0.5F - cy;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float w = std::clamp(1.0F - (d / r) * (d / r), 0.0F, 1.0F);
        if (!(w > 0.0F)) continue;
        const float factor = 1.0F - w * (1.0F - spot.shade);
        uint8_t* pixel = picture.rgba.data() + (i * picture_width + j) * 4;
        for (std::size_t c = 0; c < 3; ++c) {
          pixel[c] = static_cast<uint8_t>(std::clamp(std::round(static_cast<float>(pixel[c]) * factor), 0.0F, 255.0F));
        }
      }
    }
  }
}

}  // namespace zarn_render::map_preview
