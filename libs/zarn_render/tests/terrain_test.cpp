// Drawn heights: sampling over the mesh's triangles, picking, the store of drawn heights and
// relevelling under building pads.
#include "zarn_render/terrain.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "zarn_base/log.hpp"
#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/water.hpp"

namespace {

using namespace zarn_render::terrain;
using zarn_render::terrain_pads::Pad;
using zarn_render::testing::grid;
using zarn_render::testing::RecordingUploads;

// A field of drawn heights only (raw heights zero).
HeightField drawn_field_of(uint32_t width, uint32_t height, std::vector<float> drawn, float sea_level = 0.0F) {
  return HeightField{.raw = std::vector<uint8_t>(std::size_t{width} * height, 0),
                     .drawn = std::move(drawn),
                     .width = width,
                     .height = height,
                     .sea_level = sea_level};
}

// ---- Sampling ----

TEST(HeightFieldSample, FollowsTheMeshSplit) {
  struct Case {
    const char* name;
    std::array<float, 4> corners;  // h00, h10, h01, h11
    float tx;
    float tz;
    float expected;
  };
  const Case cases[] = {
      // Range 20 but |h10 - h01| = 20 is not below |h00 - h11| = 0: split stays along (0,0)-(1,1).
      {"0,20,0,0 below the diagonal", {0, 20, 0, 0}, 0.75F, 0.25F, 10.0F},
      {"0,20,0,0 above the diagonal", {0, 20, 0, 0}, 0.25F, 0.75F, 0.0F},
      // Range 20 and |0 - 0| < |0 - 20|: split flips to (1,0)-(0,1).
      {"0,0,0,20 far half", {0, 0, 0, 20}, 0.75F, 0.75F, 10.0F},
      {"0,0,0,20 near half", {0, 0, 0, 20}, 0.25F, 0.25F, 0.0F},
      // A range under 16 never flips.
      {"0,0,0,15", {0, 0, 0, 15}, 0.75F, 0.75F, 11.25F},
      {"flat", {7, 7, 7, 7}, 0.3F, 0.6F, 7.0F},
  };
  for (const Case& c : cases) {
    const HeightField field = drawn_field_of(2, 2, {c.corners[0], c.corners[1], c.corners[2], c.corners[3]});
    EXPECT_FLOAT_EQ(field.sample(16.0F * c.tx, 16.0F * c.tz), c.expected) << c.name;
  }
  EXPECT_FALSE(split_flipped(0, 20, 0, 0));
  EXPECT_TRUE(split_flipped(0, 0, 0, 20));
}

TEST(HeightFieldSample, ContinuesFlatOutsideTheMapAndFallsBackToRawHeights) {
  const HeightField field = drawn_field_of(8, 8, grid(8, 8, [](uint32_t x, uint32_t z) { return float(x * 3 + z * z); }));
  for (const float z : {0.0F, 13.0F, 40.5F, 111.0F}) {
    EXPECT_EQ(field.sample(-100.0F, z), field.sample(0.0F, z)) << z;
    EXPECT_EQ(field.sample(500.0F, z), field.sample(112.0F, z)) << z;
  }
  EXPECT_EQ(field.sample(16.0F * 3, -1e30F), field.sample(48.0F, 0.0F));

  // Without drawn heights the raw bytes are sampled.
  HeightField raw_only{.raw = {10, 20, 30, 40}, .drawn = {}, .width = 2, .height = 2};
  EXPECT_FLOAT_EQ(raw_only.sample(0.0F, 0.0F), 10.0F);
  EXPECT_FLOAT_EQ(raw_only.sample(16.0F, 16.0F), 40.0F);
  EXPECT_EQ(HeightField{}.sample(5.0F, 5.0F), 0.0F);
}

// ---- Picking ----

TEST(HeightFieldRaycast, FindsTheGroundWhereTheRayMeetsIt) {
  // A downward ray starts where it passes height 300: over ground at 400 it stops right there.
  const HeightField high = drawn_field_of(8, 8, std::vector<float>(64, 400.0F));
  const auto start = high.raycast({50.0F, 1000.0F, 60.0F}, {0.0F, -1.0F, 0.0F});
  ASSERT_TRUE(start.has_value());
  EXPECT_FLOAT_EQ((*start)[1], 300.0F);

  const HeightField flat = drawn_field_of(8, 8, std::vector<float>(64, 0.0F));
  const auto down = flat.raycast({50.0F, 1000.0F, 60.0F}, {0.0F, -1.0F, 0.0F});
  ASSERT_TRUE(down.has_value());
  EXPECT_FLOAT_EQ((*down)[0], 50.0F);
  EXPECT_NEAR((*down)[1], 0.0F, 4.0F / 65536.0F * 2);
  EXPECT_FLOAT_EQ((*down)[2], 60.0F);

  // A slanted ray over a plateau at 50 meets it where y = 50: t = 300, x = -100 + 300.
  const HeightField plateau = drawn_field_of(32, 32, std::vector<float>(1024, 50.0F));
  const auto slanted = plateau.raycast({-100.0F, 200.0F, 100.0F}, {1.0F, -0.5F, 0.0F});
  ASSERT_TRUE(slanted.has_value());
  EXPECT_NEAR((*slanted)[0], 200.0F, 0.01F);
  EXPECT_NEAR((*slanted)[1], 50.0F, 0.01F);

  // Upward rays never hit; rays falling past the map drop below -50 and give up.
  EXPECT_FALSE(flat.raycast({50.0F, 10.0F, 60.0F}, {0.0F, 1.0F, 0.0F}).has_value());
  EXPECT_FALSE(flat.raycast({-1000.0F, 100.0F, -1000.0F}, {0.0F, -1.0F, 0.0F}).has_value());
}

TEST(CameraGround, TheCameraKeepsAboveTheWaterSurfaceOfTheField) {
  // A sea bed at 0 under a sea level of 180: the eye keeps clear of the water, as over dry ground at 180.
  const HeightField sea = drawn_field_of(256, 256, std::vector<float>(256 * 256, 0.0F), 180.0F);
  const HeightField land = drawn_field_of(256, 256, std::vector<float>(256 * 256, 180.0F));
  zarn_render::camera::Camera over_sea = zarn_render::camera::Camera::first({800.0F, 600.0F});
  over_sea.target = {2048.0F, 0.0F, 2048.0F};
  over_sea.pitch = 0.1F;
  zarn_render::camera::Camera over_land = over_sea;
  over_sea.keep_above_ground(camera_ground(sea), 0.016F);
  over_land.keep_above_ground(camera_ground(land), 0.016F);
  EXPECT_GT(over_sea.lift, 0.0F);
  EXPECT_EQ(over_sea.lift, over_land.lift);
}

// ---- The store of drawn heights ----

TEST(DrawnStore, AnswersOnlyForTheSameMapSizeWithDrawnHeights) {
  DrawnStore store;
  EXPECT_FALSE(store.height(8, 8, 0, 0).has_value());
  EXPECT_EQ(store.field(8, 8), nullptr);

  store.set(drawn_field_of(8, 8, std::vector<float>(64, 12.5F)));
  EXPECT_EQ(store.height(8, 8, 20.0F, 30.0F), 12.5F);
  ASSERT_NE(store.field(8, 8), nullptr);
  EXPECT_FALSE(store.height(10, 8, 20.0F, 30.0F).has_value());
  EXPECT_FALSE(store.height(8, 10, 20.0F, 30.0F).has_value());
  EXPECT_EQ(store.field(10, 8), nullptr);

  store.set(HeightField{.raw = std::vector<uint8_t>(64, 3), .drawn = {}, .width = 8, .height = 8});
  EXPECT_FALSE(store.height(8, 8, 20.0F, 30.0F).has_value());
  EXPECT_EQ(store.field(8, 8), nullptr);

  // The process-wide store behaves the same.
  set_drawn(drawn_field_of(6, 4, std::vector<float>(24, 2.0F)));
  EXPECT_EQ(drawn_height(6, 4, 1.0F, 1.0F), 2.0F);
  EXPECT_FALSE(drawn_height(4, 6, 1.0F, 1.0F).has_value());
  EXPECT_NE(drawn_field(6, 4), nullptr);
}

TEST(DrawnStore, AHeldFieldNeverChanges) {
  DrawnStore store;
  HeightField field = drawn_field_of(8, 8, std::vector<float>(64, 1.0F));
  store.set(field);

  const auto held = store.field(8, 8);
  field.drawn.assign(64, 2.0F);
  EXPECT_FALSE(store.publish(field, {0, 0, 8, 8}));  // replaced: someone holds the old field
  EXPECT_EQ(held->drawn, std::vector<float>(64, 1.0F));
  EXPECT_EQ(store.height(8, 8, 10.0F, 10.0F), 2.0F);

  // Nobody holds the new field: it is written in place, row by row of the rectangle only.
  const HeightField* before = nullptr;
  {
    const auto peek = store.field(8, 8);
    before = peek.get();
  }
  field.drawn.assign(64, 3.0F);
  EXPECT_TRUE(store.publish(field, {2, 2, 4, 3}));
  const auto after = store.field(8, 8);
  EXPECT_EQ(after.get(), before);
  EXPECT_EQ(after->drawn[2 * 8 + 2], 3.0F);
  EXPECT_EQ(after->drawn[2 * 8 + 4], 2.0F);
  EXPECT_EQ(after->drawn[3 * 8 + 2], 2.0F);

  // Other raw heights (another map of the same size) replace the field.
  HeightField other = field;
  other.raw[0] = 9;
  EXPECT_FALSE(store.publish(other, {0, 0, 1, 1}));
}

// Readers sample and hold fields while the writer alternates writes in place and replacements:
// no reader ever sees a torn grid or a held field change. Run under ZARN_SANITIZE=thread too.
TEST(DrawnStore, ThreadedReadersSeeWholeGrids) {
  constexpr uint32_t kSide = 32;
  constexpr int kWrites = 400;
  DrawnStore store;
  HeightField field = drawn_field_of(kSide, kSide, std::vector<float>(kSide * kSide, 0.0F));
  store.set(field);

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  const auto reader = [&](int seed) {
    int round = 0;
    while (!done.load() || round < 50) {
      ++round;
      const float x = float((seed * 37 + round * 13) % (kSide * 16));
      if (const auto value = store.height(kSide, kSide, x, x / 2)) {
        if (*value != std::floor(*value)) torn.fetch_add(1);
      }
      if (const auto held = store.field(kSide, kSide)) {
        const float first = held->drawn.front();
        for (int pass = 0; pass < 2; ++pass) {
          for (const float value : held->drawn) {
            if (value != first) torn.fetch_add(1);
          }
          std::this_thread::yield();
        }
      }
      reads.fetch_add(1);
    }
  };
  std::vector<std::thread> readers;
  for (int seed = 0; seed < 4; ++seed) readers.emplace_back(reader, seed);
  int in_place = 0;
  for (int write = 1; write <= kWrites; ++write) {
    field.drawn.assign(kSide * kSide, float(write));
    if (write % 3 == 0) {
      store.set(field);
    } else {
      in_place += store.publish(field, {0, 0, int32_t(kSide), int32_t(kSide)}) ? 1 : 0;
    }
  }
  done.store(true);
  for (auto& thread : readers) thread.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(store.height(kSide, kSide, 5, 5), float(kWrites));
  RecordProperty("in_place_writes", in_place);
}

// ---- Relevelling ----

TEST(MergeRects, MergesTouchingRectanglesAndCapsTheirNumber) {
  struct Case {
    const char* name;
    std::vector<CellRect> given;
    std::vector<CellRect> expected;
  };
  std::vector<CellRect> forty;
  for (int32_t i = 0; i < 40; ++i) forty.push_back({i * 10, 0, i * 10 + 2, 2});
  std::vector<CellRect> twenty_five;
  for (int32_t i = 0; i < 25; ++i) twenty_five.push_back({i * 10, 5, i * 10 + 2, 9});
  const Case cases[] = {
      {"apart", {{0, 0, 2, 2}, {5, 5, 7, 7}}, {{0, 0, 2, 2}, {5, 5, 7, 7}}},
      {"sharing an edge", {{0, 0, 4, 4}, {4, 0, 8, 4}}, {{0, 0, 8, 4}}},
      {"overlapping", {{0, 0, 5, 5}, {3, 3, 9, 9}}, {{0, 0, 9, 9}}},
      {"a chain through a later one", {{0, 0, 2, 2}, {10, 0, 12, 2}, {2, 0, 10, 1}}, {{0, 0, 12, 2}}},
      {"40 small ones give their bounding rectangle", forty, {{0, 0, 392, 2}}},
      {"25 apart after merging give their bounding rectangle", twenty_five, {{0, 5, 242, 9}}},
  };
  for (const Case& c : cases) EXPECT_EQ(merge_rects(c.given), c.expected) << c.name;
}

TEST(ChunksTouched, ReachesTheChunksOfTheCellsAndTheirBorder) {
  // 128 x 64 cells: 4 x 2 chunks.
  EXPECT_EQ(chunks_touched({40, 0, 70, 10}, 128, 64), (ChunkRange{1, 3, 0, 1}));
  EXPECT_EQ(chunks_touched({32, 33, 64, 64}, 128, 64), (ChunkRange{0, 3, 1, 2}));
  EXPECT_EQ(chunks_touched({0, 0, 128, 64}, 128, 64), (ChunkRange{0, 4, 0, 2}));
  // 34 cells across: 2 chunks.
  EXPECT_EQ(chunks_touched({33, 0, 34, 1}, 34, 32), (ChunkRange{1, 2, 0, 1}));
}

class Relevel : public ::testing::Test {
 protected:
  static constexpr uint32_t kSide = 64;
  static HeightField flat_map(float ground, float sea_level) {
    HeightField field = drawn_field_of(kSide, kSide, std::vector<float>(kSide * kSide, ground), sea_level);
    return field;
  }
  DrawnStore store;
  RecordingUploads uploads;
};

TEST_F(Relevel, NothingGivenChangesNothing) {
  TerrainHeights terrain(flat_map(10.0F, 0.0F));
  EXPECT_FALSE(terrain.relevel(uploads, {}, 5.0F, store).has_value());
  EXPECT_FALSE(terrain.add_pads(uploads, {}, store).has_value());
  EXPECT_TRUE(uploads.heights_calls.empty());
  EXPECT_EQ(store.field(kSide, kSide), nullptr);
}

TEST_F(Relevel, HandsEachRectangleToTheUploadsAndPublishesIt) {
  TerrainHeights terrain(flat_map(10.0F, 9.0F));
  store.set(terrain.field());
  const Pad pad{.x0 = 20, .z0 = 20, .x1 = 23, .z1 = 23, .tick = 1, .level = 20.0F};
  const auto area = terrain.add_pads(uploads, std::span(&pad, 1), store);
  ASSERT_TRUE(area.has_value());

  // The pad's widened area, cells 14 to 29, and its world corners.
  const CellRect widened{14, 14, 30, 30};
  EXPECT_EQ(*area, (ChangedArea{14 * 16, 14 * 16, 30 * 16, 30 * 16, 20.0F}));
  ASSERT_EQ(uploads.heights_calls, std::vector<CellRect>{widened});
  EXPECT_EQ(terrain.field().drawn[21 * kSide + 21], 20.0F);
  EXPECT_EQ(store.height(kSide, kSide, 21 * 16, 21 * 16), 20.0F);

  // Shore bytes of the rectangle grown by 3 cells, from the levelled heights.
  ASSERT_EQ(uploads.shore_calls.size(), 1u);
  const CellRect shore{11, 11, 33, 33};
  EXPECT_EQ(uploads.shore_calls[0].cells, shore);
  EXPECT_EQ(uploads.shore_calls[0].bytes,
            zarn_render::water::shore_distances(terrain.field().drawn, kSide, kSide, shore, 9.0F));
  EXPECT_EQ(uploads.chunk_calls, std::vector<ChunkRange>{(ChunkRange{0, 1, 0, 1})});
}

TEST_F(Relevel, WorksOnMergedAndClampedRectangles) {
  TerrainHeights terrain(flat_map(10.0F, 0.0F));
  const CellRect rects[] = {{0, 0, 4, 4}, {4, 0, 8, 4}, {-9, 60, 2, 70}};
  const auto area = terrain.relevel(uploads, rects, 7.5F, store);
  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(uploads.heights_calls, (std::vector<CellRect>{{0, 0, 8, 4}, {0, 60, 2, 64}}));
  // Shore rectangles grow by 3 cells but stay on the map.
  ASSERT_EQ(uploads.shore_calls.size(), 2u);
  EXPECT_EQ(uploads.shore_calls[0].cells, (CellRect{0, 0, 11, 7}));
  EXPECT_EQ(uploads.shore_calls[1].cells, (CellRect{0, 57, 5, 64}));
  // Negative ends raised to 0, the rest not clamped to the map.
  EXPECT_EQ(*area, (ChangedArea{0.0F, 0.0F, 8 * 16, 70 * 16, 7.5F}));

  // More than 32 rectangles are levelled as their bounding rectangle.
  uploads = {};
  std::vector<CellRect> forty;
  for (int32_t i = 0; i < 40; ++i) forty.push_back({i, (i * 7) % 60, i + 1, (i * 7) % 60 + 1});
  ASSERT_TRUE(terrain.relevel(uploads, forty, 0.0F, store).has_value());
  EXPECT_EQ(uploads.heights_calls, std::vector<CellRect>{(CellRect{0, 0, 40, 60})});

  // Rectangles wholly off the map upload nothing but still count in the returned area.
  uploads = {};
  const CellRect off_map[] = {{100, 100, 120, 120}};
  EXPECT_EQ(terrain.relevel(uploads, off_map, 1.0F, store), (ChangedArea{1600, 1600, 1920, 1920, 1.0F}));
  EXPECT_TRUE(uploads.heights_calls.empty());
}

TEST_F(Relevel, CornersFromDamagedSavesDoNotOverflow) {
  TerrainHeights terrain(flat_map(10.0F, 0.0F));
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const CellRect huge[] = {{kMin, kMin, kMax, kMax}};
  const auto area = terrain.relevel(uploads, huge, 0.0F, store);
  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(area->min_x, 0.0F);
  EXPECT_EQ(area->max_x, static_cast<float>(int64_t{kMax} * 16));
  EXPECT_EQ(uploads.heights_calls, std::vector<CellRect>{(CellRect{0, 0, 64, 64})});

  // A pad reaching to the end of the 32-bit range is widened within the map.
  const Pad far{.x0 = 60, .z0 = 60, .x1 = kMax, .z1 = kMax, .tick = 1, .level = 10.0F};
  uploads = {};
  ASSERT_TRUE(terrain.add_pads(uploads, std::span(&far, 1), store).has_value());
  EXPECT_EQ(uploads.heights_calls, std::vector<CellRect>{(CellRect{54, 54, 64, 64})});
}

TEST_F(Relevel, AddPadsHandsBackTheHighestLevelOfTheBatchAndLogs) {
  zarn_base::testing::LogCapture log;
  zarn_base::log::set_level(spdlog::level::debug);
  TerrainHeights terrain(flat_map(0.0F, 0.0F));
  const Pad batch[] = {
      {.x0 = 10, .z0 = 10, .x1 = 13, .z1 = 13, .tick = 1, .level = 10.0F},
      {.x0 = 40, .z0 = 40, .x1 = 43, .z1 = 43, .tick = 1, .level = 1000.0F},  // refused: lifts too far
  };
  const auto area = terrain.add_pads(uploads, batch, store);
  zarn_base::log::set_level(spdlog::level::info);
  ASSERT_TRUE(area.has_value());
  EXPECT_EQ(area->value, 1000.0F);
  EXPECT_EQ(terrain.pads().pads().size(), 1u);
  // One cell beside the 10-unit pad rises by 3.75.
  EXPECT_FLOAT_EQ(terrain.field().drawn[11 * kSide + 14], 3.75F);
  const auto lines = log.texts("zarn_render::terrain", spdlog::level::debug);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("1 pads: 1 areas levelled (by up to 10.0) in ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" ms")) << lines[0];
}

// ---- Byte mip chains ----

TEST(ByteMips, LevelsAreRoundedMeansOfClampedQuads) {
  // 3 x 2 texels of two bytes: level 1 is 1 x 1 from columns 0, 1 and rows 0, 1; level sizes halve
  // down to 1 x 1 with each side at least 1.
  const std::vector<uint8_t> data = {0, 10, 1, 20, 2, 30,  //
                                     3, 40, 5, 50, 9, 60};
  const auto levels = byte_mips(3, 2, 2, data);
  ASSERT_EQ(levels.size(), 2U);
  EXPECT_EQ(levels[0], (ByteLevel{3, 2, data}));
  // (0 + 1 + 3 + 5 + 2) / 4 = 2; (10 + 20 + 40 + 50 + 2) / 4 = 30.
  EXPECT_EQ(levels[1], (ByteLevel{1, 1, {2, 30}}));

  const auto tall = byte_mips(1, 5, 1, std::vector<uint8_t>{1, 2, 3, 4, 255});
  ASSERT_EQ(tall.size(), 3U);
  // Columns clamp to the only one: (1 + 1 + 2 + 2 + 2) / 4 = 2, (3 + 3 + 4 + 4 + 2) / 4 = 4.
  EXPECT_EQ(tall[1], (ByteLevel{1, 2, {2, 4}}));
  EXPECT_EQ(tall[2], (ByteLevel{1, 1, {3}}));

  const auto sizes_only = byte_mips(4, 4, 0, {});
  ASSERT_EQ(sizes_only.size(), 3U);
  EXPECT_EQ(sizes_only[2], (ByteLevel{1, 1, {}}));
  EXPECT_TRUE(byte_mips(4, 4, 1, std::vector<uint8_t>(15)).empty()) << "too few bytes";
  EXPECT_TRUE(byte_mips(0, 4, 1, {}).empty());
}

}  // namespace
