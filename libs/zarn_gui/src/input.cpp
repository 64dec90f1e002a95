#include "zarn_gui/input.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarn_gui {

float pixels_per_point(int drawable_width, int window_width, float ui_scale) {
  if (drawable_width <= 0 || window_width <= 0) return 1.0F;
  const float ppp = static_cast<float>(drawable_width) / static_cast<float>(window_width) * ui_scale;
  return std::isfinite(ppp) && ppp > 0.0F ? ppp : 1.0F;
}

float pixels_per_point(SDL_Window* window, float ui_scale) {
  int window_width = 0;
  int window_height = 0;
  int drawable_width = 0;
  int drawable_height = 0;
  SDL_GetWindowSize(window, &window_width, &window_height);
  SDL_GL_GetDrawableSize(window, &drawable_width, &drawable_height);
  return pixels_per_point(drawable_width, window_width, ui_scale);
}

void InputRecorder::set_ui_scale(float ui_scale) { ui_scale_ = ui_scale > 0.0F ? ui_scale : 1.0F; }

const RawInput& InputRecorder::take_frame(double time, Vec2 screen_size, float pixels_per_point) {
  pending_.time = time;
  pending_.screen_size = screen_size;
  pending_.pixels_per_point = pixels_per_point;
  frame_ = pending_;
  pending_.wheel = {};
  pending_.keys.clear();
  pending_.text.clear();
  return frame_;
}

namespace {

Modifiers modifiers_of(uint16_t mod) {
  return {(mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_GUI) != 0};
}

std::optional<size_t> button_slot(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return std::nullopt;
  }
}

}  // namespace

void InputRecorder::add(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      pending_.pointer = Vec2{static_cast<float>(event.motion.x) / ui_scale_, static_cast<float>(event.motion.y) / ui_scale_};
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (const auto slot = button_slot(event.button.button)) pending_.buttons[*slot] = event.type == SDL_MOUSEBUTTONDOWN;
      pending_.pointer = Vec2{static_cast<float>(event.button.x) / ui_scale_, static_cast<float>(event.button.y) / ui_scale_};
      break;
    case SDL_MOUSEWHEEL:
      pending_.wheel.x += static_cast<float>(event.wheel.x);
      pending_.wheel.y += static_cast<float>(event.wheel.y);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      pending_.modifiers = modifiers_of(event.key.keysym.mod);
      pending_.keys.push_back({static_cast<int32_t>(event.key.keysym.scancode), event.type == SDL_KEYDOWN,
                             event.key.repeat != 0, pending_.modifiers});
      break;
    case SDL_TEXTINPUT:
      pending_.text += event.text.text;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) pending_.focused = true;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) pending_.focused = false;
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) pending_.pointer.reset();
      break;
    default:
      break;
  }
}

void Repaint::request(double seconds) {
  const double wanted = std::isfinite(seconds) ? std::max(seconds, 0.0) : std::numeric_limits<double>::max();
  if (!delay_ || wanted < *delay_) delay_ = wanted;
}

int32_t wait_milliseconds(std::optional<double> delay) {
  if (!delay) return -1;
  constexpr double kMaxWaitMs = 2147483647.0;
  const double ms = std::ceil(std::max(*delay, 0.0) * 1000.0);
  return static_cast<int32_t>(std::min(ms, kMaxWaitMs));
}

}  // namespace zarn_gui
