#include "zarn_formats/gaf/reader.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "zarn_formats/gaf.hpp"
#include "zarn_formats/gaf/drawn.hpp"
#include "zarn_formats/testing/gaf_writer.hpp"
#include "zarn_formats/testing/image_writers.hpp"

namespace zarn_formats::gaf::reader {
namespace {

using testing::GafFrameFixture;
using testing::sample_frame;
using testing::write_gaf;
using zarn_base::Bytes;
using Pixels = std::vector<std::uint8_t>;

FormatError invalid(std::string detail) { return FormatError::invalid("GAF", std::move(detail)); }

template <class T>
void put(Bytes& out, std::size_t at, T value) {
  if (out.size() < at + sizeof(T)) out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

// A frame header written by hand at `at`.
void frame_header(Bytes& out, std::size_t at, std::uint16_t width, std::uint16_t height, std::uint16_t subframes,
                  std::uint32_t data) {
  put<std::uint16_t>(out, at, width);
  put<std::uint16_t>(out, at + 2, height);
  put<std::uint32_t>(out, at + 4, 0);
  put<std::uint16_t>(out, at + 8, 0);
  put<std::uint16_t>(out, at + 10, subframes);
  put<std::uint32_t>(out, at + 12, 0);
  put<std::uint32_t>(out, at + 16, data);
  put<std::uint32_t>(out, at + 20, 0);
}

// A file of one entry whose one frame header is at offset 56, for frames written by hand.
Bytes one_frame_file() {
  Bytes file(56 + 8, std::byte{0});
  put<std::uint32_t>(file, 0, kVersion);
  put<std::uint32_t>(file, 4, 1);
  put<std::uint32_t>(file, 12, 16);
  put<std::uint16_t>(file, 16, 1);
  put<std::uint32_t>(file, 56, 64);
  return file;
}

// Sprites of every kind: raw and compressed frames, a frame of nested subframes partly outside
// their parents, and an empty frame.
Bytes rich_file() {
  GafFrameFixture leaf = sample_frame(6, 5, true, 3);
  leaf.x_offset = 2;
  leaf.y_offset = -1;
  GafFrameFixture middle{.width = 9, .height = 7, .x_offset = 1, .y_offset = 2, .transparent_index = 4,
                      .subframes = {sample_frame(4, 4, false, 9), leaf}};
  GafFrameFixture wide = sample_frame(13, 3, false, 5);
  wide.x_offset = 6;
  wide.y_offset = 1;
  GafFrameFixture top{.width = 11, .height = 10, .x_offset = 3, .y_offset = 3, .transparent_index = 2,
                   .subframes = {middle, wide, GafFrameFixture{.width = 0, .height = 4}}};
  GafFrameFixture deep = sample_frame(3, 3, false, 1);
  for (int level = 0; level < 4; ++level) {
    deep = GafFrameFixture{.width = 5, .height = 5, .x_offset = 1, .y_offset = 1, .subframes = {deep}};
  }
  return write_gaf({
      {"plain", {sample_frame(37, 21, false, 0), sample_frame(64, 33, true, 7)}},
      {"layered", {top, deep, GafFrameFixture{.width = 0, .height = 5}}},
  });
}

TEST(GafReader, OpensHeadersOnly) {
  const Bytes file = rich_file();
  const auto reader = GafReader::open(file);
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->entries().size(), 2u);
  EXPECT_EQ(reader->entries()[1].name, "layered");
  const FrameHeader& top = reader->entries()[1].frames.at(0);
  EXPECT_EQ(top.width, 11u);
  EXPECT_EQ(top.x_offset, 3);
  EXPECT_EQ(top.transparent_index, 2);
  EXPECT_EQ(reader->allowance(), kDecodeBudgetBytes);  // a small file gets the floor

  // Pixel data beyond the file is not looked at when opening: it fails when reduced.
  Bytes cut = write_gaf({{"r", {sample_frame(4, 4, false, 0)}}});
  cut.resize(cut.size() - 1);
  const auto opened = GafReader::open(cut);
  ASSERT_TRUE(opened) << opened.error();
  const auto reduced = opened->reduced(opened->entries()[0].frames[0], testing::sample_palette(), 1);
  EXPECT_EQ(reduced.error(), FormatError::eof(cut.size() - 15, 16));

  // The header errors are those of the whole-file reader; a frame header cut short fails at its field.
  EXPECT_EQ(GafReader::open(Bytes(3)).error(), FormatError::eof(0, 4));
  Bytes short_header = one_frame_file();
  short_header.resize(64 + 5);
  EXPECT_EQ(GafReader::open(short_header).error(), FormatError::eof(68, 2));
}

TEST(GafReader, RowsMatchTheWholeFileCompositing) {
  const Bytes file = rich_file();
  const auto reader = GafReader::open(file);
  ASSERT_TRUE(reader) << reader.error();
  for (const EntryHeader& entry : reader->entries()) {
    for (const FrameHeader& header : entry.frames) {
      SCOPED_TRACE(::testing::Message() << entry.name << " at " << header.offset);
      bin::Budget budget(kDecodeBudgetBytes);
      const auto whole = parse_frame(file, header.offset, 0, budget);
      ASSERT_TRUE(whole) << whole.error();
      auto rows = Rows::open_at(file, header.offset, 0);
      ASSERT_TRUE(rows) << rows.error();
      std::array<ScratchRow, kScratchLevels> scratch;
      for (std::size_t level = 0; level < kScratchLevels; ++level) {
        scratch[level].pixels.resize(rows->level_widths()[level]);
        scratch[level].opaque.resize(rows->level_widths()[level]);
      }
      Pixels pixels, opaque, row(header.width), flags(header.width);
      for (std::uint32_t y = 0; y < header.height; ++y) {
        const auto produced = rows->row(row, flags, scratch);
        ASSERT_TRUE(produced) << produced.error();
        pixels.insert(pixels.end(), row.begin(), row.end());
        opaque.insert(opaque.end(), flags.begin(), flags.end());
      }
      EXPECT_EQ(pixels, whole->image.pixels);
      EXPECT_EQ(opaque, whole->image.opaque);
      EXPECT_EQ(rows->row(row, flags, scratch).error(), invalid("a frame read past its last row"));
    }
  }
}

TEST(GafReader, ReducesInLinearLightWithFractionalEdges) {
  const image::Palette palette = testing::sample_palette();
  const Bytes file = rich_file();
  const auto reader = GafReader::open(file);
  ASSERT_TRUE(reader) << reader.error();

  // Factor 1: every opaque pixel is its palette colour, every transparent one 0, 0, 0, 0.
  const FrameHeader& plain = reader->entries()[0].frames[1];
  bin::Budget budget(kDecodeBudgetBytes);
  const auto whole = parse_frame(file, plain.offset, 0, budget);
  ASSERT_TRUE(whole) << whole.error();
  const auto same = reader->reduced(plain, palette, 1);
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->rgba, whole->image.to_rgba(palette));
  EXPECT_EQ(same->width, plain.width);
  EXPECT_EQ(same->table_word, plain.table_word);

  // Factor 1.5 on a 3 x 3 frame: 2 x 2. The one opaque pixel in the middle is split a quarter
  // into each output pixel: its colour survives, with alpha 0.25 / 2.25.
  const Bytes middle = write_gaf({{"m", {GafFrameFixture{.width = 3, .height = 3, .pixels = {0, 0, 0, 0, 200, 0, 0, 0, 0}}}}});
  const auto small = GafReader::open(middle);
  ASSERT_TRUE(small) << small.error();
  const auto reduced = small->reduced(small->entries()[0].frames[0], palette, 1.5);
  ASSERT_TRUE(reduced) << reduced.error();
  EXPECT_EQ(reduced->width, 2u);
  EXPECT_EQ(reduced->height, 2u);
  const auto& colour = palette.colours[200];
  for (std::size_t pixel = 0; pixel < 4; ++pixel) {
    SCOPED_TRACE(pixel);
    EXPECT_EQ(reduced->rgba[4 * pixel], colour[0]);
    EXPECT_EQ(reduced->rgba[4 * pixel + 1], colour[1]);
    EXPECT_EQ(reduced->rgba[4 * pixel + 2], colour[2]);
    EXPECT_EQ(reduced->rgba[4 * pixel + 3], 28);
  }

  // Two colours half and half: the mean is taken in linear light, not of the sRGB bytes.
  image::Palette grey;
  grey.colours[1] = {255, 255, 255};
  grey.colours[2] = {0, 0, 0};
  const Bytes halves = write_gaf({{"h", {GafFrameFixture{.width = 2, .height = 1, .pixels = {1, 2}}}}});
  const auto pair = GafReader::open(halves);
  const auto mean = pair->reduced(pair->entries()[0].frames[0], grey, 2);
  ASSERT_TRUE(mean) << mean.error();
  EXPECT_EQ(mean->rgba, (Pixels{188, 188, 188, 128}));
}

TEST(GafReader, EmitConvertsLinearLightBackToSrgb) {
  // Every accumulator of coverage 1 becomes round(255 * srgb(v)), alpha 255; no coverage gives 0.
  constexpr std::size_t kValues = 4001;
  std::vector<float> accumulators;
  for (std::size_t i = 0; i < kValues; ++i) {
    const float v = static_cast<float>(i) / (kValues - 1);
    accumulators.insert(accumulators.end(), {v, v * v, 1 - v, 1});
  }
  accumulators.insert(accumulators.end(), {0.5F, 0.5F, 0.5F, 0});
  std::vector<std::uint8_t> rgba(accumulators.size(), 7);
  emit(rgba, 0, accumulators, 1);
  const auto expected = [](double v) {
    const double srgb = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::min(255.0, std::round(srgb * 255)));
  };
  for (std::size_t i = 0; i < kValues; ++i) {
    SCOPED_TRACE(i);
    for (std::size_t channel = 0; channel < 3; ++channel) {
      ASSERT_EQ(rgba[4 * i + channel], expected(accumulators[4 * i + channel]));
    }
    ASSERT_EQ(rgba[4 * i + 3], 255);
  }
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.end() - 4, rgba.end()), (Pixels{0, 0, 0, 0}));
}

TEST(GafReader, RefusesBadFactorsAndOversizedResults) {
  const Bytes file = rich_file();
  const auto reader = GafReader::open(file);
  const FrameHeader& frame = reader->entries()[0].frames[0];
  const image::Palette palette;
  struct Case {
    double factor;
    const char* detail;
  };
  for (const Case c : {Case{0.5, "a frame reduced by 0.5"}, Case{std::nan(""), "a frame reduced by nan"},
                       Case{std::numeric_limits<double>::infinity(), "a frame reduced by inf"}}) {
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(reader->reduced(frame, palette, c.factor).error(), invalid(c.detail));
  }

  Bytes wide = one_frame_file();
  frame_header(wide, 64, 4100, 10, 0, 0);
  const auto opened = GafReader::open(wide);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->reduced(opened->entries()[0].frames[0], palette, 2).error(),
            invalid("a 4100 x 10 frame reduced by 2.00 is still 2050 x 5, over 2048 a side"));

  // A frame 0 pixels wide gives an empty picture and charges nothing.
  const FrameHeader& empty = reader->entries()[1].frames[2];
  const std::uint64_t before = reader->allowance();
  const auto nothing = reader->reduced(empty, palette, 3);
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_TRUE(nothing->rgba.empty());
  EXPECT_EQ(nothing->source_height, 5u);
  EXPECT_EQ(reader->allowance(), before);
}

TEST(GafReader, AllowanceIsSharedAcrossThreads) {
  // A 16384 x 10000 frame costs more than half of the 256 Mi units a small file allows: of two
  // threads charging it at once, exactly one succeeds.
  Bytes file = one_frame_file();
  frame_header(file, 64, 16384, 10000, 0, 0);
  const auto reader = GafReader::open(file);
  ASSERT_TRUE(reader) << reader.error();
  std::array<std::expected<void, FormatError>, 2> results;
  {
    std::jthread first([&] {
      std::uint64_t layers = 0;
      results[0] = reader->charge_layers(64, 0, layers);
    });
    std::jthread second([&] {
      std::uint64_t layers = 0;
      results[1] = reader->charge_layers(64, 0, layers);
    });
  }
  EXPECT_NE(results[0].has_value(), results[1].has_value());
  const auto& failed = results[0] ? results[1] : results[0];
  EXPECT_EQ(failed.error(), invalid("frames to decode exceed what the file's size allows"));
  EXPECT_EQ(reader->allowance(), kDecodeBudgetBytes - (16384ull * 10000 + 1));
  EXPECT_EQ(reader->reduced(reader->entries()[0].frames[0], image::Palette{}, 8).error(), failed.error());
}

TEST(GafReader, LayerAndNestingLimits) {
  // A frame of 65535 subframes that share one child, itself made of one subframe: 65536 layers.
  Bytes file = one_frame_file();
  const std::uint32_t table = 64 + 24;
  const std::uint32_t child = table + 4 * 65535;
  frame_header(file, 64, 2, 2, 65535, table);
  for (std::uint32_t i = 0; i < 65535; ++i) {
    put<std::uint32_t>(file, table + 4 * i, child);
  }
  frame_header(file, child, 1, 1, 1, child + 24);
  put<std::uint32_t>(file, child + 24, child + 28);
  frame_header(file, child + 28, 1, 1, 0, child + 52);
  put<std::uint8_t>(file, child + 52, 9);
  const auto reader = GafReader::open(file);
  ASSERT_TRUE(reader) << reader.error();
  EXPECT_EQ(reader->reduced(reader->entries()[0].frames[0], image::Palette{}, 1).error(),
            invalid("a frame made of more than 65535 layers"));

  // With the child's own subframe gone the frame has 65535 layers, which is allowed.
  put<std::uint16_t>(file, child + 10, 0);
  put<std::uint32_t>(file, child + 16, child + 52);
  const auto allowed = GafReader::open(file);
  const auto reduced = allowed->reduced(allowed->entries()[0].frames[0], image::Palette{}, 1);
  ASSERT_TRUE(reduced) << reduced.error();

  // A fifth level of subframes.
  GafFrameFixture deep = sample_frame(1, 1, false, 0);
  for (int level = 0; level < 5; ++level) {
    deep = GafFrameFixture{.width = 1, .height = 1, .subframes = {deep}};
  }
  const Bytes nested = write_gaf({{"n", {deep}}});
  const auto too_deep = GafReader::open(nested);
  std::uint64_t layers = 0;
  EXPECT_EQ(too_deep->charge_layers(too_deep->entries()[0].frames[0].offset, 0, layers).error(),
            invalid("subframe nesting too deep"));
  EXPECT_EQ(Rows::open_at(nested, too_deep->entries()[0].frames[0].offset, 0).error(),
            invalid("subframe nesting too deep"));
}

TEST(GafReader, ParallelReductionsEqualSerialOnes) {
  std::vector<testing::GafEntryFixture> entries;
  for (std::uint8_t i = 0; i < 12; ++i) {
    entries.push_back({"e", {sample_frame(static_cast<std::uint16_t>(40 + 7 * i), 31, i % 2 == 0, i)}});
  }
  const Bytes file = write_gaf(entries);
  const auto reader = GafReader::open(file);
  ASSERT_TRUE(reader) << reader.error();
  const image::Palette palette = testing::sample_palette();
  const double factors[] = {1, 1.5, 2.25, 3, 7.5};
  std::vector<std::pair<const FrameHeader*, double>> jobs;
  for (const EntryHeader& entry : reader->entries()) {
    for (const double factor : factors) jobs.emplace_back(&entry.frames[0], factor);
  }
  std::vector<ReducedFrame> serial;
  for (const auto& [header, factor] : jobs) serial.push_back(reader->reduced(*header, palette, factor).value());

  std::vector<std::expected<ReducedFrame, FormatError>> parallel(jobs.size(), std::unexpected(invalid("")));
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t i = t; i < jobs.size(); i += 4) {
          parallel[i] = reader->reduced(*jobs[i].first, palette, jobs[i].second);
        }
      });
    }
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    ASSERT_TRUE(parallel[i]) << parallel[i].error();
    EXPECT_EQ(*parallel[i], serial[i]) << "job " << i;
  }
}

TEST(GafPlan, ChoosesFactorsWithinTheBudget) {
  using drawn::EntrySize;
  const auto empty = drawn::plan({}, 0);
  EXPECT_TRUE(empty.factors.empty());
  EXPECT_EQ(empty.scale, 1);
  EXPECT_EQ(empty.full_cost, 0u);
  EXPECT_EQ(empty.planned_cost, 0u);

  const EntrySize small{.frames = 10, .pixels = 10 * 128 * 100, .sides = 10 * 228, .longest = 128};
  const auto tight = drawn::plan({small, small}, 1);
  EXPECT_EQ(tight.factors, (std::vector<double>{1, 1}));
  EXPECT_EQ(tight.planned_cost, tight.full_cost);

  const EntrySize huge{.frames = 1, .pixels = 4096ull * 4096, .sides = 8192, .longest = 4096};
  const auto capped = drawn::plan({huge}, UINT64_MAX);
  EXPECT_EQ(capped.scale, 1);
  EXPECT_EQ(capped.factors, std::vector<double>{2});

  const EntrySize big{.frames = 20, .pixels = 20ull * 1000 * 800, .sides = 20 * 1800, .longest = 1000};
  const std::uint64_t budget = 4'000'000;
  const auto fitted = drawn::plan({big, small, big}, budget);
  EXPECT_LT(fitted.scale, 1);
  EXPECT_LE(fitted.planned_cost, budget);
  EXPECT_GT(fitted.planned_cost, budget * 9 / 10);
  EXPECT_EQ(fitted.full_cost, 2 * (16'000'000 + 72'000 + 80) + (128'000 + 4560 + 40));
  EXPECT_GT(fitted.factors[0], 1);
  EXPECT_EQ(fitted.factors[0], fitted.factors[2]);
  EXPECT_EQ(fitted.factors[1], 1);
}

}  // namespace
}  // namespace zarn_formats::gaf::reader
