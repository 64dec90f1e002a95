// What each team sees: per player slot a grid of 32-unit cells with the bits in sight, radar,
// sonar, jamming, stealth fields and explored, rebuilt from the units' sensors every few ticks.
// Sight is a disc, or with terrain heights (true sight) what a line of sight from the eye reaches.
// Owned by the simulation. Plain values: one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zarn_sim/fixed.hpp"

namespace zarn_sim::vision {

inline constexpr std::int64_t kVisionCellUnits = 32;

// Cell bits.
inline constexpr std::uint8_t kInSight = 0x01;
inline constexpr std::uint8_t kRadar = 0x02;
inline constexpr std::uint8_t kSonar = 0x04;
inline constexpr std::uint8_t kRadarJam = 0x08;
inline constexpr std::uint8_t kSonarJam = 0x10;
inline constexpr std::uint8_t kExplored = 0x20;
inline constexpr std::uint8_t kRadarStealth = 0x40;
inline constexpr std::uint8_t kSonarStealth = 0x80;

// One sensor of one rebuild: `kind` is one of the cell bits above except `kExplored`.
struct VisionSource {
  fixed::FxVec3 position;
  std::int64_t range = 0;       // world units
  std::int64_t eye_height = 0;  // world units
  std::uint8_t team = 0;        // the grid it marks: the team's representative player
  std::uint8_t kind = kInSight;
  friend bool operator==(const VisionSource&, const VisionSource&) = default;
};

// One cell of a line-of-sight order: its offset, its distance in sixteenths of a cell and the
// entry its line of sight passes through first (none next to the source).
struct SightCell {
  std::int32_t dx = 0;
  std::int32_t dz = 0;
  std::int64_t distance = 0;
  std::optional<std::size_t> parent;
  friend bool operator==(const SightCell&, const SightCell&) = default;
};

struct Vision {
  std::vector<std::vector<std::uint8_t>> team_grids;  // one per player slot, row-major
  std::vector<std::pair<std::int64_t, std::int64_t>> slopes;  // scratch of the line of sight
  std::optional<std::vector<std::int32_t>> heights;  // per cell, whole units; only with true sight
  std::map<std::int64_t, std::vector<std::int64_t>> spans_by_radius;
  std::map<std::int64_t, std::vector<SightCell>> sight_lines_by_radius;
  std::int64_t width = 1;
  std::int64_t height = 1;
  std::uint64_t version = 0;

  // Zeroed grids for `players` players over a map of map_width x map_height cells of 16 units.
  static Vision empty(std::uint32_t map_width, std::uint32_t map_height, std::size_t players);

  // Clears every grid but its explored bits and marks the sources in order; counts a new version.
  void rebuild(std::span<const VisionSource> sources);
  // The (column, row) of `position`, each clamped into the grid.
  std::pair<std::int64_t, std::int64_t> cell_of(const fixed::FxVec3& position) const;
  // The bits of player slot `grid` at `position`; 0 when there is no such grid.
  std::uint8_t bits_at(std::size_t grid, const fixed::FxVec3& position) const;

  // The half-widths of the disc of radius `radius` cells, row offset 0 ... radius (cached).
  const std::vector<std::int64_t>& spans(std::int64_t radius);
  // Every offset within `radius` cells, nearest rings first, with distances and parents (cached).
  const std::vector<SightCell>& sight_lines(std::int64_t radius);

  // The state: grids, heights, size and version; scratch and caches left out.
  friend bool operator==(const Vision& a, const Vision& b) {
    return a.team_grids == b.team_grids && a.heights == b.heights && a.width == b.width && a.height == b.height &&
           a.version == b.version;
  }

 private:
  void mark_disc(std::vector<std::uint8_t>& grid, std::int64_t column, std::int64_t row, std::int64_t radius,
                 std::uint8_t bits);
  void mark_sight(std::vector<std::uint8_t>& grid, std::int64_t column, std::int64_t row, std::int64_t radius,
                  std::int64_t eye);
};

}  // namespace zarn_sim::vision
