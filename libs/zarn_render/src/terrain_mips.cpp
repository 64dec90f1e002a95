#include "zarn_render/terrain_mips.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <limits>

#include "zarn_base/numeric.hpp"
#include "zarn_render/terrain_tiles.hpp"

namespace zarn_render::terrain {

namespace {

constexpr float kSmallestNormalHalf = 1.0F / 16384.0F;
constexpr uint16_t kLargestHalfBits = 0x7BFF;
constexpr uint16_t kSmallestNegativeHalf = 0x8001;  // -2^-24
constexpr uint16_t kHalfSign = 0x8000;
constexpr float kHalfOverflow = 65536.0F;
// Bits a single-precision mantissa has beyond a half's.
constexpr uint32_t kDroppedBits = 13;
constexpr float kHeightScale = 1.0F / 255.0F;
constexpr float kTerrainDetail = 0.6F;
constexpr uint8_t kHighestTop = 255;

TexelRect clip(TexelRect rect, uint32_t width, uint32_t height) {
  return {std::min(rect.x0, width), std::min(rect.y0, height), std::min(rect.x1, width), std::min(rect.y1, height)};
}

// Recomputes `rect` of `next` from the 2 x 2 means of `above`.
void downsample(const FloatLevel& above, FloatLevel& next, uint32_t channels, TexelRect rect) {
  for (uint32_t y = rect.y0; y < rect.y1; ++y) {
    const std::size_t row0 = std::min(2 * y, above.height - 1);
    const std::size_t row1 = std::min(2 * y + 1, above.height - 1);
    for (uint32_t x = rect.x0; x < rect.x1; ++x) {
      const std::size_t col0 = std::min(2 * x, above.width - 1);
      const std::size_t col1 = std::min(2 * x + 1, above.width - 1);
      const float* a = &above.texels[(row0 * above.width + col0) * channels];
      const float* b = &above.texels[(row0 * above.width + col1) * channels];
      const float* c = &above.texels[(row1 * above.width + col0) * channels];
      const float* d = &above.texels[(row1 * above.width + col1) * channels];
      float* out = &next.texels[(std::size_t{y} * next.width + x) * channels];
      for (uint32_t k = 0; k < channels; ++k) out[k] = (a[k] + b[k] + c[k] + d[k]) * 0.25F;
    }
  }
}

}  // namespace

uint16_t half_floor(float value) {
  if (std::isnan(value)) return 0;
  const bool negative = value < 0.0F;
  const float magnitude = std::abs(value);
  if (magnitude < kSmallestNormalHalf) return negative ? kSmallestNegativeHalf : 0;
  if (magnitude >= kHalfOverflow) return negative ? (kHalfSign | kLargestHalfBits) : kLargestHalfBits;
  const uint32_t bits = std::bit_cast<uint32_t>(magnitude);
  // Single exponent bias 127, half bias 15: the half exponent lies in 1..30 here.
  const uint32_t exponent = ((bits >> 23) & 0xFFU) - 127U + 15U;
  uint32_t half = (exponent << 10) | ((bits >> kDroppedBits) & 0x3FFU);
  if (!negative) return static_cast<uint16_t>(half);
  // Truncating a negative value rounds it up: one step further from zero rounds it down.
  if ((bits & ((1U << kDroppedBits) - 1U)) != 0) half = std::min<uint32_t>(half + 1, kLargestHalfBits);
  return static_cast<uint16_t>(kHalfSign | half);
}

float half_value(uint16_t bits) {
  const int exponent = (bits >> 10) & 0x1F;
  const int mantissa = bits & 0x3FF;
  const float sign = (bits & kHalfSign) != 0 ? -1.0F : 1.0F;
  if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
  if (exponent == 0x1F) return mantissa == 0 ? sign * std::numeric_limits<float>::infinity() : std::nanf("");
  return sign * std::ldexp(float(mantissa + 1024), exponent - 25);
}

std::vector<FloatLevel> float_mips(uint32_t width, uint32_t height, uint32_t channels, std::span<const float> texels) {
  const std::size_t needed = std::size_t{width} * height * channels;
  if (width == 0 || height == 0 || channels == 0 || texels.size() < needed) return {};
  std::vector<FloatLevel> levels;
  levels.push_back({width, height, std::vector<float>(texels.begin(), texels.begin() + std::ptrdiff_t(needed))});
  while (levels.back().width > 1 || levels.back().height > 1) {
    const uint32_t w = std::max(levels.back().width / 2, 1U);
    const uint32_t h = std::max(levels.back().height / 2, 1U);
    levels.push_back({w, h, std::vector<float>(std::size_t{w} * h * channels)});
  }
  update_float_mips(levels, channels, {0, 0, width, height});
  return levels;
}

std::vector<TexelRect> update_float_mips(std::vector<FloatLevel>& levels, uint32_t channels, TexelRect rect) {
  std::vector<TexelRect> rects;
  if (levels.empty()) return rects;
  rects.push_back(clip(rect, levels[0].width, levels[0].height));
  for (std::size_t n = 1; n < levels.size(); ++n) {
    const TexelRect& above = rects.back();
    const TexelRect next = clip({above.x0 / 2, above.y0 / 2, above.x1 - above.x1 / 2, above.y1 - above.y1 / 2},
                                levels[n].width, levels[n].height);
    if (!next.empty()) downsample(levels[n - 1], levels[n], channels, next);
    rects.push_back(next);
  }
  return rects;
}

std::vector<float> heightmap_texels(std::span<const float> drawn, float sea_level, std::span<const uint8_t> void_marks) {
  std::vector<float> texels(drawn.size() * kHeightChannels);
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    texels[2 * k] = drawn[k] * kHeightScale;
    const bool marked = k < void_marks.size() && void_marks[k] == 1;
    texels[2 * k + 1] = marked ? kVoidMark : (drawn[k] < sea_level ? 1.0F : 0.0F);
  }
  return texels;
}

std::vector<TexelRect> update_height_mips(std::vector<FloatLevel>& levels, std::span<const float> drawn,
                                          uint32_t width, TexelRect rect, float sea_level) {
  if (levels.empty() || levels[0].width != width) return {};
  FloatLevel& base = levels[0];
  const TexelRect cells = clip(rect, base.width, base.height);
  if (cells.empty() || drawn.size() < std::size_t{base.width} * base.height) return {};
  for (uint32_t y = cells.y0; y < cells.y1; ++y) {
    for (uint32_t x = cells.x0; x < cells.x1; ++x) {
      const std::size_t k = std::size_t{y} * width + x;
      base.texels[2 * k] = drawn[k] * kHeightScale;
      float& mark = base.texels[2 * k + 1];
      if (mark != kVoidMark) mark = drawn[k] < sea_level ? 1.0F : 0.0F;
    }
  }
  return update_float_mips(levels, kHeightChannels, cells);
}

std::vector<uint16_t> half_rows(const FloatLevel& level, TexelRect rect) {
  const TexelRect area = clip(rect, level.width, level.height);
  std::vector<uint16_t> out;
  if (area.empty()) return out;
  out.reserve(std::size_t{area.x1 - area.x0} * (area.y1 - area.y0) * kHeightChannels);
  for (uint32_t y = area.y0; y < area.y1; ++y) {
    const float* row = &level.texels[(std::size_t{y} * level.width + area.x0) * kHeightChannels];
    for (std::size_t k = 0; k < std::size_t{area.x1 - area.x0} * kHeightChannels; ++k) out.push_back(half_floor(row[k]));
  }
  return out;
}

uint32_t chunk_count(uint32_t cells) { return cells == 0 ? 0 : (cells - 1) / uint32_t(kChunkCells) + 1; }

void update_chunk_tops(std::vector<uint8_t>& tops, const HeightField& field, uint32_t across, ChunkRange chunks) {
  if (field.width == 0 || field.height == 0) return;
  const uint32_t side = uint32_t(kChunkCells);
  for (uint32_t cy = chunks.row0; cy < chunks.row1; ++cy) {
    for (uint32_t cx = chunks.column0; cx < chunks.column1; ++cx) {
      const std::size_t index = std::size_t{cy} * across + cx;
      if (index >= tops.size()) continue;
      float top = 0.0F;
      const uint32_t x_end = std::min(side * cx + side, field.width - 1);
      const uint32_t y_end = std::min(side * cy + side, field.height - 1);
      for (uint32_t y = std::min(side * cy, field.height - 1); y <= y_end; ++y) {
        for (uint32_t x = std::min(side * cx, field.width - 1); x <= x_end; ++x) {
          top = std::max(top, field.at(std::size_t{y} * field.width + x));
        }
      }
      tops[index] = std::min(zarn_base::saturate_cast<uint8_t>(top), kHighestTop);
    }
  }
}

std::vector<uint8_t> chunk_tops(const HeightField& field, uint32_t across, uint32_t down) {
  std::vector<uint8_t> tops(std::size_t{across} * down, 0);
  update_chunk_tops(tops, field, across, {0, across, 0, down});
  return tops;
}

std::vector<uint8_t> space_ground(std::span<float> heights, std::span<const uint8_t> void_flags, uint32_t width,
                                  uint32_t height) {
  const std::size_t cells = std::size_t{width} * height;
  std::vector<uint8_t> marks(cells, 0);
  if (cells == 0 || heights.size() < cells || void_flags.size() < cells) return marks;
  const std::vector<float> before(heights.begin(), heights.begin() + std::ptrdiff_t(cells));
  const auto index = [&](int64_t x, int64_t y) {
    return std::size_t(std::clamp<int64_t>(y, 0, height - 1)) * width + std::size_t(std::clamp<int64_t>(x, 0, width - 1));
  };
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const std::size_t k = std::size_t{y} * width + x;
      if (void_flags[k] == 0) continue;
      float sum = 0.0F;
      int count = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const std::size_t n = index(int64_t{x} + dx, int64_t{y} + dy);
          if (void_flags[n] != 0) continue;
          sum += before[n];
          ++count;
        }
      }
      if (count > 0) heights[k] = sum / float(count) - kVoidDrop;
    }
  }
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const bool all_void = void_flags[index(x, y)] != 0 && void_flags[index(int64_t{x} + 1, y)] != 0 &&
                            void_flags[index(x, int64_t{y} + 1)] != 0 &&
                            void_flags[index(int64_t{x} + 1, int64_t{y} + 1)] != 0;
      marks[std::size_t{y} * width + x] = all_void ? 1 : 0;
    }
  }
  return marks;
}

std::vector<uint8_t> void_flags(const zarn_formats::tnt::TntMap& map) {
  std::vector<uint8_t> flags(std::size_t{map.width} * map.height, 0);
  for (std::size_t k = 0; k < flags.size() && k < map.features.size(); ++k) {
    flags[k] = map.features[k] == zarn_formats::tnt::kFirstFeatureMarker ? 1 : 0;
  }
  return flags;
}

std::vector<uint8_t> occlusion_pairs(std::span<const uint8_t> sky, std::span<const uint8_t> shore) {
  const std::size_t count = std::min(sky.size(), shore.size());
  std::vector<uint8_t> out(count * 2);
  for (std::size_t k = 0; k < count; ++k) {
    out[2 * k] = sky[k];
    out[2 * k + 1] = shore[k];
  }
  return out;
}

TerrainParams TerrainParams::of(uint32_t width, uint32_t height, uint32_t atlas_cols) {
  TerrainParams params;
  params.cells = {width, height};
  params.tiles = {width / 2, height / 2};
  params.atlas_cols = atlas_cols;
  params.chunk_cells = uint32_t(kChunkCells);
  params.detail = kTerrainDetail;
  return params;
}

std::array<uint8_t, 32> TerrainParams::bytes() const {
  static_assert(std::endian::native == std::endian::little);
  std::array<uint8_t, 32> out{};
  std::memcpy(out.data(), this, out.size());
  return out;
}

std::optional<std::string> fits(const zarn_formats::tnt::TntMap& map, uint32_t largest_side) {
  if (largest_side < std::max(map.width, map.height)) {
    return fmt::format("the map is {} x {} cells, and this graphics card draws ground of at most {} cells a side",
                       map.width, map.height, largest_side);
  }
  const AtlasLayout layout = atlas_layout(map.tiles.size());
  if (uint64_t{largest_side} < uint64_t{layout.rows} * kTileSide) {
    const uint64_t most = uint64_t{largest_side} * 4 / kMaxAtlasColumns * kMaxAtlasColumns;
    return fmt::format("the map has {} tiles, and this graphics card holds at most {}",
                       std::max<std::size_t>(map.tiles.size(), 1), most);
  }
  return std::nullopt;
}

}  // namespace zarn_render::terrain
