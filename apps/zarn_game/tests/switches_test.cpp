#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_config/testing/child.hpp"
#include "zarn_game/env.hpp"
#include "zarn_game/switches.hpp"

namespace zarn_solvane::switches {
namespace {

using env::Env;

Env with(std::map<std::string, std::string, std::less<>> variables) { return Env(std::move(variables)); }

TEST(EnvValueKinds, WholeNumbers) {
  const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
      {"120", 120},  {"+7", 7},       {"0", 0},          {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
      {"-1", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
      {"1e3", std::nullopt}, {"++1", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(env::whole(text), value) << '"' << text << '"';
  }
}

TEST(EnvValueKinds, RealNumbers) {
  const std::pair<std::string_view, std::optional<float>> cases[] = {
      {"1.5", 1.5f},   {"-2", -2.0f},   {"+.5", 0.5f},   {"3.", 3.0f},    {"1e3", 1000.0f},  {"2.5E-1", 0.25f},
      {"1e50", INFINITY}, {"-1e50", -INFINITY}, {"1e-50", 0.0f}, {"inf", INFINITY}, {"-Infinity", -INFINITY},
      {".", std::nullopt}, {"", std::nullopt}, {"1e", std::nullopt}, {"e5", std::nullopt}, {" 1", std::nullopt},
      {"1,5", std::nullopt}, {"infinit", std::nullopt}, {"0x1p3", std::nullopt}, {"--1", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(env::real(text), value) << '"' << text << '"';
  }
  EXPECT_TRUE(std::isnan(*env::real("NaN")));
}

TEST(EnvValueKinds, EntryListsCutAtSemicolonsSkippingEmptyPieces) {
  const auto list = env::entries(" 10: a ;; no colon ;20:b:c; ");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].frame, "10");
  EXPECT_EQ(list[0].rest, " a");
  EXPECT_FALSE(list[1].has_colon);
  EXPECT_EQ(list[1].piece, "no colon");
  EXPECT_EQ(list[2].rest, "b:c");
  EXPECT_EQ(env::point(" 1.5 , -2 "), std::pair(1.5f, -2.0f));
  EXPECT_EQ(env::point("1"), std::nullopt);
}

TEST(EnvSwitches, OffOnAndExactSwitches) {
  struct Case {
    std::optional<std::string> value;
    bool off_switch;  // e.g. ZARN_WALK_SYNC
    bool on_switch;   // e.g. ZARN_COMPANION_MAP_TIMES
  };
  const Case cases[] = {
      {std::nullopt, true, false}, {"", true, false},     {"0", false, false}, {"1", true, true},
      {"false", true, false},      {"true", true, false}, {"yes", true, false}, {"0 ", true, false},
      {"00", true, false},         {" 1", true, false},   {"\xff", true, false},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string, std::less<>> variables;
    if (c.value) {
      for (const char* name : {"ZARN_WALK_SYNC", "ZARN_PORTRAITS", "ZARN_RECOIL_ROOM", "ZARN_PERSPECTIVE_ALLIES",
                               "ZARN_COMPANION_MAP_TIMES", "ZARN_BENCHMARK_SHOTS", "ZARN_PERSPECTIVE_TRACE"}) {
        variables.emplace(name, *c.value);
      }
    }
    const auto read = read_switches(with(variables), {});
    const auto name = c.value.value_or("(unset)");
    EXPECT_EQ(read.walk_sync, c.off_switch) << name;
    EXPECT_EQ(read.portraits, c.off_switch) << name;
    EXPECT_EQ(read.recoil_room, c.off_switch) << name;
    EXPECT_EQ(read.perspective_allies, c.off_switch) << name;
    EXPECT_EQ(read.companion_map_times, c.on_switch) << name;
    EXPECT_EQ(read.benchmark_shots, c.on_switch) << name;
    EXPECT_EQ(read.perspective_trace, c.on_switch) << name;
  }
}

TEST(EnvSwitches, NumbersTrimmedOrNotAndTheirConditions) {
  auto read = read_switches(with({{"ZARN_CRASH_AT", " 120 "}, {"ZARN_RENDER_FROM", " 120 "},
                                  {"ZARN_COMPANION_SCALE", " 1.25 "}, {"ZARN_TIME", "17.75"},
                                  {"ZARN_CAPTURE_FPS", "50"}, {"ZARN_PERSPECTIVE_SWEEP", "-30"},
                                  {"ZARN_BEYOND", "clouds"}, {"ZARN_FOLLOW", " armcom "}}),
                            {});
  EXPECT_EQ(read.crash_at, 120u);
  EXPECT_EQ(read.render_from, 0u);
  EXPECT_EQ(read.companion_scale, 1.25f);
  EXPECT_EQ(read.time_of_day, 17.75f);
  EXPECT_DOUBLE_EQ(*read.capture_step, 1.0 / 50.0);
  EXPECT_EQ(read.perspective_sweep, -30.0f);
  EXPECT_EQ(read.beyond, Beyond::Clouds);
  EXPECT_EQ(read.follow, " armcom ");

  for (const char* fps : {"0", "-5", "fast"}) {
    EXPECT_FALSE(read_switches(with({{"ZARN_CAPTURE_FPS", fps}}), {}).capture_step) << fps;
  }
  EXPECT_FALSE(read_switches(with({{"ZARN_COMPANION_SCALE", "0"}}), {}).companion_scale);
  EXPECT_EQ(read_switches(with({{"ZARN_RENDER_FROM", "+30"}}), {}).render_from, 30u);
  EXPECT_EQ(read_switches(with({{"ZARN_BEYOND", "Land"}}), {}).beyond, Beyond::FrameChoice);
  EXPECT_EQ(read_switches(with({{"ZARN_BEYOND", "land"}}), {}).beyond, Beyond::Land);
}

TEST(EnvSwitches, CompanionPictureNeedsItsFrameNumber) {
  const auto both = read_switches(with({{"ZARN_COMPANION_AT", "30"}, {"ZARN_COMPANION_SHOT", "shot\xff.png"}}), {});
  ASSERT_TRUE(both.companion_shot);
  EXPECT_EQ(both.companion_shot->frame, 30u);
  EXPECT_EQ(both.companion_shot->path, std::filesystem::path("shot\xff.png"));  // raw bytes kept
  EXPECT_FALSE(read_switches(with({{"ZARN_COMPANION_SHOT", "shot.png"}}), {}).companion_shot);
  EXPECT_FALSE(read_switches(with({{"ZARN_COMPANION_AT", " 30"}, {"ZARN_COMPANION_SHOT", "s.png"}}), {}).companion_shot);
}

TEST(EnvSwitches, HudAndIconDefaultsFollowTheScriptedBattle) {
  struct Case {
    std::optional<std::string> value;
    ScriptedDefaults scripted;
    bool hud_hidden;
    bool icons_hidden;
  };
  const ScriptedDefaults stage_off{.stage_loaded = true, .stage_hud = false, .stage_icons = false};
  const Case cases[] = {
      {std::nullopt, {}, false, false},
      {std::nullopt, stage_off, true, true},
      {std::nullopt, {.benchmark_running = true}, true, false},
      {"1", stage_off, false, false},
      {"0", {}, true, true},
      {"", {.benchmark_running = true}, false, false},
      {std::nullopt, {.stage_loaded = true}, false, false},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string, std::less<>> variables;
    if (c.value) {
      variables = {{"ZARN_HUD", *c.value}, {"ZARN_ICONS", *c.value}};
    }
    const auto read = read_switches(with(variables), c.scripted);
    EXPECT_EQ(read.hud_hidden, c.hud_hidden) << c.value.value_or("(unset)");
    EXPECT_EQ(read.icons_hidden, c.icons_hidden) << c.value.value_or("(unset)");
  }
}

TEST(EnvSwitches, ControlWordsImplyTakingControl) {
  const std::pair<std::string_view, PerspectiveControl> cases[] = {
      {"drive", {.take = true, .drive = true}},
      {"DRIVE", {.take = true, .drive = true}},
      {" Take , fire,jump", {.take = true, .fire = true}},
      {"back,left,right", {.take = true, .back = true, .left = true, .right = true}},
      {"jump", {}},
      {"", {}},
  };
  for (const auto& [words, control] : cases) {
    EXPECT_EQ(parse_control_words(words), control) << words;
  }
  EXPECT_EQ(read_switches(with({{"ZARN_PERSPECTIVE_CONTROL", "Left"}}), {}).perspective_control.take, true);
}

TEST(EnvSwitches, MouseScriptEventsAndWarnings) {
  using Kind = MouseEvent::Kind;
  const zarn_base::testing::LogCapture log;
  const auto events = parse_mouse_script("10:5,6,left; 15 50 ; 20: 1.5 , 2");
  const std::vector<MouseEvent> expected = {
      {.frame = 10, .x = 5, .y = 6, .kind = Kind::Press, .button = Button::Left},
      {.frame = 11, .x = 5, .y = 6, .kind = Kind::Release, .button = Button::Left},
      {.frame = 20, .x = 1.5f, .y = 2, .kind = Kind::Move},
  };
  EXPECT_EQ(events, expected);
  EXPECT_EQ(log.texts("zarn_solvane::minimap::script", spdlog::level::warn),
            std::vector<std::string>{
                "ZARN_COMPANION_MOUSE: \"15 50\" is not frame:x,y[,(+|-)left|right|middle|double|wheel=<lines>]"});

  const auto more = parse_mouse_script("+1:0,0,+Right;2:0,0,- middle;3:0,0,DOUBLE;4:0,0,wheel=-2.5;5:0,0,wheel=up;"
                                       "6:0,0,click;x:0,0;7:a,0;8:0,0,\"q\"");
  const std::vector<MouseEvent> expected_more = {
      {.frame = 1, .kind = Kind::Press, .button = Button::Right},
      {.frame = 2, .kind = Kind::Release, .button = Button::Middle},
      {.frame = 3, .kind = Kind::Press},
      {.frame = 4, .kind = Kind::Release},
      {.frame = 5, .kind = Kind::Press},
      {.frame = 6, .kind = Kind::Release},
      {.frame = 4, .kind = Kind::Wheel, .lines = -2.5f},
  };
  EXPECT_EQ(more, expected_more);
  const auto warnings = log.texts("zarn_solvane::minimap::script", spdlog::level::warn);
  ASSERT_EQ(warnings.size(), 6u);
  EXPECT_EQ(warnings.back(),
            "ZARN_COMPANION_MOUSE: \"8:0,0,\\\"q\\\"\" is not frame:x,y[,(+|-)left|right|middle|double|wheel=<lines>]");
}

TEST(EnvSwitches, CameraPathKeys) {
  const auto keys = parse_camera_path("0: 100, 200 ,1.5;no colon;x:1;2.5:,,3,a,5,6,7; 4 :");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].time, 0.0f);
  EXPECT_EQ(keys[0].values[0], 100.0f);
  EXPECT_EQ(keys[0].values[1], 200.0f);
  EXPECT_EQ(keys[0].values[2], 1.5f);
  EXPECT_FALSE(keys[0].values[3]);
  EXPECT_EQ(keys[1].time, 2.5f);
  EXPECT_FALSE(keys[1].values[0]);
  EXPECT_EQ(keys[1].values[2], 3.0f);
  EXPECT_FALSE(keys[1].values[3]);
  EXPECT_EQ(keys[1].values[5], 6.0f);  // a seventh value is ignored
  EXPECT_EQ(keys[2].time, 4.0f);
  EXPECT_FALSE(keys[2].values[0]);
}

TEST(EnvSwitches, CompanionZoomRule) {
  EXPECT_FLOAT_EQ(companion_zoom(1024, 600, 1), 1.0f);
  EXPECT_FLOAT_EQ(companion_zoom(4096, 2400, 1), 1.8f);   // capped at 1.8 times the scale
  EXPECT_FLOAT_EQ(companion_zoom(600, 1024, 1), 1.0f);    // a portrait window turns the fit
  EXPECT_FLOAT_EQ(companion_zoom(300, 300, 1), 0.6f);     // at least 0.6
  EXPECT_FLOAT_EQ(companion_zoom(512, 300, 0.25f), 1.0f);  // the scale counts as 0.5 at least
}

TEST(EnvSwitches, AVariableChangedAfterItsFirstReadIsNotSeen) {
  EXPECT_TRUE(zarn_config::testing::in_child_process([] {
    ::setenv("ZARN_WALK_SYNC", "1", 1);
    ::setenv("ZARN_CRASH_AT", "5", 1);
    ::setenv("ZARN_CAMERA_PATH", "1:2,3", 1);
    ::unsetenv("ZARN_HUD");
    EXPECT_TRUE(walk_sync());
    EXPECT_EQ(crash_at(), 5u);
    EXPECT_EQ(camera_path().size(), 1u);
    EXPECT_FALSE(hud_hidden());
    ::setenv("ZARN_WALK_SYNC", "0", 1);
    ::setenv("ZARN_CRASH_AT", "9", 1);
    ::setenv("ZARN_CAMERA_PATH", "", 1);
    ::setenv("ZARN_HUD", "0", 1);
    ::setenv("ZARN_ICONS", "0", 1);
    set_benchmark_running();
    EXPECT_TRUE(walk_sync());
    EXPECT_EQ(crash_at(), 5u);
    EXPECT_EQ(camera_path().size(), 1u);
    EXPECT_FALSE(hud_hidden());
    // A switch not asked for yet still reads the environment of its first request.
    EXPECT_TRUE(icons_hidden());
  }));
}

}  // namespace
}  // namespace zarn_solvane::switches
