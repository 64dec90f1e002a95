// The AI's knowledge of the map: its coarse counter grids (one cell per 256 x 256 map units), the
// metal deposits and geothermal vents found at battle start, and the reach tests over the world's
// connected regions per movement class (never a path search). Plain values: one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_ai::map {

using zarn_sim::fixed::FxVec3;
using zarn_sim::world::MoveSpec;

// Unsigned counters over the map, row-major; one cell covers 16 x 16 footprint squares, and the grid
// reaches one cell past the map. Positions off the map fall into the border cells.
struct Grid {
  std::uint64_t cols = 1;
  std::uint64_t rows = 1;
  std::vector<std::uint64_t> cells = std::vector<std::uint64_t>(1, 0);

  // A grid of zeros over a world of `width` x `height` squares: width / 16 + 1 columns and
  // height / 16 + 1 rows.
  static Grid sized(std::uint32_t width, std::uint32_t height);
  static Grid sized(const zarn_sim::world::World& world) { return sized(world.width(), world.height()); }

  std::uint64_t at(const FxVec3& position) const noexcept;
  // Adds to the position's cell, wrapping.
  void add(const FxVec3& position, std::uint64_t amount) noexcept;
  // The wrapping sum of the cells within (radius + 128) / 256 cells of the position's cell.
  std::uint64_t around(const FxVec3& position, std::int64_t radius) const noexcept;
  // Adds to every cell whose centre lies within radius + 128 map units of the position.
  void add_disc(const FxVec3& position, std::int64_t radius, std::uint64_t amount) noexcept;
  void clear() noexcept;

  friend bool operator==(const Grid&, const Grid&) = default;
};

// The regions found within `radius` squares of a site for one movement class, sorted ascending.
struct ReachEntry {
  MoveSpec spec;
  std::int32_t radius = 0;
  std::vector<std::uint32_t> regions;
  friend bool operator==(const ReachEntry&, const ReachEntry&) = default;
};
using ReachCache = std::vector<ReachEntry>;

// A metal site: a feature deposit or a spot of the metal grid.
struct Deposit {
  std::optional<std::pair<zarn_sim::unit::UnitId, std::uint64_t>> own_extractor;  // unit, type
  std::optional<std::uint64_t> blocking_feature;
  ReachCache reach_cache;
  FxVec3 pos;
  std::int64_t metal = 0;
  std::uint64_t avoid_until = 0;
  std::uint32_t losses = 0;
  bool occupied = false;
  std::uint8_t occupier = 0;
  bool from_feature = false;
  bool far = false;
  friend bool operator==(const Deposit&, const Deposit&) = default;
};

struct Vent {
  ReachCache reach_cache;
  FxVec3 pos;
  std::uint64_t avoid_until = 0;
  friend bool operator==(const Vent&, const Vent&) = default;
};

// A distance map from one region of a movement class to every square: the ring distance to the
// region's nearest square, up to 254; 255 beyond that or when the region has no square.
struct Reach {
  std::vector<std::uint8_t> dist;
  std::vector<FxVec3> targets;  // kept by the naval planner
  MoveSpec spec;
  std::uint32_t region = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  // The largest world, in squares, that reach maps are made for.
  static constexpr std::uint64_t kMaxSquares = 16'777'216;
  static bool fits(const zarn_sim::world::World& world) noexcept;
  // The map of `region` for `spec`; a world that does not fit gives an empty map of size 0.
  static Reach of(const zarn_sim::sim::Sim& sim, const MoveSpec& spec, std::uint32_t region);
  // The distance at the footprint's centre square under `pos`, clamped into the map; the largest
  // 32-bit value on an empty map.
  std::int32_t cells_to(const FxVec3& pos) const noexcept;

  friend bool operator==(const Reach&, const Reach&) = default;
};

// The footprint's centre square of a movement class at a position, unclamped.
zarn_sim::world::Cell centre_square(const MoveSpec& spec, const FxVec3& pos) noexcept;

// The region under the footprint's centre at `pos`, else the first one in the rings 1 ... 3 around
// it; 0 when none.
std::uint32_t region_at(const zarn_sim::sim::Sim& sim, const MoveSpec& spec, const FxVec3& pos) noexcept;
// Whether the region at `from` comes within `radius` squares of the centre square at `to`.
bool can_reach(const zarn_sim::sim::Sim& sim, const MoveSpec& spec, const FxVec3& from, const FxVec3& to,
               std::int32_t radius) noexcept;
// Whether `region` lies within `radius` squares of a site, remembered in the site's cache per
// (spec, radius).
bool reachable_cached(ReachCache& cache, const zarn_sim::sim::Sim& sim, const MoveSpec& spec, const FxVec3& pos,
                      std::uint32_t region, std::int32_t radius);

// The metal sites of the map features, in feature order.
std::vector<Deposit> find_deposits(const zarn_sim::sim::Sim& sim);
// The sites of the metal grid for an extractor of fx x fz squares, away from `known`, richest first
// then nearest to `home`; at most 400.
std::vector<Deposit> find_metal_spots(const zarn_sim::sim::Sim& sim, const std::vector<Deposit>& known,
                                      std::uint32_t fx, std::uint32_t fz, const FxVec3& home);
// The geothermal vents of the map features, in feature order.
std::vector<Vent> find_vents(const zarn_sim::sim::Sim& sim);

}  // namespace zarn_ai::map
