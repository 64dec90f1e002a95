#include "zarn_ai/map.hpp"

#include <algorithm>
#include <deque>
#include <limits>

#include "shared.hpp"
#include "zarn_base/text.hpp"

namespace zarn_ai::map {

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::sim::Sim;
using zarn_sim::world::Cell;
using shared::ground_distance2;

constexpr std::int64_t kUnit = 65536;

// Whole map units, rounding down.
std::int64_t whole_units(Fx value) noexcept { return value.raw() >> 16; }

// The grid index of a whole-unit coordinate: 0 below 0, else min(u / 256, count - 1).
std::uint64_t cell_index(std::int64_t u, std::uint64_t count) noexcept {
  if (u < 0) return 0;
  return std::min(static_cast<std::uint64_t>(u) / 256, count - 1);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                       : std::numeric_limits<std::int64_t>::min();
  return sum;
}

std::int32_t clamp32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// One axis of the footprint centre square.
std::int32_t centre_axis(std::int64_t raw, std::uint32_t footprint) noexcept {
  const std::int64_t v = saturating_add(raw, -static_cast<std::int64_t>(footprint) * 8 * kUnit);
  const std::int64_t units = saturating_add(v, kUnit / 2) >> 16;
  return clamp32(floor_div(units, 16) + footprint / 2);
}

std::uint32_t region_of(const Sim& sim, const MoveSpec& spec, std::int64_t x, std::int64_t z) noexcept {
  if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max() ||
      z < std::numeric_limits<std::int32_t>::min() || z > std::numeric_limits<std::int32_t>::max()) {
    return 0;
  }
  return sim.world.component(spec, Cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)});
}



const zarn_data::feature::FeatureDef* feature_def(const Sim& sim, const zarn_sim::sim::Feature& feature) noexcept {
  if (!sim.data || feature.kind >= sim.data->features.size()) return nullptr;
  return &sim.data->features[feature.kind];
}

std::uint64_t metal_at(const zarn_sim::world::World& world, std::int64_t x, std::int64_t z) noexcept {
  if (!world.in_map(x, z)) return 0;
  const std::size_t i = world.index(x, z);
  return i < world.ore.size() ? world.ore[i] : 0;
}

}  // namespace

// ---- Grid ---------------------------------------------------------------------------------------

Grid Grid::sized(std::uint32_t width, std::uint32_t height) {
  Grid grid;
  grid.cols = width / 16 + 1;
  grid.rows = height / 16 + 1;
  grid.cells.assign(static_cast<std::size_t>(grid.cols * grid.rows), 0);
  return grid;
}

std::uint64_t Grid::at(const FxVec3& position) const noexcept {
  const std::uint64_t col = cell_index(whole_units(position.x), cols);
  const std::uint64_t row = cell_index(whole_units(position.z), rows);
  return cells[static_cast<std::size_t>(row * cols + col)];
}

void Grid::add(const FxVec3& position, std::uint64_t amount) noexcept {
  const std::uint64_t col = cell_index(whole_units(position.x), cols);
  const std::uint64_t row = cell_index(whole_units(position.z), rows);
  cells[static_cast<std::size_t>(row * cols + col)] += amount;
}

std::uint64_t Grid::around(const FxVec3& position, std::int64_t radius) const noexcept {
  const std::int64_t r = saturating_add(radius, 128) / 256;
  if (r < 0) return 0;
  const auto cx = static_cast<std::int64_t>(cell_index(whole_units(position.x), cols));
  const auto cz = static_cast<std::int64_t>(cell_index(whole_units(position.z), rows));
  const std::int64_t z0 = std::max<std::int64_t>(cz - r, 0);
  const std::int64_t z1 = std::min<std::int64_t>(saturating_add(cz, r), static_cast<std::int64_t>(rows) - 1);
  const std::int64_t x0 = std::max<std::int64_t>(cx - r, 0);
  const std::int64_t x1 = std::min<std::int64_t>(saturating_add(cx, r), static_cast<std::int64_t>(cols) - 1);
  std::uint64_t sum = 0;
  for (std::int64_t z = z0; z <= z1; ++z) {
    for (std::int64_t x = x0; x <= x1; ++x) sum += cells[static_cast<std::size_t>(z) * cols + static_cast<std::size_t>(x)];
  }
  return sum;
}

void Grid::add_disc(const FxVec3& position, std::int64_t radius, std::uint64_t amount) noexcept {
  const std::int64_t m = radius / 256 + 1;
  const std::int64_t ux = whole_units(position.x);
  const std::int64_t uz = whole_units(position.z);
  const auto cx = static_cast<std::int64_t>(cell_index(ux, cols));
  const auto cz = static_cast<std::int64_t>(cell_index(uz, rows));
  const std::int64_t z0 = std::max<std::int64_t>(saturating_add(cz, -m), 0);
  const std::int64_t z1 = std::min<std::int64_t>(saturating_add(cz, m), static_cast<std::int64_t>(rows) - 1);
  const std::int64_t x0 = std::max<std::int64_t>(saturating_add(cx, -m), 0);
  const std::int64_t x1 = std::min<std::int64_t>(saturating_add(cx, m), static_cast<std::int64_t>(cols) - 1);
  const __int128 reach = static_cast<__int128>(radius) + 128;
  const __int128 limit = reach * reach;
  for (std::int64_t i = z0; i <= z1; ++i) {
    const __int128 dz = static_cast<__int128>(i) * 256 - uz + 128;
    for (std::int64_t j = x0; j <= x1; ++j) {
      const __int128 dx = static_cast<__int128>(j) * 256 - ux + 128;
      if (dx * dx + dz * dz <= limit) cells[static_cast<std::size_t>(i) * cols + static_cast<std::size_t>(j)] += amount;
    }
  }
}

void Grid::clear() noexcept { std::fill(cells.begin(), cells.end(), 0); }

// ---- Regions ------------------------------------------------------------------------------------

Cell centre_square(const MoveSpec& spec, const FxVec3& pos) noexcept {
  return Cell{centre_axis(pos.x.raw(), spec.footprint_x), centre_axis(pos.z.raw(), spec.footprint_z)};
}

std::uint32_t region_at(const Sim& sim, const MoveSpec& spec, const FxVec3& pos) noexcept {
  const Cell c = centre_square(spec, pos);
  if (const std::uint32_t r = region_of(sim, spec, c.x, c.z); r != 0) return r;
  for (std::int64_t k = 1; k <= 3; ++k) {
    for (std::int64_t dz = -k; dz <= k; ++dz) {
      for (std::int64_t dx = -k; dx <= k; ++dx) {
        if (std::max(dx < 0 ? -dx : dx, dz < 0 ? -dz : dz) != k) continue;
        if (const std::uint32_t r = region_of(sim, spec, c.x + dx, c.z + dz); r != 0) return r;
      }
    }
  }
  return 0;
}

bool can_reach(const Sim& sim, const MoveSpec& spec, const FxVec3& from, const FxVec3& to,
               std::int32_t radius) noexcept {
  const std::uint32_t r = region_at(sim, spec, from);
  if (r == 0) return false;
  return sim.world.region_within(spec, r, centre_square(spec, to), radius);
}

bool reachable_cached(ReachCache& cache, const Sim& sim, const MoveSpec& spec, const FxVec3& pos,
                      std::uint32_t region, std::int32_t radius) {
  if (region == 0) return false;
  for (const ReachEntry& entry : cache) {
    if (entry.spec == spec && entry.radius == radius) {
      return std::binary_search(entry.regions.begin(), entry.regions.end(), region);
    }
  }
  ReachEntry entry{spec, radius, {}};
  const Cell c = centre_square(spec, pos);
  for (std::int64_t dz = -static_cast<std::int64_t>(radius); dz <= radius; ++dz) {
    for (std::int64_t dx = -static_cast<std::int64_t>(radius); dx <= radius; ++dx) {
      const std::uint32_t r = region_of(sim, spec, c.x + dx, c.z + dz);
      if (r != 0) entry.regions.push_back(r);
    }
  }
  std::sort(entry.regions.begin(), entry.regions.end());
  entry.regions.erase(std::unique(entry.regions.begin(), entry.regions.end()), entry.regions.end());
  const bool found = std::binary_search(entry.regions.begin(), entry.regions.end(), region);
  cache.push_back(std::move(entry));
  return found;
}

// ---- Reach maps ---------------------------------------------------------------------------------

bool Reach::fits(const zarn_sim::world::World& world) noexcept {
  return std::uint64_t{world.width()} * world.height() <= kMaxSquares;
}

Reach Reach::of(const Sim& sim, const MoveSpec& spec, std::uint32_t region) {
  Reach reach;
  reach.spec = spec;
  reach.region = region;
  const zarn_sim::world::World& world = sim.world;
  if (!fits(world)) return reach;
  reach.width = static_cast<std::int32_t>(world.width());
  reach.height = static_cast<std::int32_t>(world.height());
  const std::size_t squares = std::size_t{world.width()} * world.height();
  reach.dist.assign(squares, 255);
  const auto* labels = world.components_of(spec);
  if (labels == nullptr || region == 0 || labels->size() < squares) return reach;
  std::vector<std::uint32_t> queue;
  queue.reserve(squares);
  for (std::size_t i = 0; i < squares; ++i) {
    if ((*labels)[i] == region) {
      reach.dist[i] = 0;
      queue.push_back(static_cast<std::uint32_t>(i));
    }
  }
  const std::int64_t w = reach.width;
  const std::int64_t h = reach.height;
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint32_t i = queue[head];
    const std::uint8_t d = reach.dist[i];
    if (d >= 254) continue;
    const std::int64_t x = i % w;
    const std::int64_t z = i / w;
    for (std::int64_t dz = -1; dz <= 1; ++dz) {
      const std::int64_t nz = z + dz;
      if (nz < 0 || nz >= h) continue;
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        const std::int64_t nx = x + dx;
        if ((dx == 0 && dz == 0) || nx < 0 || nx >= w) continue;
        const auto n = static_cast<std::size_t>(nz * w + nx);
        if (reach.dist[n] != 255) continue;
        reach.dist[n] = static_cast<std::uint8_t>(d + 1);
        queue.push_back(static_cast<std::uint32_t>(n));
      }
    }
  }
  return reach;
}

std::int32_t Reach::cells_to(const FxVec3& pos) const noexcept {
  if (width <= 0 || height <= 0 || dist.size() < std::size_t(width) * std::size_t(height)) {
    return std::numeric_limits<std::int32_t>::max();
  }
  const Cell c = centre_square(spec, pos);
  const std::int64_t x = std::clamp<std::int64_t>(c.x, 0, width - 1);
  const std::int64_t z = std::clamp<std::int64_t>(c.z, 0, height - 1);
  return dist[static_cast<std::size_t>(z * width + x)];
}

// ---- Sites --------------------------------------------------------------------------------------

std::vector<Deposit> find_deposits(const Sim& sim) {
  std::vector<Deposit> found;
  const auto& world = sim.world;
  for (const auto& feature : sim.features) {
    if (!feature.present) continue;
    const auto* def = feature_def(sim, feature);
    if (def == nullptr) continue;
    const bool named = zarn_base::ascii_iequals(def->category, "metal");
    // Reals of the data go through the checked conversion: NaN counts as 0.
    const bool metal_rock = Fx::from_real(def->metal).raw() > 0 && def->indestructible &&
                            Fx::from_real(def->height) <= Fx::from_int(8);
    if (!named && !metal_rock) continue;
    const std::int64_t fx = std::max<std::uint32_t>(def->footprint_x, 1);
    const std::int64_t fz = std::max<std::uint32_t>(def->footprint_z, 1);
    std::int64_t sum = 0;
    for (std::int64_t z = 0; z < fz; ++z) {
      for (std::int64_t x = 0; x < fx; ++x) {
        sum = saturating_add(sum, static_cast<std::int64_t>(metal_at(world, feature.cell.x + x, feature.cell.z + z)));
      }
    }
    if (sum < 1) continue;
    const bool near = std::any_of(found.begin(), found.end(), [&](const Deposit& d) {
      return shared::within(d.pos, feature.position, 24);
    });
    if (near) continue;
    Deposit deposit;
    deposit.pos = feature.position;
    deposit.metal = sum;
    deposit.from_feature = true;
    found.push_back(std::move(deposit));
  }
  return found;
}

std::vector<Deposit> find_metal_spots(const Sim& sim, const std::vector<Deposit>& known, std::uint32_t fx,
                                      std::uint32_t fz, const FxVec3& home) {
  const auto& world = sim.world;
  const std::int64_t width = world.width();
  const std::int64_t height = world.height();
  if (fx == 0 || fz == 0 || height - fz < 1 || width - fx < 1) return {};
  const std::int64_t step = std::int64_t{std::max(fx, fz)} + 2;
  const std::uint64_t threshold = 40ULL * fx * fz;
  const bool ore_test = world.ore_floor <= 99;
  struct Candidate {
    std::int64_t metal;
    unsigned __int128 distance;
    FxVec3 pos;
  };
  std::vector<Candidate> candidates;
  for (std::int64_t z0 = 0; z0 < height - fz; z0 += step) {
    for (std::int64_t x0 = 0; x0 < width - fx; x0 += step) {
      std::uint64_t sum = 0;
      for (std::int64_t z = z0; z < z0 + fz; ++z) {
        for (std::int64_t x = x0; x < x0 + fx; ++x) sum += metal_at(world, x, z);
      }
      if (sum < threshold) continue;
      const auto x0i = static_cast<std::int32_t>(x0);
      const auto z0i = static_cast<std::int32_t>(z0);
      const auto fxi = static_cast<std::int32_t>(fx);
      const auto fzi = static_cast<std::int32_t>(fz);
      if (ore_test && !world.ore_under(x0i, z0i, fxi, fzi)) continue;
      const FxVec3 centre{Fx::from_int(x0 * 16 + std::int64_t{fx} * 8), world.footprint_top(x0i, z0i, fxi, fzi),
                          Fx::from_int(z0 * 16 + std::int64_t{fz} * 8)};
      const bool near = std::any_of(known.begin(), known.end(), [&](const Deposit& d) {
        return shared::within(d.pos, centre, 64);
      });
      if (near) continue;
      candidates.push_back({static_cast<std::int64_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::int64_t>::max())),
                            ground_distance2(centre, home), centre});
    }
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.metal != b.metal) return a.metal > b.metal;
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.pos.x != b.pos.x) return a.pos.x < b.pos.x;
    return a.pos.z < b.pos.z;
  });
  if (candidates.size() > 400) candidates.resize(400);
  std::vector<Deposit> spots;
  spots.reserve(candidates.size());
  for (const Candidate& c : candidates) {
    Deposit deposit;
    deposit.pos = c.pos;
    deposit.metal = c.metal;
    spots.push_back(std::move(deposit));
  }
  return spots;
}

std::vector<Vent> find_vents(const Sim& sim) {
  std::vector<Vent> vents;
  for (const auto& feature : sim.features) {
    if (!feature.present) continue;
    const auto* def = feature_def(sim, feature);
    if (def == nullptr || !def->geothermal) continue;
    const bool near = std::any_of(vents.begin(), vents.end(), [&](const Vent& v) {
      return shared::within(v.pos, feature.position, 48);
    });
    if (!near) vents.push_back(Vent{{}, feature.position, 0});
  }
  return vents;
}

}  // namespace zarn_ai::map
