#include "zarn_render/terrain_surface.hpp"

#include <algorithm>
#include <cstddef>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace zarn_render::terrain_surface {

namespace {

// A cell range (highest minus lowest corner) up to this is open ground ...
constexpr float kOpenRange = 10.0F;
// ... and this much more makes a full cliff.
constexpr float kCliffSpan = 10.0F;
// How far a displayed height may leave the raw one: on open ground, and more on a full cliff.
constexpr float kOpenFreedom = 0.5F;
constexpr float kCliffFreedom = 5.5F;
constexpr float kMetalCliffFreedom = 1.0F;

// Runs `row_body(z)` for every row z on the data-parallel pool. Each row's values depend only on
// arrays the call does not write, so the result equals the sequential one.
template <typename RowBody>
void each_row(uint32_t height, const RowBody& row_body) {
  tbb::parallel_for(tbb::blocked_range<uint32_t>(0, height), [&](const tbb::blocked_range<uint32_t>& rows) {
    for (uint32_t z = rows.begin(); z != rows.end(); ++z) row_body(z);
  });
}

float tap(Weights w, float previous, float own, float next) {
  return w.previous * previous + w.own * own + w.next * next;
}

// Rows filtered together: the row pass of a strip and the rows round it stays in cache for its
// column pass.
constexpr uint32_t kStripRows = 32;

// out[k] = finish(k, the filter of `in` at k). Strips of rows run on the data-parallel pool; every
// value is the same sum of the same products as in the plain row-then-column definition.
template <typename Finish>
void filter_strips(std::span<const float> in, std::span<float> out, uint32_t width, uint32_t height, Weights w,
                   const Finish& finish) {
  const uint32_t strips = (height + kStripRows - 1) / kStripRows;
  tbb::parallel_for(uint32_t{0}, strips, [&](uint32_t strip) {
    const uint32_t first = strip * kStripRows;
    const uint32_t end = std::min(height, first + kStripRows);
    // The row pass of rows first - 1 .. end (clamped to the grid).
    const uint32_t above = first == 0 ? 0 : first - 1;
    const uint32_t below = std::min(height - 1, end);
    std::vector<float> rows(std::size_t{below - above + 1} * width);
    for (uint32_t z = above; z <= below; ++z) {
      const float* row = in.data() + std::size_t{z} * width;
      float* dst = rows.data() + std::size_t{z - above} * width;
      // The ends repeat their own value past the edge; the inner loop has no edge tests.
      dst[0] = tap(w, row[0], row[0], row[width > 1 ? 1 : 0]);
      for (uint32_t x = 1; x + 1 < width; ++x) dst[x] = tap(w, row[x - 1], row[x], row[x + 1]);
      if (width > 1) dst[width - 1] = tap(w, row[width - 2], row[width - 1], row[width - 1]);
    }
    const auto row_of = [&](uint32_t z) { return rows.data() + std::size_t{z - above} * width; };
    for (uint32_t z = first; z < end; ++z) {
      const float* up = row_of(z == 0 ? 0 : z - 1);
      const float* own = row_of(z);
      const float* down = row_of(z + 1 < height ? z + 1 : z);
      const std::size_t base = std::size_t{z} * width;
      for (uint32_t x = 0; x < width; ++x) out[base + x] = finish(base + x, tap(w, up[x], own[x], down[x]));
    }
  });
}

void filter_into(std::span<const float> in, std::span<float> out, uint32_t width, uint32_t height, Weights w) {
  filter_strips(in, out, width, height, w, [](std::size_t, float value) { return value; });
}

// The cliff weight of every vertex: from the mean range of the cells that share it.
std::vector<float> cliff_weights(std::span<const float> h0, uint32_t width, uint32_t height) {
  const int64_t cell_columns = std::max<int64_t>(int64_t{width} - 1, 1);
  const int64_t cell_rows = std::max<int64_t>(int64_t{height} - 1, 1);
  const auto value = [&](int64_t x, int64_t z) {
    x = std::min<int64_t>(x, width - 1);
    z = std::min<int64_t>(z, height - 1);
    return h0[static_cast<std::size_t>(z * width + x)];
  };
  const auto cell_range = [&](int64_t c, int64_t r) {
    const float a = value(c, r);
    const float b = value(c + 1, r);
    const float d = value(c, r + 1);
    const float e = value(c + 1, r + 1);
    return std::max({a, b, d, e}) - std::min({a, b, d, e});
  };
  std::vector<float> cliff(h0.size());
  each_row(height, [&](uint32_t z) {
    for (uint32_t x = 0; x < width; ++x) {
      float sum = 0.0F;
      int count = 0;
      for (int64_t r = int64_t{z} - 1; r <= z; ++r) {
        for (int64_t c = int64_t{x} - 1; c <= x; ++c) {
          if (c < 0 || c >= cell_columns || r < 0 || r >= cell_rows) continue;
          sum += cell_range(c, r);
          ++count;
        }
      }
      const float mean = count == 0 ? 0.0F : sum / static_cast<float>(count);
      cliff[std::size_t{z} * width + x] = std::clamp((mean - kOpenRange) / kCliffSpan, 0.0F, 1.0F);
    }
  });
  return cliff;
}

}  // namespace

std::vector<float> filter(std::span<const float> values, uint32_t width, uint32_t height, Weights weights) {
  const std::size_t count = std::size_t{width} * height;
  if (count == 0 || values.size() < count) return {values.begin(), values.end()};
  std::vector<float> out(count);
  filter_into(values.first(count), out, width, height, weights);
  return out;
}

std::vector<float> display_heights(uint32_t width, uint32_t height, std::span<const uint8_t> raw, bool metal,
                                   float sea_level) {
  const std::size_t count = std::size_t{width} * height;
  if (count == 0 || raw.size() < count) return {raw.begin(), raw.end()};

  const std::vector<float> h0(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(count));
  const std::vector<float> cliff = cliff_weights(h0, width, height);
  const float cliff_freedom = metal ? kMetalCliffFreedom : kCliffFreedom;

  // How far each vertex may move, as the bounds of its clamp.
  std::vector<float> low(count);
  std::vector<float> high(count);
  each_row(height, [&](uint32_t z) {
    for (std::size_t k = std::size_t{z} * width, end = k + width; k < end; ++k) {
      const float freedom = kOpenFreedom + cliff[k] * cliff_freedom;
      low[k] = h0[k] - freedom;
      high[k] = h0[k] + freedom;
    }
  });
  std::vector<float> p = h0;
  std::vector<float> next(count);
  for (int round = 0; round < kSmoothRounds; ++round) {
    filter_strips(p, next, width, height, kBlur,
                  [&](std::size_t k, float blurred) { return std::clamp(blurred, low[k], high[k]); });
    p.swap(next);
  }

  std::vector<float> result;
  if (metal) {
    result = std::move(p);
  } else {
    // Sharpen where the ground is steep so cliff edges stay crisp, then smooth once more.
    const std::vector<float> steep = filter(cliff, width, height, kBlur);
    filter_strips(p, next, width, height, kBSpline,
                  [&](std::size_t k, float smoothed) { return p[k] + (p[k] - smoothed) * steep[k]; });
    result = filter(next, width, height, kBSpline);
  }

  // Shores neither flood nor dry up: ground whose whole neighbourhood is dry (or wet) stays off the
  // sea level.
  const auto raw_at = [&](int64_t x, int64_t z) {
    x = std::clamp<int64_t>(x, 0, width - 1);
    z = std::clamp<int64_t>(z, 0, height - 1);
    return static_cast<float>(raw[static_cast<std::size_t>(z * width + x)]);
  };
  each_row(height, [&](uint32_t z) {
    for (uint32_t x = 0; x < width; ++x) {
      bool all_dry = true;
      bool all_wet = true;
      for (int64_t dz = -1; dz <= 1; ++dz) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const bool dry = raw_at(int64_t{x} + dx, int64_t{z} + dz) >= sea_level;
          all_dry = all_dry && dry;
          all_wet = all_wet && !dry;
        }
      }
      float& value = result[std::size_t{z} * width + x];
      if (all_dry) value = std::max(value, sea_level + kWaterlineLift);
      if (all_wet) value = std::min(value, sea_level - kWaterlineLift);
    }
  });
  return result;
}

}  // namespace zarn_render::terrain_surface
