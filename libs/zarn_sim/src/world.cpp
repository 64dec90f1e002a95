// The terrain of the world: heights, slopes, void cells, the movement rules' masks and regions.
#include "zarn_sim/world.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "world_internal.hpp"
#include "zarn_base/numeric.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::world {

namespace {

using zarn_base::saturate_cast;

constexpr std::uint16_t kVoidFeature = zarn_formats::tnt::kFirstFeatureMarker;  // 0xFFFC: a hole
constexpr std::uint8_t kImpassableMark = 0x01;                                  // bit 0 of a cell's mark byte

std::int32_t whole(double value) noexcept { return saturate_cast<std::int32_t>(value); }

std::uint64_t mix(std::uint64_t state, std::uint64_t value) noexcept {
  // splitmix64's finaliser over a running sum: fixed and seedless.
  std::uint64_t z = state + value + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t mix_key(const TerrainKey& key) noexcept {
  std::uint64_t h = mix(0, static_cast<std::uint32_t>(key.max_slope));
  h = mix(h, static_cast<std::uint32_t>(key.max_depth));
  h = mix(h, static_cast<std::uint32_t>(key.min_depth));
  return mix(h, key.hover ? 1 : 0);
}

template <class T>
std::shared_ptr<const std::vector<T>> grid_copy(const std::vector<T>& source, std::size_t cells) {
  std::vector<T> grid(cells);
  std::copy_n(source.begin(), std::min(source.size(), cells), grid.begin());
  return std::make_shared<const std::vector<T>>(std::move(grid));
}

// Whether a cell passes the terrain of `key`.
bool terrain_cell_passes(const TerrainKey& key, bool void_cell, std::int32_t depth, std::uint8_t slope) noexcept {
  if (void_cell || depth < key.min_depth || depth > key.max_depth) return false;
  if (key.hover) return depth > 0 || slope <= key.max_slope;
  if (key.min_depth <= 0) return slope <= key.max_slope;
  return true;  // water-only movers ignore the sea floor's slope
}

}  // namespace

std::size_t SpecHash::operator()(const TerrainKey& key) const noexcept { return mix_key(key); }

std::size_t SpecHash::operator()(const MoveSpec& spec) const noexcept {
  return mix(mix(mix_key(spec.terrain_key()), spec.footprint_x), spec.footprint_z);
}

MoveSpec MoveSpec::for_type(const defs::UnitType& type, std::span<const zarn_data::MoveClass> classes) {
  MoveValues values;
  values.kind = type.kind;
  values.footprint_x = type.footprint[0];
  values.footprint_z = type.footprint[1];
  values.move_class = type.move_class;
  values.max_slope = type.def.max_slope;
  values.max_water_depth = type.def.max_water_depth;
  values.min_water_depth = type.def.min_water_depth;
  values.vertical_offset = type.waterline;
  return from_values(values, classes);
}

MoveSpec MoveSpec::from_values(const MoveValues& values, std::span<const zarn_data::MoveClass> classes) {
  double max_slope = values.max_slope;
  double max_water_depth = values.max_water_depth;
  double min_water_depth = values.min_water_depth;
  if (values.move_class && *values.move_class < classes.size()) {
    const auto& move_class = classes[*values.move_class];
    max_slope = move_class.max_slope;
    max_water_depth = move_class.max_water_depth;
    min_water_depth = move_class.min_water_depth;
  }
  MoveSpec spec;
  spec.footprint_x = values.footprint_x;
  spec.footprint_z = values.footprint_z;
  spec.max_slope = whole(max_slope);
  switch (values.kind) {
    case kKindHover:
      spec.max_depth = kAnyDepth;
      spec.min_depth = -kAnyDepth;
      spec.hover = true;
      break;
    case kKindShip: {
      spec.max_depth = max_water_depth <= 0.0 ? kAnyDepth : whole(max_water_depth);
      // The waterline rounded up to a whole unit: a ship needs at least that much water, and one.
      const std::int64_t waterline =
          fixed::detail::saturating_add(values.vertical_offset.raw(), fixed::kFxOneRaw - 1) >> fixed::kFxFractionBits;
      spec.min_depth = std::max({saturate_cast<std::int32_t>(waterline), whole(min_water_depth), std::int32_t{1}});
      break;
    }
    default:
      spec.max_depth = whole(max_water_depth);
      spec.min_depth = -kAnyDepth;
      break;
  }
  return spec;
}

World::World(const zarn_formats::tnt::TntMap& map)
    : width_(map.width), height_(map.height), sea_level_(Fx::from_int(map.sea_level)) {
  const std::size_t cells = static_cast<std::size_t>(width_) * height_;
  heights_ = grid_copy(map.heights, cells);
  std::vector<std::uint8_t> void_cells(cells);
  for (std::size_t i = 0; i < std::min(cells, map.features.size()); ++i) {
    void_cells[i] = map.features[i] == kVoidFeature ? 1 : 0;
  }
  void_cells_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(void_cells));

  const auto& heights = *heights_;
  std::vector<std::uint8_t> slopes(cells);
  for (std::uint32_t z = 0; z < height_; ++z) {
    const std::uint32_t z1 = std::min(z + 1, height_ - 1);
    for (std::uint32_t x = 0; x < width_; ++x) {
      const std::uint32_t x1 = std::min(x + 1, width_ - 1);
      const std::uint8_t corners[4] = {heights[index(x, z)], heights[index(x1, z)], heights[index(x, z1)],
                                       heights[index(x1, z1)]};
      const auto [low, high] = std::minmax_element(std::begin(corners), std::end(corners));
      const std::size_t i = index(x, z);
      const bool marked = i < map.marks.size() && (map.marks[i] & kImpassableMark) != 0;
      slopes[i] = marked ? kBlockedSlope : static_cast<std::uint8_t>(*high - *low);
    }
  }
  slopes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(slopes));
  vents_ = std::make_shared<const std::vector<std::uint8_t>>(cells);
  ore.assign(cells, 0);
  occupants_.assign(cells, Occupant{});
  yards_.assign(cells, std::nullopt);
}

std::int32_t World::clamped_height(std::int64_t x, std::int64_t z) const noexcept {
  if (width_ == 0 || height_ == 0) return 0;
  x = std::clamp<std::int64_t>(x, 0, width_ - 1);
  z = std::clamp<std::int64_t>(z, 0, height_ - 1);
  return (*heights_)[index(x, z)];
}

Fx World::height_at(Fx x, Fx z) const noexcept {
  const std::int64_t cx = x.raw() >> kCellShift;
  const std::int64_t cz = z.raw() >> kCellShift;
  // The position inside the cell in 1/65536 of a cell.
  const std::int64_t fx = (x.raw() >> 4) & 0xFFFF;
  const std::int64_t fz = (z.raw() >> 4) & 0xFFFF;
  const std::int64_t a = std::int64_t{clamped_height(cx, cz)} << 16;
  const std::int64_t b = std::int64_t{clamped_height(cx + 1, cz)} << 16;
  const std::int64_t c = std::int64_t{clamped_height(cx, cz + 1)} << 16;
  const std::int64_t d = std::int64_t{clamped_height(cx + 1, cz + 1)} << 16;
  // The two triangles meet on the diagonal from the cell's least corner to its greatest.
  if (fx < fz) return Fx::from_raw(a + ((fz * (c - a)) >> 16) + ((fx * (d - c)) >> 16));
  return Fx::from_raw(a + ((fz * (d - b)) >> 16) + ((fx * (b - a)) >> 16));
}

std::uint8_t World::slope(std::int32_t x, std::int32_t z) const noexcept {
  return in_map(x, z) ? (*slopes_)[index(x, z)] : kBlockedSlope;
}

std::int32_t World::cell_depth(std::int32_t x, std::int32_t z) const noexcept {
  return saturate_cast<std::int32_t>(sea_level_.floor() - clamped_height(x, z));
}

Fx World::footprint_top(std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h) const noexcept {
  if (width_ == 0 || height_ == 0) return Fx();
  if (w < 0 || h < 0) return Fx::from_int(clamped_height(x0, z0));
  // Points beyond an edge repeat the edge's heights, so scanning the clamped range is the same.
  const std::int64_t xa = std::clamp<std::int64_t>(x0, 0, width_ - 1);
  const std::int64_t xb = std::clamp<std::int64_t>(std::int64_t{x0} + w, 0, width_ - 1);
  const std::int64_t za = std::clamp<std::int64_t>(z0, 0, height_ - 1);
  const std::int64_t zb = std::clamp<std::int64_t>(std::int64_t{z0} + h, 0, height_ - 1);
  std::int32_t top = 0;
  for (std::int64_t z = za; z <= zb; ++z) {
    for (std::int64_t x = xa; x <= xb; ++x) top = std::max<std::int32_t>(top, (*heights_)[index(x, z)]);
  }
  return Fx::from_int(top);
}

FxVec3 World::anchor_to_pos(Cell anchor, std::uint32_t footprint_x, std::uint32_t footprint_z) const noexcept {
  const std::int64_t x0 = footprint_start(anchor.x, footprint_x);
  const std::int64_t z0 = footprint_start(anchor.z, footprint_z);
  const Fx top = footprint_top(saturate_cast<std::int32_t>(x0), saturate_cast<std::int32_t>(z0),
                               saturate_cast<std::int32_t>(footprint_x), saturate_cast<std::int32_t>(footprint_z));
  return {Fx::from_int(kCellUnits * x0 + 8 * std::int64_t{footprint_x}), top,
          Fx::from_int(kCellUnits * z0 + 8 * std::int64_t{footprint_z})};
}

namespace {

// The anchor column (row) of a coordinate: the footprint's corner cell from the position rounded
// to whole units, plus half the footprint.
std::int32_t anchor_of(Fx coordinate, std::uint32_t side) noexcept {
  const Fx corner_point = coordinate - Fx::from_int(8 * std::int64_t{side});
  const std::int64_t units = corner_point.round();
  const std::int64_t corner = units >> 4;  // divided by 16, rounding toward minus infinity
  return saturate_cast<std::int32_t>(corner + side / 2);
}

}  // namespace

Cell World::pos_to_anchor(const FxVec3& position, std::uint32_t footprint_x, std::uint32_t footprint_z) noexcept {
  return {anchor_of(position.x, footprint_x), anchor_of(position.z, footprint_z)};
}

bool World::ore_under(std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h) const noexcept {
  const Rect r = clip(*this, x0, z0, w, h);
  for (std::int64_t z = r.z0; z < r.z1; ++z) {
    for (std::int64_t x = r.x0; x < r.x1; ++x) {
      const std::size_t i = index(x, z);
      if (i < ore.size() && ore[i] > ore_floor) return true;
    }
  }
  return false;
}

void World::mark_geo(std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h) {
  // The vents may be shared with copies of this world: change a private copy.
  auto vents = std::make_shared<std::vector<std::uint8_t>>(*vents_);
  const Rect r = clip(*this, x0, z0, w, h);
  for (std::int64_t z = r.z0; z < r.z1; ++z) {
    for (std::int64_t x = r.x0; x < r.x1; ++x) (*vents)[index(x, z)] = 1;
  }
  vents_ = std::move(vents);
}

// ---- Masks and regions ---------------------------------------------------------------------------

namespace {

CellBits build_terrain_mask(const TerrainKey& key, std::uint32_t width, std::uint32_t height, Fx sea_level,
                            std::span<const std::uint8_t> heights, std::span<const std::uint8_t> void_cells,
                            std::span<const std::uint8_t> slopes) {
  const std::size_t cells = static_cast<std::size_t>(width) * height;
  CellBits mask = CellBits::with_cells(cells);
  const std::int64_t sea = sea_level.floor();
  for (std::size_t i = 0; i < cells; ++i) {
    const auto depth = saturate_cast<std::int32_t>(sea - heights[i]);
    if (terrain_cell_passes(key, void_cells[i] != 0, depth, slopes[i])) mask.set(i);
  }
  return mask;
}

// For every anchor column of row z: the failing cells of the footprint's column span in that row,
// plus one for a span sticking out on either side.
void row_failures(const CellBits& terrain, std::uint32_t width, std::uint32_t z, std::uint32_t footprint_x,
                  std::vector<std::uint32_t>& prefix, std::vector<std::uint32_t>& out) {
  const std::size_t row = static_cast<std::size_t>(z) * width;
  prefix[0] = 0;
  for (std::uint32_t x = 0; x < width; ++x) prefix[x + 1] = prefix[x] + (terrain.test(row + x) ? 0 : 1);
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::int64_t start = footprint_start(x, footprint_x);
    const std::int64_t end = start + footprint_x;
    const std::int64_t a = std::clamp<std::int64_t>(start, 0, width);
    const std::int64_t b = std::clamp<std::int64_t>(end, a, width);
    out[x] = prefix[static_cast<std::size_t>(b)] - prefix[static_cast<std::size_t>(a)] + (start < 0 ? 1 : 0) +
             (end > std::int64_t{width} ? 1 : 0);
  }
}

CellBits build_footprint_mask(const CellBits* terrain, std::uint32_t width, std::uint32_t height,
                              std::uint32_t footprint_x, std::uint32_t footprint_z) {
  CellBits mask = CellBits::with_cells(static_cast<std::size_t>(width) * height);
  if (terrain == nullptr || width == 0) return mask;
  std::vector<std::uint32_t> prefix(std::size_t{width} + 1);
  std::vector<std::uint32_t> row(width);
  std::vector<std::uint64_t> column_sums(width, 0);
  // The running sums cover the in-map rows of the current anchor row's footprint.
  const auto add_row = [&](std::int64_t z, bool adding) {
    if (z < 0 || z >= std::int64_t{height}) return;
    row_failures(*terrain, width, static_cast<std::uint32_t>(z), footprint_x, prefix, row);
    for (std::uint32_t x = 0; x < width; ++x) {
      column_sums[x] = adding ? column_sums[x] + row[x] : column_sums[x] - row[x];
    }
  };
  // Rows off the map add nothing: start with the in-map rows of anchor row 0's footprint.
  const std::int64_t first_rows_end = std::min<std::int64_t>(footprint_start(0, footprint_z) + footprint_z, height);
  for (std::int64_t z = std::max<std::int64_t>(footprint_start(0, footprint_z), 0); z < first_rows_end; ++z) {
    add_row(z, true);
  }
  for (std::uint32_t z = 0; z < height; ++z) {
    const std::int64_t first = footprint_start(z, footprint_z);
    const std::int64_t end = first + footprint_z;
    if (z > 0) {
      add_row(first - 1, false);
      add_row(end - 1, true);
    }
    if (first < 0 || end > std::int64_t{height}) continue;  // the footprint's rows leave the map
    for (std::uint32_t x = 0; x < width; ++x) {
      if (column_sums[x] == 0) mask.set(static_cast<std::size_t>(z) * width + x);
    }
  }
  return mask;
}

// Labels the 8-connected regions of `mask` (a diagonal link needs both side cells), numbered in
// the order of each region's first cell.
std::vector<std::uint32_t> label_regions(const CellBits& mask, std::uint32_t width, std::uint32_t height) {
  const std::size_t cells = static_cast<std::size_t>(width) * height;
  std::vector<std::uint32_t> labels(cells, 0);
  std::vector<std::uint32_t> stack;
  std::uint32_t next_label = 0;
  const auto passes = [&](std::int64_t x, std::int64_t z) {
    return x >= 0 && z >= 0 && x < width && z < height && mask.test(static_cast<std::size_t>(z) * width + x);
  };
  for (std::size_t start = 0; start < cells; ++start) {
    if (!mask.test(start) || labels[start] != 0) continue;
    labels[start] = ++next_label;
    stack.push_back(static_cast<std::uint32_t>(start));
    while (!stack.empty()) {
      const std::uint32_t cell = stack.back();
      stack.pop_back();
      const std::int64_t cx = cell % width;
      const std::int64_t cz = cell / width;
      for (const auto& [dx, dz] : kNeighbours) {
        const std::int64_t nx = cx + dx;
        const std::int64_t nz = cz + dz;
        if (!passes(nx, nz)) continue;
        if (dx != 0 && dz != 0 && !(passes(cx + dx, cz) && passes(cx, cz + dz))) continue;
        const std::size_t n = static_cast<std::size_t>(nz) * width + static_cast<std::size_t>(nx);
        if (labels[n] != 0) continue;
        labels[n] = next_label;
        stack.push_back(static_cast<std::uint32_t>(n));
      }
    }
  }
  return labels;
}

}  // namespace

void World::prepare_all(std::span<const MoveSpec> specs) {
  std::vector<TerrainKey> keys;
  for (const MoveSpec& spec : specs) {
    const TerrainKey key = spec.terrain_key();
    if (!terrain_masks_.contains(key) && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  std::vector<std::shared_ptr<const CellBits>> masks(keys.size());
  tbb::parallel_for(std::size_t{0}, keys.size(), [&](std::size_t i) {
    masks[i] = std::make_shared<const CellBits>(
        build_terrain_mask(keys[i], width_, height_, sea_level_, *heights_, *void_cells_, *slopes_));
  });
  for (std::size_t i = 0; i < keys.size(); ++i) terrain_masks_.emplace(keys[i], std::move(masks[i]));

  std::vector<MoveSpec> fresh;
  for (const MoveSpec& spec : specs) {
    if (!components_.contains(spec) && std::find(fresh.begin(), fresh.end(), spec) == fresh.end()) {
      fresh.push_back(spec);
    }
  }
  struct Prepared {
    std::shared_ptr<const CellBits> footprints;
    std::shared_ptr<const std::vector<std::uint32_t>> labels;
  };
  std::vector<Prepared> prepared(fresh.size());
  tbb::parallel_for(std::size_t{0}, fresh.size(), [&](std::size_t i) {
    const MoveSpec& spec = fresh[i];
    CellBits footprints =
        build_footprint_mask(terrain_mask(spec.terrain_key()), width_, height_, spec.footprint_x, spec.footprint_z);
    prepared[i].labels = std::make_shared<const std::vector<std::uint32_t>>(label_regions(footprints, width_, height_));
    prepared[i].footprints = std::make_shared<const CellBits>(std::move(footprints));
  });
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    footprint_masks_.emplace(fresh[i], std::move(prepared[i].footprints));
    components_.emplace(fresh[i], std::move(prepared[i].labels));
  }
}

const CellBits* World::terrain_mask(const TerrainKey& key) const noexcept {
  const auto found = terrain_masks_.find(key);
  return found == terrain_masks_.end() ? nullptr : found->second.get();
}

const CellBits* World::footprint_mask(const MoveSpec& spec) const noexcept {
  const auto found = footprint_masks_.find(spec);
  return found == footprint_masks_.end() ? nullptr : found->second.get();
}

const std::vector<std::uint32_t>* World::components_of(const MoveSpec& spec) const noexcept {
  const auto found = components_.find(spec);
  return found == components_.end() ? nullptr : found->second.get();
}

bool World::terrain_passable(const MoveSpec& spec, Cell anchor) const noexcept {
  const CellBits* mask = terrain_mask(spec.terrain_key());
  if (mask == nullptr) return false;
  if (spec.footprint_x == 0 || spec.footprint_z == 0) return true;
  const std::int64_t x0 = footprint_start(anchor.x, spec.footprint_x);
  const std::int64_t z0 = footprint_start(anchor.z, spec.footprint_z);
  if (!in_map(x0, z0) || !in_map(x0 + spec.footprint_x - 1, z0 + spec.footprint_z - 1)) return false;
  for (std::int64_t z = z0; z < z0 + spec.footprint_z; ++z) {
    for (std::int64_t x = x0; x < x0 + spec.footprint_x; ++x) {
      if (!mask->test(index(x, z))) return false;
    }
  }
  return true;
}

PassView World::passable_for(const MoveSpec& spec) const noexcept { return PassView{this, spec, footprint_mask(spec)}; }

std::uint32_t World::component(const MoveSpec& spec, Cell cell) const noexcept {
  const auto* labels = components_of(spec);
  if (labels == nullptr || !in_map(cell.x, cell.z)) return 0;
  return (*labels)[index(cell.x, cell.z)];
}

std::vector<std::uint64_t> World::region_sizes(const MoveSpec& spec) const {
  const auto* labels = components_of(spec);
  if (labels == nullptr) return {};
  const std::uint32_t top = labels->empty() ? 0 : *std::max_element(labels->begin(), labels->end());
  std::vector<std::uint64_t> sizes(std::size_t{top} + 1, 0);
  for (const std::uint32_t label : *labels) ++sizes[label];
  return sizes;
}

bool World::region_within(const MoveSpec& spec, std::uint32_t label, Cell centre, std::int32_t radius) const noexcept {
  const auto* labels = components_of(spec);
  if (labels == nullptr || radius < 0) return false;
  bool found = false;
  for (std::int64_t d = first_ring(*this, centre); d <= radius && !found; ++d) {
    if (!for_each_ring_cell(*this, centre, d, [&](std::int64_t x, std::int64_t z) {
          if ((*labels)[index(x, z)] == label) found = true;
        })) {
      break;
    }
  }
  return found;
}

std::optional<Cell> World::nearest_in_component(const MoveSpec& spec, std::uint32_t label, Cell centre,
                                                std::int32_t radius) const noexcept {
  const auto* labels = components_of(spec);
  if (labels == nullptr) return std::nullopt;
  for (std::int64_t d = first_ring(*this, centre); d <= radius; ++d) {
    std::optional<Cell> best;
    std::int64_t best_distance = 0;
    const bool any_in_map = for_each_ring_cell(*this, centre, d, [&](std::int64_t x, std::int64_t z) {
      if ((*labels)[index(x, z)] != label) return;
      const std::int64_t dx = x - centre.x;
      const std::int64_t dz = z - centre.z;
      const std::int64_t distance = dx * dx + dz * dz;
      const Cell cell{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
      if (!best || distance < best_distance || (distance == best_distance && cell < *best)) {
        best = cell;
        best_distance = distance;
      }
    });
    if (best) return best;
    if (!any_in_map) break;
  }
  return std::nullopt;
}

}  // namespace zarn_sim::world
