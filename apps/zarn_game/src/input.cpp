#include "zarn_game/input.hpp"

#include <SDL_events.h>
#include <SDL_keycode.h>
#include <SDL_mouse.h>

#include <cmath>

#include "zarn_base/overloaded.hpp"

namespace zarn_solvane::input {
namespace {

static_assert(static_cast<int>(Key::MetaRight) < 256, "key codes fit in one byte");

std::size_t slot(Key key) { return static_cast<std::size_t>(key); }

Button button_of_sdl(std::uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return Button::left();
    case SDL_BUTTON_RIGHT:
      return Button::right();
    case SDL_BUTTON_MIDDLE:
      return Button::middle();
    case SDL_BUTTON_X1:
      return Button::number(3);  // Back
    case SDL_BUTTON_X2:
      return Button::number(4);  // Forward
    default:
      return Button::number(sdl_button);
  }
}

}  // namespace

std::uint32_t modifiers_of_sdl(std::uint16_t sdl_mod) {
  std::uint32_t out = 0;
  if ((sdl_mod & KMOD_SHIFT) != 0) out |= kShift;
  if ((sdl_mod & KMOD_CTRL) != 0) out |= kControl;
  if ((sdl_mod & KMOD_ALT) != 0) out |= kAlt;
  if ((sdl_mod & KMOD_GUI) != 0) out |= kLogo;
  return out;
}

std::vector<WindowEvent> window_events(const SDL_Event& event, float pixels_per_point) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const events::KeyInput key{zarn_gui::key_of_scancode(event.key.keysym.scancode), event.type == SDL_KEYDOWN,
                                 event.key.repeat != 0};
      return {events::ModifiersChanged{modifiers_of_sdl(event.key.keysym.mod)}, key};
    }
    case SDL_MOUSEMOTION:
      return {events::PointerMoved{static_cast<double>(event.motion.x) * pixels_per_point,
                                   static_cast<double>(event.motion.y) * pixels_per_point}};
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return {events::PointerButton{button_of_sdl(event.button.button), event.type == SDL_MOUSEBUTTONDOWN}};
    case SDL_MOUSEWHEEL:
      return {events::Wheel{false, event.wheel.preciseX, event.wheel.preciseY}};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_ENTER:
          return {events::PointerEntered{}};
        case SDL_WINDOWEVENT_LEAVE:
          return {events::PointerLeft{}};
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          return {events::Focus{true}};
        case SDL_WINDOWEVENT_FOCUS_LOST:
          return {events::Focus{false}};
        default:
          return {};
      }
    default:
      return {};
  }
}

void Input::on_event(const WindowEvent& event, bool pointer_taken, bool keyboard_taken) {
  std::visit(zarn_base::Overloaded{
                 [&](const events::KeyInput& key) {
                   if (!key.key) return;
                   const std::size_t at = slot(*key.key);
                   if (!key.pressed) {
                     held_keys_.reset(at);
                     return;
                   }
                   if (keyboard_taken) return;
                   if (held_keys_.test(at)) return;  // auto-repeat
                   held_keys_.set(at);
                   keys_pressed_.set(at);
                   key_press_modifiers_[*key.key] = modifiers_;
                 },
                 [&](const events::ModifiersChanged& changed) {
                   key_modifiers_ = changed.modifiers;
                   modifiers_ = key_modifiers_ | pad_modifiers_;
                 },
                 [&](const events::PointerMoved& moved) {
                   const Point now{static_cast<float>(moved.x), static_cast<float>(moved.y)};
                   pointer_inside_ = true;
                   pointer_motion_.x += now.x - pointer_.x;
                   pointer_motion_.y += now.y - pointer_.y;
                   pointer_ = now;
                 },
                 [&](const events::PointerEntered&) { pointer_inside_ = true; },
                 [&](const events::PointerLeft&) { pointer_inside_ = false; },
                 [&](const events::Wheel& wheel) {
                   if (pointer_taken) return;
                   wheel_ += wheel.pixels ? wheel.y / kWheelPixelsPerLine : wheel.y;
                 },
                 [&](const events::PointerButton& button) {
                   if (!button.pressed) {
                     release_button(button.button);
                     return;
                   }
                   if (pointer_taken) return;
                   held_buttons_.insert(button.button);
                   buttons_pressed_.insert(button.button);
                   button_press_modifiers_[button.button] = modifiers_;
                 },
                 [&](const events::Focus& focus) {
                   if (focus.gained) return;
                   held_keys_.reset();
                   held_buttons_.clear();
                   end_frame();
                   modifiers_ = 0;
                   key_modifiers_ = 0;
                   pad_modifiers_ = 0;
                   stick1_ = {};
                   stick2_ = {};
                 },
                 [](const events::Other&) {},
             },
             event);
}

void Input::release_button(Button button) {
  button_release_modifiers_[button] = modifiers_;
  if (held_buttons_.erase(button) != 0) buttons_released_.insert(button);
}

void Input::press_button(Button button) {
  if (!held_buttons_.insert(button).second) return;
  buttons_pressed_.insert(button);
  button_press_modifiers_[button] = modifiers_;
}

void Input::apply_pad(const gamepad::PadFrame& pad, bool pointer_taken) {
  pad_modifiers_ = (pad.shift ? kShift : 0U) | (pad.control ? kControl : 0U);
  modifiers_ = pad_modifiers_ | key_modifiers_;
  stick1_ = pad.stick1;
  stick2_ = pad.stick2;
  pad_buttons_.insert(pad_buttons_.end(), pad.buttons.begin(), pad.buttons.end());
  if (!pointer_taken) wheel_ += pad.zoom;
  if (pad.pointer_present) {
    pointer_motion_.x += pad.pointer_x - pointer_.x;
    pointer_motion_.y += pad.pointer_y - pointer_.y;
    pointer_ = {pad.pointer_x, pad.pointer_y};
  }
  const auto act = [&](gamepad::Change change, Button button) {
    if (change == gamepad::Change::WentUp) {
      release_button(button);
    } else if (change == gamepad::Change::WentDown && !pointer_taken) {
      press_button(button);
    }
  };
  act(pad.primary, Button::left());
  act(pad.secondary, Button::right());
  for (const Key key : pad.keys) {
    keys_pressed_.set(slot(key));
    key_press_modifiers_.try_emplace(key, modifiers_);
  }
  pad_actions_.insert(pad.actions.begin(), pad.actions.end());
}

void Input::end_frame() {
  if (buttons_pressed_.contains(Button::right())) {
    right_press_origin_ = pointer_;
    right_drag_latched_ = false;
  } else if (right_dragging()) {
    right_drag_latched_ = true;
  }
  masked_keys_.reset();
  pad_actions_.clear();
  pad_buttons_.clear();
  keys_pressed_.reset();
  key_press_modifiers_.clear();
  buttons_pressed_.clear();
  buttons_released_.clear();
  button_press_modifiers_.clear();
  button_release_modifiers_.clear();
  wheel_ = 0.0F;
  pointer_motion_ = {};
}

void Input::let_go_of_keys() {
  held_keys_.reset();
  keys_pressed_.reset();
  key_press_modifiers_.clear();
  key_modifiers_ = 0;
  modifiers_ = pad_modifiers_;
}

void Input::mask(Key key) { masked_keys_.set(slot(key)); }

bool Input::held(Key key) const { return held_keys_.test(slot(key)) && !masked_keys_.test(slot(key)); }

bool Input::pressed(Key key) const { return keys_pressed_.test(slot(key)) && !masked_keys_.test(slot(key)); }

std::vector<Key> Input::pressed_keys() const {
  std::vector<Key> out;
  const KeySet live = keys_pressed_ & ~masked_keys_;
  for (std::size_t at = 0; at < live.size(); ++at) {
    if (live.test(at)) out.push_back(static_cast<Key>(at));
  }
  return out;
}

std::optional<std::uint32_t> Input::key_press_modifiers(Key key) const {
  const auto found = key_press_modifiers_.find(key);
  if (found == key_press_modifiers_.end()) return std::nullopt;
  return found->second;
}

bool Input::button_pressed(Button button) const { return buttons_pressed_.contains(button); }

bool Input::button_held(Button button) const { return held_buttons_.contains(button); }

bool Input::pointer_released(Button button) const {
  return buttons_released_.contains(button) || button_release_modifiers_.contains(button);
}

std::uint32_t Input::button_pressed_modifiers(Button button) const {
  const auto found = button_press_modifiers_.find(button);
  return found == button_press_modifiers_.end() ? modifiers_ : found->second;
}

std::uint32_t Input::button_released_modifiers(Button button) const {
  const auto found = button_release_modifiers_.find(button);
  return found == button_release_modifiers_.end() ? modifiers_ : found->second;
}

bool Input::right_dragged() const {
  if (buttons_pressed_.contains(Button::right())) return false;
  if (right_drag_latched_) return true;
  if (!right_press_origin_) return false;
  const float dx = pointer_.x - right_press_origin_->x;
  const float dy = pointer_.y - right_press_origin_->y;
  return std::hypot(dx, dy) >= kRightDragPixels;
}

bool Input::right_dragging() const { return held_buttons_.contains(Button::right()) && right_dragged(); }

}  // namespace zarn_solvane::input
