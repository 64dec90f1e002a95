#include "zarn_render/water.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

#include "zarn_render/colour.hpp"

namespace zarn_render::water {

namespace {

using zarn_formats::tnt::TntMap;

// ---- Shore distances ----

// Distances saturate at 2 cells (32 units); a byte resolves a quarter unit.
constexpr float kShoreReachUnits = 32.0F;
constexpr float kShoreStepsPerUnit = 4.0F;
constexpr float kShoreZeroByte = 128.0F;
constexpr int64_t kShoreWindow = 2;  // vertices on each side of the one measured
constexpr float kMinSegmentSquared = 1e-12F;

struct Point2 {
  float x = 0.0F;
  float y = 0.0F;
};

float segment_distance(Point2 p, Point2 a, Point2 b) {
  const float abx = b.x - a.x;
  const float aby = b.y - a.y;
  const float length_squared = std::max(abx * abx + aby * aby, kMinSegmentSquared);
  const float t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / length_squared, 0.0F, 1.0F);
  const float dx = a.x + t * abx - p.x;
  const float dy = a.y + t * aby - p.y;
  return std::sqrt(dx * dx + dy * dy);
}

struct Corner {
  Point2 at;
  float value = 0.0F;  // height minus the sea level
};

// The distance in cells from `p` to where the sea level crosses the triangle; none when it does not.
std::optional<float> crossing_distance(Point2 p, const std::array<Corner, 3>& corners) {
  std::array<Point2, 2> crossings{};
  std::size_t found = 0;
  for (std::size_t e = 0; e < 3; ++e) {
    const Corner& from = corners[e];
    const Corner& to = corners[(e + 1) % 3];
    if ((from.value < 0.0F) == (to.value < 0.0F)) continue;
    const float t = from.value / (from.value - to.value);
    if (found < crossings.size()) {
      crossings[found] = {from.at.x + (to.at.x - from.at.x) * t, from.at.y + (to.at.y - from.at.y) * t};
    }
    ++found;
  }
  if (found != 2) return std::nullopt;
  return segment_distance(p, crossings[0], crossings[1]);
}

// ---- Painted sea ----

// Distances to the waterline are counted up to this label.
constexpr uint8_t kFarLabel = 6;
// Sea samples this much below the sea level are deep.
constexpr float kDeepUnits = 12.0F;
constexpr std::size_t kMinSamples = 8;
constexpr float kMinShoreContrast = 0.12F;
// A sample is the mean of the 8 x 8 art pixels round a point.
constexpr int64_t kSampleHalf = 4;
constexpr float kSamplePixels = 64.0F;

// Fluid classification from the sea colour's quantised sRGB in HSV.
constexpr float kLavaMinValue = 0.35F;
constexpr float kLavaMinSaturation = 0.6F;
constexpr float kLavaMaxHue = 45.0F;
constexpr float kLavaMinWrappedHue = 340.0F;
constexpr float kVoidMaxSaturation = 0.3F;
constexpr float kVoidMinValue = 0.8F;

struct Art {
  const TntMap& map;
  std::array<Linear, 256> palette{};
  int64_t tiles_across = 0;
  int64_t width = 0;   // pixels
  int64_t height = 0;  // pixels, a whole number of tile rows

  // The mean linear colour of the 8 x 8 pixels round (x, y), or none near the art's edge or over a
  // tile index past the map's tiles.
  std::optional<Linear> sample(int64_t x, int64_t y) const {
    if (x < kSampleHalf || y < kSampleHalf || x + kSampleHalf > width || y + kSampleHalf > height) return std::nullopt;
    Linear sum{};
    for (int64_t py = y - kSampleHalf; py < y + kSampleHalf; ++py) {
      for (int64_t px = x - kSampleHalf; px < x + kSampleHalf; ++px) {
        const auto entry = static_cast<std::size_t>((py / 32) * tiles_across + px / 32);
        if (entry >= map.tile_indices.size()) return std::nullopt;
        const std::size_t tile = map.tile_indices[entry];
        if (tile >= map.tiles.size()) return std::nullopt;
        const Linear& colour = palette[map.tiles[tile][static_cast<std::size_t>((py % 32) * 32 + px % 32)]];
        for (std::size_t c = 0; c < 3; ++c) sum[c] += colour[c];
      }
    }
    for (float& channel : sum) channel *= 1.0F / kSamplePixels;
    return sum;
  }
};

struct Mean {
  std::array<double, 3> sum{};
  std::size_t count = 0;
  void add(const Linear& colour) {
    for (std::size_t c = 0; c < 3; ++c) sum[c] += colour[c];
    ++count;
  }
  Linear value() const {
    Linear mean{};
    for (std::size_t c = 0; c < 3; ++c) mean[c] = static_cast<float>(sum[c] / static_cast<double>(count));
    return mean;
  }
};

// 1 plus the chessboard distance to the nearest vertex beside the waterline, at most 6.
std::vector<uint8_t> waterline_labels(const std::vector<uint8_t>& wet, int64_t width, int64_t height) {
  std::vector<uint8_t> label(wet.size(), kFarLabel);
  const auto index = [&](int64_t x, int64_t z) { return static_cast<std::size_t>(z * width + x); };
  const auto inside = [&](int64_t x, int64_t z) { return x >= 0 && x < width && z >= 0 && z < height; };
  for (int64_t z = 0; z < height; ++z) {
    for (int64_t x = 0; x < width; ++x) {
      for (int64_t dz = -1; dz <= 1; ++dz) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
          if ((dx != 0 || dz != 0) && inside(x + dx, z + dz) && wet[index(x + dx, z + dz)] != wet[index(x, z)]) {
            label[index(x, z)] = 1;
          }
        }
      }
    }
  }
  const auto relax = [&](int64_t x, int64_t z, int64_t nx, int64_t nz) {
    if (!inside(nx, nz)) return;
    uint8_t& own = label[index(x, z)];
    own = std::min<uint8_t>(own, static_cast<uint8_t>(label[index(nx, nz)] + 1));
  };
  for (int64_t z = 0; z < height; ++z) {
    for (int64_t x = 0; x < width; ++x) {
      relax(x, z, x - 1, z);
      relax(x, z, x - 1, z - 1);
      relax(x, z, x, z - 1);
      relax(x, z, x + 1, z - 1);
    }
  }
  for (int64_t z = height - 1; z >= 0; --z) {
    for (int64_t x = width - 1; x >= 0; --x) {
      relax(x, z, x + 1, z);
      relax(x, z, x + 1, z + 1);
      relax(x, z, x, z + 1);
      relax(x, z, x - 1, z + 1);
    }
  }
  return label;
}

Fluid fluid_of(const Linear& sea) {
  Linear encoded{};
  for (std::size_t c = 0; c < 3; ++c) encoded[c] = static_cast<float>(colour::srgb_byte(sea[c])) / 255.0F;
  const float high = std::max({encoded[0], encoded[1], encoded[2]});
  const float low = std::min({encoded[0], encoded[1], encoded[2]});
  const float value = high;
  const float saturation = high == 0.0F ? 0.0F : (high - low) / high;
  float hue = 0.0F;
  if (high != low) {
    const float span = high - low;
    if (high == encoded[0]) {
      hue = 60.0F * std::fmod((encoded[1] - encoded[2]) / span, 6.0F);
    } else if (high == encoded[1]) {
      hue = 60.0F * ((encoded[2] - encoded[0]) / span + 2.0F);
    } else {
      hue = 60.0F * ((encoded[0] - encoded[1]) / span + 4.0F);
    }
    if (hue < 0.0F) hue += 360.0F;
  }
  if (value > kLavaMinValue && saturation > kLavaMinSaturation && (hue < kLavaMaxHue || hue > kLavaMinWrappedHue)) {
    return Fluid::Lava;
  }
  if (saturation < kVoidMaxSaturation && value > kVoidMinValue) return Fluid::Void;
  return Fluid::Water;
}

// A float as the debug form prints it: the shortest text that reads back the same, with ".0" on
// whole numbers.
std::string debug_float(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string debug_colour(const Linear& colour) {
  return "[" + debug_float(colour[0]) + ", " + debug_float(colour[1]) + ", " + debug_float(colour[2]) + "]";
}

}  // namespace

std::string_view name(Fluid fluid) {
  switch (fluid) {
    case Fluid::Water: return "Water";
    case Fluid::Acid: return "Acid";
    case Fluid::Lava: return "Lava";
    case Fluid::Void: return "Void";
  }
  return "Water";
}

std::string debug_form(const std::optional<PaintedSea>& painted) {
  if (!painted) return "None";
  const std::string shore = painted->shore ? "Some(" + debug_colour(*painted->shore) + ")" : "None";
  return "Some(PaintedSea { sea: " + debug_colour(painted->sea) + ", shore: " + shore +
         ", fluid: " + std::string(name(painted->fluid)) + " })";
}

uint8_t shore_byte(float distance) {
  const float scaled = std::round(distance * kShoreStepsPerUnit + kShoreZeroByte);
  if (std::isnan(scaled)) return static_cast<uint8_t>(kShoreZeroByte);
  return static_cast<uint8_t>(std::clamp(scaled, 0.0F, 255.0F));
}

std::vector<uint8_t> shore_distances(std::span<const float> heights, uint32_t width, uint32_t height,
                                     terrain::CellRect rect, float sea_level) {
  if (rect.empty() || rect.x0 < 0 || rect.y0 < 0 || int64_t{rect.x1} > width || int64_t{rect.y1} > height ||
      heights.size() < std::size_t{width} * height) {
    return {};
  }
  const int64_t w = width;
  const int64_t h = height;
  const auto value = [&](int64_t x, int64_t z) {
    return heights[static_cast<std::size_t>(z * w + x)] - sea_level;
  };
  std::vector<uint8_t> out;
  out.reserve(static_cast<std::size_t>(rect.x1 - rect.x0) * static_cast<std::size_t>(rect.y1 - rect.y0));
  for (int64_t i = rect.y0; i < rect.y1; ++i) {
    for (int64_t l = rect.x0; l < rect.x1; ++l) {
      const bool wet = value(l, i) < 0.0F;
      const int64_t first_row = std::max<int64_t>(i - kShoreWindow, 0);
      const int64_t last_row = std::min<int64_t>(i + kShoreWindow, h - 1);
      const int64_t first_column = std::max<int64_t>(l - kShoreWindow, 0);
      const int64_t last_column = std::min<int64_t>(l + kShoreWindow, w - 1);
      bool mixed = false;
      for (int64_t m = first_row; m <= last_row && !mixed; ++m) {
        for (int64_t o = first_column; o <= last_column && !mixed; ++o) mixed = (value(o, m) < 0.0F) != wet;
      }
      float distance = kShoreReachUnits;
      if (mixed) {
        const Point2 here{static_cast<float>(l), static_cast<float>(i)};
        for (int64_t m = first_row; m < last_row; ++m) {
          for (int64_t o = first_column; o < last_column; ++o) {
            // Every cell split along its (0,0)-(1,1) diagonal.
            const Corner a{{static_cast<float>(o), static_cast<float>(m)}, value(o, m)};
            const Corner b{{static_cast<float>(o + 1), static_cast<float>(m)}, value(o + 1, m)};
            const Corner c{{static_cast<float>(o + 1), static_cast<float>(m + 1)}, value(o + 1, m + 1)};
            const Corner d{{static_cast<float>(o), static_cast<float>(m + 1)}, value(o, m + 1)};
            for (const auto& triangle : {std::array<Corner, 3>{a, b, c}, std::array<Corner, 3>{a, c, d}}) {
              if (const auto cells = crossing_distance(here, triangle)) {
                distance = std::min(distance, terrain::kCellUnits * *cells);
              }
            }
          }
        }
      }
      out.push_back(shore_byte(wet ? distance : -distance));
    }
  }
  return out;
}

std::optional<PaintedSea> PaintedSea::measure(const TntMap& map, const zarn_formats::image::Palette& palette,
                                              const terrain::HeightField& terrain) {
  const int64_t width = terrain.width;
  const int64_t height = terrain.height;
  const auto cells = static_cast<std::size_t>(width * height);
  if (cells == 0 || terrain.raw.size() < cells) return std::nullopt;

  Art art{.map = map, .palette = colour::linear_palette(palette)};
  art.tiles_across = map.width / 2;
  art.width = art.tiles_across * 32;
  art.height = (int64_t{map.height} * 16) / 32 * 32;

  std::vector<uint8_t> wet(cells);
  for (std::size_t k = 0; k < cells; ++k) wet[k] = static_cast<float>(terrain.raw[k]) < terrain.sea_level ? 1 : 0;
  const std::vector<uint8_t> label = waterline_labels(wet, width, height);

  Mean sea;
  Mean deep;
  Mean beach;
  for (int64_t row = 0; row < height; row += 2) {
    for (int64_t column = 0; column < width; column += 2) {
      const auto k = static_cast<std::size_t>(row * width + column);
      const uint8_t raw = terrain.raw[k];
      // The art is painted in an oblique projection: higher ground shows further up.
      const int64_t art_x = 16 * column;
      const int64_t art_y = 16 * row - raw / 2;
      if (wet[k] && label[k] >= 3) {
        if (const auto colour = art.sample(art_x, art_y)) {
          sea.add(*colour);
          if (static_cast<float>(raw) < terrain.sea_level - kDeepUnits) deep.add(*colour);
        }
      } else if (!wet[k] && label[k] >= 2 && label[k] <= 4) {
        if (const auto colour = art.sample(art_x, art_y)) beach.add(*colour);
      }
    }
  }

  const Mean& chosen = deep.count >= kMinSamples ? deep : sea;
  if (chosen.count < kMinSamples) return std::nullopt;
  PaintedSea painted;
  painted.sea = chosen.value();
  if (beach.count >= kMinSamples) {
    const Linear shore = beach.value();
    float contrast_squared = 0.0F;
    for (std::size_t c = 0; c < 3; ++c) {
      const float difference = std::sqrt(std::max(painted.sea[c], 0.0F)) - std::sqrt(std::max(shore[c], 0.0F));
      contrast_squared += difference * difference;
    }
    if (std::sqrt(contrast_squared) > kMinShoreContrast) painted.shore = shore;
  }
  painted.fluid = fluid_of(painted.sea);
  return painted;
}

}  // namespace zarn_render::water
