// The decisions of the game window's event loop, apart from the window, the GPU and the clock: when
// the next frame is due, which of the game's input flags an event gets, what a lost focus releases,
// the window's size clamps, the graphics settings completed at start and fitted to the card, the
// benchmark passes' titles and the transitions' classes. Plain values; any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn_config/config.hpp"
#include "zarn_config/hardware.hpp"
#include "zarn_game/args.hpp"

namespace zarn_solvane::app {

using Instant = std::chrono::steady_clock::time_point;
using Nanos = std::chrono::nanoseconds;

// A loading screen draws about 30 frames a second whatever the settings say.
inline constexpr Nanos kLoadingFrame{33'000'000};
// The slowest pace of a minimised or background window.
inline constexpr Nanos kBackgroundFrame{33'333'000};

// ---- Frame pacing ----

// What the pacing reads of the handler and the live state.
struct PacingFacts {
  // A loading screen is up, and the instant its next frame is due.
  bool loading = false;
  Instant loading_due{};
  bool live = false;
  bool window_shown = false;
  bool minimised = false;
  bool recording_film = false;
  bool screenshot_pending = false;
  bool stage_run = false;
  // The start instant of the last live frame.
  Instant last_frame{};
  std::uint32_t fps_limit = 0;
  bool vsync = false;
  bool save_power_in_background = true;
  bool main_focused = true;
  // None without a companion window.
  std::optional<bool> companion_focused;
  // The screen mode is battle and the battle interface shows the companion page over it.
  bool companion_page_over_battle = false;

  bool busy() const { return screenshot_pending || stage_run || recording_film; }
};

// What the loop does next: leave the control flow as it is, wait until an instant, draw directly, or
// poll and ask the shown window for a redraw.
struct Wake {
  enum class Kind { Keep, WaitUntil, Draw, RequestRedraw };
  Kind kind = Kind::Keep;
  Instant at{};
  friend bool operator==(const Wake&, const Wake&) = default;
};

// The time between frames the settings ask for: none with vsync or no cap, else 1 / fps_limit seconds
// rounded to the nearest nanosecond.
std::optional<Nanos> frame_interval(std::uint32_t fps_limit, bool vsync);
// The interval after the background throttle (at least kBackgroundFrame when it applies).
std::optional<Nanos> paced_interval(const PacingFacts& facts);
// The pacing decision at `now`. After a Draw of a loading or minimised frame the caller asks again to
// learn how long to wait.
Wake next_wake(const PacingFacts& facts, Instant now);

// ---- Routing ----

enum class EventKind : std::uint8_t {
  Keyboard,
  Modifiers,
  TextComposition,
  PointerMoved,
  PointerEntered,
  PointerLeft,
  Wheel,
  MouseButton,
  Touch,
  Resize,
  Moved,
  CloseRequest,
  FocusGained,
  FocusLost,
  DroppedFile,
  RedrawRequest,
  Other,
};

struct InputFlags {
  bool pointer_taken = false;
  bool keyboard_taken = false;
  friend bool operator==(const InputFlags&, const InputFlags&) = default;
};

// What the interface answered for an event of the main window.
struct InterfaceAnswer {
  bool consumed = false;
  bool wants_pointer = false;
  bool wants_keyboard = false;
};

// The flags with which the game's input takes an event after the interface saw it; none when the
// game's input does not get it. `game_key`: a key the game keeps even from the interface; `tab`: the
// named key Tab; `battle`: the screen mode is battle.
std::optional<InputFlags> game_input_flags(const InterfaceAnswer& answer, EventKind kind, bool game_key, bool tab,
                                           bool battle);

// Whether a dropped file goes anywhere: only the map editor, when it exists and is the screen.
bool dropped_file_reaches_editor(bool editor_screen, bool editor_exists);

// The interface's pointer buttons: primary, secondary, middle, extra 1 and extra 2.
inline constexpr std::size_t kPointerButtons = 5;
struct ButtonRelease {
  std::size_t button = 0;
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const ButtonRelease&, const ButtonRelease&) = default;
};
// The releases queued into the interface when the window loses the focus: one per held button at the
// last pointer position; none when the interface does not know that position.
std::vector<ButtonRelease> releases_on_focus_loss(const std::array<bool, kPointerButtons>& held,
                                                  std::optional<std::pair<float, float>> last_pointer);

// The screen size after a resize: each side at least 1.
std::pair<float, float> screen_size_after_resize(std::uint32_t width, std::uint32_t height);

// ---- The window and the first-start settings ----

inline constexpr std::uint32_t kMinWidth = 640;
inline constexpr std::uint32_t kMinHeight = 480;
inline constexpr std::uint32_t kMaxSide = 16384;
inline constexpr std::string_view kFirstSeenVersion = "1.1.1";

// The window's inner size: the command line's size, else the settings', clamped.
std::pair<std::uint32_t, std::uint32_t> window_size(const Args& args, const zarn_config::Graphics& graphics);

// Completes the settings on a first start or with an automatic level (without a screenshot): the
// first-run set-up or the level for the machine, "1.1.1" as the first seen version, the menu language
// from the system's (unless ZARN_LANG is set, given as `lang_env_set`). Logs as it goes.
void complete_settings(zarn_config::Config& config, const Args& args, const zarn_config::hardware::Hardware& machine,
                       bool lang_env_set);

// The card as the settings fitting reads it.
struct CardFacts {
  std::string name;
  std::string device_type;  // as the GPU layer names it
  zarn_config::hardware::GpuKind kind = zarn_config::hardware::GpuKind::Unknown;
  bool ray_query = false;
};

// max(0.5, floor(sqrt(budget / max(pixels, 1)) × 20 + 0.001) / 20), at most `cap`.
float fitted_render_scale(double budget, std::uint64_t pixels, float cap);

// Fits the graphics settings to the card and the pixel count (the monitor's in full screen, else the
// window's): ray-query support, the render scale once, the card's name and the level for an automatic
// preset. True when anything changed. Logs as it goes.
bool fit_to_card(zarn_config::Config& config, const Args& args, const CardFacts& card, std::uint64_t pixels);

// ---- Redraw ----

// The in-game benchmark's pass requests.
enum class PassKind : std::uint8_t { Settings, Effect, Reference };
// The loading screen's title of a pass (English; the caller translates it).
std::string pass_title(PassKind kind, std::uint8_t argument);

enum class TransitionKind : std::uint8_t {
  NetworkBattle,
  Battle,
  Tutorial,
  Record,
  SharedRecord,
  Menu,
  LobbyPage,
  Rejoin,
  Title,
  CampaignPage,
  ConquestPage,
  ScenariosPage,
  MenuPage,
  StageScene,
  Intro,
  Quit,
  MapEditor,
  BackToEditor,
  Highlights,
};
enum class TransitionClass : std::uint8_t { Light, Heavy, HeavyMenu };
// A stage scene is heavy only while a benchmark runs.
TransitionClass transition_class(TransitionKind kind, bool benchmark_running);

}  // namespace zarn_solvane::app
