#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::world {
namespace {

constexpr std::int64_t kOne = 65536;
const MoveSpec kOneCell{1, 1, 25, 5, -kAnyDepth, false};

FxVec3 at(double x, double z) {
  return {Fx::from_raw(static_cast<std::int64_t>(x * kOne)), Fx(), Fx::from_raw(static_cast<std::int64_t>(z * kOne))};
}

// a / b with b > 0, compared exactly.
struct Fraction {
  __int128 num;
  __int128 den;
};
bool less(Fraction a, Fraction b) { return a.num * b.den < b.num * a.den; }

// Whether the segment from p to q (raw `Fx`) passes through the open interior of cell (cx, cz):
// the open t-intervals in which each axis lies inside the cell overlap inside [0, 1].
bool crosses_interior(std::int64_t px, std::int64_t pz, std::int64_t qx, std::int64_t qz, std::int64_t cx,
                      std::int64_t cz) {
  const std::int64_t side = std::int64_t{16} * kOne;
  Fraction low{0, 1};
  Fraction high{1, 1};
  const auto clip_axis = [&](std::int64_t p, std::int64_t q, std::int64_t lo, std::int64_t hi) {
    const std::int64_t d = q - p;
    if (d == 0) return p > lo && p < hi;
    const Fraction enter = d > 0 ? Fraction{lo - p, d} : Fraction{p - hi, -d};
    const Fraction leave = d > 0 ? Fraction{hi - p, d} : Fraction{p - lo, -d};
    if (less(low, enter)) low = enter;
    if (less(leave, high)) high = leave;
    return true;
  };
  return clip_axis(px, qx, cx * side, (cx + 1) * side) && clip_axis(pz, qz, cz * side, (cz + 1) * side) &&
         less(low, high);
}

TEST(SegmentTest, OpenExactlyWhenEveryCrossedCellIsOpen) {
  World world(testing::flat_map(24, 24));
  world.prepare_all(std::vector{kOneCell});
  std::uint64_t state = 17;
  const auto draw = [&](std::uint64_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 17) % n;
  };
  for (int i = 0; i < 110; ++i) {
    world.occupy(OccupantKind::Feature, 1, static_cast<std::int32_t>(draw(24)), static_cast<std::int32_t>(draw(24)), 1,
                 1);
  }
  int open = 0;
  int closed = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const std::int64_t span = 24 * 16 * kOne;
    const auto from_x = static_cast<std::int64_t>(draw(span));
    const auto from_z = static_cast<std::int64_t>(draw(span));
    const std::int64_t reach = (1 + static_cast<std::int64_t>(draw(5))) * 16 * kOne;
    const std::int64_t to_x =
        std::clamp<std::int64_t>(from_x + static_cast<std::int64_t>(draw(2 * reach)) - reach, 0, span - 1);
    const std::int64_t to_z =
        std::clamp<std::int64_t>(from_z + static_cast<std::int64_t>(draw(2 * reach)) - reach, 0, span - 1);
    const FxVec3 from{Fx::from_raw(from_x), Fx(), Fx::from_raw(from_z)};
    const FxVec3 to{Fx::from_raw(to_x), Fx(), Fx::from_raw(to_z)};
    // The walked segment runs between the corner points, 7.5 units below the positions.
    const std::int64_t shift = 8 * kOne - kOne / 2;
    const std::int64_t px = from_x - shift, pz = from_z - shift, qx = to_x - shift, qz = to_z - shift;
    const Cell a = World::pos_to_anchor(from, 1, 1);
    const Cell b = World::pos_to_anchor(to, 1, 1);
    bool want = world.passable(kOneCell, b);
    for (std::int32_t z = std::min(a.z, b.z); z <= std::max(a.z, b.z) && want; ++z) {
      for (std::int32_t x = std::min(a.x, b.x); x <= std::max(a.x, b.x) && want; ++x) {
        if (Cell{x, z} == a || !crosses_interior(px, pz, qx, qz, x, z)) continue;
        want = world.passable(kOneCell, {x, z});
      }
    }
    (want ? open : closed)++;
    ASSERT_EQ(world.ground_segment_open(kOneCell, from, to, std::nullopt, false), want)
        << from.debug() << " -> " << to.debug();
  }
  EXPECT_GT(open, 500);
  EXPECT_GT(closed, 500);
}

TEST(SegmentTest, CornersSameCellsAndEscapes) {
  // Through the corner point (16, 16) exactly, from cell (0,0) to cell (1,1).
  const FxVec3 from = at(15.5, 15.5);
  const FxVec3 to = at(31.5, 31.5);
  struct Case {
    std::string name;
    std::vector<std::string_view> rows;
    bool want;
  };
  const std::vector<Case> cases = {
      {"open", {"...", "...", "..."}, true},
      {"one side cell blocked", {".#.", "...", "..."}, true},
      {"the other side cell blocked", {"...", "#..", "..."}, true},
      {"both side cells blocked", {".#.", "#..", "..."}, false},
      {"the end blocked", {"...", ".#.", "..."}, false},
  };
  for (const auto& c : cases) {
    World world(testing::ascii_map({c.rows[0], c.rows[1], c.rows[2]}));
    world.prepare_all(std::vector{kOneCell});
    EXPECT_EQ(world.ground_segment_open(kOneCell, from, to, std::nullopt, false), c.want) << c.name;
  }

  World world(testing::flat_map(8, 8));
  world.prepare_all(std::vector{kOneCell});
  EXPECT_TRUE(world.ground_segment_open(kOneCell, at(40, 40), at(47, 47), std::nullopt, false)) << "one cell";
  world.occupy(OccupantKind::Feature, 4, 2, 2, 1, 1);
  EXPECT_FALSE(world.ground_segment_open(kOneCell, at(40, 40), at(47, 47), std::nullopt, false));
  EXPECT_FALSE(world.ground_segment_open(kOneCell, at(40, 40), at(300, 40), std::nullopt, false)) << "off the map";

  // A unit spawned inside its factory's closed yard walks out with escape; another structure's
  // cells stay closed.
  World yard(testing::flat_map(8, 8));
  yard.prepare_all(std::vector{kOneCell});
  yard.occupy_yard(3, 1, 1, 3, 3, {}, {}, false);
  yard.occupy_yard(9, 5, 1, 2, 2, {}, {}, false);
  const FxVec3 inside = at(2 * 16 + 8, 2 * 16 + 8);
  const FxVec3 south = at(2 * 16 + 8, 6 * 16 + 8);
  const FxVec3 east = at(7 * 16 + 8, 2 * 16 + 8);
  EXPECT_FALSE(yard.ground_segment_open(kOneCell, inside, south, std::nullopt, false));
  EXPECT_TRUE(yard.ground_segment_open(kOneCell, inside, south, std::nullopt, true));
  EXPECT_TRUE(yard.ground_segment_open(kOneCell, inside, south, 3u, false)) << "the factory's own slot";
  EXPECT_FALSE(yard.ground_segment_open(kOneCell, inside, east, std::nullopt, true)) << "through slot 9's cells";
  EXPECT_FALSE(yard.ground_segment_open(kOneCell, inside, inside + at(0, 16), std::nullopt, false));
  EXPECT_TRUE(yard.ground_segment_open(kOneCell, inside, inside, std::nullopt, true)) << "escape makes its cell open";
  // Escaping from a feature one stands in.
  yard.occupy(OccupantKind::Feature, 2, 0, 6, 2, 1);
  EXPECT_TRUE(yard.ground_segment_open(kOneCell, at(8, 104), at(40, 120), std::nullopt, true));
  EXPECT_FALSE(yard.ground_segment_open(kOneCell, at(8, 104), at(40, 120), std::nullopt, false));
}

TEST(LandingTest, SpreadSlopeClearanceAndWater) {
  // Flat ground at 40 (sea level 20); a 2 x 2 aircraft over cells (4..5, 4..5), grid points 4..6.
  const FxVec3 spot = at(80, 80);
  const LandingRule plain{false, 0, 2, 2, 0, 255};
  struct Case {
    std::string name;
    std::vector<std::pair<Cell, std::uint8_t>> heights;  // grid points changed
    LandingRule rule;
    std::optional<std::int64_t> want;
  };
  const LandingRule clear40{false, 0, 2, 2, 40, 255};
  const LandingRule steep3{false, 0, 2, 2, 0, 3};
  const LandingRule floats10{true, 10, 2, 2, 0, 255};
  const LandingRule floats9{true, 9, 2, 2, 0, 255};
  std::vector<std::pair<Cell, std::uint8_t>> water;
  for (std::int32_t z = 4; z <= 6; ++z) {
    for (std::int32_t x = 4; x <= 6; ++x) water.push_back({{x, z}, 10});
  }
  const std::vector<Case> cases = {
      {"flat", {}, plain, 40},
      {"one corner 6 higher", {{{6, 6}, 46}}, plain, 46},
      {"one corner 7 higher", {{{6, 6}, 47}}, plain, std::nullopt},
      {"a point in the clearance circle 7 above", {{{3, 5}, 47}}, clear40, std::nullopt},
      {"a point in the clearance circle 6 above", {{{3, 5}, 46}}, clear40, 40},
      {"on the circle's edge", {{{2, 5}, 90}}, clear40, std::nullopt},
      {"beyond the circle", {{{2, 3}, 90}}, clear40, 40},
      {"without clearance nothing around counts", {{{3, 5}, 90}}, plain, 40},
      {"a cell steeper than the rule", {{{5, 5}, 44}}, steep3, std::nullopt},
      {"a cell as steep as the rule", {{{5, 5}, 43}}, steep3, 43},
      {"water 10 deep, floating to 10", water, floats10, 20},
      {"water 10 deep, floating to 9", water, floats9, std::nullopt},
      {"water for a type that cannot float", water, plain, std::nullopt},
      {"one corner under water: the sea level spreads 20 from the ground", {{{4, 4}, 10}}, floats10, std::nullopt},
  };
  for (const auto& c : cases) {
    auto map = testing::flat_map(10, 10);
    for (const auto& [cell, h] : c.heights) map.heights[cell.z * 10 + cell.x] = h;
    const World world(map);
    const auto got = world.air_landing_height(spot, c.rule);
    EXPECT_EQ(got, c.want ? std::optional(Fx::from_int(*c.want)) : std::nullopt) << c.name;
  }

  auto map = testing::flat_map(10, 10);
  map.features[5 * 10 + 4] = zarn_formats::tnt::kFirstFeatureMarker;
  World world(map);
  EXPECT_EQ(world.air_landing_height(spot, plain), std::nullopt) << "a void cell";
  EXPECT_EQ(world.air_landing_height(at(80, 40), plain), Fx::from_int(40));
  world.occupy(OccupantKind::Unit, 1, 5, 2, 1, 1);
  EXPECT_EQ(world.air_landing_height(at(80, 40), plain), std::nullopt) << "an occupied cell";
  EXPECT_EQ(world.air_landing_height(at(168, 40), plain), std::nullopt) << "sticking out of the map";
  EXPECT_EQ(world.air_landing_height(at(-4, 40), plain), std::nullopt);
}

}  // namespace
}  // namespace zarn_sim::world
