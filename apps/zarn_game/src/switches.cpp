#include "zarn_game/switches.hpp"

#include <algorithm>
#include <atomic>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_game/stage.hpp"

namespace zarn_solvane::switches {
namespace {

constexpr std::string_view kScriptTarget = "zarn_solvane::minimap::script";

std::atomic<bool> g_benchmark_running{false};

std::string lower(std::string_view text) { return zarn_base::ascii_lower(text); }

std::optional<Button> button_named(std::string_view name) {
  const auto word = lower(env::trim(name));
  if (word == "left") return Button::Left;
  if (word == "right") return Button::Right;
  if (word == "middle") return Button::Middle;
  return std::nullopt;
}

// The events of one piece, or none when it does not fit.
std::optional<std::vector<MouseEvent>> mouse_piece(const env::Entry& entry) {
  if (!entry.has_colon) {
    return std::nullopt;
  }
  const auto frame = env::whole(env::trim(entry.frame));
  if (!frame) {
    return std::nullopt;
  }
  // x "," y, then optionally "," and the action.
  std::string_view rest = entry.rest;
  const auto first = rest.find(',');
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  const auto second = rest.find(',', first + 1);
  const auto x = env::real(env::trim(rest.substr(0, first)));
  const auto y = env::real(env::trim(rest.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                               : second - first - 1)));
  if (!x || !y) {
    return std::nullopt;
  }
  const MouseEvent at{.frame = *frame, .x = *x, .y = *y};
  if (second == std::string_view::npos) {
    return std::vector{at};
  }
  const auto action = env::trim(rest.substr(second + 1));
  auto with = [&](std::uint64_t frame_offset, MouseEvent::Kind kind, Button button) {
    MouseEvent event = at;
    event.frame += frame_offset;
    event.kind = kind;
    event.button = button;
    return event;
  };
  if (const auto button = button_named(action)) {
    return std::vector{with(0, MouseEvent::Kind::Press, *button), with(1, MouseEvent::Kind::Release, *button)};
  }
  if (action.starts_with('+') || action.starts_with('-')) {
    const auto button = button_named(action.substr(1));
    if (!button) {
      return std::nullopt;
    }
    return std::vector{with(0, action.front() == '+' ? MouseEvent::Kind::Press : MouseEvent::Kind::Release, *button)};
  }
  if (lower(action) == "double") {
    return std::vector{with(0, MouseEvent::Kind::Press, Button::Left), with(1, MouseEvent::Kind::Release, Button::Left),
                       with(2, MouseEvent::Kind::Press, Button::Left), with(3, MouseEvent::Kind::Release, Button::Left)};
  }
  if (action.starts_with("wheel=")) {
    const auto lines = env::real(env::trim(action.substr(6)));
    if (!lines) {
      return std::nullopt;
    }
    MouseEvent event = at;
    event.kind = MouseEvent::Kind::Wheel;
    event.lines = *lines;
    return std::vector{event};
  }
  return std::nullopt;
}

ScriptedDefaults scripted_now() {
  ScriptedDefaults scripted;
  if (const auto* stage = stage::STAGE.get(); stage != nullptr && stage->has_value()) {
    scripted.stage_loaded = true;
    scripted.stage_hud = (*stage)->hud;
    scripted.stage_icons = (*stage)->icons;
  }
  scripted.benchmark_running = g_benchmark_running.load();
  return scripted;
}

// One switch of the process: read from the environment on its first request, then kept.
template <auto Field>
const auto& once_field() {
  static const auto value = read_switches(env::Env::process(), scripted_now()).*Field;
  return value;
}

std::optional<std::string> variable_text(std::string_view name) { return env::Env::process().text(name); }

}  // namespace

Switches read_switches(const env::Env& env, const ScriptedDefaults& scripted) {
  Switches out;
  if (env.exactly("ZARN_BEYOND", "land")) {
    out.beyond = Beyond::Land;
  } else if (env.exactly("ZARN_BEYOND", "clouds")) {
    out.beyond = Beyond::Clouds;
  }
  out.perspective_allies = env.off_switch("ZARN_PERSPECTIVE_ALLIES");
  out.walk_sync = env.off_switch("ZARN_WALK_SYNC");
  out.portraits = env.off_switch("ZARN_PORTRAITS");
  out.render_from = env.whole("ZARN_RENDER_FROM", false).value_or(0);
  out.companion_map_times = env.on_switch("ZARN_COMPANION_MAP_TIMES");
  if (const auto frame = env.whole("ZARN_COMPANION_AT", false)) {
    out.companion_shot = CompanionShot{.frame = *frame};
    if (const auto path = env.raw("ZARN_COMPANION_SHOT")) {
      out.companion_shot->path = std::filesystem::path(*path);
    }
  }
  if (const auto fps = env.real("ZARN_CAPTURE_FPS", false); fps && *fps > 0) {
    out.capture_step = 1.0 / static_cast<double>(*fps);
  }
  out.time_of_day = env.real("ZARN_TIME", false);
  if (const auto scale = env.real("ZARN_COMPANION_SCALE", true); scale && *scale > 0) {
    out.companion_scale = scale;
  }
  out.benchmark_shots = env.on_switch("ZARN_BENCHMARK_SHOTS");
  out.perspective_hints = !env.exactly("ZARN_PERSPECTIVE_HINTS", "0");
  out.follow = env.text("ZARN_FOLLOW");
  if (const auto hud = env.text("ZARN_HUD")) {
    out.hud_hidden = *hud == "0";
  } else {
    out.hud_hidden = (scripted.stage_loaded && !scripted.stage_hud) || scripted.benchmark_running;
  }
  out.recoil_room = env.off_switch("ZARN_RECOIL_ROOM");
  out.crash_at = env.whole("ZARN_CRASH_AT", true);
  out.test_damage = env.real("ZARN_TEST_DAMAGE", false);
  out.perspective_trace = env.on_switch("ZARN_PERSPECTIVE_TRACE");
  if (const auto icons = env.text("ZARN_ICONS")) {
    out.icons_hidden = *icons == "0";
  } else {
    out.icons_hidden = scripted.stage_loaded && !scripted.stage_icons;
  }
  out.perspective_sweep = env.real("ZARN_PERSPECTIVE_SWEEP", false).value_or(0.0f);
  if (const auto words = env.text("ZARN_PERSPECTIVE_CONTROL")) {
    out.perspective_control = parse_control_words(*words);
  }
  out.mod_theme_allowed = !env.exactly("ZARN_MOD_THEME", "0");
  return out;
}

std::vector<MouseEvent> parse_mouse_script(std::string_view script) {
  std::vector<MouseEvent> out;
  for (const auto& entry : env::entries(script)) {
    auto events = mouse_piece(entry);
    if (!events) {
      zarn_base::log::logger(kScriptTarget)
          ->warn("ZARN_COMPANION_MOUSE: {} is not frame:x,y[,(+|-)left|right|middle|double|wheel=<lines>]",
                 zarn_base::debug_quoted(entry.piece));
      continue;
    }
    out.insert(out.end(), events->begin(), events->end());
  }
  return out;
}

PerspectiveControl parse_control_words(std::string_view words) {
  PerspectiveControl out;
  const auto text = lower(words);
  std::string_view rest = text;
  while (true) {
    const auto cut = rest.find(',');
    const auto word = env::trim(rest.substr(0, cut));
    if (word == "take") out.take = true;
    if (word == "drive") out.drive = true;
    if (word == "back") out.back = true;
    if (word == "left") out.left = true;
    if (word == "right") out.right = true;
    if (word == "fire") out.fire = true;
    if (cut == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(cut + 1);
  }
  out.take = out.take || out.drive || out.back || out.left || out.right || out.fire;
  return out;
}

std::vector<CameraKey> parse_camera_path(std::string_view path) {
  std::vector<CameraKey> out;
  while (true) {
    const auto cut = path.find(';');
    const auto piece = path.substr(0, cut);
    const auto colon = piece.find(':');
    if (colon != std::string_view::npos) {
      if (const auto time = env::real(env::trim(piece.substr(0, colon)))) {
        CameraKey key{.time = *time};
        std::string_view values = piece.substr(colon + 1);
        for (auto& value : key.values) {
          const auto comma = values.find(',');
          value = env::real(env::trim(values.substr(0, comma)));
          if (comma == std::string_view::npos) {
            break;
          }
          values.remove_prefix(comma + 1);
        }
        out.push_back(key);
      }
    }
    if (cut == std::string_view::npos) {
      break;
    }
    path.remove_prefix(cut + 1);
  }
  return out;
}

float companion_zoom(float width, float height, float scale) {
  const float s = std::max(scale, 0.5f);
  const bool portrait = width < height;
  const float fit = portrait ? std::min(width / 600.0f, height / 1024.0f) : std::min(width / 1024.0f, height / 600.0f);
  return std::clamp(std::min(1.8f * s, fit) / s, 0.6f, 4.0f);
}

void set_benchmark_running() { g_benchmark_running.store(true); }

Beyond beyond() { return once_field<&Switches::beyond>(); }
bool perspective_allies() { return once_field<&Switches::perspective_allies>(); }
bool walk_sync() { return once_field<&Switches::walk_sync>(); }
bool portraits() { return once_field<&Switches::portraits>(); }
std::uint32_t render_from() { return once_field<&Switches::render_from>(); }
bool companion_map_times() { return once_field<&Switches::companion_map_times>(); }
const std::optional<CompanionShot>& companion_shot() { return once_field<&Switches::companion_shot>(); }
std::optional<double> capture_step() { return once_field<&Switches::capture_step>(); }
std::optional<float> time_of_day() { return once_field<&Switches::time_of_day>(); }
std::optional<float> companion_scale() { return once_field<&Switches::companion_scale>(); }
bool benchmark_shots() { return once_field<&Switches::benchmark_shots>(); }
bool perspective_hints() { return once_field<&Switches::perspective_hints>(); }
const std::optional<std::string>& follow() { return once_field<&Switches::follow>(); }
bool hud_hidden() { return once_field<&Switches::hud_hidden>(); }
bool recoil_room() { return once_field<&Switches::recoil_room>(); }
std::optional<std::uint32_t> crash_at() { return once_field<&Switches::crash_at>(); }
std::optional<float> test_damage() { return once_field<&Switches::test_damage>(); }
bool perspective_trace() { return once_field<&Switches::perspective_trace>(); }
bool icons_hidden() { return once_field<&Switches::icons_hidden>(); }
float perspective_sweep() { return once_field<&Switches::perspective_sweep>(); }
const PerspectiveControl& perspective_control() { return once_field<&Switches::perspective_control>(); }
bool mod_theme_allowed() { return once_field<&Switches::mod_theme_allowed>(); }
const std::vector<MouseEvent>& companion_mouse() {
  static const auto value = parse_mouse_script(variable_text("ZARN_COMPANION_MOUSE").value_or(""));
  return value;
}
const std::vector<CameraKey>& camera_path() {
  static const auto value = parse_camera_path(variable_text("ZARN_CAMERA_PATH").value_or(""));
  return value;
}

}  // namespace zarn_solvane::switches
