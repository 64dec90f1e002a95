#include <cmath>
#include <string>

#include "zarn_config/config.hpp"

namespace zarn_config {
namespace {

constexpr std::size_t kMaxPlayerNameChars = 24;

// Each rule reports whether it changed its value, so the answer never depends on comparing a
// not-a-number value (which equals nothing) with itself.
bool clamp_integer(std::uint32_t& value, std::uint32_t low, std::uint32_t high) {
  const std::uint32_t kept = value < low ? low : (value > high ? high : value);
  const bool changed = kept != value;
  value = kept;
  return changed;
}

bool clamp_real(float& value, float low, float high, float fallback) {
  const float kept = !std::isfinite(value) ? fallback : (value < low ? low : (value > high ? high : value));
  const bool changed = !std::isfinite(value) || kept != value;
  value = kept;
  return changed;
}

// Cuts the text to its first `limit` Unicode scalar values; invalid UTF-8 bytes count one each.
bool cut_to_chars(std::string& text, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t at = 0; at < text.size(); ++chars) {
    if (chars == limit) {
      text.resize(at);
      return true;
    }
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t width = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    at += width;
  }
  return false;
}

}  // namespace

bool Config::sanitize() {
  bool changed = false;
  changed |= clamp_integer(graphics.width, 640, 16384);
  changed |= clamp_integer(graphics.height, 480, 16384);
  changed |= clamp_integer(graphics.fps_limit, 0, 480);
  if (graphics.msaa != 1 && graphics.msaa != 2 && graphics.msaa != 4 && graphics.msaa != 8) {
    graphics.msaa = 4;
    changed = true;
  }
  changed |= clamp_real(graphics.terrain_relight, 0.0f, 1.5f, 0.35f);
  changed |= clamp_real(graphics.render_scale, 0.5f, 1.0f, 1.0f);
  changed |= clamp_real(audio.master, 0.0f, 1.0f, 0.8f);
  changed |= clamp_real(audio.music, 0.0f, 1.0f, 0.6f);
  changed |= clamp_real(audio.effects, 0.0f, 1.0f, 0.9f);
  changed |= clamp_real(audio.voice, 0.0f, 1.0f, 1.0f);
  changed |= clamp_integer(audio.max_voices, 8, 256);
  changed |= clamp_integer(gameplay.unit_limit, 50, 20000);
  changed |= clamp_real(gameplay.speed, 0.25f, 4.0f, 1.0f);
  changed |= clamp_real(gameplay.scroll_speed, 0.25f, 4.0f, 1.0f);
  changed |= clamp_real(gameplay.ui_scale, 0.75f, 2.0f, 1.0f);
  changed |= clamp_real(gameplay.look_sensitivity, 0.25f, 3.0f, 1.0f);
  changed |= clamp_real(gameplay.cursor_scale, 1.0f, 2.5f, 1.0f);
  changed |= clamp_real(gameplay.message_duration, 1.0f, 4.0f, 1.0f);
  changed |= clamp_real(gameplay.gamepad_deadzone, 0.0f, 0.5f, 0.18f);
  changed |= clamp_real(gameplay.gamepad_sensitivity, 0.25f, 3.0f, 1.0f);
  changed |= cut_to_chars(gameplay.player_name, kMaxPlayerNameChars);
  return changed;
}

}  // namespace zarn_config
