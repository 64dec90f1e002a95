// The world's occupancy: cells taken by structures and features, the change log, passability and
// the placement rules of structures.
#include <algorithm>
#include <array>

#include "world_internal.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::world {

namespace {

using zarn_base::saturate_cast;

// Mask entry k selects (or blocks) its cell; entries beyond the mask do.
bool mask_entry(std::span<const std::uint8_t> mask, std::size_t k) noexcept { return k >= mask.size() || mask[k] != 0; }

constexpr std::uint32_t kAnyOreFloor = 99;  // above this, extractors stand anywhere

}  // namespace

std::string_view debug_name(PlacementError error) noexcept {
  static constexpr std::array<std::string_view, 8> kNames = {
      "OutOfBounds", "Occupied", "Feature", "TooDeep", "NeedsWater", "TooSteep", "NeedsGeothermal", "NeedsMetal"};
  const auto i = static_cast<std::size_t>(error);
  return i < kNames.size() ? kNames[i] : std::string_view{};
}

void World::log_change(bool takes_cells, std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h) {
  ++change_serial_;
  if (takes_cells) ++block_serial_;
  if (changes_.size() >= kChangeLogEntries) changes_.pop_front();
  changes_.push_back(Change{change_serial_, x0, z0, saturate_cast<std::int32_t>(std::int64_t{x0} + w),
                            saturate_cast<std::int32_t>(std::int64_t{z0} + h)});
}

void World::occupy(OccupantKind kind, std::uint32_t id, std::int32_t x0, std::int32_t z0, std::int32_t w,
                   std::int32_t h, std::span<const std::uint8_t> mask) {
  log_change(true, x0, z0, w, h);
  const Rect r = clip(*this, x0, z0, w, h);
  for (std::int64_t z = r.z0; z < r.z1; ++z) {
    for (std::int64_t x = r.x0; x < r.x1; ++x) {
      const auto k = static_cast<std::size_t>((z - z0) * w + (x - x0));
      if (!mask_entry(mask, k)) continue;
      Occupant& cell = occupants_[index(x, z)];
      if (kind == OccupantKind::Feature) {
        // A feature never takes a structure's cell.
        if (cell.kind != OccupantKind::Unit && !yards_[index(x, z)]) cell = Occupant{kind, id};
      } else {
        cell = kind == OccupantKind::Free ? Occupant{} : Occupant{kind, id};
      }
    }
  }
}

void World::release(OccupantKind kind, std::uint32_t id, std::int32_t x0, std::int32_t z0, std::int32_t w,
                    std::int32_t h) {
  log_change(false, x0, z0, w, h);
  if (kind == OccupantKind::Free) return;
  const Rect r = clip(*this, x0, z0, w, h);
  for (std::int64_t z = r.z0; z < r.z1; ++z) {
    for (std::int64_t x = r.x0; x < r.x1; ++x) {
      const std::size_t i = index(x, z);
      if (occupants_[i] == Occupant{kind, id}) occupants_[i] = Occupant{};
      if (kind == OccupantKind::Unit && yards_[i] == id) yards_[i].reset();
    }
  }
}

void World::occupy_yard(std::uint32_t unit_slot, std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h,
                        std::span<const std::uint8_t> closed, std::span<const std::uint8_t> open, bool is_open) {
  log_change(true, x0, z0, w, h);
  const Rect r = clip(*this, x0, z0, w, h);
  const Occupant self{OccupantKind::Unit, unit_slot};
  for (std::int64_t z = r.z0; z < r.z1; ++z) {
    for (std::int64_t x = r.x0; x < r.x1; ++x) {
      const auto k = static_cast<std::size_t>((z - z0) * w + (x - x0));
      const bool blocks_closed = mask_entry(closed, k);
      const bool blocks_open = mask_entry(open, k);
      const std::size_t i = index(x, z);
      // Cells that never block carry no yard mark and stay free.
      if (blocks_closed || blocks_open) yards_[i] = unit_slot;
      Occupant& cell = occupants_[i];
      if (cell.kind == OccupantKind::Free || cell == self) {
        cell = (is_open ? blocks_open : blocks_closed) ? self : Occupant{};
      }
    }
  }
}

bool World::footprint_free(Cell anchor, std::uint32_t footprint_x, std::uint32_t footprint_z,
                           std::optional<std::uint32_t> pass_through) const noexcept {
  const Rect r = clip(*this, footprint_start(anchor.x, footprint_x), footprint_start(anchor.z, footprint_z),
                      footprint_x, footprint_z);
  for (std::int64_t z = r.z0; z < r.z1; ++z) {
    for (std::int64_t x = r.x0; x < r.x1; ++x) {
      const Occupant& cell = occupants_[index(x, z)];
      if (cell.kind == OccupantKind::Free) continue;
      if (cell.kind == OccupantKind::Unit && pass_through && cell.id == *pass_through) continue;
      return false;
    }
  }
  return true;
}

bool World::passable_with(const PassView& view, Cell anchor, std::optional<std::uint32_t> pass_through) noexcept {
  const World& world = *view.world;
  if (view.mask != nullptr) {
    if (!world.in_map(anchor.x, anchor.z) || !view.mask->test(world.index(anchor.x, anchor.z))) return false;
  } else if (!world.terrain_passable(view.spec, anchor)) {
    return false;
  }
  // Past the mask or terrain test the footprint lies wholly in the map.
  return world.footprint_free(anchor, view.spec.footprint_x, view.spec.footprint_z, pass_through);
}

bool World::passable(const MoveSpec& spec, Cell anchor, std::optional<std::uint32_t> pass_through) const noexcept {
  return passable_with(passable_for(spec), anchor, pass_through);
}

std::vector<std::uint8_t> World::passable_window(const MoveSpec& spec, std::int32_t x0, std::int32_t z0,
                                                 std::int32_t x1, std::int32_t z1) const {
  const std::int64_t wx0 = std::clamp<std::int64_t>(x0, 0, width_);
  const std::int64_t wx1 = std::clamp<std::int64_t>(x1, wx0, width_);
  const std::int64_t wz0 = std::clamp<std::int64_t>(z0, 0, height_);
  const std::int64_t wz1 = std::clamp<std::int64_t>(z1, wz0, height_);
  const auto columns = static_cast<std::size_t>(wx1 - wx0);
  const auto rows = static_cast<std::size_t>(wz1 - wz0);
  std::vector<std::uint8_t> result(columns * rows, 0);
  if (result.empty()) return result;

  // Summed areas of the occupied cells over the cells the window's footprints touch.
  const Rect area = clip(*this, footprint_start(wx0, spec.footprint_x), footprint_start(wz0, spec.footprint_z),
                         (wx1 - 1) - wx0 + spec.footprint_x, (wz1 - 1) - wz0 + spec.footprint_z);
  const auto area_w = static_cast<std::size_t>(area.x1 - area.x0);
  const auto area_h = static_cast<std::size_t>(area.z1 - area.z0);
  std::vector<std::uint32_t> sums((area_w + 1) * (area_h + 1), 0);
  for (std::size_t z = 0; z < area_h; ++z) {
    std::uint32_t row = 0;
    for (std::size_t x = 0; x < area_w; ++x) {
      row += occupants_[index(area.x0 + static_cast<std::int64_t>(x), area.z0 + static_cast<std::int64_t>(z))].kind !=
                     OccupantKind::Free
                 ? 1
                 : 0;
      sums[(z + 1) * (area_w + 1) + x + 1] = sums[z * (area_w + 1) + x + 1] + row;
    }
  }
  const auto sum_to = [&](std::int64_t x, std::int64_t z) {  // occupied cells of [area.x0, x) x [area.z0, z)
    x = std::clamp<std::int64_t>(x, area.x0, area.x1) - area.x0;
    z = std::clamp<std::int64_t>(z, area.z0, area.z1) - area.z0;
    return sums[static_cast<std::size_t>(z) * (area_w + 1) + static_cast<std::size_t>(x)];
  };

  const PassView view = passable_for(spec);
  for (std::int64_t z = wz0; z < wz1; ++z) {
    for (std::int64_t x = wx0; x < wx1; ++x) {
      const Cell anchor{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
      const bool ground = view.mask != nullptr ? view.mask->test(index(x, z)) : terrain_passable(spec, anchor);
      if (!ground) continue;
      const std::int64_t fx0 = footprint_start(x, spec.footprint_x);
      const std::int64_t fz0 = footprint_start(z, spec.footprint_z);
      const std::int64_t fx1 = fx0 + spec.footprint_x;
      const std::int64_t fz1 = fz0 + spec.footprint_z;
      const std::uint32_t occupied = sum_to(fx1, fz1) - sum_to(fx0, fz1) - sum_to(fx1, fz0) + sum_to(fx0, fz0);
      result[static_cast<std::size_t>(z - wz0) * columns + static_cast<std::size_t>(x - wx0)] = occupied == 0 ? 1 : 0;
    }
  }
  return result;
}

std::optional<PlacementError> World::cell_placement_error(const PlacementRule& rule, std::int32_t max_slope,
                                                          Cell cell) const noexcept {
  if (!in_map(cell.x, cell.z) || (*void_cells_)[index(cell.x, cell.z)] != 0) return PlacementError::OutOfBounds;
  const std::size_t i = index(cell.x, cell.z);
  if (yards_[i]) return PlacementError::Occupied;
  if (occupants_[i].kind == OccupantKind::Unit) return PlacementError::Occupied;
  if (occupants_[i].kind == OccupantKind::Feature) return PlacementError::Feature;
  const std::int64_t depth = cell_depth(cell.x, cell.z);
  const auto min_depth = saturate_cast<std::int64_t>(rule.min_water_depth);
  const auto max_depth = saturate_cast<std::int64_t>(rule.max_water_depth);
  // A water-only structure (its max depth not above its positive min depth) has no depth limit.
  const bool depth_limited = !(rule.max_water_depth <= rule.min_water_depth && rule.min_water_depth > 0.0);
  if (depth_limited && depth > max_depth) return PlacementError::TooDeep;
  if (depth < min_depth) return PlacementError::NeedsWater;
  if (depth > 0) return std::nullopt;  // water cells are not tested for slope
  if (slope(cell.x, cell.z) > max_slope) return PlacementError::TooSteep;
  return std::nullopt;
}

std::optional<PlacementError> World::placement_error(const PlacementRule& rule, std::int32_t max_slope,
                                                     Cell corner) const noexcept {
  const std::int64_t x0 = corner.x;
  const std::int64_t z0 = corner.z;
  // Any cell outside the map stops the scan with an error, so the loops never run past the map.
  for (std::int64_t z = z0; z < z0 + rule.footprint_z; ++z) {
    for (std::int64_t x = x0; x < x0 + rule.footprint_x; ++x) {
      const Cell cell{saturate_cast<std::int32_t>(x), saturate_cast<std::int32_t>(z)};
      if (auto error = cell_placement_error(rule, max_slope, cell)) return error;
    }
  }
  const Rect r = clip(*this, x0, z0, rule.footprint_x, rule.footprint_z);
  if (rule.needs_geothermal) {
    for (std::int64_t z = r.z0; z < r.z1; ++z) {
      for (std::int64_t x = r.x0; x < r.x1; ++x) {
        if ((*vents_)[index(x, z)] != 0) return std::nullopt;
      }
    }
    return PlacementError::NeedsGeothermal;
  }
  if (rule.metal_extraction <= 0) return std::nullopt;
  if (ore_floor > kAnyOreFloor) return std::nullopt;
  if (ore_under(saturate_cast<std::int32_t>(x0), saturate_cast<std::int32_t>(z0),
                saturate_cast<std::int32_t>(rule.footprint_x), saturate_cast<std::int32_t>(rule.footprint_z))) {
    return std::nullopt;
  }
  return PlacementError::NeedsMetal;
}

}  // namespace zarn_sim::world
