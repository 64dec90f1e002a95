#include "zarn_render/terrain_strands.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "zarn_base/log.hpp"
#include "zarn_render/colour.hpp"

namespace zarn_render::terrain_strands {

namespace {

constexpr int kSide = int(kPatchSide);
constexpr int kHeadings = 16;
constexpr int kLineHalf = 4;  // a line runs 4 pixels either way
constexpr int kLinePixels = 2 * kLineHalf + 1;
constexpr double kSideDistance = 2.0;
// Pixels whose lines stay inside the patch: columns and rows 7 to 40.
constexpr int kFirstAnswering = 7;
constexpr int kLastAnswering = 40;
// Weak and strong answers, relative to the threshold; the strength ramps between kRampLow and kRampHigh.
constexpr float kWeak = 0.75F;
constexpr float kStrong = 1.2F;
constexpr float kRampLow = 0.75F;
constexpr float kRampHigh = 1.1F;
constexpr int kGrowRounds = 12;
// The ring neighbours a painted pixel takes its colour from, in order of preference on a tie.
constexpr std::array<std::array<int, 2>, 12> kRing = {{{3, 0}, {-3, 0}, {0, 3}, {0, -3}, {2, 2}, {-2, 2}, {2, -2},
                                                       {-2, -2}, {4, 1}, {-4, -1}, {1, 4}, {-1, -4}}};
// The threshold comes from the responses of the most used tiles' own texture.
constexpr std::size_t kThresholdTiles = 8;
constexpr uint32_t kThresholdMinUses = 2;
constexpr double kThresholdQuantile = 0.995;
constexpr float kLeastThreshold = 1.0F;
// Slopes: a square's steepness over the cells round it (and twelve cells south, drawn over it).
constexpr float kHeightPerCellSlope = 0.0625F;
constexpr float kSlopeLow = 0.03F;
constexpr float kSlopeHigh = 0.08F;
constexpr int kSlopeBefore = 3;
constexpr int kSlopeAcross = 4;
constexpr int kSlopeSouth = 12;

float smoothstep(float low, float high, float x) {
  const float t = std::clamp((x - low) / (high - low), 0.0F, 1.0F);
  return t * t * (3.0F - 2.0F * t);
}

float luminance(float r, float g, float b) { return 0.2126F * r + 0.7152F * g + 0.0722F * b; }

std::vector<float> luminances(std::span<const float> patch) {
  std::vector<float> out(kPatchPixels);
  for (std::size_t p = 0; p < kPatchPixels; ++p) out[p] = luminance(patch[3 * p], patch[3 * p + 1], patch[3 * p + 2]);
  return out;
}

// The offsets of each heading's line and its two sides.
struct Pattern {
  std::array<std::array<int, kLinePixels>, kHeadings> line{};
  std::array<std::array<int, kLinePixels>, kHeadings> one{};
  std::array<std::array<int, kLinePixels>, kHeadings> two{};
};

Pattern make_pattern() {
  Pattern pattern;
  const auto offset = [](double x, double y) { return int(std::round(x)) + kSide * int(std::round(y)); };
  for (int k = 0; k < kHeadings; ++k) {
    const double angle = k * std::numbers::pi / kHeadings;
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    const double nx = -dy;
    const double ny = dx;
    for (int t = -kLineHalf; t <= kLineHalf; ++t) {
      const int i = t + kLineHalf;
      pattern.line[k][i] = offset(t * dx, t * dy);
      pattern.one[k][i] = offset(t * dx + kSideDistance * nx, t * dy + kSideDistance * ny);
      pattern.two[k][i] = offset(t * dx - kSideDistance * nx, t * dy - kSideDistance * ny);
    }
  }
  return pattern;
}

// A tile's weight: the largest slope of the squares that use it.
std::vector<float> square_slopes(const StrandMap& map, uint32_t tiles_wide, uint32_t tiles_high) {
  std::vector<float> slopes(std::size_t{tiles_wide} * tiles_high, 0.0F);
  const int w = int(map.width);
  const int h = int(map.height);
  tbb::parallel_for(uint32_t{0}, tiles_high, [&](uint32_t ty) {
    for (uint32_t tx = 0; tx < tiles_wide; ++tx) {
      float steepest = 0.0F;
      const int x_end = std::min(2 * int(tx) + kSlopeAcross, w - 1);
      const int y_end = std::min(2 * int(ty) + kSlopeSouth, h - 1);
      for (int y = std::max(2 * int(ty) - kSlopeBefore, 0); y < y_end; ++y) {
        for (int x = std::max(2 * int(tx) - kSlopeBefore, 0); x < x_end; ++x) {
          const auto cell = [&](int cx, int cy) { return map.heights[std::size_t(cy) * w + cx]; };
          const auto [low, high] = std::minmax({cell(x, y), cell(x + 1, y), cell(x, y + 1), cell(x + 1, y + 1)});
          steepest = std::max(steepest, float(high - low) * kHeightPerCellSlope);
        }
      }
      slopes[std::size_t{ty} * tiles_wide + tx] = smoothstep(kSlopeLow, kSlopeHigh, steepest);
    }
  });
  return slopes;
}

}  // namespace

std::vector<uint8_t> tiles_rgb(std::span<const zarn_formats::tnt::Tile> tiles, const zarn_formats::image::Palette& palette) {
  std::vector<uint8_t> out;
  out.reserve(tiles.size() * kTileRgbBytes);
  for (const auto& tile : tiles) {
    for (const uint8_t index : tile) {
      const auto& c = palette.colours[index];
      out.insert(out.end(), c.begin(), c.end());
    }
  }
  return out;
}

std::vector<float> patch_at(std::size_t square, std::span<const uint8_t> rgb_tiles, std::size_t tile_count,
                            std::span<const uint16_t> tile_map, uint32_t tiles_wide, uint32_t tiles_high) {
  std::vector<float> patch(std::size_t{kPatchPixels} * 3, 0.0F);
  if (tiles_wide == 0 || tiles_high == 0) return patch;
  const int64_t tx = int64_t(square % tiles_wide);
  const int64_t ty = int64_t(square / tiles_wide);
  const int64_t last_x = int64_t{kTileSide} * tiles_wide - 1;
  const int64_t last_y = int64_t{kTileSide} * tiles_high - 1;
  for (int64_t i = 0; i < kSide; ++i) {
    const int64_t y = std::clamp<int64_t>(kTileSide * ty + i - kPatchMargin, 0, last_y);
    for (int64_t j = 0; j < kSide; ++j) {
      const int64_t x = std::clamp<int64_t>(kTileSide * tx + j - kPatchMargin, 0, last_x);
      const std::size_t map_square = std::size_t(y / kTileSide) * tiles_wide + std::size_t(x / kTileSide);
      if (map_square >= tile_map.size()) continue;
      const uint16_t tile = tile_map[map_square];
      if (tile >= tile_count || (std::size_t{tile} + 1) * kTileRgbBytes > rgb_tiles.size()) continue;
      const uint8_t* pixel = &rgb_tiles[tile * kTileRgbBytes + std::size_t((y % kTileSide) * kTileSide + x % kTileSide) * 3];
      float* out = &patch[std::size_t(i * kSide + j) * 3];
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
    }
  }
  return patch;
}

Response response(std::span<const float> luminance) {
  Response out{std::vector<float>(kPatchPixels, 0.0F), std::vector<float>(kPatchPixels, 0.0F)};
  if (luminance.size() < kPatchPixels) return out;
  static const Pattern pattern = make_pattern();
  const auto mean = [&](int p, const std::array<int, kLinePixels>& offsets) {
    float sum = 0.0F;
    for (const int o : offsets) sum += luminance[std::size_t(p + o)];
    return sum / float(kLinePixels);
  };
  for (int row = kFirstAnswering; row <= kLastAnswering; ++row) {
    for (int column = kFirstAnswering; column <= kLastAnswering; ++column) {
      const int p = row * kSide + column;
      float& best = out.response[std::size_t(p)];
      for (int k = 0; k < kHeadings; ++k) {
        const float line = mean(p, pattern.line[k]);
        const float a = mean(p, pattern.one[k]);
        const float b = mean(p, pattern.two[k]);
        const float q = std::min(a, b) - line;
        if (q > best) {
          best = q;
          out.fill[std::size_t(p)] = (a + b) * 0.5F - luminance[std::size_t(p)];
        }
      }
    }
  }
  return out;
}

std::vector<float> dehair(std::span<const float> patch, float threshold, float weight) {
  std::vector<float> out(patch.begin(), patch.end());
  if (patch.size() < std::size_t{kPatchPixels} * 3) return out;
  const Response answer = response(luminances(patch));
  std::vector<uint8_t> weak(kPatchPixels);
  std::vector<uint8_t> mask(kPatchPixels);
  for (std::size_t p = 0; p < kPatchPixels; ++p) {
    const bool fills = answer.fill[p] > 0.0F;
    weak[p] = fills && answer.response[p] > kWeak * threshold;
    mask[p] = fills && answer.response[p] > kStrong * threshold;
  }
  for (int round = 0; round < kGrowRounds; ++round) {
    std::vector<uint8_t> grown = mask;
    bool added = false;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const std::size_t p = std::size_t(y * kSide + x);
        if (mask[p] || !weak[p]) continue;
        bool touches = false;
        for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, kSide - 1) && !touches; ++ny) {
          for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, kSide - 1) && !touches; ++nx) {
            touches = mask[std::size_t(ny * kSide + nx)] != 0;
          }
        }
        if (touches) {
          grown[p] = 1;
          added = true;
        }
      }
    }
    mask = std::move(grown);
    if (!added) break;
  }
  std::vector<float> strength(kPatchPixels, 0.0F);
  for (std::size_t p = 0; p < kPatchPixels; ++p) {
    if (mask[p]) strength[p] = weight * smoothstep(kRampLow * threshold, kRampHigh * threshold, answer.response[p]);
  }
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const std::size_t p = std::size_t(y * kSide + x);
      const float s = strength[p];
      if (!(s > 0.0F)) continue;
      std::size_t chosen = 0;
      float least = 0.0F;
      for (std::size_t r = 0; r < kRing.size(); ++r) {
        const int nx = std::clamp(x + kRing[r][0], 0, kSide - 1);
        const int ny = std::clamp(y + kRing[r][1], 0, kSide - 1);
        const std::size_t n = std::size_t(ny * kSide + nx);
        if (r == 0 || strength[n] < least) {
          chosen = n;
          least = strength[n];
        }
      }
      for (std::size_t c = 0; c < 3; ++c) {
        out[3 * p + c] = patch[3 * p + c] + s * (patch[3 * chosen + c] - patch[3 * p + c]);
      }
    }
  }
  return out;
}

std::optional<CleanedTile> clean_strands(uint32_t tile, std::size_t first_square, std::span<const uint8_t> rgb_tiles,
                                         std::size_t tile_count, std::span<const uint16_t> tile_map,
                                         uint32_t tiles_wide, uint32_t tiles_high, float threshold, float weight) {
  if (tile >= tile_count || (std::size_t{tile} + 1) * kTileRgbBytes > rgb_tiles.size()) return std::nullopt;
  const std::vector<float> patch = patch_at(first_square, rgb_tiles, tile_count, tile_map, tiles_wide, tiles_high);
  const std::vector<float> cleaned = dehair(dehair(patch, threshold, weight), threshold, weight);
  CleanedTile out{tile, std::vector<uint8_t>(kTileRgbBytes)};
  const uint8_t* own = &rgb_tiles[tile * kTileRgbBytes];
  bool changed = false;
  for (uint32_t y = 0; y < kTileSide; ++y) {
    for (uint32_t x = 0; x < kTileSide; ++x) {
      const std::size_t p = std::size_t{y + kPatchMargin} * kPatchSide + (x + kPatchMargin);
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t k = (std::size_t{y} * kTileSide + x) * 3 + c;
        out.rgb[k] = static_cast<uint8_t>(std::clamp(std::round(cleaned[3 * p + c]), 0.0F, 255.0F));
        changed = changed || out.rgb[k] != own[k];
      }
    }
  }
  if (!changed) return std::nullopt;
  return out;
}

Cleaned clean_map(const StrandMap& map) {
  const auto started = std::chrono::steady_clock::now();
  Cleaned out;
  const uint32_t tiles_wide = map.width / 2;
  const uint32_t tiles_high = map.height / 2;
  const std::size_t tile_count = map.tiles.size();
  const std::size_t squares = std::size_t{tiles_wide} * tiles_high;
  const auto finish = [&]() {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    zarn_base::log::logger("zarn_render::terrain")
        ->info("strands painted over in {} of {} tiles in {:.1f} ms", out.tiles.size(), tile_count, ms);
    return out;
  };
  if (tiles_wide == 0 || tiles_high == 0 || tile_count == 0 || map.palette == nullptr || map.tile_map.size() < squares ||
      map.heights.size() < std::size_t{map.width} * map.height) {
    return finish();
  }
  const std::vector<uint8_t> rgb = tiles_rgb(map.tiles, *map.palette);

  constexpr std::size_t kUnused = SIZE_MAX;
  std::vector<std::size_t> first(tile_count, kUnused);
  std::vector<uint32_t> uses(tile_count, 0);
  for (std::size_t square = 0; square < squares; ++square) {
    const uint16_t tile = map.tile_map[square];
    if (tile >= tile_count) continue;
    if (first[tile] == kUnused) first[tile] = square;
    ++uses[tile];
  }
  const std::vector<float> slopes = square_slopes(map, tiles_wide, tiles_high);
  std::vector<float> weights(tile_count, 0.0F);
  for (std::size_t square = 0; square < squares; ++square) {
    const uint16_t tile = map.tile_map[square];
    if (tile < tile_count) weights[tile] = std::max(weights[tile], slopes[square]);
  }

  std::vector<uint32_t> common;
  for (uint32_t t = 0; t < tile_count; ++t) {
    if (uses[t] > kThresholdMinUses) common.push_back(t);
  }
  std::stable_sort(common.begin(), common.end(), [&](uint32_t a, uint32_t b) { return uses[a] > uses[b]; });
  if (common.size() > kThresholdTiles) common.resize(kThresholdTiles);
  if (common.empty()) return finish();
  std::vector<std::vector<float>> samples(common.size());
  tbb::parallel_for(std::size_t{0}, common.size(), [&](std::size_t i) {
    const auto patch = patch_at(first[common[i]], rgb, tile_count, map.tile_map, tiles_wide, tiles_high);
    const Response answer = response(luminances(patch));
    for (uint32_t y = kPatchMargin; y < kPatchMargin + kTileSide; ++y) {
      for (uint32_t x = kPatchMargin; x < kPatchMargin + kTileSide; ++x) {
        samples[i].push_back(answer.response[std::size_t{y} * kPatchSide + x]);
      }
    }
  });
  std::vector<float> all;
  for (const auto& s : samples) all.insert(all.end(), s.begin(), s.end());
  std::sort(all.begin(), all.end());
  const auto at = std::size_t(std::floor(double(all.size() - 1) * kThresholdQuantile));
  out.threshold = std::max(all[at], kLeastThreshold);

  std::vector<std::optional<CleanedTile>> cleaned(tile_count);
  tbb::parallel_for(std::size_t{0}, tile_count, [&](std::size_t t) {
    if (first[t] == kUnused || !(weights[t] > 0.0F)) return;
    cleaned[t] = clean_strands(uint32_t(t), first[t], rgb, tile_count, map.tile_map, tiles_wide, tiles_high,
                               out.threshold, weights[t]);
  });
  for (auto& tile : cleaned) {
    if (tile) out.tiles.push_back(std::move(*tile));
  }
  return finish();
}

std::array<std::vector<uint8_t>, 5> slot_levels(std::span<const uint8_t> rgb) {
  std::array<std::vector<uint8_t>, 5> out;
  if (rgb.size() < kTileRgbBytes) return out;
  const auto& table = colour::srgb_to_linear();
  std::vector<float> linear(kTileRgbBytes);
  for (std::size_t k = 0; k < kTileRgbBytes; ++k) linear[k] = table[rgb[k]];
  uint32_t side = kTileSide;
  for (std::size_t level = 0; level < out.size(); ++level) {
    if (level > 0) {
      const uint32_t above = side;
      side /= 2;
      std::vector<float> next(std::size_t{side} * side * 3);
      for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
          for (uint32_t c = 0; c < 3; ++c) {
            const auto at = [&](uint32_t ax, uint32_t ay) { return linear[(std::size_t{ay} * above + ax) * 3 + c]; };
            next[(std::size_t{y} * side + x) * 3 + c] =
                (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) * 0.25F;
          }
        }
      }
      linear = std::move(next);
    }
    auto& bytes = out[level];
    bytes.reserve(std::size_t{side} * side * 4);
    for (std::size_t p = 0; p < std::size_t{side} * side; ++p) {
      bytes.insert(bytes.end(), {colour::srgb_byte(linear[3 * p]), colour::srgb_byte(linear[3 * p + 1]),
                                 colour::srgb_byte(linear[3 * p + 2]), uint8_t{255}});
    }
  }
  return out;
}

std::optional<std::vector<CleanedTile>> Strands::switch_to(bool on, const StrandMap& map) {
  if (on == on_) return std::nullopt;
  if (!on && !cleaned_) return std::nullopt;
  if (!cleaned_) cleaned_ = clean_map(map);
  std::vector<CleanedTile> shown = cleaned_->tiles;
  if (!on) {
    for (CleanedTile& tile : shown) {
      tile.rgb.clear();
      if (tile.tile >= map.tiles.size() || map.palette == nullptr) continue;
      for (const uint8_t index : map.tiles[tile.tile]) {
        const auto& c = map.palette->colours[index];
        tile.rgb.insert(tile.rgb.end(), c.begin(), c.end());
      }
    }
  }
  on_ = on;
  return shown;
}

}  // namespace zarn_render::terrain_strands
