#include "zarn_render/occlusion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "zarn_base/numeric.hpp"

namespace zarn_render::occlusion {

namespace {

// Footprints: the low vertices are the lower half of a model, at least its lowest kLowUnits.
constexpr float kLowUnits = 4.0F;
constexpr float kFalloffPerHeight = 0.35F;
constexpr float kLeastFalloff = 3.0F;
constexpr float kMostFalloff = 16.0F;
constexpr float kLeastCell = 0.001F;
constexpr float kOutlineStepsPerCell = 4.0F;
constexpr float kMostOutlineSteps = 4096.0F;
constexpr int32_t kMostSoftening = 8;
constexpr int kSofteningPasses = 2;

// Placing: scales and half extents below these give no occluder, nor does a strength at or below
// kFaintest; small models keep a quarter of their strength.
constexpr float kLeastScale = 0.001F;
constexpr float kLeastHalf = 0.5F;
constexpr float kFaintest = 0.01F;
constexpr float kSmallKeeps = 0.25F;
constexpr float kGroundSlack = 2.0F;
constexpr float kLiftPerHeight = 0.8F;
constexpr float kLiftBase = 4.0F;
// An occluder reaches this many falloff widths past its half extents.
constexpr float kReachFalloffs = 1.6F;

// Sky visibility.
constexpr std::array<int32_t, 9> kSteps = {1, 2, 3, 4, 5, 7, 9, 12, 15};
constexpr float kVertexUnits = 16.0F;
constexpr float kSlopeSpan = 32.0F;
constexpr float kSlopeSpanDiagonal = 45.254833F;
constexpr uint32_t kMostThreads = 16;
constexpr int32_t kDifferences = 511;  // -255..255

float smoothstep01(float t) { return t * t * (3.0F - 2.0F * t); }

bool finite(std::initializer_list<float> values) {
  return std::ranges::all_of(values, [](float v) { return std::isfinite(v); });
}

// The binary coverage grid of the low polygons.
using Grid = std::array<uint8_t, kMaskBytes>;

void cover_polygon(Grid& covered, const std::vector<Vec2>& points) {
  const auto mark = [&](float x, float y) {
    if (!(x >= 0.0F && y >= 0.0F && x < float(kMaskSide) && y < float(kMaskSide))) return;
    covered[std::size_t(y) * kMaskSide + std::size_t(x)] = 1;
  };
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Vec2 a = points[i];
    const Vec2 b = points[(i + 1) % points.size()];
    const float length = std::hypot(b[0] - a[0], b[1] - a[1]);
    const float steps = std::clamp(std::ceil(kOutlineStepsPerCell * length), 1.0F, kMostOutlineSteps);
    const auto n = zarn_base::saturate_cast<int32_t>(steps);
    for (int32_t k = 0; k <= n; ++k) {
      const float t = float(k) / float(n);
      mark(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t);
    }
  }
  const auto edge = [](const Vec2& p, const Vec2& q, float x, float y) {
    return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
  };
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec2 p0 = points[0];
    const Vec2 p1 = points[i];
    const Vec2 p2 = points[i + 1];
    const auto cell_range = [](float lo, float hi) {
      const int32_t first = std::max(zarn_base::saturate_cast<int32_t>(std::floor(lo)), 0);
      const int32_t last = std::min(zarn_base::saturate_cast<int32_t>(std::ceil(hi)), int32_t(kMaskSide) - 1);
      return std::pair{first, last};
    };
    const auto [x0, x1] = cell_range(std::min({p0[0], p1[0], p2[0]}), std::max({p0[0], p1[0], p2[0]}));
    const auto [y0, y1] = cell_range(std::min({p0[1], p1[1], p2[1]}), std::max({p0[1], p1[1], p2[1]}));
    for (int32_t y = y0; y <= y1; ++y) {
      for (int32_t x = x0; x <= x1; ++x) {
        const float cx = float(x) + 0.5F;
        const float cy = float(y) + 0.5F;
        const float e0 = edge(p0, p1, cx, cy);
        const float e1 = edge(p1, p2, cx, cy);
        const float e2 = edge(p2, p0, cx, cy);
        if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) {
          covered[std::size_t(y) * kMaskSide + std::size_t(x)] = 1;
        }
      }
    }
  }
}

// Every cell that no four-connected path of uncovered cells joins to the border becomes covered.
void fill_enclosed(Grid& covered) {
  Grid outside{};
  std::vector<uint32_t> stack;
  const auto visit = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= int32_t(kMaskSide) || y >= int32_t(kMaskSide)) return;
    const auto at = uint32_t(y) * kMaskSide + uint32_t(x);
    if (covered[at] != 0 || outside[at] != 0) return;
    outside[at] = 1;
    stack.push_back(at);
  };
  for (int32_t i = 0; i < int32_t(kMaskSide); ++i) {
    visit(i, 0);
    visit(i, kMaskSide - 1);
    visit(0, i);
    visit(kMaskSide - 1, i);
  }
  while (!stack.empty()) {
    const uint32_t at = stack.back();
    stack.pop_back();
    const auto x = int32_t(at % kMaskSide);
    const auto y = int32_t(at / kMaskSide);
    visit(x + 1, y);
    visit(x - 1, y);
    visit(x, y + 1);
    visit(x, y - 1);
  }
  for (std::size_t i = 0; i < kMaskBytes; ++i) {
    if (outside[i] == 0) covered[i] = 1;
  }
}

// Box blur of width 2r + 1 along rows (`across`) or columns, zero outside the grid.
void box_pass(std::array<float, kMaskBytes>& values, int32_t r, bool across) {
  std::array<float, kMaskBytes> out{};
  const auto side = int32_t(kMaskSide);
  for (int32_t line = 0; line < side; ++line) {
    for (int32_t i = 0; i < side; ++i) {
      float sum = 0.0F;
      for (int32_t k = std::max(i - r, 0); k <= std::min(i + r, side - 1); ++k) {
        sum += across ? values[std::size_t(line * side + k)] : values[std::size_t(k * side + line)];
      }
      const std::size_t at = across ? std::size_t(line * side + i) : std::size_t(i * side + line);
      out[at] = sum / float(2 * r + 1);
    }
  }
  values = out;
}

}  // namespace

Footprint Footprint::of(std::span<const std::vector<Point>> polygons, Point pivot_offset) {
  Footprint out;
  out.pivot_offset = pivot_offset;
  float top = -std::numeric_limits<float>::infinity();
  float base = std::numeric_limits<float>::infinity();
  const Point* first = nullptr;
  for (const auto& polygon : polygons) {
    for (const Point& p : polygon) {
      top = std::max(top, p[1]);
      base = std::min(base, p[1]);
      if (first == nullptr) first = &p;
    }
  }
  if (first == nullptr) {
    out.falloff = kLeastFalloff;
    return out;
  }
  const float cut = std::max(base + 0.5F * (top - base), base + kLowUnits);
  const auto low = [&](const Point& p) { return p[1] <= cut; };
  bool any_low = false;
  for (const auto& polygon : polygons) {
    for (const Point& p : polygon) {
      if (!low(p)) continue;
      if (!any_low) {
        out.low_min = out.low_max = {p[0], p[2]};
        any_low = true;
      }
      out.low_min = {std::min(out.low_min[0], p[0]), std::min(out.low_min[1], p[2])};
      out.low_max = {std::max(out.low_max[0], p[0]), std::max(out.low_max[1], p[2])};
    }
  }
  if (!any_low) out.low_min = out.low_max = {(*first)[0], (*first)[2]};

  out.height = std::max(top, 0.0F);
  out.falloff = std::clamp(kFalloffPerHeight * out.height, kLeastFalloff, kMostFalloff);
  const Vec2 centre = {(out.low_min[0] + out.low_max[0]) * 0.5F, (out.low_min[1] + out.low_max[1]) * 0.5F};
  const float larger = std::max(out.low_max[0] - out.low_min[0], out.low_max[1] - out.low_min[1]);
  const float half = std::max(0.5F * larger + 2.0F * out.falloff, 1.0F);
  out.square_min = {centre[0] - half, centre[1] - half};
  out.square_max = {centre[0] + half, centre[1] + half};
  const float cell = std::max(2.0F * half / float(kMaskSide), kLeastCell);

  Grid covered{};
  std::vector<Vec2> grid_points;
  for (const auto& polygon : polygons) {
    if (polygon.size() < 3 || std::ranges::none_of(polygon, low)) continue;
    grid_points.clear();
    for (const Point& p : polygon) {
      grid_points.push_back({(p[0] - out.square_min[0]) / cell, (p[2] - out.square_min[1]) / cell});
    }
    cover_polygon(covered, grid_points);
  }
  fill_enclosed(covered);

  std::array<float, kMaskBytes> values{};
  for (std::size_t i = 0; i < kMaskBytes; ++i) values[i] = covered[i];
  const int32_t r =
      std::min(zarn_base::saturate_cast<int32_t>(std::round(out.falloff / cell)), kMostSoftening);
  for (int pass = 0; pass < kSofteningPasses; ++pass) {
    box_pass(values, r, true);
    box_pass(values, r, false);
  }
  out.mask.resize(kMaskBytes);
  for (std::size_t i = 0; i < kMaskBytes; ++i) {
    out.mask[i] = static_cast<uint8_t>(
        std::min(zarn_base::saturate_cast<uint32_t>(std::min(2.0F * values[i], 1.0F) * 255.0F + 0.5F), 255U));
  }
  return out;
}

std::optional<Occluder> Footprint::occluder(const glm::mat4& transform, const terrain::HeightField* heights,
                                            const MaskSlot& slot, float strength) const {
  const glm::vec3 x_axis(transform[0]);
  const glm::vec3 y_axis(transform[1]);
  const glm::vec3 z_axis(transform[2]);
  const glm::vec3 translation(transform[3]);
  const float kx = std::hypot(x_axis.x, x_axis.z);
  const float kz = std::hypot(z_axis.x, z_axis.z);
  const Vec2 half_low = {(low_max[0] - low_min[0]) * 0.5F * kx, (low_max[1] - low_min[1]) * 0.5F * kz};
  if (!finite({kx, kz, half_low[0], half_low[1], translation.x, translation.y, translation.z, y_axis.y, strength,
               height, falloff}) ||
      kx < kLeastScale || kz < kLeastScale) {
    return std::nullopt;
  }
  if (std::min(half_low[0], half_low[1]) < kLeastHalf) return std::nullopt;

  const glm::vec3 pivot = translation - x_axis * pivot_offset[0] - y_axis * pivot_offset[1] - z_axis * pivot_offset[2];
  const glm::vec3 low_centre =
      pivot + x_axis * ((low_min[0] + low_max[0]) * 0.5F) + z_axis * ((low_min[1] + low_max[1]) * 0.5F);
  const float ground = heights != nullptr ? heights->sample(low_centre.x, low_centre.z) : 0.0F;
  const float size = std::clamp((2.0F * std::min(half_low[0], half_low[1]) - 2.0F) / 8.0F, 0.0F, 1.0F);
  const float lift =
      std::clamp((pivot.y - ground - kGroundSlack) / (kLiftPerHeight * height + kLiftBase), 0.0F, 1.0F);
  const float placed =
      std::min(std::max(smoothstep01(size), kSmallKeeps) * strength * (1.0F - smoothstep01(lift)), 1.0F);
  if (!(placed > kFaintest)) return std::nullopt;

  Occluder out;
  out.axis = {x_axis.x / kx, x_axis.z / kx};
  out.shape = {falloff, placed};
  if (slot.present != 0 && mask.size() == kMaskBytes) {
    const glm::vec3 square_centre = pivot + x_axis * ((square_min[0] + square_max[0]) * 0.5F) +
                                    z_axis * ((square_min[1] + square_max[1]) * 0.5F);
    out.centre = {square_centre.x, square_centre.z};
    out.half = {kx * (square_max[0] - square_min[0]) * 0.5F, kz * (square_max[1] - square_min[1]) * 0.5F};
    out.mask = {slot.uv_origin[0], slot.uv_origin[1], slot.uv_size[0], slot.uv_size[1]};
  } else {
    out.centre = {low_centre.x, low_centre.z};
    out.half = half_low;
  }
  if (!finite({out.centre[0], out.centre[1], out.axis[0], out.axis[1]})) return std::nullopt;
  return out;
}

std::vector<MaskWrite> assign_slots(std::vector<MaskSlot>& slots, std::span<const Footprint> footprints) {
  std::vector<MaskWrite> writes;
  for (std::size_t i = slots.size(); i < footprints.size(); ++i) {
    if (i >= kAtlasTiles || footprints[i].mask.size() != kMaskBytes) {
      slots.push_back({});
      continue;
    }
    const auto column = uint32_t(i % kAtlasColumns);
    const auto row = uint32_t(i / kAtlasColumns);
    slots.push_back({1,
                     {float(column * kMaskSide) / float(kAtlasColumns * kMaskSide),
                      float(row * kMaskSide) / float(kAtlasRows * kMaskSide)},
                     {1.0F / float(kAtlasColumns), 1.0F / float(kAtlasRows)}});
    writes.push_back({uint32_t(i), {column * kMaskSide, row * kMaskSide}});
  }
  return writes;
}

std::array<float, 4> region_params(const Region& region) {
  return {region.min_x, region.min_z, 1.0F / region.size, 0.0F};
}

void keep_in_region(std::vector<Occluder>& occluders, const Region& region) {
  std::erase_if(occluders, [&](const Occluder& o) {
    const float reach = kReachFalloffs * o.shape[0] + std::hypot(o.half[0], o.half[1]);
    const bool inside = o.centre[0] >= region.min_x - reach && o.centre[0] <= region.min_x + region.size + reach &&
                        o.centre[1] >= region.min_z - reach && o.centre[1] <= region.min_z + region.size + reach;
    return !inside;
  });
}

// ---- Sky visibility ----

namespace {

struct VisibilityTables {
  // [step][difference + 255] for axis and diagonal steps, with each step's weight.
  std::array<std::array<float, kDifferences>, kSteps.size()> axis{};
  std::array<std::array<float, kDifferences>, kSteps.size()> diagonal{};
  std::array<float, kSteps.size()> axis_weight{};
  std::array<float, kSteps.size()> diagonal_weight{};
  std::array<float, kDifferences> slope_axis{};
  std::array<float, kDifferences> slope_diagonal{};

  VisibilityTables() {
    const float root2 = std::sqrt(2.0F);
    for (std::size_t s = 0; s < kSteps.size(); ++s) {
      const auto k = float(kSteps[s]);
      axis_weight[s] = 1.0F - (k / 16.0F) * (k / 16.0F);
      diagonal_weight[s] = std::max(1.0F - (k * root2 / 16.0F) * (k * root2 / 16.0F), 0.0F);
      for (int32_t d = -255; d <= 255; ++d) {
        axis[s][std::size_t(d + 255)] = std::atan(float(d) / (kVertexUnits * k));
        diagonal[s][std::size_t(d + 255)] = std::atan(float(d) / (kVertexUnits * k * root2));
      }
    }
    for (int32_t d = -255; d <= 255; ++d) {
      slope_axis[std::size_t(d + 255)] = std::atan(float(d) / kSlopeSpan);
      slope_diagonal[std::size_t(d + 255)] = std::atan(float(d) / kSlopeSpanDiagonal);
    }
  }
};

constexpr std::array<std::array<int32_t, 2>, 8> kDirections = {
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

void visibility_rows(uint32_t width, uint32_t height, std::span<const uint8_t> heights, const VisibilityTables& t,
                     uint32_t row0, uint32_t row1, float* out) {
  const auto w = int32_t(width);
  const auto h = int32_t(height);
  const auto at = [&](int32_t x, int32_t y) {
    return int32_t(heights[std::size_t(std::clamp(y, 0, h - 1)) * width + std::size_t(std::clamp(x, 0, w - 1))]);
  };
  for (auto y = int32_t(row0); y < int32_t(row1); ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t here = at(x, y);
      float hidden = 0.0F;
      for (const auto& [dx, dy] : kDirections) {
        const bool diagonal = dx != 0 && dy != 0;
        const auto& slopes = diagonal ? t.slope_diagonal : t.slope_axis;
        const float slope = slopes[std::size_t(at(x + dx, y + dy) - at(x - dx, y - dy) + 255)];
        float horizon = 0.0F;
        for (std::size_t s = 0; s < kSteps.size(); ++s) {
          const float weight = diagonal ? t.diagonal_weight[s] : t.axis_weight[s];
          if (weight == 0.0F) break;
          const auto& angles = diagonal ? t.diagonal[s] : t.axis[s];
          const int32_t k = kSteps[s];
          const float angle = angles[std::size_t(at(x + k * dx, y + k * dy) - here + 255)];
          horizon = std::max(horizon, weight * (angle - slope));
        }
        const float sine = std::sin(horizon);
        hidden += sine * sine;
      }
      out[std::size_t(y - int32_t(row0)) * width + std::size_t(x)] = 1.0F - hidden / 8.0F;
    }
  }
}

}  // namespace

std::vector<uint8_t> terrain_visibility(uint32_t width, uint32_t height, std::span<const uint8_t> heights,
                                        uint32_t threads) {
  const std::size_t cells = std::size_t{width} * height;
  if (width == 0 || height == 0 || heights.size() < cells) return std::vector<uint8_t>(cells, 255);
  static const VisibilityTables kTables;

  if (threads == 0) threads = std::max(std::thread::hardware_concurrency(), 1U);
  threads = std::min(threads, kMostThreads);
  const uint32_t rows_per_band = std::max((height + threads - 1) / threads, 1U);
  std::vector<float> field(cells);
  {
    std::vector<std::jthread> bands;
    for (uint32_t row0 = 0; row0 < height; row0 += rows_per_band) {
      const uint32_t row1 = std::min(row0 + rows_per_band, height);
      float* slice = field.data() + std::size_t{row0} * width;
      const auto work = [=, &heights] { visibility_rows(width, height, heights, kTables, row0, row1, slice); };
      try {
        bands.emplace_back(work);
      } catch (const std::system_error&) {
        work();  // no thread: the band is computed here
      }
    }
  }
  // [1, 2, 1] / 4 along rows, then along columns, indices clamped at the edges.
  std::vector<float> along(cells);
  for (uint32_t y = 0; y < height; ++y) {
    const float* row = field.data() + std::size_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) {
      along[std::size_t{y} * width + x] =
          (row[x == 0 ? 0 : x - 1] + 2.0F * row[x] + row[std::min(x + 1, width - 1)]) * 0.25F;
    }
  }
  std::vector<uint8_t> out(cells);
  for (uint32_t y = 0; y < height; ++y) {
    const float* up = along.data() + std::size_t{y == 0 ? 0 : y - 1} * width;
    const float* here = along.data() + std::size_t{y} * width;
    const float* down = along.data() + std::size_t{std::min(y + 1, height - 1)} * width;
    for (uint32_t x = 0; x < width; ++x) {
      const float v = std::clamp((up[x] + 2.0F * here[x] + down[x]) * 0.25F, 0.0F, 1.0F);
      out[std::size_t{y} * width + x] =
          static_cast<uint8_t>(std::min(zarn_base::saturate_cast<uint32_t>(v * 255.0F + 0.5F), 255U));
    }
  }
  return out;
}

}  // namespace zarn_render::occlusion
