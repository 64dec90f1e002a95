// Makes the ten ground detail pictures at build time: seamless 512 x 512 PNGs of 8-bit grey (the
// material's height) and alpha (its brightness grain, 128 neutral), from fixed seeds, in material
// order: sand ripples, soil clods, grass clumps, rock, gravel, snow crystals, cracked ice, volcanic
// rock, brushed metal plates and cratered regolith. Writes each PNG into a folder and a C++ source
// that builds them into the renderer.
//
//   zarn-detail-pictures <out.cpp> <png folder>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "built_in_data.hpp"

namespace {

constexpr int kSide = 512;
constexpr double kTau = 6.283185307179586;

uint32_t hash(uint32_t x) {
  x ^= x >> 16U;
  x *= 0x7feb352dU;
  x ^= x >> 15U;
  x *= 0x846ca68bU;
  x ^= x >> 16U;
  return x;
}

double unit(uint32_t seed, int x, int y, uint32_t salt = 0) {
  return hash(seed ^ hash(static_cast<uint32_t>(x) ^ hash(static_cast<uint32_t>(y) + 0x9E3779B9U + salt))) /
         4294967295.0;
}

int wrap(int v, int period) { return ((v % period) + period) % period; }

// Value noise on a lattice of `period_x` x `period_y` cells over the picture, so it repeats with it.
double lattice_noise(uint32_t seed, double u, double v, int period_x, int period_y) {
  const double x = u * period_x;
  const double y = v * period_y;
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0;
  const double fy = y - y0;
  const auto at = [&](int dx, int dy) { return unit(seed, wrap(x0 + dx, period_x), wrap(y0 + dy, period_y)); };
  const double sx = fx * fx * fx * (fx * (fx * 6 - 15) + 10);
  const double sy = fy * fy * fy * (fy * (fy * 6 - 15) + 10);
  const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
  const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

double lattice_noise(uint32_t seed, double u, double v, int period) { return lattice_noise(seed, u, v, period, period); }

// Octaves of value noise, 0..1.
double fbm(uint32_t seed, double u, double v, int period, int octaves, double falloff = 0.5) {
  double sum = 0;
  double weight = 1;
  double total = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += weight * lattice_noise(seed + o * 101U, u, v, period << o);
    total += weight;
    weight *= falloff;
  }
  return sum / total;
}

struct Cells {
  double nearest = 0;  // distance to the nearest feature point, in cells
  double second = 0;
  uint32_t id = 0;
};

// Cellular noise on `period` x `period` cells that wraps with the picture.
Cells cellular(uint32_t seed, double u, double v, int period) {
  const double x = u * period;
  const double y = v * period;
  const int cx = static_cast<int>(std::floor(x));
  const int cy = static_cast<int>(std::floor(y));
  Cells out{9, 9, 0};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int ix = wrap(cx + dx, period);
      const int iy = wrap(cy + dy, period);
      const double px = cx + dx + unit(seed, ix, iy, 1);
      const double py = cy + dy + unit(seed, ix, iy, 2);
      const double d = std::hypot(px - x, py - y);
      if (d < out.nearest) {
        out.second = out.nearest;
        out.nearest = d;
        out.id = hash(seed ^ static_cast<uint32_t>(iy * period + ix));
      } else if (d < out.second) {
        out.second = d;
      }
    }
  }
  return out;
}

double smooth(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

struct Texel {
  double height;  // 0..1
  double grain;   // -1..1
};
using Pattern = std::function<Texel(double u, double v)>;

Texel sand(double u, double v) {
  const double warp = fbm(11, u, v, 4, 3) - 0.5;
  const double ripple = 0.5 + 0.5 * std::sin(kTau * (22 * u + 5 * v + 2.2 * warp));
  const double h = 0.55 * std::pow(ripple, 1.6) + 0.45 * fbm(12, u, v, 6, 4);
  return {h, 0.6 * (fbm(13, u, v, 64, 2) - 0.5) + 0.3 * (ripple - 0.5)};
}

Texel soil(double u, double v) {
  const Cells clods = cellular(21, u, v, 24);
  const double h = 0.55 * fbm(22, u, v, 8, 5) + 0.45 * (1 - smooth(0.0, 0.8, clods.nearest));
  return {h, 0.9 * (fbm(23, u, v, 48, 3) - 0.5) - 0.3 * smooth(0.05, 0.0, clods.second - clods.nearest)};
}

Texel grass(double u, double v) {
  const Cells clumps = cellular(31, u, v, 40);
  const double tuft = 1 - smooth(0.0, 0.7, clumps.nearest);
  const double blades = fbm(32, u, v, 128, 2);
  const double h = 0.5 * tuft + 0.3 * blades + 0.2 * fbm(33, u, v, 6, 3);
  return {h, 0.8 * (blades - 0.5) + 0.4 * (tuft - 0.5)};
}

Texel rock(double u, double v) {
  const double ridged = 1 - std::abs(2 * fbm(41, u, v, 4, 6) - 1);
  const Cells cracks = cellular(42, u, v, 6);
  const double crack = smooth(0.0, 0.06, cracks.second - cracks.nearest);
  const double h = (0.7 * ridged + 0.3 * fbm(43, u, v, 16, 4)) * (0.6 + 0.4 * crack);
  return {h, 0.7 * (fbm(44, u, v, 32, 3) - 0.5) - 0.4 * (1 - crack)};
}

Texel gravel(double u, double v) {
  const Cells stones = cellular(51, u, v, 48);
  const double dome = std::sqrt(std::max(0.0, 1 - std::pow(stones.nearest / std::max(stones.second, 1e-6), 2)));
  const double tone = (stones.id & 0xFFU) / 255.0 - 0.5;
  return {0.8 * dome + 0.2 * fbm(52, u, v, 32, 2), 0.8 * tone + 0.3 * (dome - 0.5)};
}

Texel snow(double u, double v) {
  const double drift = fbm(61, u, v, 3, 5);
  const Cells crystals = cellular(62, u, v, 96);
  const double sparkle = crystals.nearest < 0.12 && (crystals.id & 7U) == 0 ? 1.0 : 0.0;
  return {0.85 * drift + 0.15 * fbm(63, u, v, 24, 3), 0.25 * (drift - 0.5) + 0.8 * sparkle};
}

Texel ice(double u, double v) {
  const Cells plates = cellular(71, u, v, 8);
  const double crack = smooth(0.0, 0.04, plates.second - plates.nearest);
  const double h = 0.6 * fbm(72, u, v, 4, 4) + 0.4 * crack;
  return {h, 0.4 * (fbm(73, u, v, 16, 3) - 0.5) + 0.5 * (crack - 1)};
}

Texel volcanic(double u, double v) {
  const Cells columns = cellular(81, u, v, 20);
  const double joint = smooth(0.0, 0.1, columns.second - columns.nearest);
  const Cells pits = cellular(82, u, v, 64);
  const double pit = 1 - smooth(0.0, 0.25, pits.nearest);
  const double h = 0.5 * joint + 0.35 * fbm(83, u, v, 8, 5) - 0.25 * pit + 0.15;
  return {std::clamp(h, 0.0, 1.0), 0.7 * (fbm(84, u, v, 64, 2) - 0.5) - 0.4 * pit};
}

Texel metal(double u, double v) {
  constexpr int kPlates = 4;
  const double px = u * kPlates;
  const double py = v * kPlates * 2;
  const int row = static_cast<int>(std::floor(py));
  const double shifted = px + (row % 2) * 0.5;
  const double fx = shifted - std::floor(shifted);
  const double fy = py - row;
  const double seam = smooth(0.0, 0.02, std::min({fx, 1 - fx, fy, 1 - fy}));
  const int plate = wrap(static_cast<int>(std::floor(shifted)), kPlates);
  // Brushed along x: fine streaks down the rows, long ones across.
  const double brushed = lattice_noise(91U + static_cast<uint32_t>(plate), u, v, 8, 384);
  const double rivet_x = std::min(fx, 1 - fx) * 4 - 0.15;
  const double rivet_y = std::min(fy, 1 - fy) * 8 - 0.3;
  const double rivet = 1 - smooth(0.0, 0.25, std::hypot(rivet_x, rivet_y));
  const double tone = (hash(static_cast<uint32_t>(92 + plate + 7 * row)) & 0xFFU) / 255.0 - 0.5;
  return {0.6 * seam + 0.3 * rivet + 0.1 * brushed, 0.3 * tone + 0.5 * (brushed - 0.5) - 0.3 * (1 - seam)};
}

Texel regolith(double u, double v) {
  double h = 0.6 * fbm(101, u, v, 8, 5);
  double grain = 0.6 * (fbm(102, u, v, 96, 2) - 0.5);
  for (const int period : {3, 7, 16}) {
    const Cells craters = cellular(103 + period, u, v, period);
    if ((craters.id & 3U) == 0) continue;
    const double r = craters.nearest / 0.35;
    const double bowl = r < 1 ? -(1 - r * r) : 0;
    const double rim = std::exp(-std::pow((r - 1) / 0.18, 2));
    h += (0.35 * bowl + 0.25 * rim) * (8.0 / (period + 5));
    grain += 0.2 * rim - 0.15 * (r < 1 ? 1 : 0) * (1 - r);
  }
  return {std::clamp(h + 0.3, 0.0, 1.0), grain};
}

std::vector<uint8_t> picture(const Pattern& pattern) {
  std::vector<double> heights(kSide * kSide);
  std::vector<double> grains(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const Texel t = pattern((x + 0.5) / kSide, (y + 0.5) / kSide);
      heights[y * kSide + x] = t.height;
      grains[y * kSide + x] = t.grain;
    }
  }
  // Heights stretched to the full range, so every material uses its relief whole.
  const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
  const double span = std::max(*high - *low, 1e-9);
  std::vector<uint8_t> texels(kSide * kSide * 2);
  for (int i = 0; i < kSide * kSide; ++i) {
    texels[i * 2] = static_cast<uint8_t>(std::lround((heights[i] - *low) / span * 255));
    texels[i * 2 + 1] = static_cast<uint8_t>(std::clamp(std::lround(128 + 127 * grains[i]), 0L, 255L));
  }
  return texels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: zarn-detail-pictures <out.cpp> <png folder>\n", stderr);
    return 2;
  }
  const std::array<std::pair<const char*, Pattern>, 10> kinds = {{{"sand", sand},
                                                                  {"soil", soil},
                                                                  {"grass", grass},
                                                                  {"rock", rock},
                                                                  {"gravel", gravel},
                                                                  {"snow", snow},
                                                                  {"ice", ice},
                                                                  {"volcanic", volcanic},
                                                                  {"metal", metal},
                                                                  {"regolith", regolith}}};
  const std::filesystem::path folder = argv[2];
  std::filesystem::create_directories(folder);
  std::string code =
      "// Made at build time by zarn-detail-pictures; do not edit.\n"
      "#include \"zarn_render/terrain_detail.hpp\"\n\nnamespace zarn_render::terrain_detail {\nnamespace {\n";
  std::string table;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    std::vector<uint8_t> png;
    if (!zarn_render::tools::encode_png(picture(kinds[k].second), kSide, PNG_FORMAT_GA, png)) {
      std::fprintf(stderr, "zarn-detail-pictures: %s: the PNG encoder failed\n", kinds[k].first);
      return 1;
    }
    std::ofstream(folder / (std::string(kinds[k].first) + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    code += zarn_render::tools::embed_bytes("k" + std::to_string(k), png.data(), png.size());
    table += "    std::span(reinterpret_cast<const uint8_t*>(k" + std::to_string(k) + "), " +
             std::to_string(png.size()) + "),\n";
  }
  code += "}  // namespace\n\nstd::span<const std::span<const uint8_t>> builtin_pictures() {\n"
          "  static const std::span<const uint8_t> kPictures[] = {\n" +
          table + "  };\n  return kPictures;\n}\n\n}  // namespace zarn_render::terrain_detail\n";
  zarn_render::tools::write_whole(argv[1], code);
  return 0;
}
