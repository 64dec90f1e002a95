#include "zarn_game/app_rules.hpp"

#include <algorithm>
#include <cmath>

#include "zarn_base/log.hpp"
#include "zarn_config/folders.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::app {

namespace {

namespace hardware = zarn_config::hardware;
using zarn_config::Preset;

auto log() { return zarn_base::log::logger("zarn_solvane::app"); }

std::string upper_name(Preset level) {
  switch (level) {
    case Preset::Auto:
      return "AUTO";
    case Preset::Low:
      return "LOW";
    case Preset::Medium:
      return "MEDIUM";
    case Preset::High:
      return "HIGH";
    case Preset::Ultra:
      return "ULTRA";
    case Preset::Custom:
      return "CUSTOM";
  }
  return "CUSTOM";
}

std::optional<float> preset_default_scale(Preset level) {
  switch (level) {
    case Preset::Low:
      return 0.75F;
    case Preset::Medium:
    case Preset::High:
    case Preset::Ultra:
      return 1.0F;
    case Preset::Auto:
    case Preset::Custom:
      break;
  }
  return std::nullopt;
}

int percent(float scale) { return static_cast<int>(std::lround(scale * 100.0F)); }

}  // namespace

// ---- Frame pacing ----

std::optional<Nanos> frame_interval(std::uint32_t fps_limit, bool vsync) {
  if (vsync || fps_limit == 0) {
    return std::nullopt;
  }
  return Nanos(std::llround(1e9 / static_cast<double>(fps_limit)));
}

std::optional<Nanos> paced_interval(const PacingFacts& facts) {
  auto interval = frame_interval(facts.fps_limit, facts.vsync);
  const bool companion_unfocused = !facts.companion_focused || !*facts.companion_focused;
  const bool background = facts.save_power_in_background && !facts.main_focused && companion_unfocused;
  if (background || facts.companion_page_over_battle) {
    interval = std::max(interval.value_or(kBackgroundFrame), kBackgroundFrame);
  }
  return interval;
}

Wake next_wake(const PacingFacts& facts, Instant now) {
  if (facts.loading) {
    return now >= facts.loading_due ? Wake{Wake::Kind::Draw, {}} : Wake{Wake::Kind::WaitUntil, facts.loading_due};
  }
  if (!facts.live) {
    return {};
  }
  // A screenshot or stage run without a film draws back to back even when minimised.
  const bool capture_without_film = !facts.recording_film && (facts.screenshot_pending || facts.stage_run);
  if (facts.window_shown && facts.minimised && !capture_without_film) {
    const Instant due = facts.last_frame + kBackgroundFrame;
    return now >= due ? Wake{Wake::Kind::Draw, {}} : Wake{Wake::Kind::WaitUntil, due};
  }
  const auto interval = paced_interval(facts);
  if (!facts.busy() && interval) {
    const Instant due = facts.last_frame + *interval;
    if (now < due) {
      return {Wake::Kind::WaitUntil, due};
    }
  }
  return {facts.window_shown ? Wake::Kind::RequestRedraw : Wake::Kind::Draw, {}};
}

// ---- Routing ----

std::optional<InputFlags> game_input_flags(const InterfaceAnswer& answer, EventKind kind, bool game_key, bool tab,
                                           bool battle) {
  const bool keyboard = kind == EventKind::Keyboard;
  if (!answer.consumed) {
    return InputFlags{answer.wants_pointer, answer.wants_keyboard && !(keyboard && game_key)};
  }
  if (keyboard && game_key) {
    return InputFlags{answer.wants_pointer, false};
  }
  if (keyboard && tab && !answer.wants_keyboard && battle) {
    return InputFlags{answer.wants_pointer, false};
  }
  switch (kind) {
    case EventKind::Keyboard:
    case EventKind::PointerMoved:
    case EventKind::PointerEntered:
    case EventKind::PointerLeft:
    case EventKind::MouseButton:
      return InputFlags{true, true};
    default:
      return std::nullopt;
  }
}

bool dropped_file_reaches_editor(bool editor_screen, bool editor_exists) { return editor_screen && editor_exists; }

std::vector<ButtonRelease> releases_on_focus_loss(const std::array<bool, kPointerButtons>& held,
                                                  std::optional<std::pair<float, float>> last_pointer) {
  std::vector<ButtonRelease> out;
  if (!last_pointer) {
    return out;
  }
  for (std::size_t button = 0; button < held.size(); ++button) {
    if (held[button]) {
      out.push_back({button, last_pointer->first, last_pointer->second});
    }
  }
  return out;
}

std::pair<float, float> screen_size_after_resize(std::uint32_t width, std::uint32_t height) {
  return {static_cast<float>(std::max<std::uint32_t>(width, 1)), static_cast<float>(std::max<std::uint32_t>(height, 1))};
}

// ---- The window and the first-start settings ----

std::pair<std::uint32_t, std::uint32_t> window_size(const Args& args, const zarn_config::Graphics& graphics) {
  return {std::clamp(args.width.value_or(graphics.width), kMinWidth, kMaxSide),
          std::clamp(args.height.value_or(graphics.height), kMinHeight, kMaxSide)};
}

void complete_settings(zarn_config::Config& config, const Args& args, const hardware::Hardware& machine,
                       bool lang_env_set) {
  if (config.graphics.preset != Preset::Auto || args.screenshot) {
    return;
  }
  if (config.graphics.set_up) {
    config.graphics.pick_level_for(machine);
    return;
  }
  config.set_up_for(machine);
  if (config.launcher.seen_version.empty()) {
    config.launcher.seen_version = kFirstSeenVersion;
  }
  log()->info("first start on {}: {} graphics", machine.summary(), upper_name(config.graphics.preset));
  if (!config.gameplay.language.empty() || lang_env_set) {
    return;
  }
  const auto system = hardware::system_language();
  if (!system) {
    return;
  }
  const auto folders = zarn_ui::i18n::language_dirs(zarn_config::config_dir());
  const auto code = zarn_ui::i18n::closest(*system, zarn_ui::i18n::languages(folders));
  if (!code) {
    return;
  }
  log()->info("first start: the menus in {}, as the computer's", *code);
  config.gameplay.language = *code;
  if (auto set = zarn_ui::i18n::set_language(*code, folders); !set) {
    log()->warn("{}", set.error());
  }
}

float fitted_render_scale(double budget, std::uint64_t pixels, float cap) {
  const double ratio = std::sqrt(budget / static_cast<double>(std::max<std::uint64_t>(pixels, 1)));
  const auto scale = static_cast<float>(std::floor(ratio * 20.0 + 0.001) / 20.0);
  return std::min(std::max(0.5F, scale), cap);
}

bool fit_to_card(zarn_config::Config& config, const Args& args, const CardFacts& card, std::uint64_t pixels) {
  auto& graphics = config.graphics;
  bool changed = false;
  if (graphics.gpu_ray_tracing != card.ray_query) {
    graphics.gpu_ray_tracing = card.ray_query;
    changed = true;
  }
  if (!args.screenshot && !args.safe_graphics && !graphics.scale_fitted) {
    graphics.scale_fitted = true;
    changed = true;
    const auto default_scale = preset_default_scale(graphics.preset);
    if (default_scale && graphics.render_scale == *default_scale) {
      if (const auto budget = hardware::pixel_budget(graphics.preset, card.kind, card.name)) {
        const float scale = fitted_render_scale(*budget, pixels, *default_scale);
        if (scale != graphics.render_scale) {
          graphics.render_scale = scale;
          log()->info("render scale {}% for {} pixels on {}", percent(scale), pixels, card.name);
        }
      }
    }
  }
  if (graphics.gpu != card.name) {
    graphics.gpu = card.name;
    changed = true;
  }
  if (graphics.preset == Preset::Auto) {
    const Preset level = hardware::for_gpu(card.kind, card.name);
    zarn_config::apply_level(graphics, level);
    graphics.render_scale = zarn_config::render_scale_ceiling(level);
    graphics.preset = level;
    if (const auto budget = hardware::pixel_budget(level, card.kind, card.name)) {
      graphics.render_scale = fitted_render_scale(*budget, pixels, zarn_config::render_scale_ceiling(level));
    }
    graphics.scale_fitted = true;
    log()->info("graphics: {} level for {} ({}), render scale {}%", upper_name(level), card.name, card.device_type,
                percent(graphics.render_scale));
    changed = true;
  }
  return changed;
}

// ---- Redraw ----

std::string pass_title(PassKind kind, std::uint8_t argument) {
  static constexpr std::array<std::string_view, 6> kLevels = {"AUTO", "LOW", "MEDIUM", "HIGH", "ULTRA", "CUSTOM"};
  static constexpr std::array<std::string_view, 10> kEffects = {
      "",        "Ray tracing", "Water reflections", "Soft shadows", "Ambient occlusion", "3D trees and rocks",
      "HD surfaces", "Weather",  "Heat haze",         "Full resolution"};
  switch (kind) {
    case PassKind::Settings:
      return "Settings test · " + std::string(kLevels[std::min<std::size_t>(argument, kLevels.size() - 1)]);
    case PassKind::Effect:
      if (argument == 0 || argument >= kEffects.size()) {
        return "Effects test · High";
      }
      return "Effects test · " + std::string(kEffects[argument]) + " off";
    case PassKind::Reference:
      return "Graphics card";
  }
  return {};
}

TransitionClass transition_class(TransitionKind kind, bool benchmark_running) {
  switch (kind) {
    case TransitionKind::NetworkBattle:
    case TransitionKind::Battle:
    case TransitionKind::Tutorial:
    case TransitionKind::Record:
    case TransitionKind::SharedRecord:
      return TransitionClass::Heavy;
    case TransitionKind::Menu:
    case TransitionKind::LobbyPage:
    case TransitionKind::Rejoin:
    case TransitionKind::Title:
    case TransitionKind::CampaignPage:
    case TransitionKind::ConquestPage:
    case TransitionKind::ScenariosPage:
    case TransitionKind::MenuPage:
      return TransitionClass::HeavyMenu;
    case TransitionKind::StageScene:
      return benchmark_running ? TransitionClass::Heavy : TransitionClass::Light;
    case TransitionKind::Intro:
    case TransitionKind::Quit:
    case TransitionKind::MapEditor:
    case TransitionKind::BackToEditor:
    case TransitionKind::Highlights:
      return TransitionClass::Light;
  }
  return TransitionClass::Light;
}

}  // namespace zarn_solvane::app
