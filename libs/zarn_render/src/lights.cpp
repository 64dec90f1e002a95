#include "zarn_render/lights.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace zarn_render::lights {
namespace {

constexpr float kSmallestCell = 32.0F;
constexpr double kLeastExtent = 1.0;

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool lights_anything(const PointLight& light) {
  return finite(light.position) && finite(light.colour) && std::isfinite(light.radius) && light.radius > 0.0F &&
         std::max({light.colour.r, light.colour.g, light.colour.b}) > 0.0F;
}

// The square footprint (x ± radius, z ± radius) meets the rectangle; a touching edge counts.
bool reaches(const PointLight& light, const camera::GroundRect& rect) {
  const glm::vec3 p = light.position;
  const float r = light.radius;
  return p.x - r <= rect.max_x && p.x + r >= rect.min_x && p.z - r <= rect.max_z && p.z + r >= rect.min_z;
}

float weight(const PointLight& light) {
  const glm::vec3 c = glm::max(light.colour, glm::vec3{0.0F});
  return light.radius * (0.2126F * c.r + 0.7152F * c.g + 0.0722F * c.b);
}

// The cells a footprint covers along one axis, clamped to 0..cells - 1 before it becomes an integer
// (a radius of 1e30 would overflow any integer).
struct Span {
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t count() const { return last - first + 1; }
};

Span cells_of(double centre, double radius, double origin, double cell, uint32_t cells) {
  const double top = static_cast<double>(cells - 1);
  const double low = std::clamp(std::floor((centre - radius - origin) / cell), 0.0, top);
  const double high = std::clamp(std::floor((centre + radius - origin) / cell), 0.0, top);
  return {static_cast<uint32_t>(low), static_cast<uint32_t>(high)};
}

uint32_t cells_along(double extent, double cell) {
  const double cells = std::ceil(extent / cell);
  return static_cast<uint32_t>(std::clamp(cells, 1.0, static_cast<double>(kMaxCellsPerAxis)));
}

}  // namespace

PointLightGpu pack(const PointLight& light) {
  const glm::vec3 p = light.position;
  const glm::vec3 c = glm::max(light.colour, glm::vec3{0.0F});
  const float r = light.radius;
  // 1 / r² of a radius below about 1e-19 is beyond a float; the largest float keeps x² finite.
  const double inverse = 1.0 / (static_cast<double>(r) * r);
  const float inverse_square = static_cast<float>(std::min(inverse, static_cast<double>(std::numeric_limits<float>::max())));
  return {{p.x, p.y, p.z, light.casts_shadow ? r : -r}, {c.r, c.g, c.b, inverse_square}};
}

LightGrid LightGrid::build(std::span<const PointLight> lights, const camera::GroundRect& rect) {
  std::vector<const PointLight*> kept;
  for (const PointLight& light : lights) {
    if (lights_anything(light) && reaches(light, rect)) kept.push_back(&light);
  }
  LightGrid result;
  if (kept.empty()) return result;
  if (kept.size() > kMaxLights) {
    std::vector<float> weights(kept.size());
    std::ranges::transform(kept, weights.begin(), [](const PointLight* light) { return weight(*light); });
    std::vector<size_t> order(kept.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::ranges::stable_sort(order, [&](size_t a, size_t b) { return weights[a] > weights[b]; });
    order.resize(kMaxLights);
    std::vector<const PointLight*> heaviest;
    heaviest.reserve(kMaxLights);
    for (const size_t index : order) heaviest.push_back(kept[index]);
    kept = std::move(heaviest);
  }

  // The union of the footprints, cut to the rectangle.
  double low_x = std::numeric_limits<double>::max();
  double low_z = low_x;
  double high_x = std::numeric_limits<double>::lowest();
  double high_z = high_x;
  for (const PointLight* light : kept) {
    const double r = light->radius;
    low_x = std::min(low_x, light->position.x - r);
    low_z = std::min(low_z, light->position.z - r);
    high_x = std::max(high_x, light->position.x + r);
    high_z = std::max(high_z, light->position.z + r);
  }
  // Binned with the values the shaders read: the origin and the cell as floats.
  const double origin_x = static_cast<float>(std::max(low_x, static_cast<double>(rect.min_x)));
  const double origin_z = static_cast<float>(std::max(low_z, static_cast<double>(rect.min_z)));
  const double extent_x = std::max(std::min(high_x, static_cast<double>(rect.max_x)) - origin_x, kLeastExtent);
  const double extent_z = std::max(std::min(high_z, static_cast<double>(rect.max_z)) - origin_z, kLeastExtent);

  // The smallest cell whose lists fit, doubling from a 32nd of the larger extent.
  double cell = static_cast<float>(std::max(std::max(extent_x, extent_z) / kMaxCellsPerAxis, double{kSmallestCell}));
  uint32_t cells_x = 1;
  uint32_t cells_z = 1;
  std::vector<std::array<Span, 2>> spans(kept.size());
  for (;;) {
    cells_x = cells_along(extent_x, cell);
    cells_z = cells_along(extent_z, cell);
    size_t entries = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
      const PointLight& light = *kept[i];
      spans[i] = {cells_of(light.position.x, light.radius, origin_x, cell, cells_x),
                  cells_of(light.position.z, light.radius, origin_z, cell, cells_z)};
      entries += static_cast<size_t>(spans[i][0].count()) * spans[i][1].count();
    }
    if (entries <= kMaxListEntries || (cells_x == 1 && cells_z == 1)) break;
    cell *= 2.0;
  }

  const size_t headers = static_cast<size_t>(cells_x) * cells_z;
  std::vector<uint32_t> counts(headers, 0);
  for (const auto& [along_x, along_z] : spans) {
    for (uint32_t z = along_z.first; z <= along_z.last; ++z) {
      for (uint32_t x = along_x.first; x <= along_x.last; ++x) ++counts[z * cells_x + x];
    }
  }
  result.grid.assign(headers, 0);
  std::vector<uint32_t> next(headers);
  uint32_t first = static_cast<uint32_t>(headers);
  for (size_t i = 0; i < headers; ++i) {
    result.grid[i] = first | (counts[i] << 16U);
    next[i] = first;
    first += counts[i];
  }
  result.grid.resize(first);
  for (uint32_t index = 0; index < spans.size(); ++index) {
    const auto& [along_x, along_z] = spans[index];
    for (uint32_t z = along_z.first; z <= along_z.last; ++z) {
      for (uint32_t x = along_x.first; x <= along_x.last; ++x) result.grid[next[z * cells_x + x]++] = index;
    }
  }

  result.lights.reserve(kept.size());
  for (const PointLight* light : kept) result.lights.push_back(pack(*light));
  result.origin = {static_cast<float>(origin_x), static_cast<float>(origin_z)};
  result.dims = {cells_x, cells_z};
  result.cell = static_cast<float>(cell);
  return result;
}

Vec4 LightGrid::origin_field() const { return {origin.x, origin.y, cell > 0.0F ? 1.0F / cell : 0.0F, 0.0F}; }

UVec4 LightGrid::dims_field() const { return {dims[0], dims[1], static_cast<uint32_t>(lights.size()), 0}; }

camera::GroundRect lit_rect(const camera::Camera& camera) {
  camera::GroundRect rect = camera.slab_bounds(0.0F, kViewTop, true);
  rect.min_x -= kViewMargin;
  rect.min_z -= kViewMargin;
  rect.max_x += kViewMargin;
  rect.max_z += kViewMargin;
  return rect;
}

}  // namespace zarn_render::lights
