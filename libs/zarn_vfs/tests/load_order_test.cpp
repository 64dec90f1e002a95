#include <gtest/gtest.h>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_vfs/install.hpp"
#include "zarn_vfs/mods.hpp"
#include "zarn_vfs/testing/mod_files.hpp"

namespace zarn_vfs::mods {
namespace {

namespace fs = std::filesystem;
using zarn_base::testing::LogCapture;
using zarn_base::testing::TempDir;
using zarn_vfs::testing::write_archive;
using zarn_vfs::testing::write_file;
using Ids = std::vector<std::string>;

struct ModSketch {
  std::string id;
  Ids depends;
  Ids load_after;
  Ids conflicts;
  std::string requires_solvane;
};

std::vector<ModInfo> mods_of(const std::vector<ModSketch>& sketches) {
  std::vector<ModInfo> mods;
  for (const auto& sketch : sketches) {
    ModInfo mod{.path = "/mods/" + sketch.id};
    mod.manifest.id = sketch.id;
    mod.manifest.depends = sketch.depends;
    mod.manifest.load_after = sketch.load_after;
    mod.manifest.conflicts = sketch.conflicts;
    mod.manifest.requires_solvane = sketch.requires_solvane;
    mods.push_back(std::move(mod));
  }
  return mods;
}

// The chain m1 -> m2 -> ... -> m{count}, each depending on the next.
std::vector<ModSketch> chain(int count) {
  std::vector<ModSketch> sketches;
  for (int i = 1; i <= count; ++i) {
    ModSketch sketch{.id = "m" + std::to_string(i)};
    if (i < count) sketch.depends = {"m" + std::to_string(i + 1)};
    sketches.push_back(sketch);
  }
  return sketches;
}

Ids chain_ids(int from, int to) {
  Ids ids;
  for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) ids.push_back("m" + std::to_string(i));
  return ids;
}

// The order as the ids joined by spaces, or the problem's debugging form.
std::string outcome(const std::vector<ModSketch>& sketches, const Ids& enabled) {
  const auto mods = mods_of(sketches);
  const auto order = resolve_load_order(mods, enabled);
  if (!order) return order.error().debug();
  std::string out;
  for (const ModInfo* mod : *order) out += (out.empty() ? "" : " ") + mod->manifest.id;
  return out;
}

TEST(ResolveLoadOrder, OrdersByDependenciesAndReportsTheFirstProblem) {
  struct Case {
    std::string_view what;
    std::vector<ModSketch> mods;
    Ids enabled;
    std::string expected;
  };
  const std::string arrow = " \xE2\x86\x92 ";
  const Case cases[] = {
      {"a dependency first", {{.id = "a"}, {.id = "b", .depends = {"a"}}}, {"b", "a"}, "a b"},
      {"load_after", {{.id = "a", .load_after = {"b"}}, {.id = "b"}}, {"a", "b"}, "b a"},
      {"mutual load_after: the first entry stands",
       {{.id = "a", .load_after = {"b"}}, {.id = "b", .load_after = {"a"}}}, {"a", "b"}, "b a"},
      {"load_after through another mod",
       {{.id = "a", .load_after = {"c"}}, {.id = "b", .depends = {"a"}}, {.id = "c", .load_after = {"b"}}},
       {"a", "b", "c"}, "c a b"},
      {"a cycle", {{.id = "a", .depends = {"b"}}, {.id = "b", .depends = {"a"}}}, {"a", "b"},
       "Cycle(\"a" + arrow + "b" + arrow + "a\")"},
      {"a mod depending on itself", {{.id = "a", .depends = {"a"}}}, {"a"}, "Cycle(\"a" + arrow + "a\")"},
      {"65 deep resolves", chain(65), chain_ids(1, 65), [] {
         std::string order;
         for (const auto& id : chain_ids(65, 1)) order += (order.empty() ? "" : " ") + id;
         return order;
       }()},
      {"66 deep is too deep", chain(66), chain_ids(1, 66), "Depth(\"m66\")"},
      {"66 enabled from the end resolve", chain(66), chain_ids(66, 1), [] {
         std::string order;
         for (const auto& id : chain_ids(66, 1)) order += (order.empty() ? "" : " ") + id;
         return order;
       }()},
      {"load_after a mod not enabled is ignored", {{.id = "a", .load_after = {"b"}}, {.id = "b"}}, {"a"}, "a"},
      {"depends on a mod not enabled", {{.id = "a", .depends = {"b"}}, {.id = "b"}}, {"a"},
       R"(MissingDependency { module: "a", dependency: "b" })"},
      {"a self-conflict is ignored", {{.id = "a", .conflicts = {"a"}}}, {"a"}, "a"},
      {"a conflict", {{.id = "a"}, {.id = "b", .conflicts = {"a"}}}, {"a", "b"},
       R"(Conflict { module: "b", other: "a" })"},
      {"a newer engine", {{.id = "a", .requires_solvane = " 1.1.2 "}}, {"a"},
       R"(NeedsNewer { module: "a", version: "1.1.2" })"},
      {"missing", {}, {"x"}, R"(Missing("x"))"},
      {"missing before its dependencies", {{.id = "a", .depends = {"b"}}}, {"x", "a"}, R"(Missing("x"))"},
      {"dependencies before conflicts", {{.id = "a", .depends = {"c"}, .conflicts = {"b"}}, {.id = "b"}},
       {"a", "b"}, R"(MissingDependency { module: "a", dependency: "c" })"},
      {"a repeated id is placed once", {{.id = "a"}, {.id = "b"}}, {"a", "b", "a"}, "a b"},
      {"nothing enabled", {{.id = "a"}}, {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(c.mods, c.enabled), c.expected) << c.what;
  }
  for (const char* version : {"1.1", "v1.1.1", "1.1.1-beta", " 1.1.1 ", "1", "soon", "", "1..2"}) {
    EXPECT_EQ(outcome({{.id = "a", .requires_solvane = version}}, {"a"}), "a") << version;
  }
}

TEST(VersionOlder, ComparesNumbersPositionByPosition) {
  struct Case {
    std::string_view a;
    std::string_view b;
    std::optional<bool> older;
  };
  const Case cases[] = {
      {"1.2", "1.10", true},         {"1.0.0", "1", false},      {"2", "1.99", false},
      {"1", "1.0.1", true},          {"V1.5+build", "1.6", true}, {"vv2-rc1", "2", false},
      {"1.2abc", "1.3", true},       {" 1.1.1 ", "1.1.2", true}, {"soon", "1", std::nullopt},
      {"1", "", std::nullopt},       {"1..2", "1", std::nullopt}, {"1.x", "1", std::nullopt},
      {"-1", "1", std::nullopt},     {"18446744073709551616", "1", std::nullopt},
      {"18446744073709551615", "1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version_older(c.a, c.b), c.older) << c.a << " < " << c.b;
  }
}

TEST(Replaces, TakesOwnArchivesDeclaredNamesAndBuiltInClaims) {
  TempDir dir;
  write_file(dir / "mod/Kalmur1.hpi", "own archive");
  write_file(dir / "mod/units/deep.hpi", "not at the top");
  ModInfo folder{.path = dir / "mod"};
  folder.manifest.replaces = {" KALMUR2.HPI ", "units/x.hpi", "a\\b.hpi", "  "};
  EXPECT_EQ(replaces(folder), (std::set<std::string>{"kalmur1.hpi", "kalmur2.hpi"}));

  ModInfo lone{.path = dir / "Worlds.HPI", .is_archive = true};
  lone.manifest.id = "ulmarch_restored";
  const auto claimed = replaces(lone);
  EXPECT_EQ(claimed.size(), 11u);
  EXPECT_TRUE(claimed.contains("worlds.hpi") && claimed.contains("uldata.dwx") && claimed.contains("ulunits.dwx"));
}

// An install with two classic archives, a legacy mod in its folder and loose files; the built-in
// folder; and a mods folder with three mods.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    write_archive(game / "Kalmur1.HPI", {{"units/armcom.fbi", "armcom from kalmur1"}, {"units/only1.fbi", "1"}});
    write_archive(game / "kalmur2.hpi", {{"units/armcom.fbi", "armcom from kalmur2"}, {"gamedata/sides.tdf", "s"}});
    write_archive(game / "legacy.ufo", {{"unitsl/x.fbi", "legacy"}});
    write_file(game / "units/loose.fbi", "loose");
    write_file(builtin / "maps/README.txt", "builtin");
    write_file(builtin / "gamedata/sides.tdf", "sides from solvane");

    const fs::path mods = settings / "mods";
    write_file(mods / "core/mod.toml", "id = \"core\"\nname = \"Core\"\nreplaces = \"KALMUR1.HPI \"\n");
    write_file(mods / "core/units/armcom.fbi", "armcom from core");
    write_file(mods / "core/units/core.fbi", "core");
    write_file(mods / "extra/mod.toml",
               "id = \"extra\"\nname = \"Extra\"\ndepends = [\"core\"]\n[rename]\nmyunits = \"units\"\n");
    write_file(mods / "extra/myunits/armcom.fbi", "armcom from extra");
    write_archive(mods / "Pack.hpi", {{"gamedata/sides.tdf", "sides from pack"}});
  }

  Mounted start(const Ids& enabled) {
    auto install = install::discover(game.path());
    EXPECT_TRUE(install) << install.error().message();
    const auto folders = standard_folders(std::nullopt, settings.path(), std::nullopt);
    std::vector<fs::path> paths;
    for (const auto& folder : folders) paths.push_back(folder.path);
    auto [mods, problems] = scan_folders(paths);
    EXPECT_TRUE(problems.empty());
    scanned = std::move(mods);
    return mount_enabled(install->root, builtin.path(), scanned, enabled);
  }

  static std::string text_of(const Vfs& vfs, std::string_view path) {
    auto bytes = vfs.read(path);
    return bytes ? std::string(zarn_base::as_chars(*bytes)) : "error: " + bytes.error().message();
  }

  TempDir game;
  TempDir builtin;
  TempDir settings;
  std::vector<ModInfo> scanned;
};

TEST_F(Startup, MountsBaseBuiltinAndModsInLoadOrder) {
  LogCapture logs;
  const Mounted mounted = start({"extra", "pack", "core"});
  ASSERT_TRUE(mounted.loaded) << mounted.loaded.error().message();
  EXPECT_EQ(*mounted.loaded, (Ids{"core", "extra", "pack"}));
  EXPECT_FALSE(mounted.base_error);
  EXPECT_FALSE(mounted.builtin_error);
  EXPECT_EQ(mounted.replaced, Ids{"Kalmur1.HPI"});
  ASSERT_EQ(mounted.game_folder.size(), 1u);
  EXPECT_EQ(mounted.game_folder[0].archives, std::vector<fs::path>{game / "legacy.ufo"});
  EXPECT_TRUE(logs.contains("zarn_vfs::mods", spdlog::level::info,
                            "legacy is in the game's folder, made for its own engine: its archives are left out of "
                            "the original game (legacy.ufo)"));

  const Vfs& vfs = mounted.vfs;
  // extra renames its myunits folder to units, hiding every earlier units/ file.
  EXPECT_EQ(text_of(vfs, "units/armcom.fbi"), "armcom from extra");
  EXPECT_EQ(vfs.origin("units/armcom.fbi")->name, "extra");
  EXPECT_FALSE(vfs.exists("units/core.fbi"));
  EXPECT_FALSE(vfs.exists("units/loose.fbi"));
  EXPECT_EQ(text_of(vfs, "gamedata/sides.tdf"), "sides from pack");
  EXPECT_EQ(vfs.origin("gamedata/sides.tdf")->name, "pack");
  EXPECT_EQ(vfs.origin("maps/readme.txt")->name, "solvane");
  EXPECT_FALSE(vfs.exists("unitsl/x.fbi"));  // the legacy mod's archive is left out
  EXPECT_EQ(vfs.list("", std::nullopt, true),
            (Ids{"gamedata/sides.tdf", "maps/readme.txt", "units/armcom.fbi"}));
  std::vector<std::string> layers;
  for (const auto& source : vfs.sources()) layers.push_back(source.name);
  EXPECT_EQ(layers, (Ids{"base", "base", "solvane", "core", "extra", "pack"}));
}

TEST_F(Startup, BaseLayerAloneWithoutMods) {
  const Mounted mounted = start({});
  ASSERT_TRUE(mounted.loaded);
  EXPECT_TRUE(mounted.loaded->empty());
  EXPECT_TRUE(mounted.replaced.empty());
  EXPECT_EQ(text_of(mounted.vfs, "units/armcom.fbi"), "armcom from kalmur1");
  EXPECT_EQ(text_of(mounted.vfs, "units/loose.fbi"), "loose");
  EXPECT_FALSE(mounted.vfs.exists("unitsl/x.fbi"));  // legacy archives stay out all the same
}

TEST_F(Startup, AnUnreadableModKeepsEveryModOut) {
  write_file(settings / "mods/Pack.hpi", "no longer an archive");
  const Mounted mounted = start({"core", "pack", "extra"});
  ASSERT_FALSE(mounted.loaded);
  const auto* unreadable = mounted.loaded.error().as<ModError::Unreadable>();
  ASSERT_NE(unreadable, nullptr) << mounted.loaded.error().debug();
  EXPECT_EQ(unreadable->id, "pack");
  EXPECT_TRUE(unreadable->message.starts_with("Pack.hpi: ")) << unreadable->message;
  EXPECT_EQ(unreadable->message.find(settings.path().string()), std::string::npos);
  EXPECT_TRUE(mounted.replaced.empty());
  EXPECT_EQ(text_of(mounted.vfs, "units/armcom.fbi"), "armcom from kalmur1");
  EXPECT_EQ(text_of(mounted.vfs, "gamedata/sides.tdf"), "sides from solvane");
  EXPECT_FALSE(mounted.vfs.exists("units/core.fbi"));
}

TEST_F(Startup, ALoadOrderProblemKeepsEveryModOut) {
  const Mounted mounted = start({"extra"});
  ASSERT_FALSE(mounted.loaded);
  EXPECT_EQ(mounted.loaded.error(), (ModError::MissingDependency{.module = "extra", .dependency = "core"}));
  EXPECT_EQ(mounted.vfs.origin("gamedata/sides.tdf")->name, "solvane");
  EXPECT_FALSE(mounted.vfs.exists("units/core.fbi"));
}

TEST(Mount, ReportsLayerFailuresAndGoesOn) {
  TempDir dir;
  write_file(dir / "builtin/maps/a.tnt", "a");
  const Mounted mounted = mount(dir / "no-install", dir / "builtin", {}, [](const ModInfo&) { return ""; });
  ASSERT_TRUE(mounted.base_error);
  EXPECT_TRUE(mounted.base_error->as<VfsError::Io>());
  EXPECT_FALSE(mounted.builtin_error);
  EXPECT_TRUE(mounted.vfs.exists("maps/a.tnt"));
  const Mounted nothing = mount(std::nullopt, dir / "no-builtin", {}, [](const ModInfo&) { return ""; });
  EXPECT_FALSE(nothing.base_error);
  EXPECT_TRUE(nothing.builtin_error);
}

TEST(MountGameDirWithout, LeavesOutLegacyModsAndNamedArchives) {
  TempDir game;
  write_archive(game / "kalmur1.hpi", {{"units/a.fbi", "a"}});
  write_archive(game / "kalmur2.hpi", {{"units/b.fbi", "b"}});
  write_archive(game / "legacy.hpi", {{"unitsl/x.fbi", "legacy"}});
  write_file(game / "maps/m.tnt", "map");
  Vfs vfs;
  ASSERT_TRUE(vfs.mount_game_dir_without(game.path(), "base", {"KALMUR2.HPI"}));
  EXPECT_EQ(vfs.list("", std::nullopt, true), (Ids{"maps/m.tnt", "units/a.fbi"}));
  EXPECT_EQ(vfs.origin("units/a.fbi")->name, "base");

  Vfs missing;
  EXPECT_FALSE(missing.mount_game_dir_without(game / "nothing", "base", {}));
}

}  // namespace
}  // namespace zarn_vfs::mods
