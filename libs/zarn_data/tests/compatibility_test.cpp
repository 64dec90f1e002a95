#include "zarn_data/compatibility.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"

namespace zarn_data::compatibility {
namespace {

namespace fs = std::filesystem;
using Files = std::vector<std::pair<std::string, std::string>>;

// SHA-256 computed by coreutils' sha256sum, independently of the library under test.
Sha256 sha256sum(std::string_view bytes) {
  const zarn_base::testing::TempDir dir;
  const auto file = dir.write("stream.bin", bytes);
  const std::string command = "sha256sum '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  char hex[65] = {};
  EXPECT_NE(pipe, nullptr);
  EXPECT_EQ(std::fread(hex, 1, 64, pipe), 64u);
  pclose(pipe);
  Sha256 out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
  }
  return out;
}

std::uint64_t first8(const Sha256& digest) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) {
    value = (value << 8) | digest[static_cast<std::size_t>(i)];
  }
  return value;
}

std::string le64(std::uint64_t value) {
  std::string out;
  for (int i = 0; i < 8; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  return out;
}

std::string raw(const Sha256& digest) { return std::string(reinterpret_cast<const char*>(digest.data()), 32); }

std::string entry(std::string_view label, std::string_view content) {
  return le64(label.size()) + std::string(label) + le64(content.size()) + raw(sha256sum(content));
}

std::string domain(std::string_view text) { return std::string(text) + '\0'; }

zarn_vfs::Vfs mount(const zarn_base::testing::TempDir& dir, const Files& files) {
  for (const auto& [path, content] : files) {
    dir.write(fs::path("base") / path, content);
  }
  zarn_vfs::Vfs vfs;
  EXPECT_TRUE(vfs.mount_mod_dir(dir / "base", "base").has_value());
  return vfs;
}

const Files kInstall = {
    {"anims/x.gaf", "gaf"},
    {"camps/c1.ota", "campaign mission"},
    {"camps/useonly/list.tdf", "[u]{}"},
    {"gamedata/sound.tdf", "sounds"},
    {"gamedata/sound_extra.tdf", "add-on"},
    {"maps/m.ota", "ota"},
    {"maps/m.tnt", "tnt bytes"},
    {"maps/other.tnt", "other tnt"},
    {"top.txt", "top"},
    {"units/a.fbi", "[UNITINFO]{UnitName=A;}"},
};

TEST(Compatibility, DigestsEqualAnIndependentComputationOfTheStreams) {
  const zarn_base::testing::TempDir dir;
  const Compatibility c = Compatibility::load(mount(dir, kInstall));

  const auto content = [](std::string_view path) {
    for (const auto& [p, text] : kInstall) {
      if (p == path) {
        return text;
      }
    }
    return std::string();
  };
  const auto entries = [&](std::initializer_list<std::string_view> paths) {
    std::string out;
    for (const auto path : paths) {
      out += entry(path, content(path));
    }
    return out;
  };
  const std::string simulation =
      domain("Zarn Solvane simulation inputs v1") +
      entries({"camps/c1.ota", "camps/useonly/list.tdf", "gamedata/sound.tdf", "maps/m.ota", "maps/m.tnt",
               "maps/other.tnt", "units/a.fbi"});
  const std::string network = domain("Zarn Solvane network inputs v1") +
                              entries({"camps/c1.ota", "camps/useonly/list.tdf", "units/a.fbi"});
  const std::string rules = domain("Zarn Solvane record rules v1") + entries({"gamedata/sound.tdf", "units/a.fbi"});
  EXPECT_EQ(c.simulation_digest, first8(sha256sum(simulation)));
  EXPECT_EQ(c.network_digest, first8(sha256sum(network)));
  EXPECT_EQ(c.rules_digest, sha256sum(rules));
  EXPECT_EQ(c.map_files.size(), 3u);
  EXPECT_EQ(c.use_only_files.size(), 1u);

  const std::string zero_entry_tail = le64(0) + std::string(32, '\0');
  const std::string match = domain("Zarn Solvane match inputs v1") + raw(c.rules_digest) + "\x01" +
                            entries({"maps/m.ota"}) + "\x01" + entries({"maps/m.tnt"}) + '\0' + le64(18) +
                            "maps/mission/x.ota" + zero_entry_tail;
  const std::uint64_t expected_match = first8(sha256sum(match));
  EXPECT_EQ(c.for_match("M", "Mission\\X.ota"), expected_match);

  const std::string battle = domain("Zarn Solvane battle use-only list v1") + le64(expected_match) + "\x01" +
                             entries({"camps/useonly/list.tdf"});
  EXPECT_EQ(c.for_battle("m", "mission/x.ota", " List "), first8(sha256sum(battle)));

  const std::string map = domain("Zarn Solvane map contents v1") + entry("tnt", "tnt bytes") + "\x01" +
                          entry("ota", "ota");
  EXPECT_EQ(c.map_digest(" M "), first8(sha256sum(map)));
}

TEST(Compatibility, FeedWritesTheDocumentedEntry) {
  Sha256 digest{};
  digest.fill(0xAB);
  Hasher hasher;
  feed(hasher, "gamedata/sound.tdf", 1000, digest);
  const std::string expected = std::string("\x12\0\0\0\0\0\0\0", 8) + "gamedata/sound.tdf" +
                               std::string("\xE8\x03\0\0\0\0\0\0", 8) + raw(digest);
  EXPECT_EQ(expected.size(), 66u);
  EXPECT_EQ(hasher.finish(), sha256sum(expected));
}

TEST(Compatibility, EachEditChangesExactlyItsDigests) {
  struct Digests {
    std::uint64_t simulation, network, match, battle, map;
    Sha256 rules;
  };
  const auto digests_of = [](const Files& files) {
    const zarn_base::testing::TempDir dir;
    const Compatibility c = Compatibility::load(mount(dir, files));
    return Digests{c.simulation_digest, c.network_digest, c.for_match("m", std::nullopt),
                   c.for_battle("m", std::nullopt, "list"), c.map_digest("m").value_or(0), c.rules_digest};
  };
  const Digests before = digests_of(kInstall);
  struct Row {
    std::string path;
    bool simulation, network, rules, match, battle, map;
  };
  const Row rows[] = {
      {"anims/x.gaf", false, false, false, false, false, false},
      {"sounds/new.wav", false, false, false, false, false, false},
      {"top.txt", false, false, false, false, false, false},
      {"gamedata/sound_extra.tdf", false, false, false, false, false, false},
      {"gamedata/sound.tdf", true, false, true, true, true, false},
      {"camps/c1.ota", true, true, false, false, false, false},
      {"camps/useonly/list.tdf", true, true, false, false, true, false},
      {"maps/m.tnt", true, false, false, true, true, true},
      {"maps/m.ota", true, false, false, true, true, true},
      {"maps/m.features", true, false, false, true, true, true},
      {"maps/other.tnt", true, false, false, false, false, false},
      {"units/a.fbi", true, true, true, true, true, false},
      {"units/new.fbi", true, true, true, true, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    Files files = kInstall;
    const auto existing = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == row.path; });
    if (existing != files.end()) {
      existing->second += " changed";
    } else {
      files.emplace_back(row.path, "new file");
    }
    const Digests after = digests_of(files);
    EXPECT_EQ(after.simulation != before.simulation, row.simulation);
    EXPECT_EQ(after.network != before.network, row.network);
    EXPECT_EQ(after.rules != before.rules, row.rules);
    EXPECT_EQ(after.match != before.match, row.match);
    EXPECT_EQ(after.battle != before.battle, row.battle);
    EXPECT_EQ(after.map != before.map, row.map);
  }
}

TEST(Compatibility, LaterDigestsNormaliseNamesAndDropDuplicates) {
  const zarn_base::testing::TempDir dir;
  Files files = kInstall;
  files.emplace_back("maps/m.features", "[palm]{}");
  files.emplace_back("maps/n.tnt", "tnt bytes");
  const Compatibility c = Compatibility::load(mount(dir, files));
  const auto match = c.for_match("m", std::nullopt);
  EXPECT_EQ(c.for_match("M", std::nullopt), match);
  EXPECT_EQ(c.for_match("m", "m.tnt"), match);
  EXPECT_EQ(c.for_match("m", "M.FEATURES"), match);
  EXPECT_NE(c.for_match("m", "other.tnt"), match);
  EXPECT_NE(c.for_match("n", std::nullopt), match);
  EXPECT_EQ(c.for_battle("m", std::nullopt, std::nullopt), match);
  EXPECT_EQ(c.for_battle("m", std::nullopt, " \t "), match);
  EXPECT_NE(c.for_battle("m", std::nullopt, "nosuch"), match);
  EXPECT_NE(c.for_battle("m", std::nullopt, "nosuch"), c.for_battle("m", std::nullopt, "list"));

  // The map digest labels the files, so the name does not count; an OTA and a features file do.
  EXPECT_EQ(c.map_digest("nosuch"), std::nullopt);
  ASSERT_TRUE(c.map_digest("n").has_value());
  const zarn_base::testing::TempDir same_dir;
  const Compatibility same = Compatibility::load(mount(same_dir, {{"maps/renamed.tnt", "tnt bytes"}}));
  EXPECT_EQ(same.map_digest("renamed"), c.map_digest("n"));
  EXPECT_NE(c.map_digest("m"), c.map_digest("n"));
}

TEST(Compatibility, UnreadableFileGetsTheSentinelAndAWarning) {
  const zarn_base::testing::TempDir dir;
  const zarn_vfs::Vfs vfs = mount(dir, kInstall);
  fs::remove(dir / "base/maps/m.ota");  // mounted, then gone
  zarn_base::testing::LogCapture capture;
  const Compatibility c = Compatibility::load(vfs);
  EXPECT_EQ(c.map_files.at("maps/m.ota"), FileDigest::sentinel());
  EXPECT_EQ(FileDigest::sentinel().size, 18446744073709551615ull);
  const auto warnings = capture.texts("zarn_data", spdlog::level::warn);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("maps/m.ota"), std::string::npos) << warnings[0];
  EXPECT_TRUE(warnings[0].ends_with(" (base): left out of the game data")) << warnings[0];
}

TEST(Compatibility, SoundAddOns) {
  const std::pair<const char*, bool> rows[] = {
      {"gamedata/sound_a.tdf", true},      {"gamedata/sound_extra.tdf", true}, {"gamedata/sound_.tdf", false},
      {"gamedata/sound.tdf", false},       {"gamedata/sound_a/b.tdf", false},  {"gamedata/sound_a.fbi", false},
      {"other/gamedata/sound_a.tdf", false},
  };
  for (const auto& [path, expected] : rows) {
    EXPECT_EQ(sound_add_on(path), expected) << path;
  }
}

}  // namespace
}  // namespace zarn_data::compatibility
