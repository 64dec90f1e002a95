#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"
#include "zarn_sim/vision.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::unit::Unit;
using zarn_sim::vision::Vision;
using zarn_sim::vision::VisionSource;
namespace bits = zarn_sim::vision;

// The centre of vision cell (column, row), in world units.
FxVec3 cell_centre(std::int64_t column, std::int64_t row) {
  return {Fx::from_int(column * 32 + 16), Fx(), Fx::from_int(row * 32 + 16)};
}

std::set<std::pair<std::int64_t, std::int64_t>> marked(const Vision& vision, std::size_t grid, std::uint8_t bit) {
  std::set<std::pair<std::int64_t, std::int64_t>> cells;
  for (std::int64_t row = 0; row < vision.height; ++row) {
    for (std::int64_t column = 0; column < vision.width; ++column) {
      if ((vision.team_grids[grid][static_cast<std::size_t>(row * vision.width + column)] & bit) != 0) {
        cells.insert({column, row});
      }
    }
  }
  return cells;
}

TEST(VisionTest, DiscsFollowTheirSpans) {
  struct Case {
    const char* name;
    std::int64_t range;
    std::uint8_t kind;
    std::set<std::pair<std::int64_t, std::int64_t>> cells;
  };
  const Case cases[] = {
      {"range 15 is no cell", 15, bits::kInSight, {}},
      {"range 16 is the plus", 16, bits::kInSight, {{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}}},
      {"radar of range 48: spans 2, 1, 0", 48, bits::kRadar,
       {{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {4, 4}, {5, 4}, {6, 4}, {4, 6}, {5, 6}, {6, 6}, {5, 3}, {5, 7}}},
  };
  for (const Case& c : cases) {
    Vision vision = Vision::empty(20, 20, 2);  // 10 x 10 cells
    const VisionSource source{cell_centre(5, 5), c.range, 0, 1, c.kind};
    vision.rebuild(std::span(&source, 1));
    EXPECT_EQ(marked(vision, 1, c.kind), c.cells) << c.name;
    const auto explored = c.kind == bits::kInSight ? c.cells : std::set<std::pair<std::int64_t, std::int64_t>>{};
    EXPECT_EQ(marked(vision, 1, bits::kExplored), explored) << c.name;
    EXPECT_TRUE(marked(vision, 0, 0xFF).empty()) << c.name;
  }
  EXPECT_EQ(Vision::empty(1, 1, 1).spans(3), (std::vector<std::int64_t>{3, 2, 2, 0}));
}

TEST(VisionTest, ARebuildKeepsOnlyExploredAndSkipsSourcesWithoutAGrid) {
  Vision vision = Vision::empty(20, 20, 1);
  const VisionSource first[] = {{cell_centre(2, 2), 16, 0, 0, bits::kInSight}, {cell_centre(8, 8), 16, 0, 0, bits::kRadar}};
  vision.rebuild(first);
  EXPECT_EQ(vision.version, 1u);
  const VisionSource elsewhere[] = {{cell_centre(8, 8), 16, 0, 3, bits::kInSight}};  // player 3 has no grid
  vision.rebuild(elsewhere);
  EXPECT_EQ(vision.version, 2u);
  EXPECT_EQ(vision.bits_at(0, cell_centre(2, 2)), bits::kExplored);
  EXPECT_EQ(vision.bits_at(0, cell_centre(8, 8)), 0);
  vision.rebuild({});
  EXPECT_EQ(vision.version, 3u);
}

TEST(VisionTest, CellOfClampsWhileTheSourceCentreFloors) {
  Vision vision = Vision::empty(20, 20, 1);
  const FxVec3 west{Fx::from_int(-1), Fx(), Fx::from_int(5 * 32 + 16)};
  EXPECT_EQ(vision.cell_of(west), (std::pair<std::int64_t, std::int64_t>{0, 5}));
  EXPECT_EQ(vision.cell_of({Fx::from_int(5000), Fx(), Fx::from_int(-90)}), (std::pair<std::int64_t, std::int64_t>{9, 0}));
  // Centred on column -1, the plus only reaches column 0 on its own row.
  const VisionSource source{west, 16, 0, 0, bits::kInSight};
  vision.rebuild(std::span(&source, 1));
  EXPECT_EQ(marked(vision, 0, bits::kInSight), (std::set<std::pair<std::int64_t, std::int64_t>>{{0, 5}}));
}

TEST(VisionTest, SightLinesListRingsOutwardWithParentsTowardTheSource) {
  Vision vision = Vision::empty(1, 1, 1);
  const auto& cells = vision.sight_lines(3);
  ASSERT_EQ(cells.size(), 29u);  // offsets with dx^2 + dz^2 <= 9
  EXPECT_EQ(cells[0], (zarn_sim::vision::SightCell{0, 0, 0, std::nullopt}));
  EXPECT_EQ(cells[1].dx, -1);
  EXPECT_EQ(cells[1].dz, -1);
  EXPECT_FALSE(cells[1].parent);
  for (const auto& cell : cells) {
    const std::int32_t ring = std::max(std::abs(cell.dx), std::abs(cell.dz));
    if (ring <= 1) continue;
    ASSERT_TRUE(cell.parent) << cell.dx << "," << cell.dz;
    const auto& parent = cells[*cell.parent];
    EXPECT_EQ(std::max(std::abs(parent.dx), std::abs(parent.dz)), ring - 1) << cell.dx << "," << cell.dz;
  }
  // (3, 0): distance sqrt(9 x 256) = 48, parent (2, 0); (2, -2): parent (round(4/3), -round(4/3)) = (1, -1).
  const auto find = [&cells](std::int32_t dx, std::int32_t dz) {
    for (const auto& cell : cells) {
      if (cell.dx == dx && cell.dz == dz) return cell;
    }
    return zarn_sim::vision::SightCell{};
  };
  EXPECT_EQ(find(3, 0).distance, 48);
  EXPECT_EQ(cells[*find(3, 0).parent].dx, 2);
  EXPECT_EQ(cells[*find(2, -2).parent].dx, 1);
  EXPECT_EQ(cells[*find(2, -2).parent].dz, -1);
}

TEST(VisionTest, TrueSightSeesThePitButNotPastItsRim) {
  Vision vision = Vision::empty(40, 40, 1);  // 20 x 20 cells
  std::vector<std::int32_t> heights(400, 40);
  for (std::int64_t row = 0; row < 20; ++row) {
    for (std::int64_t column = 0; column < 20; ++column) {
      if (std::max(std::abs(column - 10), std::abs(row - 10)) == 2) heights[row * 20 + column] = 100;
    }
  }
  vision.heights = heights;
  const VisionSource eye{cell_centre(10, 10), 300, 56, 0, bits::kInSight};
  vision.rebuild(std::span(&eye, 1));
  const auto seen = marked(vision, 0, bits::kInSight);
  for (std::int64_t row = 8; row <= 12; ++row) {
    for (std::int64_t column = 8; column <= 12; ++column) EXPECT_TRUE(seen.count({column, row})) << column << "," << row;
  }
  for (const auto& [column, row] : seen) EXPECT_LE(std::max(std::abs(column - 10), std::abs(row - 10)), 2);
  EXPECT_EQ(marked(vision, 0, bits::kExplored), seen);

  // Radar ignores the terrain; sight from outside the grid falls back to the disc.
  const VisionSource others[] = {{cell_centre(10, 10), 300, 56, 0, bits::kRadar},
                                 {{Fx::from_int(-64), Fx(), Fx::from_int(16)}, 80, 0, 0, bits::kInSight}};
  vision.rebuild(others);
  EXPECT_EQ(marked(vision, 0, bits::kRadar).size(), 253u);  // the disc of radius 9
  EXPECT_TRUE(marked(vision, 0, bits::kInSight).count({0, 0}));
}

// ---- The simulation's vision ---------------------------------------------------------------------

constexpr std::uint64_t kTank = 0;
constexpr std::uint64_t kShip = 1;

struct Battle {
  Sim sim;
  std::shared_ptr<zarn_sim::defs::UnitTypes> types;
  std::shared_ptr<zarn_sim::testing::RecordingSeam> seam = std::make_shared<zarn_sim::testing::RecordingSeam>();
};

// Players 0 and 2 are one team, 1 another; a 40 x 40 map (20 x 20 vision cells) with its sea at 20.
Battle battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; footprintx=2; footprintz=2;");
  data.unit("unitname=ship; canmove=1; maxvelocity=2; maxdamage=50; footprintx=2; footprintz=2;");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(40, 40), 3), nullptr};
  b.types = std::make_shared<zarn_sim::defs::UnitTypes>(*b.sim.unit_types);
  b.types->types[kShip].kind = zarn_sim::defs::move_kind::kNaval;
  b.sim.unit_types = b.types;
  b.sim.players[2].team = 0;
  b.sim.seam = b.seam;
  return b;
}

TEST(SimVisionTest, SeenByFollowsSensesJammingStealthAndCloak) {
  struct Case {
    const char* name;
    std::uint8_t viewer_bits;  // in the viewer's team grid at the unit
    std::uint8_t owner_bits;   // in the owner's team grid at the unit
    void (*prepare)(Battle&, Unit&);
    std::uint8_t viewer;
    std::uint8_t expected;
  };
  using Sees = void (*)(Battle&, Unit&);
  const Sees nothing = [](Battle&, Unit&) {};
  const Sees stealthy = [](Battle& b, Unit&) { b.types->types[kTank].def.stealth = true; };
  const Sees naval = [](Battle&, Unit& u) { u.type_index = kShip; };
  const Sees dived = [](Battle&, Unit& u) { u.position.y = Fx::from_int(-100); };
  const Sees cloaked = [](Battle&, Unit& u) { u.cloaked = true; };
  const Sees spotted = [](Battle&, Unit& u) {
    u.cloaked = true;
    u.detected_by = 1u << 1;
  };
  const Sees no_fog = [](Battle& b, Unit&) { b.sim.fog = false; };
  const Sees carried = [](Battle&, Unit& u) { u.carrier = zarn_sim::unit::UnitId{9, 1}; };
  const Sees on_a_piece = [](Battle&, Unit& u) {
    u.carrier = zarn_sim::unit::UnitId{9, 1};
    u.attached_piece = 2;
  };
  const Case cases[] = {
      {"the owner", 0, 0, nothing, 0, 2},
      {"a team-mate", 0, 0, nothing, 2, 2},
      {"nothing covers it", 0, 0, nothing, 1, 0},
      {"in sight", bits::kInSight | bits::kExplored, 0, nothing, 1, 2},
      {"radar blip", bits::kRadar, 0, nothing, 1, 1},
      {"radar jammed", bits::kRadar, bits::kRadarJam, nothing, 1, 0},
      {"radar stealth field", bits::kRadar, bits::kRadarStealth, nothing, 1, 0},
      {"stealth field does not hide it in sight", bits::kInSight, bits::kRadarStealth, nothing, 1, 2},
      {"stealthy under radar", bits::kRadar, 0, stealthy, 1, 0},
      {"stealthy in sight", bits::kInSight, 0, stealthy, 1, 2},
      {"a ship in sonar", bits::kSonar, 0, naval, 1, 1},
      {"a ship in sonar, sonar jammed", bits::kSonar, bits::kSonarJam, naval, 1, 0},
      {"a ship in a sonar stealth field", bits::kSonar | bits::kRadar, bits::kSonarStealth, naval, 1, 1},
      {"a tank in sonar only", bits::kSonar, 0, nothing, 1, 0},
      {"submerged in sight, no sonar", bits::kInSight | bits::kRadar, 0, dived, 1, 0},
      {"submerged in sonar and sight", bits::kInSight | bits::kSonar, 0, dived, 1, 2},
      {"submerged in sonar", bits::kSonar | bits::kRadar, 0, dived, 1, 1},
      {"cloaked, undetected", bits::kInSight, 0, cloaked, 1, 0},
      {"cloaked, detected by the viewer", bits::kInSight, 0, spotted, 1, 2},
      {"cloaked, undetected, no fog", 0, 0, [](Battle& b, Unit& u) { u.cloaked = true; b.sim.fog = false; }, 1, 0},
      {"no fog", 0, 0, no_fog, 1, 2},
      {"carried", bits::kInSight, 0, carried, 1, 0},
      {"carried on a piece", bits::kInSight, 0, on_a_piece, 1, 2},
      {"a viewer beyond 64 and a cloak", 0, 0,
       [](Battle& b, Unit& u) {
         u.cloaked = true;
         u.detected_by = ~std::uint64_t{0};
         b.sim.fog = false;
       },
       70, 0},
      {"a viewer beyond the players, no fog", 0, 0, no_fog, 70, 2},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    Unit& unit = zarn_sim::testing::place_unit(b.sim, kTank, 0, cell_centre(4, 4));
    unit.position.y = Fx::from_int(40);
    c.prepare(b, unit);
    const auto cell = static_cast<std::size_t>(4 * b.sim.vision.width + 4);
    b.sim.vision.team_grids[1][cell] = c.viewer_bits;
    b.sim.vision.team_grids[0][cell] = c.owner_bits;
    EXPECT_EQ(b.sim.seen_by(unit, c.viewer), c.expected) << c.name;
  }
}

TEST(SimVisionTest, RebuildEmitsEachUnitsSensesIntoItsTeamsGrid) {
  Battle b = battle();
  Sim& sim = b.sim;
  sim.frame = 10;
  auto& tank = b.types->types[kTank];
  tank.sight_range = Fx::from_int(100);
  tank.radar_range = Fx::from_int(200);
  tank.jam_ranges = {16, 0};
  const Fx radius = tank.radius;  // 2 x 2 cells

  // Placing a unit may move the slots: units are looked up by id.
  const auto scout = zarn_sim::testing::place_unit(sim, kTank, 2, cell_centre(8, 8)).id();  // marks team 0's grid
  // Unfinished: sight up to twice its radius, no radar.
  zarn_sim::testing::place_unit(sim, kTank, 1, cell_centre(15, 4)).build_progress = Fx::from_raw(32768);
  const auto dark = zarn_sim::testing::place_unit(sim, kTank, 1, cell_centre(15, 15)).id();
  sim.unit(dark)->powered = false;  // unpowered: sight only
  zarn_sim::testing::place_unit(sim, kTank, 1, cell_centre(4, 15)).dead = true;
  sim.rebuild_vision();

  EXPECT_EQ(sim.vision.version, 1u);
  EXPECT_TRUE(sim.vision.team_grids[2] == std::vector<std::uint8_t>(400, 0)) << "team-mates share grid 0";
  const auto& ours = sim.vision;
  EXPECT_EQ(marked(ours, 0, bits::kInSight).size(), 29u);  // range 100: radius 3
  EXPECT_EQ(marked(ours, 0, bits::kRadar).size(), 113u);    // range 200: radius 6 (spans 6,5,5,5,4,3,0)
  EXPECT_EQ(marked(ours, 0, bits::kRadarJam).size(), 5u);
  EXPECT_TRUE(marked(ours, 1, bits::kRadar).empty());
  const std::int64_t unfinished = std::max(2 * radius.floor(), radius.floor() + 16);
  const auto theirs = marked(ours, 1, bits::kInSight);
  EXPECT_EQ(theirs.count({15, 4}), 1u);
  EXPECT_EQ(theirs.count({15, 4 + (unfinished + 16) / 32 + 1}), 0u);
  EXPECT_EQ(theirs.count({15, 15 + 3}), 1u) << "the unpowered unit still sees";
  EXPECT_EQ(theirs.count({4, 15}), 0u) << "the dead see nothing";
  EXPECT_TRUE(sim.sensors_active(*sim.unit(scout)));
  EXPECT_FALSE(sim.sensors_active(*sim.unit(dark)));

  // A remote view adds sight around its point.
  tank.remote_view = zarn_sim::defs::RemoteView{Fx::from_int(16), Fx()};
  sim.unit(scout)->remote_viewing = cell_centre(12, 12);
  sim.rebuild_vision();
  EXPECT_EQ(sim.vision.bits_at(0, cell_centre(12, 12)) & bits::kInSight, bits::kInSight);
  EXPECT_TRUE(sim.explored(0, cell_centre(12, 12)));
  EXPECT_TRUE(sim.explored(2, cell_centre(12, 12)));
  EXPECT_FALSE(sim.explored(1, cell_centre(12, 12)));
  EXPECT_FALSE(sim.explored(9, cell_centre(12, 12))) << "no grid";
}

TEST(SimVisionTest, SensorsNeedACompletePoweredSwitchedOnUnit) {
  struct Case {
    const char* name;
    void (*prepare)(Battle&, Unit&);
    bool active;
  };
  const Case cases[] = {
      {"plain", [](Battle&, Unit&) {}, true},
      {"dead", [](Battle&, Unit& u) { u.dead = true; }, false},
      {"unfinished", [](Battle&, Unit& u) { u.build_progress = Fx::from_raw(65535); }, false},
      {"carried", [](Battle&, Unit& u) { u.carrier = zarn_sim::unit::UnitId{5, 1}; }, false},
      {"before its start", [](Battle&, Unit& u) { u.start_frame = 11; }, false},
      {"unpowered", [](Battle&, Unit& u) { u.powered = false; }, false},
      {"switchable and off", [](Battle& b, Unit&) { b.types->types[kTank].def.on_offable = true; }, false},
      {"switchable and on",
       [](Battle& b, Unit& u) {
         b.types->types[kTank].def.on_offable = true;
         u.active = true;
       },
       true},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    b.sim.frame = 10;
    Unit& unit = zarn_sim::testing::place_unit(b.sim, kTank, 0, cell_centre(4, 4));
    c.prepare(b, unit);
    EXPECT_EQ(b.sim.sensors_active(unit), c.active) << c.name;
  }
}

TEST(SimVisionTest, TrueSightTakesHeightsFromTheGroundAndTheSea) {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50;");
  // 4 x 4 map cells: vision cells sample map cells (1, 1), (3, 1), (1, 3), (3, 3).
  Sim sim = zarn_sim::testing::small_battle(
      data, zarn_sim::testing::ascii_map({"....", ".^._", "....", ".~.."}), 1);
  sim.set_true_sight(true);
  EXPECT_EQ(sim.vision.version, 0u) << "frame 0: no rebuild yet";
  ASSERT_TRUE(sim.vision.heights);
  EXPECT_EQ(*sim.vision.heights, (std::vector<std::int32_t>{zarn_sim::testing::kAsciiHill, zarn_sim::testing::kAsciiSeaLevel,
                                                           zarn_sim::testing::kAsciiSeaLevel, zarn_sim::testing::kAsciiGround}));
  sim.frame = 3;
  sim.set_true_sight(false);
  EXPECT_FALSE(sim.vision.heights);
  EXPECT_EQ(sim.vision.version, 1u) << "a running battle rebuilds at once";
}

}  // namespace
