#include <gtest/gtest.h>


#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_game/closures.hpp"
#include "zarn_game/stage.hpp"
#include "zarn_game/startup.hpp"
#include "zarn_vfs/testing/mod_files.hpp"

namespace zarn_solvane {
namespace {

namespace mods = zarn_vfs::mods;
using Error = mods::ModError;

mods::ModInfo named(std::string id, std::string name) {
  mods::ModInfo mod;
  mod.manifest.id = std::move(id);
  mod.manifest.name = std::move(name);
  return mod;
}

TEST(ModProblemText, EachKindWithShownNames) {
  const std::vector<mods::ModInfo> scanned = {named("tanks", "Heavy Tanks"), named("sea", "Sea War")};
  const std::vector<mods::ModError> none;
  const std::pair<mods::ModError, std::string> cases[] = {
      {Error::Missing{"tanks"}, "Heavy Tanks is on, but it is not installed"},
      {Error::Missing{"gone"}, "gone is on, but it is not installed"},
      {Error::MissingDependency{"tanks", "sea"}, "Heavy Tanks needs Sea War, which is not on"},
      {Error::Cycle{"a → b → a"}, "These mods each need another loaded before them: a → b → a"},
      {Error::Unreadable{"sea", "bad archive"}, "Sea War could not be read: bad archive"},
      {Error::Conflict{"tanks", "other"}, "Heavy Tanks cannot be on with other: turn one of them off"},
      {Error::NeedsNewer{"sea", "2.0"}, "Sea War needs Zarn Solvane 2.0 or later: update Zarn Solvane, or turn the mod off"},
      {Error::Depth{"deep"}, Error(Error::Depth{"deep"}).message()},
      {Error::Duplicate{"sea", "m/sea"}, Error(Error::Duplicate{"sea", "m/sea"}).message()},
  };
  for (const auto& [problem, text] : cases) {
    EXPECT_EQ(describe_mod_problem(problem, scanned, none), text) << problem.debug();
  }
  // Names match ids exactly: "Tanks" is not "tanks".
  EXPECT_EQ(describe_mod_problem(Error::Missing{"Tanks"}, scanned, none), "Tanks is on, but it is not installed");
}

// The mods folder of a real scan, with the enabled mods mounted over an install.
struct ModsFolder {
  zarn_base::testing::TempDir dir;
  std::pair<std::vector<mods::ModInfo>, std::vector<mods::ModError>> scan() const {
    return mods::scan_folders({dir / "mods"});
  }
  std::string problem_text(const std::vector<std::string>& enabled) const {
    zarn_vfs::testing::write_archive(dir / "game" / "kalmur1.hpi", {{"units/a.fbi", "[UNITINFO]{}"}});
    zarn_vfs::testing::write_archive(dir / "game" / "kalmur2.hpi", {{"units/b.fbi", "[UNITINFO]{}"}});
    auto [scanned, problems] = scan();
    const auto mounted = mods::mount_enabled(dir / "game", std::nullopt, scanned, enabled);
    EXPECT_FALSE(mounted.loaded.has_value());
    return mounted.loaded ? "" : describe_mod_problem(mounted.loaded.error(), scanned, problems);
  }
};

TEST(ModProblemText, NewerEngineAndBrokenManifestFromARealScan) {
  const ModsFolder folder;
  zarn_vfs::testing::write_file(folder.dir / "mods/future/mod.toml",
                                "id = \"future\"\nname = \"Future Mod\"\nrequires_solvane = \"9.2\"\n");
  zarn_vfs::testing::write_file(folder.dir / "mods/broken/mod.toml", "id = \"broken\"\nname = \n");
  EXPECT_EQ(folder.problem_text({"future"}),
            "Future Mod needs Zarn Solvane 9.2 or later: update Zarn Solvane, or turn the mod off");
  const auto broken = folder.problem_text({"broken"});
  EXPECT_TRUE(broken.starts_with("broken is on, but its manifest broken/mod.toml does not read: line 2")) << broken;
  EXPECT_EQ(broken.back() == ' ' || broken.back() == '\n', false) << broken;
}

TEST(StartupTexts, NoInstallAndBuildIdentifier) {
  const zarn_vfs::install::InstallError missing(zarn_vfs::install::InstallError::NotFound{{"a", "b"}});
  EXPECT_EQ(no_install_text(missing, "", ""),
            "no Kalmurra installation was found (searched 2 locations)\n\nZarn Solvane needs the original Kalmurra "
            "data. Install 'Kalmurra: Velkhold' from GOG or Steam, or pass --game-dir.");
  EXPECT_TRUE(no_install_text(missing, "https://g.example/k", "https://s.example/k")
                  .ends_with("from GOG (https://g.example/k) or Steam (https://s.example/k), or pass --game-dir."));
  const auto id = build_id();
  ASSERT_EQ(id.size(), 17u) << id;
  EXPECT_TRUE(id.starts_with("1.1.1 (") && id.ends_with(")")) << id;
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 7), 16u) << id;
}

TEST(StageInit, OnlyTheStageDemoReadsItsScript) {
  const zarn_base::testing::TempDir dir;
  const auto script = dir.write("scene.toml", "[camera]\n");
  struct Case {
    std::optional<std::string> demo;
    std::map<std::string, std::string, std::less<>> variables;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {std::nullopt, {{"ZARN_STAGE", "/nonexistent"}}, std::nullopt},
      {"build", {{"ZARN_STAGE", "/nonexistent"}}, std::nullopt},
      {"Stage", {}, std::nullopt},
      {"stage", {}, "--demo stage plays a scene: set ZARN_STAGE to its file (see apps/zarn_game/src/stage)"},
      {"stage", {{"ZARN_STAGE", (dir / "none.toml").string()}},
       "scene " + (dir / "none.toml").string() + ": No such file or directory"},
      {"stage", {{"ZARN_STAGE", script.string()}}, "scene " + script.string() + ": stage scripts are not built yet"},
  };
  for (const auto& c : cases) {
    const auto result = stage::init(c.demo, env::Env(c.variables));
    EXPECT_EQ(result.has_value(), !c.error) << c.demo.value_or("(none)");
    if (!result && c.error) {
      EXPECT_EQ(result.error().text(), *c.error);
    }
  }
  ASSERT_NE(stage::STAGE.get(), nullptr);
  EXPECT_FALSE(stage::STAGE.get()->has_value());
}

TEST(SmallFunctions, RepeatFilterKeepsTheFirstPageOfEachSlot) {
  const std::vector<std::vector<std::optional<std::uint64_t>>> pages = {
      {7, std::nullopt, 9}, {}, {9, 0x1'0000'0007}, {7, 3}};
  const std::vector<std::pair<std::uint64_t, std::size_t>> expected = {{7, 0}, {9, 0}, {0x1'0000'0007, 2}, {3, 3}};
  EXPECT_EQ(closures::first_slots(pages), expected);
}

TEST(SmallFunctions, SearchlightGroundPrefersTheDrawnHeight) {
  const auto ground = closures::searchlight_ground(
      [](float x, float) -> std::optional<float> { return x < 0 ? std::nullopt : std::optional(5.0f); },
      [](float, float z) { return z; });
  EXPECT_EQ(ground(1, 9), 5.0f);
  EXPECT_EQ(ground(-1, 9), 9.0f);
}

TEST(SmallFunctions, DeveloperPanelLines) {
  closures::DevPanel panel{.fps = 59.6, .tick_ms = 1.234, .units = 12, .frame_times = "frame 16.6 ms",
                           .particles_alive = 40, .particles_new = 3, .particles_capacity = 4096,
                           .show_pass_times = true, .pass_times = {{"terrain", 1.5}, {"units", 0.25}},
                           .camera_mode = "Orbit", .focus = {1500.4f, 20, 1200}, .zoom = 1.5f, .yaw = 3.14159265f,
                           .pitch = 1.0995574f, .cursor = std::array<float, 3>{10.6f, 2, 3}, .help_key = "F1"};
  const std::vector<std::string> expected = {
      "60 fps · sim tick 1.23 ms · 12 units",
      "frame 16.6 ms",
      "GPU particles 40 / 4096 (+3 last frame)",
      "GPU ms: terrain 1.50 · units 0.25",
      "camera Orbit focus (1500, 20, 1200) zoom 1.50 yaw 180° pitch 63°",
      "cursor (11, 2, 3)",
      "F1: every control and its key · Ctrl+F1: this panel",
  };
  EXPECT_EQ(closures::dev_panel_lines(panel), expected);
  panel.show_pass_times = false;
  panel.cursor.reset();
  EXPECT_EQ(closures::dev_panel_lines(panel).size(), 5u);
}

}  // namespace
}  // namespace zarn_solvane
