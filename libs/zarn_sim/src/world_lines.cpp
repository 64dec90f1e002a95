// The world's straight-segment test of ground movers and the landing test of aircraft.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "world_internal.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::world {

namespace {

using zarn_base::saturate_cast;

constexpr std::int64_t kCellRaw = std::int64_t{1} << kCellShift;  // one cell side in `Fx` raw
constexpr std::int64_t kHalfUnitRaw = fixed::kFxOneRaw / 2;
constexpr std::int64_t kMaxClearance = 96;  // units; the unit types clamp their model radius to it

std::uint64_t magnitude(std::int64_t value) noexcept {
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// One axis of the segment walk: the corner column (row) now and at the end, the direction, the
// run of the whole segment and the distance to the next cell boundary (raw `Fx`).
struct Axis {
  std::int64_t cell = 0;
  std::int64_t last = 0;
  std::int64_t step = 0;
  std::uint64_t run = 0;
  std::uint64_t to_boundary = 0;

  Axis(Fx from, Fx to, std::uint32_t side, std::int64_t corner_cell, std::int64_t end_cell) noexcept
      : cell(corner_cell), last(end_cell) {
    const Fx start = from - Fx::from_int(8 * std::int64_t{side}) + Fx::from_raw(kHalfUnitRaw);
    step = to > from ? 1 : (to < from ? -1 : 0);
    run = magnitude(fixed::detail::saturating_sub(to.raw(), from.raw()));
    const __int128 boundary = static_cast<__int128>(step > 0 ? corner_cell + 1 : corner_cell) * kCellRaw;
    const __int128 distance = boundary - start.raw();
    to_boundary = static_cast<std::uint64_t>(distance < 0 ? -distance : distance);
  }
  bool done() const noexcept { return cell == last; }
};

}  // namespace

bool World::ground_segment_open(const MoveSpec& spec, const FxVec3& from, const FxVec3& to,
                                std::optional<std::uint32_t> pass_through, bool escape) const noexcept {
  const std::uint32_t fx = spec.footprint_x;
  const std::uint32_t fz = spec.footprint_z;
  const Cell a = pos_to_anchor(from, fx, fz);
  const Cell b = pos_to_anchor(to, fx, fz);

  // The occupants a unit starts among may be crossed on the way out.
  std::vector<Occupant> starting;
  if (escape) {
    const Rect r = clip(*this, footprint_start(a.x, fx), footprint_start(a.z, fz), fx, fz);
    for (std::int64_t z = r.z0; z < r.z1; ++z) {
      for (std::int64_t x = r.x0; x < r.x1; ++x) {
        const Occupant& cell = occupants_[index(x, z)];
        if (cell.kind != OccupantKind::Free && std::find(starting.begin(), starting.end(), cell) == starting.end()) {
          starting.push_back(cell);
        }
      }
    }
  }
  const PassView view = passable_for(spec);
  const auto open = [&](std::int64_t x, std::int64_t z) {
    const Cell c{saturate_cast<std::int32_t>(x), saturate_cast<std::int32_t>(z)};
    if (passable_with(view, c, pass_through)) return true;
    if (!escape || !terrain_passable(spec, c)) return false;
    const Rect r = clip(*this, footprint_start(c.x, fx), footprint_start(c.z, fz), fx, fz);
    for (std::int64_t cz = r.z0; cz < r.z1; ++cz) {
      for (std::int64_t cx = r.x0; cx < r.x1; ++cx) {
        const Occupant& cell = occupants_[index(cx, cz)];
        if (cell.kind == OccupantKind::Free) continue;
        if (cell.kind == OccupantKind::Unit && pass_through && cell.id == *pass_through) continue;
        if (std::find(starting.begin(), starting.end(), cell) != starting.end()) continue;
        return false;
      }
    }
    return true;
  };

  if (!open(b.x, b.z)) return false;
  if (a == b) return true;

  // Walk the footprint's corner cells along the segment between the corner points; the anchor is
  // the corner plus half the footprint.
  const std::int64_t half_x = fx / 2;
  const std::int64_t half_z = fz / 2;
  Axis x_axis(from.x, to.x, fx, a.x - half_x, std::int64_t{b.x} - half_x);
  Axis z_axis(from.z, to.z, fz, a.z - half_z, std::int64_t{b.z} - half_z);
  while (!(x_axis.done() && z_axis.done())) {
    // The axis whose boundary comes first: compare distance_z / run_z with distance_x / run_x.
    bool step_x = false;
    bool step_z = false;
    if (x_axis.done()) {
      step_z = true;
    } else if (z_axis.done()) {
      step_x = true;
    } else {
      const unsigned __int128 z_time = static_cast<unsigned __int128>(z_axis.to_boundary) * x_axis.run;
      const unsigned __int128 x_time = static_cast<unsigned __int128>(x_axis.to_boundary) * z_axis.run;
      step_z = z_time <= x_time;
      step_x = x_time <= z_time;
    }
    const std::int64_t next_x = step_x ? x_axis.cell + x_axis.step : x_axis.cell;
    const std::int64_t next_z = step_z ? z_axis.cell + z_axis.step : z_axis.cell;
    if (step_x && step_z) {
      // Through a corner exactly: one of the two side cells must be open.
      if (!open(next_x + half_x, z_axis.cell + half_z) && !open(x_axis.cell + half_x, next_z + half_z)) return false;
    }
    if (step_x && x_axis.step == 0) return false;  // cannot happen: an axis without a run is done
    if (step_z && z_axis.step == 0) return false;
    if (!open(next_x + half_x, next_z + half_z)) return false;
    if (step_x) {
      x_axis.cell = next_x;
      x_axis.to_boundary += kCellRaw;
    }
    if (step_z) {
      z_axis.cell = next_z;
      z_axis.to_boundary += kCellRaw;
    }
  }
  return true;
}

std::optional<Fx> World::air_landing_height(const FxVec3& position, const LandingRule& rule) const noexcept {
  const std::int64_t fx = rule.footprint_x;
  const std::int64_t fz = rule.footprint_z;
  const auto corner = [](Fx coordinate, std::int64_t side) {
    return (coordinate - Fx::from_int(8 * side)).round() >> 4;  // whole units, then / 16 toward minus infinity
  };
  const std::int64_t x0 = corner(position.x, fx);
  const std::int64_t z0 = corner(position.z, fz);
  if (!in_map(x0, z0) || !in_map(x0 + fx - 1, z0 + fz - 1)) return std::nullopt;
  for (std::int64_t z = z0; z < z0 + fz; ++z) {
    for (std::int64_t x = x0; x < x0 + fx; ++x) {
      const std::size_t i = index(x, z);
      if ((*void_cells_)[i] != 0 || occupants_[i].kind != OccupantKind::Free) return std::nullopt;
    }
  }

  // Corner values: the ground where dry, the sea level where the aircraft may float.
  const std::int64_t sea = sea_level_.floor();
  const auto points_x = static_cast<std::size_t>(fx + 1);
  std::vector<std::int64_t> corners(points_x * static_cast<std::size_t>(fz + 1));
  std::int64_t low = INT64_MAX;
  std::int64_t high = INT64_MIN;
  for (std::int64_t z = z0; z <= z0 + fz; ++z) {
    for (std::int64_t x = x0; x <= x0 + fx; ++x) {
      const std::int64_t ground = clamped_height(x, z);
      std::int64_t value = ground;
      if (ground < sea) {
        if (!rule.can_float || sea - ground > rule.max_float_depth) return std::nullopt;
        value = sea;
      }
      corners[static_cast<std::size_t>(z - z0) * points_x + static_cast<std::size_t>(x - x0)] = value;
      low = std::min(low, value);
      high = std::max(high, value);
    }
  }
  const std::int64_t spread = 3 * std::max(fx, fz);
  if (high - low > spread) return std::nullopt;
  if (rule.max_slope < spread) {
    for (std::size_t z = 0; z < static_cast<std::size_t>(fz); ++z) {
      for (std::size_t x = 0; x < static_cast<std::size_t>(fx); ++x) {
        const std::int64_t values[4] = {corners[z * points_x + x], corners[z * points_x + x + 1],
                                        corners[(z + 1) * points_x + x], corners[(z + 1) * points_x + x + 1]};
        const auto [least, greatest] = std::minmax_element(std::begin(values), std::end(values));
        if (*greatest - *least > rule.max_slope) return std::nullopt;
      }
    }
  }

  // Nothing around the footprint within the clearance circle may stand higher than the spread
  // above the highest corner.
  const std::int64_t clearance = std::clamp<std::int64_t>(rule.clearance, 0, kMaxClearance);
  const std::int64_t centre_x = kCellUnits * x0 + 8 * fx;
  const std::int64_t centre_z = kCellUnits * z0 + 8 * fz;
  const std::int64_t reach = (clearance + 8) * (clearance + 8);
  const std::int64_t margin_x = (std::max<std::int64_t>(clearance - 8 * fx, 0) + 15) / 16;
  const std::int64_t margin_z = (std::max<std::int64_t>(clearance - 8 * fz, 0) + 15) / 16;
  for (std::int64_t z = z0 - margin_z; z <= z0 + fz + margin_z; ++z) {
    for (std::int64_t x = x0 - margin_x; x <= x0 + fx + margin_x; ++x) {
      if (x >= x0 && x <= x0 + fx && z >= z0 && z <= z0 + fz) continue;
      const std::int64_t dx = kCellUnits * x - centre_x;
      const std::int64_t dz = kCellUnits * z - centre_z;
      if (dx * dx + dz * dz > reach) continue;
      if (clamped_height(x, z) > high + spread) return std::nullopt;
    }
  }
  return Fx::from_int(high);
}

}  // namespace zarn_sim::world
