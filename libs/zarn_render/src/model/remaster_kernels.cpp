#include "zarn_render/model/remaster_kernels.hpp"

#include <cmath>
#include <compare>
#include <numeric>

#include <glm/geometric.hpp>

#include "zarn_base/numeric.hpp"

namespace zarn_render::model::remaster {
namespace {

constexpr std::size_t kDownSide = 128;
constexpr float kLumR = 0.2126f;
constexpr float kLumG = 0.7152f;
constexpr float kLumB = 0.0722f;

float luminance(glm::vec3 c) { return kLumR * c.r + kLumG * c.g + kLumB * c.b; }
float d2(glm::vec3 p, glm::vec3 q) {
  const glm::vec3 d = p - q;
  return glm::dot(d, d);
}
std::int64_t signed_of(std::size_t value) { return static_cast<std::int64_t>(value); }

// Calls fn(x, y) for every cell of a width x height grid in rows.
template <typename Fn>
void each_cell(std::size_t width, std::size_t height, Fn&& fn) {
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      fn(x, y);
    }
  }
}

// A grid of the same size whose cell (x, y) is fn(x, y) (signed coordinates).
template <typename Out, typename In, typename Fn>
Grid<Out> map_cells(const Grid<In>& in, Fn&& fn) {
  Grid<Out> out(in.width, in.height);
  each_cell(in.width, in.height,
            [&](std::size_t x, std::size_t y) { out(x, y) = fn(signed_of(x), signed_of(y)); });
  return out;
}

// Floats ordered by their total order (negative zero before positive zero).
template <std::size_t N>
std::array<float, N> sorted(std::array<float, N> values) {
  std::ranges::sort(values, [](float p, float q) { return std::strong_order(p, q) < 0; });
  return values;
}

template <std::size_t N>
glm::vec3 channel_median(const std::array<glm::vec3, N>& colours) {
  glm::vec3 median{};
  for (int channel = 0; channel < 3; ++channel) {
    std::array<float, N> values{};
    for (std::size_t k = 0; k < N; ++k) {
      values[k] = colours[k][channel];
    }
    values = sorted(values);
    median[channel] = N % 2 == 0 ? (values[N / 2 - 1] + values[N / 2]) / 2.0f : values[N / 2];
  }
  return median;
}

// The weighted mean of cells relative to a reference cell: exactly the reference when every cell
// equals it.
struct WeightedMean {
  glm::vec3 reference;
  glm::vec3 sum{0.0f};
  float weight = 0.0f;
  void add(glm::vec3 cell, float w) {
    sum += w * (cell - reference);
    weight += w;
  }
  glm::vec3 mean() const { return weight > 0.0f ? reference + sum / weight : reference; }
};

glm::vec3 clamped01(glm::vec3 c) { return glm::clamp(c, glm::vec3(0.0f), glm::vec3(1.0f)); }

std::uint8_t byte_of(float unit) {
  return zarn_base::saturate_cast<std::uint8_t>(std::min(std::round(std::clamp(unit, 0.0f, 1.0f) * 255.0f), 255.0f));
}

std::vector<float> plane(const ColourGrid& grid, int channel) {
  std::vector<float> out(grid.cells.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = grid.cells[i][channel];
  }
  return out;
}

// The Gaussian pass of `values` (side x side) along (dx, dy).
std::vector<float> gaussian_pass(const std::vector<float>& values, std::size_t side, std::span<const float> weights,
                                 int radius, float total, int dx, int dy) {
  std::vector<float> out(values.size());
  const auto last = signed_of(side) - 1;
  each_cell(side, side, [&](std::size_t x, std::size_t y) {
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i) {
      const auto sx = std::clamp<std::int64_t>(signed_of(x) + i * dx, 0, last);
      const auto sy = std::clamp<std::int64_t>(signed_of(y) + i * dy, 0, last);
      sum += weights[static_cast<std::size_t>(i + radius)] * values[static_cast<std::size_t>(sx + signed_of(side) * sy)];
    }
    out[x + side * y] = sum / total;
  });
  return out;
}

std::array<float, 4> catmull_rom(float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return {(2 * t2 - t3 - t) / 2, (3 * t3 - 5 * t2 + 2) / 2, (t + 4 * t2 - 3 * t3) / 2, (t3 - t2) / 2};
}

Tensor tensor_bilinear(const TensorGrid& tensor, float x, float y) {
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const float tx = x - fx;
  const float ty = y - fy;
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const auto mix = [](const Tensor& p, const Tensor& q, float t) {
    return Tensor{p.xx + (q.xx - p.xx) * t, p.xy + (q.xy - p.xy) * t, p.yy + (q.yy - p.yy) * t};
  };
  return mix(mix(tensor.at(ix, iy), tensor.at(ix + 1, iy), tx), mix(tensor.at(ix, iy + 1), tensor.at(ix + 1, iy + 1), tx),
             ty);
}

}  // namespace

LinearTable linear_table() {
  LinearTable table{};
  for (std::size_t v = 0; v < table.size(); ++v) {
    const double x = static_cast<double>(v) / 255.0;
    table[v] = static_cast<float>(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
  }
  return table;
}

glm::vec3 to_oklab(glm::vec3 c) {
  const float l = 0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b;
  const float m = 0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b;
  const float s = 0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b;
  const float l_ = std::cbrt(std::max(l, 0.0f));
  const float m_ = std::cbrt(std::max(m, 0.0f));
  const float s_ = std::cbrt(std::max(s, 0.0f));
  return {0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
          1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
          0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

glm::vec3 from_oklab(glm::vec3 lab) {
  const float l_ = lab.x + 0.3963377774f * lab.y + 0.2158037573f * lab.z;
  const float m_ = lab.x - 0.1055613458f * lab.y - 0.0638541728f * lab.z;
  const float s_ = lab.x - 0.0894841775f * lab.y - 1.2914855480f * lab.z;
  const float l = l_ * l_ * l_;
  const float m = m_ * m_ * m_;
  const float s = s_ * s_ * s_;
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

ColourGrid to_oklab(const ColourGrid& linear) {
  ColourGrid out(linear.width, linear.height);
  std::ranges::transform(linear.cells, out.cells.begin(), [](glm::vec3 c) { return to_oklab(c); });
  return out;
}

glm::vec3 oklab_to_clamped_linear(glm::vec3 lab) { return clamped01(from_oklab(lab)); }

float srgb_encode(float linear) {
  return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(std::max(linear, 0.0f), 1.0f / 2.4f) - 0.055f;
}

float weight_of(float exponent) {
  constexpr float kNothingBelow = -104.0f;
  return exponent < kNothingBelow ? 0.0f : std::exp(exponent);
}

float chroma(glm::vec3 lab) { return std::sqrt(lab.y * lab.y + lab.z * lab.z); }

float chroma_distance(glm::vec3 p, glm::vec3 q) { return chroma(p - q); }

float smoothstep(float t) {
  const float c = std::clamp(t, 0.0f, 1.0f);
  return c * c * (3.0f - 2.0f * c);
}

ColourGrid palette_colour(const Grid<std::uint8_t>& indices, const Palette& palette, const LinearTable& table,
                          float gain, bool compress) {
  constexpr float kKnee = 0.5f;
  constexpr float kAboveKnee = 0.42f;
  ColourGrid out(indices.width, indices.height);
  std::ranges::transform(indices.cells, out.cells.begin(), [&](std::uint8_t index) {
    const auto& rgb = palette.colours[index];
    glm::vec3 c{std::min(table[rgb[0]] * gain, 1.0f), std::min(table[rgb[1]] * gain, 1.0f),
                std::min(table[rgb[2]] * gain, 1.0f)};
    if (compress) {
      const float y = luminance(c);
      if (y > kKnee) {
        c *= ((y - kKnee) * kAboveKnee + kKnee) / y;
      }
    }
    return c;
  });
  return out;
}

ColourGrid box_down(const ColourGrid& source) {
  ColourGrid out(kDownSide, kDownSide);
  if (source.cells.empty()) {
    return out;
  }
  const auto span_of = [](std::size_t i, std::size_t size) {
    const std::size_t first = std::min(size * i / kDownSide, size - 1);
    const std::size_t end = std::min(std::max(first + 1, (size * (i + 1) + kDownSide - 1) / kDownSide), size);
    return std::pair{first, end};
  };
  each_cell(kDownSide, kDownSide, [&](std::size_t x, std::size_t y) {
    const auto [x0, x1] = span_of(x, source.width);
    const auto [y0, y1] = span_of(y, source.height);
    glm::dvec3 sum{0.0};
    for (std::size_t sy = y0; sy < y1; ++sy) {
      for (std::size_t sx = x0; sx < x1; ++sx) {
        sum += glm::dvec3(source(sx, sy));
      }
    }
    out(x, y) = glm::vec3(sum / static_cast<double>((x1 - x0) * (y1 - y0)));
  });
  return out;
}

ColourGrid chroma_fill(const ColourGrid& lab) {
  constexpr float kNear = 0.05f;
  constexpr float kFar = 0.1f;
  constexpr float kSameLightness = 0.1f;
  constexpr float kGreyBelow = 0.09f;
  return map_cells<glm::vec3>(lab, [&](std::int64_t x, std::int64_t y) {
    const glm::vec3 c = lab.at(x, y);
    const auto near = around(lab, x, y);
    const auto within = std::ranges::count_if(near, [&](glm::vec3 n) { return chroma_distance(n, c) <= kNear; });
    if (within > 1) {
      return c;
    }
    const glm::vec3 m = channel_median(near);
    if (chroma_distance(m, c) > kFar && std::fabs(c.x - m.x) < kSameLightness && chroma(c) < kGreyBelow) {
      return glm::vec3{c.x, m.y, m.z};
    }
    return c;
  });
}

ColourGrid lone_pixels(const ColourGrid& lab) {
  constexpr float kSimilarBelow = 0.0036f;
  constexpr float kReplaceBelow = 0.0225f;
  return map_cells<glm::vec3>(lab, [&](std::int64_t x, std::int64_t y) {
    const glm::vec3 c = lab.at(x, y);
    const auto near = around(lab, x, y);
    if (std::ranges::count_if(near, [&](glm::vec3 n) { return d2(n, c) < kSimilarBelow; }) >= 2) {
      return c;
    }
    const glm::vec3 plus = channel_median(std::array{c, near[3], near[4], near[1], near[6]});
    const glm::vec3 cross = channel_median(std::array{c, near[0], near[2], near[5], near[7]});
    const glm::vec3 r = channel_median(std::array{c, plus, cross});
    return d2(r, c) < kReplaceBelow ? r : c;
  });
}

ColourGrid soften_spikes(const ColourGrid& lab) {
  constexpr float kSameBelow = 0.0025f;
  constexpr float kDifferAbove = 0.0004f;
  const auto same = [](glm::vec3 p, glm::vec3 q) { return d2(p, q) < kSameBelow; };
  const auto differ = [](glm::vec3 p, glm::vec3 q) { return d2(p, q) > kDifferAbove; };
  return map_cells<glm::vec3>(lab, [&](std::int64_t x, std::int64_t y) {
    const glm::vec3 c = lab.at(x, y);
    const glm::vec3 l = lab.at(x - 1, y);
    const glm::vec3 r = lab.at(x + 1, y);
    const glm::vec3 u = lab.at(x, y - 1);
    const glm::vec3 d = lab.at(x, y + 1);
    const bool h = same(l, r) && differ(l, c) && differ(r, c) && !same(u, c) && !same(d, c);
    const bool v = same(u, d) && differ(u, c) && differ(d, c) && !same(l, c);
    if (v) {
      const bool right_alike = same(r, c);
      if (h) {
        return right_alike ? (2.0f * c + l + r) / 4.0f : (2.0f * c + l + r + u + d) / 6.0f;
      }
      return right_alike ? c : (2.0f * c + u + d) / 4.0f;
    }
    return h ? (2.0f * c + l + r) / 4.0f : c;
  });
}

Grid<float> tone_tolerance(const ColourGrid& lab) {
  return map_cells<float>(lab, [&](std::int64_t x, std::int64_t y) {
    float sum = chroma(lab.at(x, y));
    for (const glm::vec3 n : around(lab, x, y)) {
      sum += chroma(n);
    }
    const float t = std::clamp((sum / 9.0f - 0.02f) / 0.03f, 0.0f, 1.0f);
    return 0.06f - 0.028f * smoothstep(t);
  });
}

ColourGrid bilateral(const ColourGrid& lab, const Grid<float>& tolerance) {
  constexpr float kChromaSpread = 0.0242f;
  return map_cells<glm::vec3>(lab, [&](std::int64_t x, std::int64_t y) {
    const glm::vec3 c = lab.at(x, y);
    const float tau = tolerance.at(x, y);
    WeightedMean mean{c};
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const glm::vec3 k = lab.at(x + dx, y + dy);
        const float dl = k.x - c.x;
        const float da = k.y - c.y;
        const float db = k.z - c.z;
        mean.add(k, weight_of(-static_cast<float>(dx * dx + dy * dy) / 2.0f - dl * dl / (2.0f * tau * tau) -
                             (da * da + db * db) / kChromaSpread));
      }
    }
    return mean.mean();
  });
}

DebandTest deband(const ColourGrid& lab, std::int64_t x, std::int64_t y, int dx, int dy) {
  constexpr float kWobble = 0.004f;
  constexpr float kLargestStep = 0.07f;
  constexpr float kRampRise = 0.012f;
  std::array<float, 9> l{};
  for (int k = -4; k <= 4; ++k) {
    l[static_cast<std::size_t>(k + 4)] = lab.at(x + k * dx, y + k * dy).x;
  }
  bool rising = true;
  bool falling = true;
  bool small = true;
  for (std::size_t i = 1; i < l.size(); ++i) {
    const float s = l[i] - l[i - 1];
    rising = rising && s >= -kWobble;
    falling = falling && s <= kWobble;
    small = small && std::fabs(s) <= kLargestStep;
  }
  const bool smooth = (rising || falling) && small;
  if (!smooth) {
    return {};
  }
  return {true, std::fabs(l[4] - l[0]) >= kRampRise && std::fabs(l[8] - l[4]) >= kRampRise};
}

DebandMasks deband_masks(const ColourGrid& lab) {
  constexpr float kGreyBelow = 0.05f;
  DebandMasks masks{Grid<std::uint8_t>(lab.width, lab.height), Grid<std::uint8_t>(lab.width, lab.height)};
  each_cell(lab.width, lab.height, [&](std::size_t x, std::size_t y) {
    const DebandTest across = deband(lab, signed_of(x), signed_of(y), 1, 0);
    const DebandTest down = deband(lab, signed_of(x), signed_of(y), 0, 1);
    const bool flat = across.smooth && down.smooth && chroma(lab(x, y)) < kGreyBelow;
    masks.flat(x, y) = flat ? 1 : 0;
    masks.ramp(x, y) = flat && (across.ramp || down.ramp) ? 1 : 0;
  });
  return masks;
}

Grid<float> deband_weight(const DebandMasks& masks) {
  return map_cells<float>(masks.flat, [&](std::int64_t x, std::int64_t y) {
    if (masks.flat.at(x, y) == 0) {
      return 0.0f;
    }
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (masks.ramp.at(x + dx, y + dy) != 0) {
          return 1.0f;
        }
      }
    }
    return 0.0f;
  });
}

ColourGrid deband_smooth(const ColourGrid& lab, const Grid<float>& weight) {
  return map_cells<glm::vec3>(lab, [&](std::int64_t x, std::int64_t y) {
    if (weight.at(x, y) == 0.0f) {
      return lab.at(x, y);
    }
    glm::vec3 sum{0.0f};
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        sum += lab.at(x + dx, y + dy) / 25.0f;
      }
    }
    return sum;
  });
}

TensorGrid structure_tensor(const ColourGrid& lab) {
  return map_cells<Tensor>(lab, [&](std::int64_t x, std::int64_t y) {
    const auto p = [&](int dx, int dy) { return lab.at(x + dx, y + dy); };
    const glm::vec3 gx = (p(1, -1) + 2.0f * p(1, 0) + p(1, 1)) - (p(-1, -1) + 2.0f * p(-1, 0) + p(-1, 1));
    const glm::vec3 gy = (p(-1, 1) + 2.0f * p(0, 1) + p(1, 1)) - (p(-1, -1) + 2.0f * p(0, -1) + p(1, -1));
    return Tensor{glm::dot(gx, gx), glm::dot(gx, gy), glm::dot(gy, gy)};
  });
}

TensorGrid tensor_blur(const TensorGrid& tensor, int dx, int dy) {
  return map_cells<Tensor>(tensor, [&](std::int64_t x, std::int64_t y) {
    const Tensor& a = tensor.at(x - dx, y - dy);
    const Tensor& c = tensor.at(x, y);
    const Tensor& b = tensor.at(x + dx, y + dy);
    return Tensor{(a.xx + 2.0f * c.xx + b.xx) / 4.0f, (a.xy + 2.0f * c.xy + b.xy) / 4.0f,
                  (a.yy + 2.0f * c.yy + b.yy) / 4.0f};
  });
}

glm::vec3 bicubic(const ColourGrid& grid, float x, float y) {
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const auto wx = catmull_rom(x - fx);
  const auto wy = catmull_rom(y - fy);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  // The weights sum to one: summed relative to the nearest cell, a flat area gives its colour exactly.
  const glm::vec3 reference = grid.at(ix, iy);
  glm::vec3 sum{0.0f};
  const bool inside = ix >= 1 && iy >= 1 && ix + 2 < signed_of(grid.width) && iy + 2 < signed_of(grid.height);
  for (int j = 0; j < 4; ++j) {
    glm::vec3 row{0.0f};
    if (inside) {
      const glm::vec3* cells = &grid(static_cast<std::size_t>(ix - 1), static_cast<std::size_t>(iy - 1 + j));
      for (std::size_t i = 0; i < 4; ++i) {
        row += wx[i] * (cells[i] - reference);
      }
    } else {
      for (int i = 0; i < 4; ++i) {
        row += wx[static_cast<std::size_t>(i)] * (grid.at(ix - 1 + i, iy - 1 + j) - reference);
      }
    }
    sum += wy[static_cast<std::size_t>(j)] * row;
  }
  return reference + sum;
}

glm::vec3 along_edges(const ColourGrid& lab, const TensorGrid& tensor, float x, float y) {
  constexpr float kNoStructure = 0.000001f;
  constexpr float kLeastWeight = 0.02f;
  const glm::vec3 base = bicubic(lab, x, y);
  const Tensor t = tensor_bilinear(tensor, x, y);
  const float e = (t.xx + t.yy) / 2.0f;
  const float f = std::sqrt(t.xy * t.xy + ((t.xx - t.yy) / 2.0f) * ((t.xx - t.yy) / 2.0f));
  const float l1 = e + f;
  const float l2 = e - f;
  if (!(l1 + l2 > kNoStructure)) {
    return base;
  }
  const float strength = smoothstep((l1 - 0.02f) / 0.13f);
  const float coherence = (l1 - l2) / (l1 + l2);
  const float w = strength * smoothstep((coherence * coherence - 0.15f) / 0.4f);
  if (!(w >= kLeastWeight)) {
    return base;
  }
  const float theta = std::atan2(2.0f * t.xy, t.xx - t.yy) / 2.0f;
  const float ex = std::sin(theta);
  const float ey = -std::cos(theta);
  const auto at = [&](float k) { return bicubic(lab, x + k * ex, y + k * ey); };
  const glm::vec3 smoothed = (3.0f * base + at(2.0f) + 2.0f * at(1.0f) + 2.0f * at(-1.0f) + at(-2.0f)) / 9.0f;
  return base + w * (smoothed - base);
}

ColourGrid resample(const ColourGrid& lab, const TensorGrid& tensor, const Grid<float>& weight, std::size_t side) {
  constexpr float kPull = 9600.0f;
  ColourGrid out(side, side);
  if (lab.cells.empty() || side == 0) {
    return out;
  }
  const float sx = static_cast<float>(lab.width) / static_cast<float>(side);
  const float sy = static_cast<float>(lab.height) / static_cast<float>(side);
  each_cell(side, side, [&](std::size_t i, std::size_t j) {
    const float px = (static_cast<float>(i) + 0.5f) * sx;
    const float py = (static_cast<float>(j) + 0.5f) * sy;
    glm::vec3 c = along_edges(lab, tensor, px - 0.5f, py - 0.5f);
    const auto u = static_cast<std::int64_t>(std::min(px, static_cast<float>(lab.width - 1)));
    const auto v = static_cast<std::int64_t>(std::min(py, static_cast<float>(lab.height - 1)));
    if (!(weight.at(u, v) > 0.0f)) {
      std::array<glm::vec3, 9> near{};
      std::array<float, 9> d{};
      std::size_t nearest = 0;
      for (std::size_t k = 0; k < near.size(); ++k) {
        near[k] = lab.at(u - 1 + static_cast<std::int64_t>(k % 3), v - 1 + static_cast<std::int64_t>(k / 3));
        d[k] = d2(near[k], c);
        if (d[k] < d[nearest]) {
          nearest = k;
        }
      }
      WeightedMean mean{near[nearest]};
      for (std::size_t k = 0; k < near.size(); ++k) {
        mean.add(near[k], weight_of(-kPull * (d[k] - d[nearest])));
      }
      c = mean.mean();
    }
    out(i, j) = oklab_to_clamped_linear(c);
  });
  return out;
}

int gaussian_radius(float sigma) { return static_cast<int>(std::ceil(2.5f * sigma)); }

std::vector<float> gaussian(std::span<const float> values, std::size_t side, float sigma) {
  std::vector<float> out(values.begin(), values.end());
  if (side == 0 || values.size() != side * side || !(sigma > 0.0f)) {
    return out;
  }
  const int radius = gaussian_radius(sigma);
  std::vector<float> weights(static_cast<std::size_t>(2 * radius + 1));
  for (int i = -radius; i <= radius; ++i) {
    weights[static_cast<std::size_t>(i + radius)] = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
  }
  const float total = std::accumulate(weights.begin(), weights.end(), 0.0f);
  out = gaussian_pass(out, side, weights, radius, total, 1, 0);
  return gaussian_pass(out, side, weights, radius, total, 0, 1);
}

float cool_strength(const ColourGrid& lab) {
  if (lab.cells.empty()) {
    return 0.0f;
  }
  double b = 0.0;
  double c = 0.0;
  for (const glm::vec3 cell : lab.cells) {
    b += cell.z;
    c += chroma(cell);
  }
  const auto count = static_cast<double>(lab.cells.size());
  const auto mean_b = static_cast<float>(b / count);
  const auto mean_chroma = static_cast<float>(c / count);
  return std::clamp(mean_b / -0.012f, 0.0f, 1.0f) * (1.0f - std::clamp((mean_chroma - 0.04f) / 0.03f, 0.0f, 1.0f));
}

ColourGrid calm_blue(const ColourGrid& lab, std::span<const float> blurred_lightness, float mean_lightness,
                     float strength) {
  ColourGrid out(lab.width, lab.height);
  for (std::size_t i = 0; i < lab.cells.size(); ++i) {
    const glm::vec3 c = lab.cells[i];
    const float s = i < blurred_lightness.size() ? blurred_lightness[i] : mean_lightness;
    const float l = c.x - 0.5f * strength * std::max(s - mean_lightness, 0.0f);
    const float t = std::clamp(c.z / -0.015f, 0.0f, 1.0f);
    const float u = std::clamp((c.x - mean_lightness) / 0.12f, 0.0f, 1.0f);
    const float m = 1.0f - strength * t * (0.25f + 0.4f * smoothstep(u));
    out.cells[i] = oklab_to_clamped_linear({l, c.y * m, c.z * m});
  }
  return out;
}

Bands band_split(const ColourGrid& lab) {
  Bands bands;
  const std::size_t side = lab.width;
  if (side == 0 || lab.height != side) {
    return bands;
  }
  const float n = static_cast<float>(side);
  for (int channel = 0; channel < 3; ++channel) {
    const std::vector<float> values = plane(lab, channel);
    const auto slot = static_cast<std::size_t>(channel);
    bands.fine[slot] = gaussian(values, side, n / 48.0f);
    bands.coarse[slot] = gaussian(values, side, n / 10.0f);
  }
  return bands;
}

ColourGrid flatten_mottle(const ColourGrid& lab, const Bands& bands) {
  constexpr std::array<float, 3> kKept{0.35f, 0.15f, 0.15f};
  ColourGrid out(lab.width, lab.height);
  for (std::size_t i = 0; i < lab.cells.size(); ++i) {
    glm::vec3 c = lab.cells[i];
    for (std::size_t channel = 0; channel < 3; ++channel) {
      const float f = i < bands.fine[channel].size() ? bands.fine[channel][i] : 0.0f;
      const float k = i < bands.coarse[channel].size() ? bands.coarse[channel][i] : 0.0f;
      const auto ch = static_cast<int>(channel);
      c[ch] = k + kKept[channel] * (f - k) + (c[ch] - f);
    }
    out.cells[i] = oklab_to_clamped_linear(c);
  }
  return out;
}

Grid<float> lightness(const Grid<glm::vec4>& linear) {
  Grid<float> out(linear.width, linear.height);
  std::ranges::transform(linear.cells, out.cells.begin(), [](glm::vec4 c) { return to_oklab(glm::vec3(c)).x; });
  return out;
}

Grid<float> binomial3(const Grid<float>& values) {
  return map_cells<float>(values, [&](std::int64_t x, std::int64_t y) {
    const auto v = [&](int dx, int dy) { return values.at(x + dx, y + dy); };
    return (4.0f * v(0, 0) + 2.0f * (v(-1, 0) + v(1, 0) + v(0, -1) + v(0, 1)) +
            (v(-1, -1) + v(1, -1) + v(-1, 1) + v(1, 1))) /
           16.0f;
  });
}

Grid<glm::vec4> surface_texels(const Grid<float>& height, float strength, float roughness, float metallic) {
  constexpr float kCavityLimit = 0.1f;
  constexpr float kCavityGain = 1.5f;
  constexpr float kSmoothest = 0.05f;
  return map_cells<glm::vec4>(height, [&](std::int64_t x, std::int64_t y) {
    const auto h = [&](int dx, int dy) { return height.at(x + dx, y + dy); };
    const float dx = (h(1, 0) - h(-1, 0)) * strength;
    const float dy = (h(0, 1) - h(0, -1)) * strength;
    const float e = std::sqrt(dx * dx + dy * dy + 1.0f);
    const float cavity =
        std::clamp((h(-2, 0) + h(2, 0) + h(0, -2) + h(0, 2)) / 4.0f - h(0, 0), -kCavityLimit, kCavityLimit);
    return glm::vec4{-dx / e, -dy / e, std::clamp(roughness + kCavityGain * cavity, kSmoothest, 1.0f), metallic};
  });
}

std::vector<std::uint8_t> to_srgb8(std::span<const glm::vec4> linear) {
  std::vector<std::uint8_t> out(linear.size() * 4);
  for (std::size_t i = 0; i < linear.size(); ++i) {
    for (int channel = 0; channel < 3; ++channel) {
      out[i * 4 + static_cast<std::size_t>(channel)] = byte_of(srgb_encode(linear[i][channel]));
    }
    out[i * 4 + 3] = byte_of(linear[i].a);
  }
  return out;
}

std::vector<std::uint8_t> pack_surface(std::span<const glm::vec4> finish) {
  std::vector<std::uint8_t> out(finish.size() * 4);
  for (std::size_t i = 0; i < finish.size(); ++i) {
    const glm::vec4 t = finish[i];
    out[i * 4 + 0] = byte_of(t.x * 0.5f + 0.5f);
    out[i * 4 + 1] = byte_of(t.y * 0.5f + 0.5f);
    out[i * 4 + 2] = byte_of(t.z);
    out[i * 4 + 3] = byte_of(t.w);
  }
  return out;
}

std::vector<glm::vec3> sprite_to_oklab(std::span<const std::uint8_t> rgba, const LinearTable& table) {
  std::vector<glm::vec3> out(rgba.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = to_oklab({table[rgba[i * 4]], table[rgba[i * 4 + 1]], table[rgba[i * 4 + 2]]});
  }
  return out;
}

}  // namespace zarn_render::model::remaster
