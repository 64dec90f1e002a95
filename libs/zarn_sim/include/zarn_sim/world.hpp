// The battle's terrain as the simulation sees it: a grid of 16-unit cells with a ground height per
// grid point, the sea level, void cells, slopes, vents and ore; for every movement rule (`MoveSpec`)
// the cells a unit may stand on and which of them are connected; which cells structures and
// features take (with a change log for the flow-field repairs); the placement rules of structures;
// the straight-segment and landing tests of moving units. Every movement, path, placement and
// landing rule of the simulation reads it.
//
// It belongs to the simulation state: copying a `World` shares the terrain arrays and the prepared masks
// (immutable while shared) and copies the occupancy. Queries are read-only and may run from many
// tasks at once; changes happen on the simulation's thread only. Coordinates outside the map never
// fail: height queries clamp, masks answer false, labels answer 0.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn_data/game_data.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_sim/fixed.hpp"

namespace zarn_sim::defs {
struct UnitType;
}

namespace zarn_sim::world {

using fixed::Fx;
using fixed::FxVec3;

inline constexpr std::int32_t kCellUnits = 16;
// An `Fx` coordinate shifted right by this is its cell (16 units of 65536 raw each).
inline constexpr int kCellShift = 20;
// The slope of a cell that the map marks impassable.
inline constexpr std::uint8_t kBlockedSlope = 255;
// The depth limits of movers that ignore the water.
inline constexpr std::int32_t kAnyDepth = 10000;

// A cell (or an anchor cell) of the grid: column x, row z.
struct Cell {
  std::int32_t x = 0;
  std::int32_t z = 0;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
  friend constexpr auto operator<=>(const Cell&, const Cell&) = default;
};

// The terrain part of a movement rule: all specs with one key share one terrain mask.
struct TerrainKey {
  std::int32_t max_slope = 0;
  std::int32_t max_depth = 0;
  std::int32_t min_depth = 0;
  bool hover = false;
  friend constexpr bool operator==(const TerrainKey&, const TerrainKey&) = default;
};

// What `MoveSpec::from_values` reads of a unit type: its movement kind (0 none, 1 ground, 2 hover,
// 3 ship, 4 aircraft), footprint, movement class, own movement values and vertical offset.
struct MoveValues {
  std::uint8_t kind = 0;
  std::uint32_t footprint_x = 1;
  std::uint32_t footprint_z = 1;
  std::optional<std::uint64_t> move_class;  // index into the game data's classes
  double max_slope = 255.0;
  double max_water_depth = 0.0;
  double min_water_depth = -10000.0;
  Fx vertical_offset;  // a ship's waterline
};

// The movement rule that one or more unit types share. The footprint of a unit whose anchor cell
// is (x, z) covers columns [x - fx/2, x - fx/2 + fx) and rows [z - fz/2, z - fz/2 + fz).
struct MoveSpec {
  std::uint32_t footprint_x = 1;
  std::uint32_t footprint_z = 1;
  std::int32_t max_slope = 0;  // steepest cell slope it may stand on
  std::int32_t max_depth = 0;  // deepest water (whole units) it may stand in
  std::int32_t min_depth = 0;  // shallowest water it needs; negative: dry land allowed
  bool hover = false;          // slopes do not matter on water

  constexpr TerrainKey terrain_key() const noexcept { return {max_slope, max_depth, min_depth, hover}; }

  // The rule of a unit type: the movement values of its class when it names one inside `classes`,
  // else its own. Pure. (The compiled unit types hand their values through `MoveValues`.)
  static MoveSpec from_values(const MoveValues& values, std::span<const zarn_data::MoveClass> classes);
  // The rule of a compiled unit type: its kind, footprint, class, own values and waterline.
  static MoveSpec for_type(const defs::UnitType& type, std::span<const zarn_data::MoveClass> classes);

  friend constexpr bool operator==(const MoveSpec&, const MoveSpec&) = default;
};

// A fixed, seedless hash of the map keys (the same on every machine and run).
struct SpecHash {
  std::size_t operator()(const TerrainKey& key) const noexcept;
  std::size_t operator()(const MoveSpec& spec) const noexcept;
};

// One bit per cell index i: bit i % 64 of word i / 64.
struct CellBits {
  std::vector<std::uint64_t> words;

  static CellBits with_cells(std::size_t cells) { return CellBits{std::vector<std::uint64_t>((cells + 63) / 64)}; }
  bool test(std::size_t index) const noexcept { return ((words[index / 64] >> (index % 64)) & 1u) != 0; }
  void set(std::size_t index) noexcept { words[index / 64] |= std::uint64_t{1} << (index % 64); }
  friend bool operator==(const CellBits&, const CellBits&) = default;
};

// Who takes a cell. The tag values are the kinds that `occupy` and `release` take.
enum class OccupantKind : std::uint8_t { Free = 0, Unit = 1, Feature = 2 };

struct Occupant {
  OccupantKind kind = OccupantKind::Free;
  std::uint32_t id = 0;  // the unit's slot or the feature's index; 0 for a free cell
  friend constexpr bool operator==(const Occupant&, const Occupant&) = default;
};

// One occupancy change: the cells [x0, x1) x [z0, z1) it touched, and `change_serial` after it.
struct Change {
  std::uint64_t serial = 0;
  std::int32_t x0 = 0;
  std::int32_t z0 = 0;
  std::int32_t x1 = 0;
  std::int32_t z1 = 0;
  friend constexpr bool operator==(const Change&, const Change&) = default;
};
inline constexpr std::size_t kChangeLogEntries = 4096;

// Why a structure may not stand on a cell; the value is the variant's index.
enum class PlacementError : std::uint8_t {
  OutOfBounds = 0,      // outside the map or void
  Occupied = 1,         // a structure's footprint or a unit
  Feature = 2,          // a map feature
  TooDeep = 3,          // deeper water than the type allows
  NeedsWater = 4,       // shallower water than the type needs
  TooSteep = 5,         // dry and steeper than allowed
  NeedsGeothermal = 6,  // no vent under the footprint
  NeedsMetal = 7,       // no ore above the map's floor under an extractor's footprint
};
// The variant's name ("OutOfBounds", ...).
std::string_view debug_name(PlacementError error) noexcept;

// What the placement tests read of a structure type: its footprint, its own water depths, whether
// it needs a geothermal vent and its metal extraction value (above 0 for extractors).
struct PlacementRule {
  std::uint32_t footprint_x = 1;
  std::uint32_t footprint_z = 1;
  double min_water_depth = -10000.0;
  double max_water_depth = 0.0;
  bool needs_geothermal = false;
  std::int64_t metal_extraction = 0;
};

// Where an aircraft may set down: whether it may float on water and how deep (0 ... 255), its
// footprint, the clearance it needs around it (its model radius, 0 ... 96) and its max slope.
struct LandingRule {
  bool can_float = false;
  std::int64_t max_float_depth = 0;
  std::uint32_t footprint_x = 1;
  std::uint32_t footprint_z = 1;
  std::int64_t clearance = 0;
  std::int64_t max_slope = 0;
  friend constexpr bool operator==(const LandingRule&, const LandingRule&) = default;
};

class World;

// A movement rule's passability answered without looking its mask up for every cell; `mask` is null for a
// rule that is not prepared (the terrain test answers then). Valid while the `World` lives.
struct PassView {
  const World* world = nullptr;
  MoveSpec spec;
  const CellBits* mask = nullptr;
};

class World {
 public:
  using TerrainMasks = std::unordered_map<TerrainKey, std::shared_ptr<const CellBits>, SpecHash>;
  using FootprintMasks = std::unordered_map<MoveSpec, std::shared_ptr<const CellBits>, SpecHash>;
  using Components = std::unordered_map<MoveSpec, std::shared_ptr<const std::vector<std::uint32_t>>, SpecHash>;

  // The world of a parsed map: heights, sea level, void cells (feature marker 0xFFFC), slopes
  // (255 on cells that the map's mark bytes flag impassable), no vents, no ore, nothing occupied,
  // nothing prepared. Arrays shorter than the grid count as zeros.
  explicit World(const zarn_formats::tnt::TntMap& map);

  // ---- Terrain -------------------------------------------------------------------------------

  std::uint32_t width() const noexcept { return width_; }
  std::uint32_t height() const noexcept { return height_; }
  Fx sea_level() const noexcept { return sea_level_; }
  std::span<const std::uint8_t> heights() const noexcept { return *heights_; }
  std::span<const std::uint8_t> void_cells() const noexcept { return *void_cells_; }
  std::span<const std::uint8_t> slopes() const noexcept { return *slopes_; }
  std::span<const std::uint8_t> vents() const noexcept { return *vents_; }

  // Metal ore per cell and the map's background level; the simulation fills both when it is made.
  std::vector<std::uint32_t> ore;
  std::uint32_t ore_floor = 0;

  bool in_map(std::int64_t x, std::int64_t z) const noexcept { return x >= 0 && z >= 0 && x < width_ && z < height_; }
  std::size_t index(std::int64_t x, std::int64_t z) const noexcept {
    return static_cast<std::size_t>(z) * width_ + static_cast<std::size_t>(x);
  }

  // The ground at world point (x, z): each cell is split into two triangles along its diagonal
  // from its least corner; outside the map the cell clamps to the edge.
  Fx height_at(Fx x, Fx z) const noexcept;
  // 255 outside the map.
  std::uint8_t slope(std::int32_t x, std::int32_t z) const noexcept;
  // Sea level minus the ground height in whole units (positive under water), the cell clamped.
  std::int32_t cell_depth(std::int32_t x, std::int32_t z) const noexcept;
  // The highest grid point of [x0, x0 + w] x [z0, z0 + h] (ends included), clamped into the map;
  // only (x0, z0) when w or h is negative.
  Fx footprint_top(std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h) const noexcept;
  // The footprint's centre standing on its highest grid point, and back; inverse on anchors.
  FxVec3 anchor_to_pos(Cell anchor, std::uint32_t footprint_x, std::uint32_t footprint_z) const noexcept;
  static Cell pos_to_anchor(const FxVec3& position, std::uint32_t footprint_x, std::uint32_t footprint_z) noexcept;

  // True when some in-map cell of [x0, x0 + w) x [z0, z0 + h) has ore above `ore_floor`.
  bool ore_under(std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h) const noexcept;
  // Marks the in-map cells of the rectangle as geothermal vents.
  void mark_geo(std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h);

  // ---- Movement rules ------------------------------------------------------------------------

  // Builds the terrain mask, footprint mask and components of every spec not prepared yet (each
  // on the data-parallel pool; results inserted in the order of first appearance, so the result
  // never depends on the pool). Duplicates are allowed.
  void prepare_all(std::span<const MoveSpec> specs);

  // The whole footprint of `anchor` lies in the map on cells of the rule's terrain mask (an empty
  // footprint: true; a key without a mask: false).
  bool terrain_passable(const MoveSpec& spec, Cell anchor) const noexcept;
  PassView passable_for(const MoveSpec& spec) const noexcept;
  // The region label of an anchor: 0 outside the map, on impassable anchors or unprepared specs.
  std::uint32_t component(const MoveSpec& spec, Cell cell) const noexcept;
  const std::vector<std::uint32_t>* components_of(const MoveSpec& spec) const noexcept;
  // Cells per label (entry 0: the impassable ones); empty for an unprepared spec.
  std::vector<std::uint64_t> region_sizes(const MoveSpec& spec) const;
  bool region_within(const MoveSpec& spec, std::uint32_t label, Cell centre, std::int32_t radius) const noexcept;
  // The cell of `label` in the first ring around `centre` that holds one (rings up to `radius`),
  // nearest by squared distance, then least x, then least z; none when no ring holds one.
  std::optional<Cell> nearest_in_component(const MoveSpec& spec, std::uint32_t label, Cell centre,
                                           std::int32_t radius) const noexcept;
  const CellBits* terrain_mask(const TerrainKey& key) const noexcept;
  const CellBits* footprint_mask(const MoveSpec& spec) const noexcept;

  // ---- Occupancy -----------------------------------------------------------------------------

  std::span<const Occupant> occupants() const noexcept { return occupants_; }
  std::span<const std::optional<std::uint32_t>> yards() const noexcept { return yards_; }
  const std::deque<Change>& changes() const noexcept { return changes_; }
  std::uint64_t change_serial() const noexcept { return change_serial_; }
  std::uint64_t block_serial() const noexcept { return block_serial_; }

  // Takes the selected cells of [x0, x0 + w) x [z0, z0 + h) for (kind, id); `mask` selects cells
  // row-major over the rectangle (non-zero: selected; cells beyond it are selected). A feature
  // (kind 2) never takes a unit's or a structure's cell. Every call is logged, even an empty one.
  void occupy(OccupantKind kind, std::uint32_t id, std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h,
              std::span<const std::uint8_t> mask = {});
  // Frees the rectangle's cells held by (kind, id); a unit also loses its yard marks.
  void release(OccupantKind kind, std::uint32_t id, std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h);
  // Marks a structure's footprint as its yard (cells free in both states excepted) and takes the
  // cells that block in the current state; `closed` and `open` are the yard's blocking masks
  // (cells beyond a mask block).
  void occupy_yard(std::uint32_t unit_slot, std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h,
                   std::span<const std::uint8_t> closed, std::span<const std::uint8_t> open, bool is_open);

  // A unit of `spec` may stand on `anchor` now: the footprint mask (or the terrain test for an
  // unprepared spec) and every footprint cell free or held by the structure `pass_through`.
  bool passable(const MoveSpec& spec, Cell anchor, std::optional<std::uint32_t> pass_through = {}) const noexcept;
  static bool passable_with(const PassView& view, Cell anchor, std::optional<std::uint32_t> pass_through = {}) noexcept;
  // `passable` without pass-through for every anchor of [x0, x1) x [z0, z1) clipped to the map,
  // row-major over the clipped window; linear in its area.
  std::vector<std::uint8_t> passable_window(const MoveSpec& spec, std::int32_t x0, std::int32_t z0, std::int32_t x1,
                                            std::int32_t z1) const;

  // ---- Placement -----------------------------------------------------------------------------

  std::optional<PlacementError> cell_placement_error(const PlacementRule& rule, std::int32_t max_slope,
                                                     Cell cell) const noexcept;
  // The whole footprint with its corner on `corner`: the first cell with an error (rows outer),
  // then the vent and ore rules.
  std::optional<PlacementError> placement_error(const PlacementRule& rule, std::int32_t max_slope,
                                                Cell corner) const noexcept;

  // ---- Straight moves and landing ------------------------------------------------------------

  // True when a unit of `spec` may move straight from `from` to `to`: the anchor cells the segment
  // crosses are open (an exact corner crossing needs one of its side cells open). With `escape`, a
  // unit starting inside structures or features may cross their cells.
  bool ground_segment_open(const MoveSpec& spec, const FxVec3& from, const FxVec3& to,
                           std::optional<std::uint32_t> pass_through, bool escape) const noexcept;
  // The height at which an aircraft of `rule` would rest at `position`, or none where it cannot.
  std::optional<Fx> air_landing_height(const FxVec3& position, const LandingRule& rule) const noexcept;

 private:
  bool footprint_free(Cell anchor, std::uint32_t footprint_x, std::uint32_t footprint_z,
                      std::optional<std::uint32_t> pass_through) const noexcept;
  void log_change(bool takes_cells, std::int32_t x0, std::int32_t z0, std::int32_t w, std::int32_t h);
  std::int32_t clamped_height(std::int64_t x, std::int64_t z) const noexcept;

  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  Fx sea_level_;
  std::shared_ptr<const std::vector<std::uint8_t>> heights_;
  std::shared_ptr<const std::vector<std::uint8_t>> void_cells_;
  std::shared_ptr<const std::vector<std::uint8_t>> slopes_;
  std::shared_ptr<const std::vector<std::uint8_t>> vents_;
  std::vector<Occupant> occupants_;
  std::vector<std::optional<std::uint32_t>> yards_;
  std::deque<Change> changes_;
  std::uint64_t change_serial_ = 0;
  std::uint64_t block_serial_ = 0;
  TerrainMasks terrain_masks_;
  Components components_;
  FootprintMasks footprint_masks_;
};

// The first footprint column (row) of an anchor column (row) and a footprint side.
constexpr std::int64_t footprint_start(std::int64_t anchor, std::uint32_t side) noexcept {
  return anchor - static_cast<std::int64_t>(side / 2);
}

}  // namespace zarn_sim::world
