#include "zarn_formats/cob.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "zarn_formats/bin.hpp"
#include "zarn_formats/testing/cob_writer.hpp"
#include "zarn_formats/testing/le_buffer.hpp"

namespace zarn_formats::cob {
namespace {

using testing::CobField;
using testing::CobFixture;
using testing::patch;
using testing::write_cob;

CobFixture sample_script(std::int32_t version) {
  CobFixture fixture;
  fixture.version = version;
  fixture.functions = {{"Create", 0}, {"AimPrimary", 2}};
  fixture.pieces = {"base", "turret", "fl\xE2me"};
  fixture.code = {0x10021001, 7, 0x10006000, 0xFFFFFFFF};
  fixture.static_count = 3;
  fixture.sounds = {"cannon1", "explode"};
  return fixture;
}

std::string invalid(const std::string& detail) { return "Invalid { what: \"COB\", detail: \"" + detail + "\" }"; }

std::string outcome(const zarn_base::Bytes& bytes) {
  auto script = CobScript::parse(bytes);
  return script ? "ok" : script.error().debug();
}

TEST(CobScript, ReadsEverySection) {
  const auto script = CobScript::parse(write_cob(sample_script(6))).value();
  EXPECT_EQ(script.functions, (std::vector<CobFunction>{{"Create", 0}, {"AimPrimary", 2}}));
  EXPECT_EQ(script.pieces, (std::vector<std::string>{"base", "turret", "fl\xC3\xA2me"}));
  EXPECT_EQ(script.code, (std::vector<std::uint32_t>{0x10021001, 7, 0x10006000, 0xFFFFFFFF}));
  EXPECT_EQ(script.static_count, 3u);
  EXPECT_EQ(script.sounds, (std::vector<std::string>{"cannon1", "explode"}));

  const auto v4 = CobScript::parse(write_cob(sample_script(4))).value();
  EXPECT_EQ(v4.functions, script.functions);
  EXPECT_TRUE(v4.sounds.empty());
}

TEST(CobScript, RefusesBadHeadersAndLimits) {
  // Each case damages the sample version 6 file.
  struct Case {
    std::string name;
    std::function<void(zarn_base::Bytes&)> damage;
    std::string expected;
  };
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "Eof { offset: 0, needed: 4 }"},
      {"version 5", [](auto& b) { patch<std::int32_t>(b, CobField::kVersion, 5); }, invalid("unsupported version 5")},
      {"version -1", [](auto& b) { patch<std::int32_t>(b, CobField::kVersion, -1); },
       invalid("unsupported version -1")},
      {"header cut in the static count", [](auto& b) { b.resize(18); }, "Eof { offset: 16, needed: 4 }"},
      {"header cut in the code offset", [](auto& b) { b.resize(38); }, "Eof { offset: 36, needed: 4 }"},
      {"code longer than a quarter of the file",
       [](auto& b) { patch<std::int32_t>(b, CobField::kCodeWords, static_cast<std::int32_t>(b.size() / 4 + 1)); },
       invalid("implausible header counts")},
      {"pieces beyond their limit",
       [](auto& b) {
         b.resize(8000);
         patch<std::int32_t>(b, CobField::kPieceCount, 1025);
       },
       invalid("script, piece or static-variable count exceeds resource limit")},
      {"static variables beyond their limit", [](auto& b) { patch<std::int32_t>(b, CobField::kStaticCount, 4097); },
       invalid("script, piece or static-variable count exceeds resource limit")},
      {"functions beyond their limit",
       [](auto& b) {
         b.resize(300000);
         patch<std::int32_t>(b, CobField::kFunctionCount, 65537);
       },
       invalid("script, piece or static-variable count exceeds resource limit")},
      {"entry point at the code length",
       [](auto& b) {
         patch<std::uint32_t>(b, bin::u32_at(b, CobField::kEntryOffset).value() + 4, 4);
       },
       invalid("function entry point lies outside code")},
      {"code table beyond the file", [](auto& b) { patch<std::uint32_t>(b, CobField::kCodeOffset, 0x7FFFFFF0); },
       "Eof { offset: 2147483632, needed: 16 }"},
      {"negative function name offset",
       [](auto& b) { patch<std::int32_t>(b, bin::u32_at(b, CobField::kFunctionNameOffset).value(), -2); },
       "Eof { offset: 18446744073709551614, needed: 1 }"},
      {"piece name beyond the file",
       [](auto& b) { patch<std::uint32_t>(b, bin::u32_at(b, CobField::kPieceNameOffset).value() + 8, 5000); },
       "Eof { offset: 5000, needed: 1 }"},
      {"negative counts read as none",
       [](auto& b) {
         patch<std::int32_t>(b, CobField::kFunctionCount, -4);
         patch<std::int32_t>(b, CobField::kStaticCount, -9);
       },
       "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = write_cob(sample_script(6));
    c.damage(bytes);
    EXPECT_EQ(outcome(bytes), c.expected);
  }
}

TEST(CobScript, AcceptsCountsAtTheirLimits) {
  CobFixture fixture;
  fixture.version = 4;
  fixture.code = {0};
  fixture.static_count = 4096;
  fixture.pieces.assign(1024, "p");
  fixture.functions.assign(65536, {"f", 0});
  const auto script = CobScript::parse(write_cob(fixture)).value();
  EXPECT_EQ(script.pieces.size(), 1024u);
  EXPECT_EQ(script.functions.size(), 65536u);
  EXPECT_EQ(script.static_count, 4096u);
}

TEST(CobScript, DecodedNamesAreCappedAt64MiB) {
  // 65536 functions all naming one 4096-byte name: each costs 4128 bytes, far beyond 64 MiB.
  CobFixture fixture;
  fixture.version = 4;
  fixture.code = {0};
  fixture.functions.assign(65536, {"f", 0});
  fixture.functions[0].first = std::string(4096, 'n');
  auto bytes = write_cob(fixture);
  const auto names = bin::u32_at(bytes, CobField::kFunctionNameOffset).value();
  const auto long_name = bin::u32_at(bytes, names).value();
  for (std::size_t i = 1; i < fixture.functions.size(); ++i) {
    patch<std::uint32_t>(bytes, names + 4 * i, long_name);
  }
  EXPECT_EQ(outcome(bytes), invalid("decoded content exceeds resource limit"));
}

TEST(CobScript, ABrokenSoundTableOnlyLosesTheSounds) {
  struct Case {
    std::string name;
    std::function<void(zarn_base::Bytes&)> damage;
    std::size_t sounds;
  };
  const Case cases[] = {
      {"intact", [](auto&) {}, 2},
      {"count 0", [](auto& b) { patch<std::int32_t>(b, CobField::kSoundCount, 0); }, 0},
      {"count 4097", [](auto& b) { patch<std::int32_t>(b, CobField::kSoundCount, 4097); }, 0},
      {"table beyond the end", [](auto& b) { patch<std::int32_t>(b, CobField::kSoundTableOffset, 1 << 30); }, 0},
      {"table offset 0", [](auto& b) { patch<std::int32_t>(b, CobField::kSoundTableOffset, 0); }, 0},
      {"a name beyond the end",
       [](auto& b) { patch<std::int32_t>(b, bin::u32_at(b, CobField::kSoundTableOffset).value() + 4, 1 << 30); }, 0},
      {"a negative name offset reads from 0",
       [](auto& b) { patch<std::int32_t>(b, bin::u32_at(b, CobField::kSoundTableOffset).value(), -7); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = write_cob(sample_script(6));
    c.damage(bytes);
    const auto script = CobScript::parse(bytes);
    ASSERT_TRUE(script) << script.error();
    EXPECT_EQ(script->sounds.size(), c.sounds);
    EXPECT_EQ(script->functions.size(), 2u);
  }
}

TEST(CobScript, SoundFieldsAreReadOnlyInLongVersion6Files) {
  // A version 4 file never reads offsets 44 and 48, even when they hold a sound table.
  auto bytes = write_cob(sample_script(6));
  patch<std::int32_t>(bytes, CobField::kVersion, 4);
  EXPECT_TRUE(CobScript::parse(bytes).value().sounds.empty());

  // A version 6 file shorter than 52 bytes has no sound table and still parses.
  CobFixture tiny;
  tiny.version = 6;
  auto short_file = write_cob(tiny);
  short_file.resize(48);
  for (const std::size_t table : {CobField::kEntryOffset, CobField::kFunctionNameOffset, CobField::kPieceNameOffset,
                                  CobField::kCodeOffset}) {
    patch<std::uint32_t>(short_file, table, 48);
  }
  const auto script = CobScript::parse(short_file);
  ASSERT_TRUE(script) << script.error();
  EXPECT_TRUE(script->sounds.empty());
}

}  // namespace
}  // namespace zarn_formats::cob
