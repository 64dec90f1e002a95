// The game program's environment switches that are read once per process: each accessor reads its
// variable on its first call (one thread reads, others asking at once wait) and returns that value
// for the rest of the process; changing the variable later changes nothing. No switch can fail:
// an unset, empty, unreadable or malformed value gives the switch's default. `read_switches` and
// the script parsers are the same rules over an injected environment, for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_game/env.hpp"

namespace zarn_solvane::switches {

// What is drawn beyond the map's edge.
enum class Beyond { FrameChoice, Land, Clouds };

// A picture of the companion window at one of its frames.
struct CompanionShot {
  std::uint32_t frame = 0;
  std::optional<std::filesystem::path> path;  // kept only with a frame number
};

// Scripted pointer input of the companion window: one event at a frame, in window pixels.
enum class Button { Left, Right, Middle };
struct MouseEvent {
  enum class Kind { Move, Press, Release, Wheel };
  std::uint64_t frame = 0;
  float x = 0;
  float y = 0;
  Kind kind = Kind::Move;
  Button button = Button::Left;  // Press and Release
  float lines = 0;               // Wheel
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// The words of ZARN_PERSPECTIVE_CONTROL; any driving word implies `take`.
struct PerspectiveControl {
  bool take = false;
  bool drive = false;
  bool back = false;
  bool left = false;
  bool right = false;
  bool fire = false;
  friend bool operator==(const PerspectiveControl&, const PerspectiveControl&) = default;
};

// One key of a scripted camera path: a time and up to six values (absent when missing or unreadable).
struct CameraKey {
  float time = 0;
  std::optional<float> values[6];
};

// What a scripted battle says about the HUD and the icons, taken when the defaults are needed.
struct ScriptedDefaults {
  bool stage_loaded = false;
  bool stage_hud = true;
  bool stage_icons = true;
  bool benchmark_running = false;
};

// Every switch read from one environment (the two scripts are parsed by their own functions).
struct Switches {
  Beyond beyond = Beyond::FrameChoice;
  bool perspective_allies = true;       // ZARN_PERSPECTIVE_ALLIES
  bool walk_sync = true;                // ZARN_WALK_SYNC
  bool portraits = true;                // ZARN_PORTRAITS
  std::uint32_t render_from = 0;        // ZARN_RENDER_FROM
  bool companion_map_times = false;     // ZARN_COMPANION_MAP_TIMES
  std::optional<CompanionShot> companion_shot;  // ZARN_COMPANION_AT with ZARN_COMPANION_SHOT
  std::optional<double> capture_step;   // 1 / ZARN_CAPTURE_FPS when above 0
  std::optional<float> time_of_day;     // ZARN_TIME, hours
  std::optional<float> companion_scale; // ZARN_COMPANION_SCALE when above 0
  bool benchmark_shots = false;         // ZARN_BENCHMARK_SHOTS
  bool perspective_hints = true;        // ZARN_PERSPECTIVE_HINTS
  std::optional<std::string> follow;    // ZARN_FOLLOW
  bool hud_hidden = false;              // ZARN_HUD, or the scripted default
  bool recoil_room = true;              // ZARN_RECOIL_ROOM
  std::optional<std::uint32_t> crash_at;  // ZARN_CRASH_AT
  std::optional<float> test_damage;     // ZARN_TEST_DAMAGE
  bool perspective_trace = false;       // ZARN_PERSPECTIVE_TRACE
  bool icons_hidden = false;            // ZARN_ICONS, or the scripted default
  float perspective_sweep = 0;          // ZARN_PERSPECTIVE_SWEEP, degrees per second
  PerspectiveControl perspective_control;  // ZARN_PERSPECTIVE_CONTROL
  bool mod_theme_allowed = true;        // ZARN_MOD_THEME
};

Switches read_switches(const env::Env& env, const ScriptedDefaults& scripted);

// The ZARN_COMPANION_MOUSE script: pieces "frame:x,y[,action]" cut at ";"; a piece that does not
// fit is dropped with a warning under "zarn_solvane::minimap::script".
std::vector<MouseEvent> parse_mouse_script(std::string_view script);
// The ZARN_PERSPECTIVE_CONTROL words, lower-cased and cut at ","; unknown words are ignored.
PerspectiveControl parse_control_words(std::string_view words);
// The ZARN_CAMERA_PATH keys "time:v1,...,v6" cut at ";"; a piece without ":" or whose time does
// not read is dropped.
std::vector<CameraKey> parse_camera_path(std::string_view path);

// The companion window's zoom: with the window's size in pixels and its scale factor s (at least
// 0.5), min(1.8 s, the fit of 1024 x 600 turned to the window's orientation) / s, in 0.6..4.
float companion_zoom(float width, float height, float scale);

// ---- The process's accessors: read once, then fixed ----
// The HUD and icon defaults take the stage script (stage::STAGE) and the benchmark flag as they are
// at the first request.

// Marks the run as a benchmark run, for the HUD default. Start-up calls it before any frame.
void set_benchmark_running();

Beyond beyond();
bool perspective_allies();
bool walk_sync();
bool portraits();
std::uint32_t render_from();
bool companion_map_times();
const std::optional<CompanionShot>& companion_shot();
std::optional<double> capture_step();
std::optional<float> time_of_day();
std::optional<float> companion_scale();
bool benchmark_shots();
bool perspective_hints();
const std::optional<std::string>& follow();
bool hud_hidden();
bool recoil_room();
std::optional<std::uint32_t> crash_at();
std::optional<float> test_damage();
bool perspective_trace();
bool icons_hidden();
float perspective_sweep();
const PerspectiveControl& perspective_control();
bool mod_theme_allowed();
const std::vector<MouseEvent>& companion_mouse();
const std::vector<CameraKey>& camera_path();

}  // namespace zarn_solvane::switches
