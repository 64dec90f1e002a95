#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_sim/defs.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::world {
namespace {

using testing::ascii_map;
constexpr Occupant kFree{};

Occupant unit(std::uint32_t slot) { return {OccupantKind::Unit, slot}; }
Occupant feature(std::uint32_t index) { return {OccupantKind::Feature, index}; }

World open_field(std::uint32_t width, std::uint32_t height) { return World(testing::flat_map(width, height)); }

TEST(OccupancyTest, YardCellsFollowTheYardLetters) {
  // A 3 x 2 yard "ycio" and two cells the text does not reach: y never blocks, c while closed,
  // i while open, o and the missing cells always.
  const auto closed = defs::yard_blocking("ycio", 3, 2, false);
  const auto open = defs::yard_blocking("ycio", 3, 2, true);
  World world = open_field(6, 4);
  world.occupy_yard(7, 2, 1, 3, 2, closed, open, false);
  const auto at = [&](std::int32_t x, std::int32_t z) { return world.occupants()[world.index(x, z)]; };
  const auto yard = [&](std::int32_t x, std::int32_t z) { return world.yards()[world.index(x, z)]; };
  const std::vector<Occupant> closed_row0 = {kFree, unit(7), kFree};
  const std::vector<Occupant> open_row0 = {kFree, kFree, unit(7)};
  for (std::int32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(at(2 + x, 1), closed_row0[x]) << x;
    EXPECT_EQ(at(2 + x, 2), unit(7)) << x;
    EXPECT_EQ(yard(2 + x, 1), x == 0 ? std::nullopt : std::optional<std::uint32_t>(7)) << x;
  }
  world.occupy_yard(7, 2, 1, 3, 2, closed, open, true);
  for (std::int32_t x = 0; x < 3; ++x) EXPECT_EQ(at(2 + x, 1), open_row0[x]) << x;

  // Masks shorter than the footprint block the rest; another unit's or a feature's cells stay.
  World other = open_field(6, 4);
  other.occupy(OccupantKind::Feature, 3, 0, 0, 1, 1);
  other.occupy(OccupantKind::Unit, 9, 1, 0, 1, 1);
  const std::vector<std::uint8_t> short_closed = {0, 0, 0};
  const std::vector<std::uint8_t> short_open = {0};
  other.occupy_yard(4, 0, 0, 2, 2, short_closed, short_open, false);
  EXPECT_EQ(other.occupants()[0], feature(3));
  EXPECT_EQ(other.occupants()[1], unit(9));
  EXPECT_EQ(other.occupants()[other.index(0, 1)], kFree);
  EXPECT_EQ(other.occupants()[other.index(1, 1)], unit(4));
  EXPECT_EQ(other.yards()[0], std::nullopt);
  EXPECT_EQ(other.yards()[1], 4u);

  // Leaving frees the structure's cells and clears its yard marks, and nothing else.
  world.occupy(OccupantKind::Unit, 8, 0, 0, 1, 1);
  world.release(OccupantKind::Unit, 7, 0, 0, 6, 4);
  for (std::size_t i = 1; i < world.occupants().size(); ++i) {
    EXPECT_EQ(world.occupants()[i], kFree) << i;
    EXPECT_EQ(world.yards()[i], std::nullopt) << i;
  }
  EXPECT_EQ(world.occupants()[0], unit(8));
}

TEST(OccupancyTest, FeaturesNeverTakeAStructuresCells) {
  World world = open_field(5, 3);
  const std::vector<std::uint8_t> always = {1, 1, 1, 1};
  const std::vector<std::uint8_t> never_closed = {0, 0, 0, 0};
  world.occupy_yard(2, 0, 0, 2, 2, never_closed, always, false);  // marked, free while closed
  world.occupy(OccupantKind::Unit, 6, 4, 0, 1, 1);                // a unit without yard marks
  // A feature over all of it, with a mask that leaves out cell (1, 2) of its rectangle.
  std::vector<std::uint8_t> mask(15, 1);
  mask[2 * 5 + 1] = 0;
  world.occupy(OccupantKind::Feature, 11, 0, 0, 5, 3, mask);
  for (std::int32_t z = 0; z < 3; ++z) {
    for (std::int32_t x = 0; x < 5; ++x) {
      Occupant want = feature(11);
      if (x < 2 && z < 2) want = kFree;  // the yard's cells
      if (x == 4 && z == 0) want = unit(6);
      if (x == 1 && z == 2) want = kFree;  // masked out
      EXPECT_EQ(world.occupants()[world.index(x, z)], want) << x << "," << z;
    }
  }
  world.release(OccupantKind::Feature, 12, 0, 0, 5, 3);  // another feature: nothing changes
  EXPECT_EQ(world.occupants()[world.index(3, 1)], feature(11));
  world.release(OccupantKind::Feature, 11, 0, 0, 5, 3);
  EXPECT_EQ(world.occupants()[world.index(3, 1)], kFree);
  EXPECT_EQ(world.occupants()[world.index(4, 0)], unit(6));
  EXPECT_EQ(world.yards()[0], 2u);
}

TEST(OccupancyTest, PassThroughTheFactoryThatBuiltTheUnit) {
  World world = open_field(6, 6);
  const MoveSpec tank{2, 2, 20, 5, -kAnyDepth, false};
  world.prepare_all(std::vector{tank});
  world.occupy_yard(5, 1, 1, 3, 3, {}, {}, false);     // every cell blocks
  world.occupy(OccupantKind::Feature, 0, 3, 3, 1, 1);  // a structure's cell: not taken
  world.occupy(OccupantKind::Feature, 0, 5, 0, 1, 1);
  EXPECT_FALSE(world.passable(tank, {2, 2}));
  EXPECT_TRUE(world.passable(tank, {2, 2}, 5u));
  EXPECT_FALSE(world.passable(tank, {2, 2}, 6u));
  EXPECT_TRUE(world.passable(tank, {3, 3}, 5u));
  EXPECT_FALSE(world.passable(tank, {5, 1}, 5u)) << "a feature blocks even the factory's own units";
  EXPECT_TRUE(world.passable(tank, {5, 5}));
  EXPECT_FALSE(world.passable(tank, {6, 5})) << "off the map";
  // The same answers through a view, and for a spec never prepared (the terrain test).
  const PassView view = world.passable_for(tank);
  EXPECT_TRUE(World::passable_with(view, {2, 2}, 5u));
  const MoveSpec unprepared{2, 2, 21, 5, -kAnyDepth, false};
  EXPECT_EQ(world.passable_for(unprepared).mask, nullptr);
  EXPECT_FALSE(world.passable(unprepared, {5, 5})) << "its terrain key has no mask either";
  world.prepare_all(std::vector{MoveSpec{1, 1, 21, 5, -kAnyDepth, false}});
  EXPECT_TRUE(world.passable(unprepared, {5, 5}));
  EXPECT_TRUE(world.passable(unprepared, {2, 2}, 5u));
  EXPECT_FALSE(world.passable(unprepared, {0, 3}));
}

TEST(OccupancyTest, TheChangeLogKeepsTheLast4096Changes) {
  World world = open_field(4, 4);
  std::uint64_t takes = 0;
  for (std::int32_t i = 1; i <= 5000; ++i) {
    if (i % 3 == 0) {
      world.release(OccupantKind::Feature, 1, i % 4, 0, 1, 1);
    } else if (i % 3 == 1) {
      world.occupy(OccupantKind::Feature, 1, i % 4, 0, 1, 1);
      ++takes;
    } else {
      world.occupy_yard(2, 0, i % 4, 0, -3, {}, {}, false);  // logged, changes nothing
      ++takes;
    }
  }
  EXPECT_EQ(world.change_serial(), 5000u);
  EXPECT_EQ(world.block_serial(), takes);
  ASSERT_EQ(world.changes().size(), kChangeLogEntries);
  EXPECT_EQ(world.changes().front().serial, 905u);
  EXPECT_EQ(world.changes().back().serial, 5000u);
  EXPECT_EQ(world.changes().back(), (Change{5000, 0, 0, 0, -3}));  // 5000 % 3 == 2: the empty yard
  EXPECT_EQ(world.changes()[world.changes().size() - 2], (Change{4999, 3, 0, 4, 1}));
  for (const Occupant& cell : world.occupants()) EXPECT_NE(cell.kind, OccupantKind::Unit);
}

TEST(OccupancyTest, PassableWindowEqualsPassableCellByCell) {
  auto map = testing::terrain_map(37, 31, 11);
  World world(map);
  const std::vector<MoveSpec> specs = {{1, 1, 25, 5, -kAnyDepth, false},
                                       {3, 2, 25, 5, -kAnyDepth, false},
                                       {4, 4, 30, kAnyDepth, -kAnyDepth, true},
                                       {2, 5, 30, kAnyDepth, 1, false}};
  world.prepare_all(std::vector(specs.begin(), specs.end() - 1));           // the last one stays unprepared
  world.prepare_all(std::vector{MoveSpec{1, 1, 30, kAnyDepth, 1, false}});  // ... with a terrain mask
  std::uint64_t state = 3;
  for (std::uint32_t i = 0; i < 90; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto x = static_cast<std::int32_t>((state >> 33) % 37);
    const auto z = static_cast<std::int32_t>((state >> 45) % 31);
    if (i % 3 == 0) {
      world.occupy_yard(i, x, z, 2, 3, {}, {}, false);
    } else {
      world.occupy(OccupantKind::Feature, i, x, z, 1 + i % 2, 1);
    }
  }
  struct Window {
    std::int32_t x0, z0, x1, z1;
  };
  for (const MoveSpec& spec : specs) {
    for (const Window w : {Window{0, 0, 37, 31}, Window{-5, -3, 12, 9}, Window{30, 20, 50, 40}, Window{5, 5, 5, 9},
                           Window{10, 12, 4, 3}, Window{36, 30, 37, 31}}) {
      const auto window = world.passable_window(spec, w.x0, w.z0, w.x1, w.z1);
      const std::int32_t cx0 = std::clamp(w.x0, 0, 37);
      const std::int32_t cx1 = std::clamp(w.x1, cx0, 37);
      const std::int32_t cz0 = std::clamp(w.z0, 0, 31);
      const std::int32_t cz1 = std::clamp(w.z1, cz0, 31);
      ASSERT_EQ(window.size(), static_cast<std::size_t>((cx1 - cx0) * (cz1 - cz0)));
      std::size_t k = 0;
      std::size_t open = 0;
      for (std::int32_t z = cz0; z < cz1; ++z) {
        for (std::int32_t x = cx0; x < cx1; ++x, ++k) {
          EXPECT_EQ(window[k] != 0, world.passable(spec, {x, z}))
              << spec.footprint_x << "x" << spec.footprint_z << " at " << x << "," << z;
          open += window[k];
        }
      }
      if (w.x0 == 0 && w.x1 == 37) {
        EXPECT_GT(open, 10u) << "the fixture should leave room to stand";
      }
    }
  }
}

TEST(OccupancyTest, PlacementErrorsInTheirOrder) {
  // Sea level 20: '.' dry ground at 40, '~' water 10 deep; heights are set below where a case
  // needs its own depth or slope.
  auto map = ascii_map({
      "......~~",
      ".X......",
      "........",
      "........",
  });
  map.heights[0 * 8 + 6] = 15;  // depth 5
  map.heights[0 * 8 + 7] = 11;  // depth 9
  // (3,2): corners 40, 52, 40, 40 -> slope 12; (4,3): corners 40, 40, ... 53 at (5,3) -> 13.
  map.heights[2 * 8 + 4] = 52;
  map.heights[3 * 8 + 5] = 53;
  World world(map);
  world.occupy_yard(1, 2, 3, 1, 1, std::vector<std::uint8_t>{0}, std::vector<std::uint8_t>{1}, false);
  world.occupy(OccupantKind::Unit, 4, 0, 2, 1, 1);
  world.occupy(OccupantKind::Feature, 5, 0, 3, 1, 1);
  world.mark_geo(6, 2, 1, 1);
  world.ore[3 * 8 + 7] = 50;

  const PlacementRule plain{1, 1, -10000.0, 30.0, false, 0};
  const PlacementRule shallow{1, 1, 0.0, 3.0, false, 0};
  const PlacementRule water_only{1, 1, 8.0, 0.0, false, 0};
  const PlacementRule geo{2, 2, -10000.0, 0.0, true, 0};
  const PlacementRule extractor{2, 1, -10000.0, 0.0, false, 3};
  struct Case {
    std::string name;
    PlacementRule rule;
    std::int32_t max_slope;
    Cell cell;
    std::optional<PlacementError> want;
  };
  const std::vector<Case> cases = {
      {"outside", plain, 255, {-1, 0}, PlacementError::OutOfBounds},
      {"void", plain, 255, {1, 1}, PlacementError::OutOfBounds},
      {"a yard cell free while closed", plain, 255, {2, 3}, PlacementError::Occupied},
      {"a unit", plain, 255, {0, 2}, PlacementError::Occupied},
      {"a feature", plain, 255, {0, 3}, PlacementError::Feature},
      {"depth 5 for max depth 3", shallow, 255, {6, 0}, PlacementError::TooDeep},
      {"a water-only type at depth 5", water_only, 255, {6, 0}, PlacementError::NeedsWater},
      {"a water-only type at depth 9: its max depth is not tested", water_only, 255, {7, 0}, std::nullopt},
      {"a water-only type on land", water_only, 255, {2, 0}, PlacementError::NeedsWater},
      {"slope 12, max 12", plain, 12, {3, 2}, std::nullopt},
      {"slope 13, max 12", plain, 12, {4, 3}, PlacementError::TooSteep},
      {"water cells have no slope test", plain, 0, {6, 0}, std::nullopt},
      {"rows first: the unit of row 2 before the feature of row 3",
       PlacementRule{2, 2, -10000.0, 30.0, false, 0},
       255,
       {0, 2},
       PlacementError::Occupied},
      {"vent under the footprint", geo, 255, {5, 1}, std::nullopt},
      {"no vent", geo, 255, {3, 0}, PlacementError::NeedsGeothermal},
      {"ore under the extractor", extractor, 255, {6, 3}, std::nullopt},
      {"no ore", extractor, 255, {4, 2}, PlacementError::NeedsMetal},
      {"empty footprint of a vent type",
       PlacementRule{0, 2, -10000.0, 0.0, true, 0},
       255,
       {-9, -9},
       PlacementError::NeedsGeothermal},
      {"empty footprint of an extractor",
       PlacementRule{2, 0, -10000.0, 0.0, false, 1},
       255,
       {-9, -9},
       PlacementError::NeedsMetal},
      {"empty footprint", PlacementRule{0, 0, -10000.0, 0.0, false, 0}, 255, {-9, -9}, std::nullopt},
      {"sticking out", PlacementRule{3, 1, -10000.0, 30.0, false, 0}, 255, {6, 2}, PlacementError::OutOfBounds},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(world.placement_error(c.rule, c.max_slope, c.cell), c.want) << c.name;
  }
  world.ore_floor = 100;  // on such maps extractors stand anywhere
  EXPECT_EQ(world.placement_error(extractor, 255, {4, 2}), std::nullopt);
  EXPECT_EQ(debug_name(PlacementError::OutOfBounds), "OutOfBounds");
  EXPECT_EQ(debug_name(PlacementError::NeedsMetal), "NeedsMetal");
  EXPECT_EQ(static_cast<int>(PlacementError::TooSteep), 5);
}

}  // namespace
}  // namespace zarn_sim::world
