#include "zarn_sim/world.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace zarn_sim::world {
namespace {

using testing::ascii_map;
using testing::terrain_map;

constexpr std::int64_t kOne = 65536;

Fx units(std::int64_t n) { return Fx::from_int(n); }

MoveSpec ground(std::uint32_t fx, std::uint32_t fz, std::int32_t max_slope = 20, std::int32_t max_depth = 5) {
  return MoveSpec{fx, fz, max_slope, max_depth, -kAnyDepth, false};
}
MoveSpec hover(std::uint32_t fx, std::uint32_t fz, std::int32_t max_slope = 20) {
  return MoveSpec{fx, fz, max_slope, kAnyDepth, -kAnyDepth, true};
}
MoveSpec ship(std::uint32_t fx, std::uint32_t fz, std::int32_t min_depth = 1) {
  return MoveSpec{fx, fz, 20, kAnyDepth, min_depth, false};
}

TEST(WorldTest, HeightIsSplitAlongEachCellsDiagonal) {
  auto map = ascii_map({"..", ".."});
  map.heights = {0, 32, 0, 32};
  const World world(map);
  for (const std::int64_t z : {0, 3, 8, 15}) {
    EXPECT_EQ(world.height_at(units(8), units(z)), units(16)) << z;
  }
  EXPECT_EQ(world.height_at(units(-100), units(-100)), units(0));

  // Corners A (0,0), B (1,0), C (0,1), D (1,1) of one cell; each triangle is the plane through
  // its three corners: A, C, D above the diagonal (x < z), A, B, D on and below it.
  map.heights = {10, 74, 42, 200};
  const World slanted(map);
  const double a = 10, b = 74, c = 42, d = 200;
  for (int uz = 0; uz < 16; uz += 3) {
    for (int ux = 0; ux < 16; ux += 2) {
      const double fx = ux / 16.0;
      const double fz = uz / 16.0;
      const double want = ux < uz ? a + fz * (c - a) + fx * (d - c) : a + fx * (b - a) + fz * (d - b);
      EXPECT_EQ(slanted.height_at(units(ux), units(uz)).raw(), static_cast<std::int64_t>(want * kOne))
          << ux << "," << uz;
    }
  }
  // Beyond the last row and column the edge cells repeat, with the fraction still taken.
  EXPECT_EQ(slanted.height_at(units(24), units(8)), slanted.height_at(units(16 + 8), units(8)));
  EXPECT_EQ(slanted.height_at(units(1000), units(1000)), units(200));
}

TEST(WorldTest, SlopesDepthsVoidCellsAndMarks) {
  const World world(ascii_map({
      "....",
      ".^.#",
      "X.~.",
  }));
  EXPECT_EQ(world.sea_level(), units(testing::kAsciiSeaLevel));
  // Cell (0,0)'s corners include the hill at (1,1); cell (2,2)'s corners are water and ground.
  EXPECT_EQ(world.slope(0, 0), 60);
  EXPECT_EQ(world.slope(1, 1), 90);  // hill 100 down to the water at 10
  EXPECT_EQ(world.slope(2, 0), 0);
  EXPECT_EQ(world.slope(2, 2), 30);
  EXPECT_EQ(world.slope(3, 1), kBlockedSlope);  // marked impassable, flat or not
  EXPECT_EQ(world.slope(-1, 0), kBlockedSlope);
  EXPECT_EQ(world.slope(0, 3), kBlockedSlope);
  EXPECT_EQ(world.void_cells()[8], 1);
  EXPECT_EQ(std::accumulate(world.void_cells().begin(), world.void_cells().end(), 0), 1);
  EXPECT_EQ(world.cell_depth(2, 2), 10);
  EXPECT_EQ(world.cell_depth(0, 0), -20);
  EXPECT_EQ(world.cell_depth(-5, 99), world.cell_depth(0, 2));  // clamped into the map
}

TEST(WorldTest, MoveSpecOfATypeAndItsClass) {
  const std::vector<zarn_data::MoveClass> classes = {
      zarn_data::MoveClass{"TANK", 12.0, -10000.0, 17.9, 255.0, 2, 2},
      zarn_data::MoveClass{"BOAT", 0.0, 3.0, std::nan(""), 255.0, 3, 3},
  };
  struct Case {
    std::string name;
    MoveValues values;
    MoveSpec want;
  };
  const std::vector<Case> cases = {
      {"ground with a class", {1, 2, 2, 0, 40.0, 99.0, -3.0, Fx()}, {2, 2, 17, 12, -kAnyDepth, false}},
      {"ground with its own values (class index past the list)",
       {1, 1, 3, 7, 25.5, 4.9, -3.0, Fx()},
       {1, 3, 25, 4, -kAnyDepth, false}},
      {"hover", {2, 3, 3, std::nullopt, 1e30, 7.0, 0.0, Fx()}, {3, 3, INT32_MAX, kAnyDepth, -kAnyDepth, true}},
      {"ship without a depth limit, waterline rounded up",
       {3, 4, 4, 1, 10.0, 6.0, 0.0, Fx::from_raw(5 * kOne + 1)},
       {4, 4, 0, kAnyDepth, 6, false}},
      {"ship needs one unit of water at least",
       {3, 2, 2, std::nullopt, 10.0, 30.0, -5.0, Fx()},
       {2, 2, 10, 30, 1, false}},
      {"ship with a deep min water depth",
       {3, 2, 2, std::nullopt, 10.0, 30.0, 8.7, Fx::from_raw(2 * kOne)},
       {2, 2, 10, 30, 8, false}},
      {"aircraft", {4, 2, 2, std::nullopt, 10.0, -1e30, 0.0, Fx()}, {2, 2, 10, INT32_MIN, -kAnyDepth, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MoveSpec::from_values(c.values, classes), c.want) << c.name;
  }
}

TEST(WorldTest, MoveSpecOfACompiledType) {
  testing::UnitData data;
  data.move_class(zarn_data::MoveClass{"TANK", 12.0, -10000.0, 17.9, 255.0, 2, 2});
  data.unit("unitname=tank; canmove=1; maxvelocity=1; movementclass=tank; footprintx=2; footprintz=3;");
  data.unit("unitname=boat; canmove=1; maxvelocity=1; minwaterdepth=3; maxwaterdepth=30; waterline=5.5;");
  data.unit("unitname=hover; canmove=1; maxvelocity=1; canhover=1; maxslope=9;");
  const auto types = data.compile();
  const auto& classes = data.data().move_classes;
  EXPECT_EQ(MoveSpec::for_type(types.types[0], classes), (MoveSpec{2, 3, 17, 12, -kAnyDepth, false}));
  EXPECT_EQ(MoveSpec::for_type(types.types[1], classes), (MoveSpec{1, 1, 255, 30, 6, false}));
  EXPECT_EQ(MoveSpec::for_type(types.types[2], classes), (MoveSpec{1, 1, 9, kAnyDepth, -kAnyDepth, true}));
}

TEST(WorldTest, TerrainMaskRules) {
  // Row 0: flat ground, a hill, shallow water, deep water, a void cell; row 1 the same marked
  // impassable where the map has a mark (set below on water too).
  auto map = ascii_map({
      "..^.~_X.",
      "#.....~_",
  });
  map.marks[1 * 8 + 6] = 1;  // shallow water marked
  map.marks[1 * 8 + 7] = 1;  // deep water marked
  World world(map);
  struct Case {
    std::string name;
    MoveSpec spec;
    std::vector<Cell> pass;
    std::vector<Cell> fail;
  };
  const std::vector<Case> cases = {
      {"ground", ground(1, 1, 20, 5), {{0, 0}, {1, 1}}, {{1, 0}, {2, 0}, {4, 0}, {5, 0}, {6, 0}, {0, 1}}},
      {"ground may wade", ground(1, 1, 40, 10), {{4, 0}}, {{5, 0}, {6, 1}}},
      {"hover passes water whatever its slope, never a void",
       hover(1, 1),
       {{0, 0}, {4, 0}, {5, 0}, {6, 1}, {7, 1}},
       {{0, 1}, {6, 0}, {2, 0}}},
      {"ship needs depth and ignores the slope", ship(1, 1), {{4, 0}, {5, 0}, {6, 1}, {7, 1}}, {{0, 0}, {3, 0}}},
      {"deep-water ship", ship(1, 1, 15), {{5, 0}, {7, 1}}, {{4, 0}, {6, 1}}},
  };
  std::vector<MoveSpec> specs;
  for (const auto& c : cases) specs.push_back(c.spec);
  world.prepare_all(specs);
  for (const auto& c : cases) {
    for (const Cell cell : c.pass) {
      EXPECT_TRUE(world.terrain_passable(c.spec, cell)) << c.name << " " << cell.x << "," << cell.z;
    }
    for (const Cell cell : c.fail) {
      EXPECT_FALSE(world.terrain_passable(c.spec, cell)) << c.name << " " << cell.x << "," << cell.z;
    }
  }
  EXPECT_FALSE(world.terrain_passable(ground(1, 1, 99, 99), {0, 0})) << "a key never prepared";
}

// ---- Footprints and regions against brute force ------------------------------------------------

bool terrain_cell(const zarn_formats::tnt::TntMap& map, const World& world, const MoveSpec& s, std::int64_t x,
                  std::int64_t z) {
  if (x < 0 || z < 0 || x >= map.width || z >= map.height) return false;
  const std::size_t i = z * map.width + x;
  if (map.features[i] == 0xFFFC) return false;
  const int depth = map.sea_level - map.heights[i];
  if (depth < s.min_depth || depth > s.max_depth) return false;
  const int slope = world.slope(static_cast<std::int32_t>(x), static_cast<std::int32_t>(z));
  if (s.hover) return depth > 0 || slope <= s.max_slope;
  return s.min_depth > 0 || slope <= s.max_slope;
}

std::vector<std::uint8_t> brute_footprints(const zarn_formats::tnt::TntMap& map, const World& world,
                                           const MoveSpec& s) {
  std::vector<std::uint8_t> result(map.heights.size());
  for (std::int64_t z = 0; z < map.height; ++z) {
    for (std::int64_t x = 0; x < map.width; ++x) {
      bool ok = true;
      for (std::int64_t dz = 0; dz < s.footprint_z; ++dz) {
        for (std::int64_t dx = 0; dx < s.footprint_x; ++dx) {
          ok = ok && terrain_cell(map, world, s, x - s.footprint_x / 2 + dx, z - s.footprint_z / 2 + dz);
        }
      }
      result[z * map.width + x] = ok ? 1 : 0;
    }
  }
  return result;
}

// Regions by union-find, numbered by each region's first cell in index order.
std::vector<std::uint32_t> brute_labels(const std::vector<std::uint8_t>& pass, std::int64_t w, std::int64_t h) {
  std::vector<std::size_t> parent(pass.size());
  std::iota(parent.begin(), parent.end(), 0);
  const auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  const auto ok = [&](std::int64_t x, std::int64_t z) { return x >= 0 && z >= 0 && x < w && z < h && pass[z * w + x]; };
  for (std::int64_t z = 0; z < h; ++z) {
    for (std::int64_t x = 0; x < w; ++x) {
      if (!ok(x, z)) continue;
      for (const auto& [dx, dz] : {std::pair{1, 0}, {0, 1}, {1, 1}, {-1, 1}}) {
        if (!ok(x + dx, z + dz)) continue;
        if (dx != 0 && dz != 0 && !(ok(x + dx, z) && ok(x, z + dz))) continue;
        parent[root(z * w + x)] = root((z + dz) * w + x + dx);
      }
    }
  }
  std::vector<std::uint32_t> labels(pass.size(), 0);
  std::vector<std::uint32_t> by_root(pass.size(), 0);
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < pass.size(); ++i) {
    if (!pass[i]) continue;
    std::uint32_t& label = by_root[root(i)];
    if (label == 0) label = ++next;
    labels[i] = label;
  }
  return labels;
}

TEST(WorldTest, FootprintMasksAndRegionsEqualBruteForce) {
  const std::vector<MoveSpec> specs = {ground(1, 1), ground(2, 2), ground(3, 2, 12), ground(5, 4, 30, 10),
                                       hover(4, 4),  ship(3, 2),   ship(1, 5, 9),    ground(2, 2)};
  int fragmented = 0;
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    const auto map = terrain_map(41, 29, seed);
    World world(map);
    world.prepare_all(specs);
    for (const MoveSpec& s : specs) {
      const std::string name = std::to_string(seed) + ": " + std::to_string(s.footprint_x) + "x" +
                               std::to_string(s.footprint_z) + " slope " + std::to_string(s.max_slope) + " depth " +
                               std::to_string(s.min_depth) + ".." + std::to_string(s.max_depth);
      const auto pass = brute_footprints(map, world, s);
      const auto labels = brute_labels(pass, map.width, map.height);
      ASSERT_NE(world.components_of(s), nullptr) << name;
      EXPECT_EQ(*world.components_of(s), labels) << name;
      const CellBits* mask = world.footprint_mask(s);
      ASSERT_NE(mask, nullptr) << name;
      std::vector<std::uint64_t> sizes(*std::max_element(labels.begin(), labels.end()) + 1, 0);
      for (std::size_t i = 0; i < pass.size(); ++i) {
        EXPECT_EQ(mask->test(i), pass[i] != 0) << name << " cell " << i;
        ++sizes[labels[i]];
      }
      EXPECT_EQ(world.region_sizes(s), sizes) << name;
      if (sizes.size() > 2) ++fragmented;
    }
  }
  EXPECT_GT(fragmented, 12) << "the fixtures should mostly hold several regions";
}

TEST(WorldTest, RegionEdgeCases) {
  World world(ascii_map({
      "..#...",
      "..#...",
      "##.###",
      "..#...",
  }));
  const MoveSpec one = ground(1, 1);
  const MoveSpec two = ground(2, 2);
  const MoveSpec none = ground(1, 1, 20, -30);  // no cell is dry enough... nothing passes
  world.prepare_all(std::vector{one, two, none, one});
  // (1,1) and (2,2) touch at a corner only, with both side cells blocked: separate regions.
  EXPECT_NE(world.component(one, {1, 1}), world.component(one, {2, 2}));
  EXPECT_EQ(world.component(one, {0, 0}), 1u);
  EXPECT_EQ(world.component(one, {3, 0}), 2u);
  EXPECT_EQ(world.component(one, {2, 2}), 3u);
  EXPECT_EQ(world.component(one, {2, 0}), 0u);
  EXPECT_EQ(world.component(one, {-1, 0}), 0u);
  EXPECT_EQ(world.component(MoveSpec{9, 9, 1, 1, 1, false}, {0, 0}), 0u) << "unprepared";
  // A 2x2 footprint anchored on (x, z) covers x-1..x, z-1..z: column 0 and row 0 never pass.
  for (std::int32_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(world.passable(two, {0, i}));
    EXPECT_FALSE(world.passable(two, {i, 0}));
  }
  EXPECT_TRUE(world.passable(two, {1, 1}));
  EXPECT_TRUE(world.passable(two, {4, 1}));
  EXPECT_EQ(world.region_sizes(none), std::vector<std::uint64_t>{24});
  const MoveSpec huge{UINT32_MAX, UINT32_MAX, 20, 5, -kAnyDepth, false};  // fits nowhere, quickly
  world.prepare_all(std::vector{huge});
  EXPECT_EQ(world.region_sizes(huge), std::vector<std::uint64_t>{24});
  EXPECT_FALSE(world.terrain_passable(huge, {3, 2}));
  EXPECT_TRUE(world.region_sizes(MoveSpec{9, 9, 1, 1, 1, false}).empty());
}

TEST(WorldTest, RingQueriesStopAtTheFirstRingWithAHit) {
  // From (0,0): (3,3) is the only cell of ring 3; (4,0) lies in ring 4 but nearer by Euclid. The
  // two are one region through cells of rings 4 and 5.
  World world(ascii_map({
      "####..#",
      "#####.#",
      "#####.#",
      "###...#",
      "#######",
  }));
  const MoveSpec one = ground(1, 1);
  world.prepare_all(std::vector{one});
  const std::uint32_t label = world.component(one, {3, 3});
  ASSERT_NE(label, 0u);
  ASSERT_EQ(world.component(one, {4, 0}), label);
  EXPECT_EQ(world.nearest_in_component(one, label, {0, 0}, 10), (Cell{3, 3}));
  EXPECT_EQ(world.nearest_in_component(one, label, {0, 0}, 2), std::nullopt);
  EXPECT_EQ(world.nearest_in_component(one, label + 1, {0, 0}, 10), std::nullopt);
  EXPECT_EQ(world.nearest_in_component(one, label, {-40, -40}, 1000), (Cell{3, 3})) << "a centre outside the map";
  EXPECT_TRUE(world.region_within(one, label, {0, 0}, 3));
  EXPECT_FALSE(world.region_within(one, label, {0, 0}, 2));
  EXPECT_FALSE(world.region_within(one, label, {0, 0}, -1));
  EXPECT_TRUE(world.region_within(one, label, {-5, 3}, 8));
  EXPECT_FALSE(world.region_within(one, label, {-5, 3}, 7));
  EXPECT_FALSE(world.region_within(MoveSpec{9, 9, 1, 1, 1, false}, label, {3, 3}, 5)) << "unprepared";
}

TEST(WorldTest, NearestInComponentTieBreaks) {
  // Around (4,4) ring 2 holds (2,3), (3,2), (5,2) and (6,5), all at squared distance 5; rings 3
  // and 4 join them into one region. The least x wins, then the least z.
  auto map = ascii_map({
      ".........",
      ".........",
      "..#.#.#..",
      "...####..",
      "..#####..",
      "..####...",
      "..#####..",
      ".........",
      ".........",
  });
  const MoveSpec one = ground(1, 1);
  for (const Cell want : {Cell{2, 3}, Cell{3, 2}, Cell{5, 2}, Cell{6, 5}}) {
    World world(map);
    world.prepare_all(std::vector{one});
    EXPECT_EQ(world.nearest_in_component(one, world.component(one, {0, 0}), {4, 4}, 4), want);
    map.marks[want.z * 9 + want.x] = 1;  // the next round finds the next one
  }
  World world(map);
  world.prepare_all(std::vector{one});
  EXPECT_EQ(world.nearest_in_component(one, world.component(one, {0, 0}), {4, 4}, 4), (Cell{1, 4})) << "ring 3";
}

TEST(WorldTest, AnchorsAndPositionsAreInverse) {
  auto map = ascii_map({"......", "......", "......", "......", "......"});
  for (std::size_t i = 0; i < map.heights.size(); ++i) map.heights[i] = static_cast<std::uint8_t>(i * 37 % 90);
  const World world(map);
  const auto brute_top = [&](std::int64_t x0, std::int64_t z0, std::int64_t w, std::int64_t h) {
    std::int64_t top = 0;
    for (std::int64_t z = z0; z <= z0 + h; ++z) {
      for (std::int64_t x = x0; x <= x0 + w; ++x) {
        const std::int64_t cx = std::clamp<std::int64_t>(x, 0, 5);
        const std::int64_t cz = std::clamp<std::int64_t>(z, 0, 4);
        top = std::max<std::int64_t>(top, map.heights[cz * 6 + cx]);
      }
    }
    return units(top);
  };
  for (const std::uint32_t fx : {1u, 2u, 3u, 4u}) {
    for (const std::uint32_t fz : {1u, 2u, 5u}) {
      for (const Cell anchor : {Cell{0, 0}, Cell{2, 3}, Cell{5, 4}, Cell{-3, 7}}) {
        const FxVec3 pos = world.anchor_to_pos(anchor, fx, fz);
        const std::int64_t x0 = std::int64_t{anchor.x} - fx / 2;
        const std::int64_t z0 = std::int64_t{anchor.z} - fz / 2;
        EXPECT_EQ(pos.x, units(16 * x0 + 8 * fx));
        EXPECT_EQ(pos.z, units(16 * z0 + 8 * fz));
        EXPECT_EQ(pos.y, brute_top(x0, z0, fx, fz));
        EXPECT_EQ(World::pos_to_anchor(pos, fx, fz), anchor) << fx << "x" << fz;
        // The footprint's corner snaps to the grid: from half a unit below the centre to just
        // under 15.5 units above it the anchor stays.
        const Fx below = Fx::from_raw(kOne / 2);
        const Fx above = Fx::from_raw(15 * kOne + kOne / 2 - 1);
        EXPECT_EQ(World::pos_to_anchor({pos.x - below, pos.y, pos.z + above}, fx, fz), anchor);
        EXPECT_NE(World::pos_to_anchor({pos.x - below - Fx::from_raw(1), pos.y, pos.z}, fx, fz), anchor);
      }
    }
  }
  // Whole units round half up before the division by 16 (toward minus infinity).
  struct Case {
    std::int64_t raw_x;
    std::int32_t want;
  };
  for (const Case c : {Case{(8 + 15) * kOne + kOne / 2, 1}, Case{(8 + 15) * kOne + kOne / 2 - 1, 0},
                       Case{8 * kOne - kOne / 2, 0}, Case{8 * kOne - kOne / 2 - 1, -1}}) {
    EXPECT_EQ(World::pos_to_anchor({Fx::from_raw(c.raw_x), Fx(), Fx()}, 1, 1).x, c.want) << c.raw_x;
  }
  EXPECT_EQ(world.footprint_top(2, 2, -1, 3), units(map.heights[2 * 6 + 2])) << "a negative size: the corner only";
  EXPECT_EQ(world.footprint_top(-9, -9, 40, 40), brute_top(0, 0, 5, 4));
}

TEST(WorldTest, PreparingIsPooledCopiesShareAndVentsAreCopiedOnWrite) {
  const auto map = terrain_map(64, 48, 7);
  std::vector<MoveSpec> specs;
  for (std::uint32_t f = 1; f <= 4; ++f) {
    specs.push_back(ground(f, f));
    specs.push_back(hover(f, f + 1));
    specs.push_back(ship(f + 1, f));
  }
  World pooled(map);
  pooled.prepare_all(specs);
  World serial(map);
  tbb::task_arena one_thread(1);
  one_thread.execute([&] { serial.prepare_all(specs); });
  for (const MoveSpec& s : specs) {
    EXPECT_EQ(*pooled.components_of(s), *serial.components_of(s));
    EXPECT_EQ(*pooled.footprint_mask(s), *serial.footprint_mask(s));
  }

  // Prepared specs are skipped; a new spec joins; copies share what is prepared.
  const auto* before = pooled.components_of(specs[0]);
  pooled.prepare_all(std::vector{specs[0], ground(7, 7)});
  EXPECT_EQ(pooled.components_of(specs[0]), before);
  EXPECT_NE(pooled.components_of(ground(7, 7)), nullptr);
  World copy = pooled;
  EXPECT_EQ(copy.components_of(specs[0]), before);
  EXPECT_EQ(copy.heights().data(), pooled.heights().data());

  copy.mark_geo(-1, 46, 3, 5);
  EXPECT_EQ(std::accumulate(pooled.vents().begin(), pooled.vents().end(), 0), 0);
  EXPECT_EQ(std::accumulate(copy.vents().begin(), copy.vents().end(), 0), 4);
  EXPECT_EQ(copy.vents()[47 * 64 + 1], 1);
}

TEST(WorldTest, OreUnder) {
  World world(ascii_map({"....", "....", "...."}));
  world.ore[2 * 4 + 3] = 7;
  world.ore_floor = 6;
  EXPECT_TRUE(world.ore_under(2, 1, 5, 5));
  EXPECT_FALSE(world.ore_under(0, 0, 3, 3));
  EXPECT_FALSE(world.ore_under(3, 2, 0, 1));
  world.ore_floor = 7;
  EXPECT_FALSE(world.ore_under(0, 0, 4, 3));
}

}  // namespace
}  // namespace zarn_sim::world
