#include "zarn_sim/features.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace zarn_sim::features {
namespace {

struct Spot {
  FxVec3 position;
  bool present = true;
};

Spot spot(std::int64_t x, std::int64_t z, bool present = true) {
  return Spot{{Fx::from_int(x), Fx(), Fx::from_int(z)}, present};
}

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

TEST(FeatureGridTest, BucketsClampAndQueriesListCandidates) {
  const FeatureGrid empty = FeatureGrid::for_map(40, 24);  // 11 x 7 buckets of 64 units
  EXPECT_EQ(empty.cols(), 11u);
  EXPECT_EQ(empty.rows(), 7u);
  EXPECT_EQ(empty.bucket_of(point(-10, -10)), 0u);
  EXPECT_EQ(empty.bucket_of(point(64 * 11, 5)), 10u);
  EXPECT_EQ(empty.bucket_of(point(130, 64 * 7 + 900)), 2u + 6 * 11);
  EXPECT_EQ(empty.bucket_of(point(63, 64)), 0u + 1 * 11);

  std::vector<Spot> list = {spot(10, 10),  spot(70, 10), spot(10, 10, false), spot(300, 200),
                            spot(-50, 20), spot(65, 70), spot(700, 440)};
  FeatureGrid grid = FeatureGrid::for_map(40, 24);
  grid.sort(list);
  EXPECT_EQ(grid.known(), 7u);
  EXPECT_EQ(grid.items().size(), 6u) << "the removed feature is left out";
  std::vector<std::uint32_t> out = {99};
  grid.near(point(20, 20), Fx::from_int(10), out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 4}));
  grid.near(point(60, 60), Fx::from_int(10), out);  // buckets (0..1, 0..1)
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 1, 4, 5}));
  grid.near(point(300, 200), Fx::from_int(0), out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{3}));
  // A square covering the whole grid lists every index below `known`, present or not.
  grid.near(point(300, 200), Fx::from_int(2000), out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}));
  grid.near(point(0, 0), Fx::from_raw(INT64_MAX), out);
  EXPECT_EQ(out.size(), 7u) << "saturating bounds";
}

TEST(FeatureGridTest, AdditionsWaitUntilThe257th) {
  std::vector<Spot> list = {spot(10, 10), spot(200, 200, false)};
  FeatureGrid grid = FeatureGrid::for_map(64, 64);
  grid.sort(list);
  grid.add(5, list);  // past the list: ignored
  EXPECT_TRUE(grid.pending().empty());
  EXPECT_EQ(grid.known(), 2u);
  for (std::int64_t i = 0; i < 256; ++i) {
    list.push_back(spot(100 + i, 300));
    grid.add(list.size() - 1, list);
  }
  EXPECT_EQ(grid.pending().size(), 256u);
  EXPECT_EQ(grid.known(), 258u);
  EXPECT_EQ(grid.items(), (std::vector<std::uint32_t>{0}));
  std::vector<std::uint32_t> out;
  grid.near(point(100, 300), Fx::from_int(1), out);  // buckets of x 99..101: columns 1
  std::vector<std::uint32_t> want(256 - 28);
  std::iota(want.begin(), want.end(), 2);  // x 100 ... 127 lie in column 1, 128 on in column 2
  want.resize(28);
  EXPECT_EQ(out, want);

  list[0].present = false;
  list.push_back(spot(5, 5));
  grid.add(list.size() - 1, list);  // the 257th: a rebuild from the list
  EXPECT_TRUE(grid.pending().empty());
  EXPECT_EQ(grid.known(), 259u);
  EXPECT_EQ(grid.items().size(), 257u) << "the live features only";
  grid.near(point(5, 5), Fx::from_int(1), out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{258}));
}

TEST(FeatureGridTest, EveryPresentFeatureInReachIsACandidate) {
  std::vector<Spot> list;
  std::uint64_t state = 5;
  const auto draw = [&](std::uint64_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::int64_t>((state >> 20) % n);
  };
  for (int i = 0; i < 600; ++i) list.push_back(spot(draw(17 * 64), draw(14 * 64), draw(5) != 0));
  FeatureGrid grid = FeatureGrid::for_map(64, 52);
  grid.sort(std::vector(list.begin(), list.begin() + 450));
  for (std::size_t i = 450; i < list.size(); ++i) grid.add(i, list);  // pending
  std::vector<std::uint32_t> out;
  for (int q = 0; q < 200; ++q) {
    const FxVec3 p = point(draw(1000), draw(800));
    const std::int64_t r = draw(150);
    grid.near(p, Fx::from_int(r), out);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      if (!list[i].present) continue;
      const std::int64_t dx = list[i].position.x.floor() - p.x.floor();
      const std::int64_t dz = list[i].position.z.floor() - p.z.floor();
      if (dx * dx + dz * dz <= r * r) {
        EXPECT_TRUE(std::binary_search(out.begin(), out.end(), i)) << q << ": feature " << i;
      }
      if (std::abs(dx) > r + 64 || std::abs(dz) > r + 64) {
        EXPECT_FALSE(std::binary_search(out.begin(), out.end(), i)) << q << ": far feature " << i;
      }
    }
  }
}

}  // namespace
}  // namespace zarn_sim::features
