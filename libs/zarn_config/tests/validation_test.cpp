#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "zarn_config/config.hpp"

namespace zarn_config {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(Sanitize, BringsEveryRuleIntoRangeAndReportsTheChange) {
  struct Case {
    std::string_view name;
    std::function<void(Config&)> set;
    std::function<bool(const Config&)> holds;
    bool changed;
  };
  const Case cases[] = {
      {"default record", [](Config&) {}, [](const Config& c) { return c == Config{}; }, false},
      {"width 0", [](Config& c) { c.graphics.width = 0; }, [](const Config& c) { return c.graphics.width == 640; }, true},
      {"height 100000", [](Config& c) { c.graphics.height = 100000; },
       [](const Config& c) { return c.graphics.height == 16384; }, true},
      {"fps_limit 1000", [](Config& c) { c.graphics.fps_limit = 1000; },
       [](const Config& c) { return c.graphics.fps_limit == 480; }, true},
      {"fps_limit 0", [](Config& c) { c.graphics.fps_limit = 0; }, [](const Config& c) { return c.graphics.fps_limit == 0; },
       false},
      {"msaa 0", [](Config& c) { c.graphics.msaa = 0; }, [](const Config& c) { return c.graphics.msaa == 4; }, true},
      {"msaa 3", [](Config& c) { c.graphics.msaa = 3; }, [](const Config& c) { return c.graphics.msaa == 4; }, true},
      {"msaa 16", [](Config& c) { c.graphics.msaa = 16; }, [](const Config& c) { return c.graphics.msaa == 4; }, true},
      {"msaa 8", [](Config& c) { c.graphics.msaa = 8; }, [](const Config& c) { return c.graphics.msaa == 8; }, false},
      {"terrain_relight -1", [](Config& c) { c.graphics.terrain_relight = -1.0f; },
       [](const Config& c) { return c.graphics.terrain_relight == 0.0f; }, true},
      {"terrain_relight 2", [](Config& c) { c.graphics.terrain_relight = 2.0f; },
       [](const Config& c) { return c.graphics.terrain_relight == 1.5f; }, true},
      {"terrain_relight +inf", [](Config& c) { c.graphics.terrain_relight = kInf; },
       [](const Config& c) { return c.graphics.terrain_relight == 0.35f; }, true},
      {"render_scale 0.25", [](Config& c) { c.graphics.render_scale = 0.25f; },
       [](const Config& c) { return c.graphics.render_scale == 0.5f; }, true},
      {"render_scale -inf", [](Config& c) { c.graphics.render_scale = -kInf; },
       [](const Config& c) { return c.graphics.render_scale == 1.0f; }, true},
      {"music 1.5", [](Config& c) { c.audio.music = 1.5f; }, [](const Config& c) { return c.audio.music == 1.0f; }, true},
      {"music -0.2", [](Config& c) { c.audio.music = -0.2f; }, [](const Config& c) { return c.audio.music == 0.0f; }, true},
      {"music nan", [](Config& c) { c.audio.music = kNan; }, [](const Config& c) { return c.audio.music == 0.6f; }, true},
      {"master nan", [](Config& c) { c.audio.master = kNan; }, [](const Config& c) { return c.audio.master == 0.8f; }, true},
      {"effects nan", [](Config& c) { c.audio.effects = kNan; }, [](const Config& c) { return c.audio.effects == 0.9f; },
       true},
      {"voice 2", [](Config& c) { c.audio.voice = 2.0f; }, [](const Config& c) { return c.audio.voice == 1.0f; }, true},
      {"max_voices 0", [](Config& c) { c.audio.max_voices = 0; }, [](const Config& c) { return c.audio.max_voices == 8; },
       true},
      {"max_voices 1000", [](Config& c) { c.audio.max_voices = 1000; },
       [](const Config& c) { return c.audio.max_voices == 256; }, true},
      {"launcher_music_volume is not touched, nan is no change",
       [](Config& c) { c.audio.launcher_music_volume = kNan; },
       [](const Config& c) { return std::isnan(c.audio.launcher_music_volume); }, false},
      {"unit_limit 10", [](Config& c) { c.gameplay.unit_limit = 10; },
       [](const Config& c) { return c.gameplay.unit_limit == 50; }, true},
      {"unit_limit 99999", [](Config& c) { c.gameplay.unit_limit = 99999; },
       [](const Config& c) { return c.gameplay.unit_limit == 20000; }, true},
      {"speed on its bound", [](Config& c) { c.gameplay.speed = 0.25f; },
       [](const Config& c) { return c.gameplay.speed == 0.25f; }, false},
      {"scroll_speed nan", [](Config& c) { c.gameplay.scroll_speed = kNan; },
       [](const Config& c) { return c.gameplay.scroll_speed == 1.0f; }, true},
      {"ui_scale on its bound", [](Config& c) { c.gameplay.ui_scale = 2.0f; },
       [](const Config& c) { return c.gameplay.ui_scale == 2.0f; }, false},
      {"ui_scale 0.5", [](Config& c) { c.gameplay.ui_scale = 0.5f; },
       [](const Config& c) { return c.gameplay.ui_scale == 0.75f; }, true},
      {"look_sensitivity 5", [](Config& c) { c.gameplay.look_sensitivity = 5.0f; },
       [](const Config& c) { return c.gameplay.look_sensitivity == 3.0f; }, true},
      {"cursor_scale 0.5", [](Config& c) { c.gameplay.cursor_scale = 0.5f; },
       [](const Config& c) { return c.gameplay.cursor_scale == 1.0f; }, true},
      {"message_duration 9", [](Config& c) { c.gameplay.message_duration = 9.0f; },
       [](const Config& c) { return c.gameplay.message_duration == 4.0f; }, true},
      {"gamepad_deadzone 0.7", [](Config& c) { c.gameplay.gamepad_deadzone = 0.7f; },
       [](const Config& c) { return c.gameplay.gamepad_deadzone == 0.5f; }, true},
      {"gamepad_deadzone nan", [](Config& c) { c.gameplay.gamepad_deadzone = kNan; },
       [](const Config& c) { return c.gameplay.gamepad_deadzone == 0.18f; }, true},
      {"gamepad_sensitivity 0.1", [](Config& c) { c.gameplay.gamepad_sensitivity = 0.1f; },
       [](const Config& c) { return c.gameplay.gamepad_sensitivity == 0.25f; }, true},
      {"player_name of 25 characters", [](Config& c) { c.gameplay.player_name = std::string(25, 'n'); },
       [](const Config& c) { return c.gameplay.player_name == std::string(24, 'n'); }, true},
      {"player_name of 24 characters", [](Config& c) { c.gameplay.player_name = std::string(24, 'n'); },
       [](const Config& c) { return c.gameplay.player_name == std::string(24, 'n'); }, false},
      {"player_name of 24 accented letters",
       [](Config& c) {
         c.gameplay.player_name.clear();
         for (int i = 0; i < 24; ++i) c.gameplay.player_name += "é";
       },
       [](const Config& c) { return c.gameplay.player_name.size() == 48; }, false},
      {"player_name of 25 wide characters is cut between characters",
       [](Config& c) {
         c.gameplay.player_name.clear();
         for (int i = 0; i < 25; ++i) c.gameplay.player_name += "指";
       },
       [](const Config& c) { return c.gameplay.player_name.size() == 72; }, true},
      {"empty player_name stays", [](Config& c) { c.gameplay.player_name.clear(); },
       [](const Config& c) { return c.gameplay.player_name.empty(); }, false},
      {"other keys are not touched",
       [](Config& c) {
         c.launcher.window = std::pair{kNan, 5.0f};
         c.graphics.width = 100000;
       },
       [](const Config& c) { return c.graphics.width == 16384 && std::isnan(c.launcher.window->first); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config config;
    c.set(config);
    EXPECT_EQ(config.sanitize(), c.changed);
    EXPECT_TRUE(c.holds(config));
    EXPECT_FALSE(config.sanitize()) << "a second pass changed something";
  }
}

}  // namespace
}  // namespace zarn_config
