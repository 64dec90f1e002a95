#include "zarn_formats/gaf.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "zarn_formats/testing/gaf_writer.hpp"

namespace zarn_formats::gaf {
namespace {

using testing::GafEntryFixture;
using testing::GafFrameFixture;
using testing::write_gaf;
using zarn_base::Bytes;
using Pixels = std::vector<std::uint8_t>;

template <class T>
void put(Bytes& out, std::size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof(T));
}

FormatError invalid(std::string detail) { return FormatError::invalid("GAF", std::move(detail)); }

TEST(Gaf, ParsesRawCompressedAndNestedFrames) {
  // Raw: pixels equal to the transparency index (5) are transparent.
  GafFrameFixture raw{.width = 3, .height = 2, .x_offset = -2, .y_offset = 7, .transparent_index = 5,
                   .pixels = {1, 5, 2, 5, 3, 4}, .table_word = 0xABCD};
  // Compressed: a literal pixel equal to the transparency index stays opaque.
  GafFrameFixture packed{.width = 4, .height = 1, .transparent_index = 9, .compressed = true,
                      .pixels = {9, 8, 0, 7}, .opaque = {1, 1, 0, 1}};
  // A 4 x 3 frame with origin (1, 1): a 2 x 2 subframe with origin (0, 0) lands at columns 1-2 of
  // rows 1-2; a 3 x 1 one with origin (2, 0) lands from column -1 of row 1: its first pixel is
  // clipped, its transparent middle pixel keeps what lies under it, its last draws over the first
  // subframe.
  GafFrameFixture under{.width = 2, .height = 2, .pixels = {10, 11, 12, 13}};
  GafFrameFixture over{.width = 3, .height = 1, .x_offset = 2, .pixels = {20, 0, 22}};
  GafFrameFixture parent{.width = 4, .height = 3, .x_offset = 1, .y_offset = 1, .transparent_index = 0xEE,
                      .subframes = {under, over}};
  const Bytes file = write_gaf({{"boom\xe9", {raw, packed}}, {std::string(32, 'n'), {parent}}});

  const auto gaf = Gaf::parse(file);
  ASSERT_TRUE(gaf) << gaf.error();
  ASSERT_EQ(gaf->entries.size(), 2u);
  EXPECT_EQ(gaf->entries[0].name, "boom\xc3\xa9");
  EXPECT_EQ(gaf->entries[1].name, std::string(32, 'n'));

  const GafFrame& first = gaf->entries[0].frames.at(0);
  EXPECT_EQ(first.image.pixels, (Pixels{1, 5, 2, 5, 3, 4}));
  EXPECT_EQ(first.image.opaque, (Pixels{1, 0, 1, 0, 1, 1}));
  EXPECT_EQ(first.x_offset, -2);
  EXPECT_EQ(first.y_offset, 7);
  EXPECT_EQ(first.table_word, 0xABCDu);

  const GafFrame& second = gaf->entries[0].frames.at(1);
  EXPECT_EQ(second.image.pixels, (Pixels{9, 8, 9, 7}));
  EXPECT_EQ(second.image.opaque, (Pixels{1, 1, 0, 1}));

  const GafFrame& composed = gaf->entries[1].frames.at(0);
  const std::uint8_t e = 0xEE;
  EXPECT_EQ(composed.image.pixels, (Pixels{e, e, e, e,  //
                                           e, 22, 11, e,  //
                                           e, 12, 13, e}));
  EXPECT_EQ(composed.image.opaque, (Pixels{0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(composed.x_offset, 1);
  EXPECT_EQ(composed.transparent_index, 0xEE);

  // Moved to origin (2, -1), the second subframe lands on row 2 instead.
  GafFrameFixture clipped = parent;
  clipped.subframes[1].y_offset = -1;
  const auto again = Gaf::parse(write_gaf({{"c", {clipped}}}));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->entries[0].frames[0].image.pixels, (Pixels{e, e, e, e,  //
                                                              e, 10, 11, e,  //
                                                              e, 22, 13, e}));
}

TEST(Gaf, RefusesBadHeadersWithTheirErrors) {
  Bytes empty = write_gaf({});
  ASSERT_EQ(empty.size(), 12u);
  ASSERT_TRUE(Gaf::parse(empty)) << "an empty file of 12 bytes has no entries";
  EXPECT_TRUE(Gaf::parse(empty)->entries.empty());

  Bytes bad_version = empty;
  put<std::uint32_t>(bad_version, 0, 0x00010000);
  Bytes implausible = empty;
  put<std::uint32_t>(implausible, 4, 4);  // 12 bytes hold at most 3 entries
  Bytes short_table = empty;
  put<std::uint32_t>(short_table, 4, 1);
  Bytes short_entry = write_gaf({{"a", {}}});
  short_entry.resize(short_entry.size() - 30);  // the name field no longer fits

  struct Case {
    const char* name;
    Bytes file;
    FormatError error;
  };
  const Case cases[] = {
      {"three bytes", Bytes(3), FormatError::eof(0, 4)},
      {"version only", Bytes(empty.begin(), empty.begin() + 6), FormatError::eof(4, 4)},
      {"bad version", bad_version, invalid("bad version 0x00010000")},
      {"implausible count", implausible, invalid("implausible entry count 4")},
      {"entry table beyond the file", short_table, FormatError::eof(12, 4)},
      {"name beyond the file", short_entry, FormatError::eof(16 + 8, 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = Gaf::parse(c.file);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(Gaf, EntryCountLimit) {
  // In a file long enough to hold their offsets, 5,592,406 entries are over the limit; one fewer
  // passes it and fails at the first entry, which lies beyond the file.
  constexpr std::uint32_t kCount = 5'592'406;
  Bytes file(12 + 4 * std::size_t{kCount}, std::byte{0xFF});
  put<std::uint32_t>(file, 0, kVersion);
  put<std::uint32_t>(file, 4, kCount);
  EXPECT_EQ(Gaf::parse(file).error(), invalid("decoded content exceeds resource limit"));
  put<std::uint32_t>(file, 4, kCount - 1);
  EXPECT_EQ(Gaf::parse(file).error(), FormatError::eof(0xFFFFFFFF, 2));
}

TEST(Gaf, FrameLimitsAndTruncation) {
  // Nesting: four levels below an entry's frame parse, a fifth fails.
  const auto nested = [](int levels) {
    GafFrameFixture frame{.width = 1, .height = 1, .pixels = {7}};
    for (int i = 0; i < levels; ++i) {
      frame = GafFrameFixture{.width = 1, .height = 1, .subframes = {frame}};
    }
    return write_gaf({{"n", {frame}}});
  };
  ASSERT_TRUE(Gaf::parse(nested(4))) << Gaf::parse(nested(4)).error();
  EXPECT_EQ(Gaf::parse(nested(4))->entries[0].frames[0].image.pixels, Pixels{7});
  EXPECT_EQ(Gaf::parse(nested(5)).error(), invalid("subframe nesting too deep"));

  // A frame of width 0 with a subframe count reads nothing at its data offset.
  Bytes hollow = write_gaf({{"h", {GafFrameFixture{.width = 0, .height = 3}}}});
  const std::size_t frame = hollow.size() - 24;
  put<std::uint16_t>(hollow, frame + 10, 40);
  put<std::uint32_t>(hollow, frame + 16, 0xFFFFFF00);
  const auto hollow_parsed = Gaf::parse(hollow);
  ASSERT_TRUE(hollow_parsed) << hollow_parsed.error();
  EXPECT_EQ(hollow_parsed->entries[0].frames[0].image.height, 3u);

  // Over 16 Mi pixels, before any charge or read.
  Bytes huge = hollow;
  put<std::uint16_t>(huge, frame, 4097);
  put<std::uint16_t>(huge, frame + 2, 4096);
  EXPECT_EQ(Gaf::parse(huge).error(), invalid("frame exceeds 16 million pixels"));

  // Raw pixels beyond the file.
  Bytes cut = write_gaf({{"r", {GafFrameFixture{.width = 4, .height = 2, .pixels = Pixels(8, 1)}}}});
  cut.resize(cut.size() - 1);
  EXPECT_EQ(Gaf::parse(cut).error(), FormatError::eof(cut.size() - 7, 8));

  // A header cut in the middle fails at the first field missing.
  Bytes header_cut = write_gaf({{"r", {GafFrameFixture{.width = 4, .height = 2, .pixels = Pixels(8, 1)}}}});
  header_cut.resize(header_cut.size() - 8 - 24 + 9);
  EXPECT_EQ(Gaf::parse(header_cut).error(), FormatError::eof(header_cut.size(), 1));
}

TEST(Gaf, BudgetBoundsTheWholeFile) {
  // One entry of 65535 records of one frame 0 pixels wide and 65535 rows high: each record charges
  // 72 + 4 * 65535 bytes though it allocates nothing, so the 256 MiB budget runs out part way.
  constexpr std::size_t kRecords = 65535;
  const std::size_t frame = 16 + 40 + 8 * kRecords;
  Bytes file(frame + 24, std::byte{0});
  put<std::uint32_t>(file, 0, kVersion);
  put<std::uint32_t>(file, 4, 1);
  put<std::uint32_t>(file, 12, 16);
  put<std::uint16_t>(file, 16, kRecords);
  for (std::size_t i = 0; i < kRecords; ++i) {
    put<std::uint32_t>(file, 56 + 8 * i, static_cast<std::uint32_t>(frame));
  }
  put<std::uint16_t>(file, frame + 2, 65535);
  EXPECT_EQ(Gaf::parse(file).error(), invalid("decoded content exceeds resource limit"));
}

TEST(Gaf, UnpacksRows) {
  struct Case {
    const char* name;
    std::vector<int> row;
    Pixels pixels;  // width 4, transparent pixels hold 0
    Pixels opaque;
  };
  const Case cases[] = {
      {"skip, run, literal", {0x03, 0x06, 9, 0x00, 4}, {0, 9, 9, 4}, {0, 1, 1, 1}},
      {"literal of the transparent index stays opaque", {0x04, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}},
      {"run longer than the row stops at the width", {0x02, 1, 0x1E, 2, 0x00, 3}, {1, 2, 2, 2}, {1, 1, 1, 1}},
      {"skip past the end ignores the rest", {0x0B, 0x00, 5}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"bytes that end early leave the rest transparent", {0x00, 6}, {6, 0, 0, 0}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes row;
    for (const int b : c.row) row.push_back(std::byte(b));
    Pixels pixels(4, 0), opaque(4, 0);
    const auto unpacked = unpack_row(row, pixels, opaque, 1000);
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(pixels, c.pixels);
    EXPECT_EQ(opaque, c.opaque);
  }

  Pixels pixels(4, 0), opaque(4, 0);
  EXPECT_EQ(unpack_row(Bytes{std::byte{0x02}}, pixels, opaque, 77).error(), FormatError::eof(77, 1));
  EXPECT_EQ(unpack_row(Bytes{std::byte{0x08}, std::byte{1}}, pixels, opaque, 77).error(), FormatError::eof(77, 3));
}

TEST(Gaf, CompressedRowRecordsBeyondTheFile) {
  Bytes file = write_gaf({{"c", {testing::sample_frame(8, 3, true, 1)}}});
  // The last row's byte count claims more bytes than are left.
  const auto good = Gaf::parse(file);
  ASSERT_TRUE(good) << good.error();
  file.resize(file.size() - 1);
  const auto cut = Gaf::parse(file);
  ASSERT_FALSE(cut);
  ASSERT_NE(cut.error().as<Eof>(), nullptr);
}

}  // namespace
}  // namespace zarn_formats::gaf
