#include "zarn_gui/keys.hpp"

#include <SDL_scancode.h>

#include <algorithm>
#include <array>

namespace zarn_gui {
namespace {

static_assert(static_cast<int32_t>(Key::KeyA) == SDL_SCANCODE_A);
static_assert(static_cast<int32_t>(Key::KeyB) == SDL_SCANCODE_B);
static_assert(static_cast<int32_t>(Key::KeyC) == SDL_SCANCODE_C);
static_assert(static_cast<int32_t>(Key::KeyD) == SDL_SCANCODE_D);
static_assert(static_cast<int32_t>(Key::KeyE) == SDL_SCANCODE_E);
static_assert(static_cast<int32_t>(Key::KeyF) == SDL_SCANCODE_F);
static_assert(static_cast<int32_t>(Key::KeyG) == SDL_SCANCODE_G);
static_assert(static_cast<int32_t>(Key::KeyH) == SDL_SCANCODE_H);
static_assert(static_cast<int32_t>(Key::KeyI) == SDL_SCANCODE_I);
static_assert(static_cast<int32_t>(Key::KeyJ) == SDL_SCANCODE_J);
static_assert(static_cast<int32_t>(Key::KeyK) == SDL_SCANCODE_K);
static_assert(static_cast<int32_t>(Key::KeyL) == SDL_SCANCODE_L);
static_assert(static_cast<int32_t>(Key::KeyM) == SDL_SCANCODE_M);
static_assert(static_cast<int32_t>(Key::KeyN) == SDL_SCANCODE_N);
static_assert(static_cast<int32_t>(Key::KeyO) == SDL_SCANCODE_O);
static_assert(static_cast<int32_t>(Key::KeyP) == SDL_SCANCODE_P);
static_assert(static_cast<int32_t>(Key::KeyQ) == SDL_SCANCODE_Q);
static_assert(static_cast<int32_t>(Key::KeyR) == SDL_SCANCODE_R);
static_assert(static_cast<int32_t>(Key::KeyS) == SDL_SCANCODE_S);
static_assert(static_cast<int32_t>(Key::KeyT) == SDL_SCANCODE_T);
static_assert(static_cast<int32_t>(Key::KeyU) == SDL_SCANCODE_U);
static_assert(static_cast<int32_t>(Key::KeyV) == SDL_SCANCODE_V);
static_assert(static_cast<int32_t>(Key::KeyW) == SDL_SCANCODE_W);
static_assert(static_cast<int32_t>(Key::KeyX) == SDL_SCANCODE_X);
static_assert(static_cast<int32_t>(Key::KeyY) == SDL_SCANCODE_Y);
static_assert(static_cast<int32_t>(Key::KeyZ) == SDL_SCANCODE_Z);
static_assert(static_cast<int32_t>(Key::Digit1) == SDL_SCANCODE_1);
static_assert(static_cast<int32_t>(Key::Digit2) == SDL_SCANCODE_2);
static_assert(static_cast<int32_t>(Key::Digit3) == SDL_SCANCODE_3);
static_assert(static_cast<int32_t>(Key::Digit4) == SDL_SCANCODE_4);
static_assert(static_cast<int32_t>(Key::Digit5) == SDL_SCANCODE_5);
static_assert(static_cast<int32_t>(Key::Digit6) == SDL_SCANCODE_6);
static_assert(static_cast<int32_t>(Key::Digit7) == SDL_SCANCODE_7);
static_assert(static_cast<int32_t>(Key::Digit8) == SDL_SCANCODE_8);
static_assert(static_cast<int32_t>(Key::Digit9) == SDL_SCANCODE_9);
static_assert(static_cast<int32_t>(Key::Digit0) == SDL_SCANCODE_0);
static_assert(static_cast<int32_t>(Key::Enter) == SDL_SCANCODE_RETURN);
static_assert(static_cast<int32_t>(Key::Escape) == SDL_SCANCODE_ESCAPE);
static_assert(static_cast<int32_t>(Key::Backspace) == SDL_SCANCODE_BACKSPACE);
static_assert(static_cast<int32_t>(Key::Tab) == SDL_SCANCODE_TAB);
static_assert(static_cast<int32_t>(Key::Space) == SDL_SCANCODE_SPACE);
static_assert(static_cast<int32_t>(Key::Minus) == SDL_SCANCODE_MINUS);
static_assert(static_cast<int32_t>(Key::Equal) == SDL_SCANCODE_EQUALS);
static_assert(static_cast<int32_t>(Key::BracketLeft) == SDL_SCANCODE_LEFTBRACKET);
static_assert(static_cast<int32_t>(Key::BracketRight) == SDL_SCANCODE_RIGHTBRACKET);
static_assert(static_cast<int32_t>(Key::Backslash) == SDL_SCANCODE_BACKSLASH);
static_assert(static_cast<int32_t>(Key::Semicolon) == SDL_SCANCODE_SEMICOLON);
static_assert(static_cast<int32_t>(Key::Quote) == SDL_SCANCODE_APOSTROPHE);
static_assert(static_cast<int32_t>(Key::Backquote) == SDL_SCANCODE_GRAVE);
static_assert(static_cast<int32_t>(Key::Comma) == SDL_SCANCODE_COMMA);
static_assert(static_cast<int32_t>(Key::Period) == SDL_SCANCODE_PERIOD);
static_assert(static_cast<int32_t>(Key::Slash) == SDL_SCANCODE_SLASH);
static_assert(static_cast<int32_t>(Key::CapsLock) == SDL_SCANCODE_CAPSLOCK);
static_assert(static_cast<int32_t>(Key::F1) == SDL_SCANCODE_F1);
static_assert(static_cast<int32_t>(Key::F2) == SDL_SCANCODE_F2);
static_assert(static_cast<int32_t>(Key::F3) == SDL_SCANCODE_F3);
static_assert(static_cast<int32_t>(Key::F4) == SDL_SCANCODE_F4);
static_assert(static_cast<int32_t>(Key::F5) == SDL_SCANCODE_F5);
static_assert(static_cast<int32_t>(Key::F6) == SDL_SCANCODE_F6);
static_assert(static_cast<int32_t>(Key::F7) == SDL_SCANCODE_F7);
static_assert(static_cast<int32_t>(Key::F8) == SDL_SCANCODE_F8);
static_assert(static_cast<int32_t>(Key::F9) == SDL_SCANCODE_F9);
static_assert(static_cast<int32_t>(Key::F10) == SDL_SCANCODE_F10);
static_assert(static_cast<int32_t>(Key::F11) == SDL_SCANCODE_F11);
static_assert(static_cast<int32_t>(Key::F12) == SDL_SCANCODE_F12);
static_assert(static_cast<int32_t>(Key::PrintScreen) == SDL_SCANCODE_PRINTSCREEN);
static_assert(static_cast<int32_t>(Key::ScrollLock) == SDL_SCANCODE_SCROLLLOCK);
static_assert(static_cast<int32_t>(Key::Pause) == SDL_SCANCODE_PAUSE);
static_assert(static_cast<int32_t>(Key::Insert) == SDL_SCANCODE_INSERT);
static_assert(static_cast<int32_t>(Key::Home) == SDL_SCANCODE_HOME);
static_assert(static_cast<int32_t>(Key::PageUp) == SDL_SCANCODE_PAGEUP);
static_assert(static_cast<int32_t>(Key::Delete) == SDL_SCANCODE_DELETE);
static_assert(static_cast<int32_t>(Key::End) == SDL_SCANCODE_END);
static_assert(static_cast<int32_t>(Key::PageDown) == SDL_SCANCODE_PAGEDOWN);
static_assert(static_cast<int32_t>(Key::ArrowRight) == SDL_SCANCODE_RIGHT);
static_assert(static_cast<int32_t>(Key::ArrowLeft) == SDL_SCANCODE_LEFT);
static_assert(static_cast<int32_t>(Key::ArrowDown) == SDL_SCANCODE_DOWN);
static_assert(static_cast<int32_t>(Key::ArrowUp) == SDL_SCANCODE_UP);
static_assert(static_cast<int32_t>(Key::NumLock) == SDL_SCANCODE_NUMLOCKCLEAR);
static_assert(static_cast<int32_t>(Key::NumpadDivide) == SDL_SCANCODE_KP_DIVIDE);
static_assert(static_cast<int32_t>(Key::NumpadMultiply) == SDL_SCANCODE_KP_MULTIPLY);
static_assert(static_cast<int32_t>(Key::NumpadSubtract) == SDL_SCANCODE_KP_MINUS);
static_assert(static_cast<int32_t>(Key::NumpadAdd) == SDL_SCANCODE_KP_PLUS);
static_assert(static_cast<int32_t>(Key::NumpadEnter) == SDL_SCANCODE_KP_ENTER);
static_assert(static_cast<int32_t>(Key::Numpad1) == SDL_SCANCODE_KP_1);
static_assert(static_cast<int32_t>(Key::Numpad2) == SDL_SCANCODE_KP_2);
static_assert(static_cast<int32_t>(Key::Numpad3) == SDL_SCANCODE_KP_3);
static_assert(static_cast<int32_t>(Key::Numpad4) == SDL_SCANCODE_KP_4);
static_assert(static_cast<int32_t>(Key::Numpad5) == SDL_SCANCODE_KP_5);
static_assert(static_cast<int32_t>(Key::Numpad6) == SDL_SCANCODE_KP_6);
static_assert(static_cast<int32_t>(Key::Numpad7) == SDL_SCANCODE_KP_7);
static_assert(static_cast<int32_t>(Key::Numpad8) == SDL_SCANCODE_KP_8);
static_assert(static_cast<int32_t>(Key::Numpad9) == SDL_SCANCODE_KP_9);
static_assert(static_cast<int32_t>(Key::Numpad0) == SDL_SCANCODE_KP_0);
static_assert(static_cast<int32_t>(Key::NumpadDecimal) == SDL_SCANCODE_KP_PERIOD);
static_assert(static_cast<int32_t>(Key::IntlBackslash) == SDL_SCANCODE_NONUSBACKSLASH);
static_assert(static_cast<int32_t>(Key::ContextMenu) == SDL_SCANCODE_APPLICATION);
static_assert(static_cast<int32_t>(Key::ControlLeft) == SDL_SCANCODE_LCTRL);
static_assert(static_cast<int32_t>(Key::ShiftLeft) == SDL_SCANCODE_LSHIFT);
static_assert(static_cast<int32_t>(Key::AltLeft) == SDL_SCANCODE_LALT);
static_assert(static_cast<int32_t>(Key::MetaLeft) == SDL_SCANCODE_LGUI);
static_assert(static_cast<int32_t>(Key::ControlRight) == SDL_SCANCODE_RCTRL);
static_assert(static_cast<int32_t>(Key::ShiftRight) == SDL_SCANCODE_RSHIFT);
static_assert(static_cast<int32_t>(Key::AltRight) == SDL_SCANCODE_RALT);
static_assert(static_cast<int32_t>(Key::MetaRight) == SDL_SCANCODE_RGUI);

constexpr std::array kNames = std::to_array<KeyName>({
    {Key::KeyA, "KeyA"},
    {Key::KeyB, "KeyB"},
    {Key::KeyC, "KeyC"},
    {Key::KeyD, "KeyD"},
    {Key::KeyE, "KeyE"},
    {Key::KeyF, "KeyF"},
    {Key::KeyG, "KeyG"},
    {Key::KeyH, "KeyH"},
    {Key::KeyI, "KeyI"},
    {Key::KeyJ, "KeyJ"},
    {Key::KeyK, "KeyK"},
    {Key::KeyL, "KeyL"},
    {Key::KeyM, "KeyM"},
    {Key::KeyN, "KeyN"},
    {Key::KeyO, "KeyO"},
    {Key::KeyP, "KeyP"},
    {Key::KeyQ, "KeyQ"},
    {Key::KeyR, "KeyR"},
    {Key::KeyS, "KeyS"},
    {Key::KeyT, "KeyT"},
    {Key::KeyU, "KeyU"},
    {Key::KeyV, "KeyV"},
    {Key::KeyW, "KeyW"},
    {Key::KeyX, "KeyX"},
    {Key::KeyY, "KeyY"},
    {Key::KeyZ, "KeyZ"},
    {Key::Digit1, "Digit1"},
    {Key::Digit2, "Digit2"},
    {Key::Digit3, "Digit3"},
    {Key::Digit4, "Digit4"},
    {Key::Digit5, "Digit5"},
    {Key::Digit6, "Digit6"},
    {Key::Digit7, "Digit7"},
    {Key::Digit8, "Digit8"},
    {Key::Digit9, "Digit9"},
    {Key::Digit0, "Digit0"},
    {Key::Enter, "Enter"},
    {Key::Escape, "Escape"},
    {Key::Backspace, "Backspace"},
    {Key::Tab, "Tab"},
    {Key::Space, "Space"},
    {Key::Minus, "Minus"},
    {Key::Equal, "Equal"},
    {Key::BracketLeft, "BracketLeft"},
    {Key::BracketRight, "BracketRight"},
    {Key::Backslash, "Backslash"},
    {Key::Semicolon, "Semicolon"},
    {Key::Quote, "Quote"},
    {Key::Backquote, "Backquote"},
    {Key::Comma, "Comma"},
    {Key::Period, "Period"},
    {Key::Slash, "Slash"},
    {Key::CapsLock, "CapsLock"},
    {Key::F1, "F1"},
    {Key::F2, "F2"},
    {Key::F3, "F3"},
    {Key::F4, "F4"},
    {Key::F5, "F5"},
    {Key::F6, "F6"},
    {Key::F7, "F7"},
    {Key::F8, "F8"},
    {Key::F9, "F9"},
    {Key::F10, "F10"},
    {Key::F11, "F11"},
    {Key::F12, "F12"},
    {Key::PrintScreen, "PrintScreen"},
    {Key::ScrollLock, "ScrollLock"},
    {Key::Pause, "Pause"},
    {Key::Insert, "Insert"},
    {Key::Home, "Home"},
    {Key::PageUp, "PageUp"},
    {Key::Delete, "Delete"},
    {Key::End, "End"},
    {Key::PageDown, "PageDown"},
    {Key::ArrowRight, "ArrowRight"},
    {Key::ArrowLeft, "ArrowLeft"},
    {Key::ArrowDown, "ArrowDown"},
    {Key::ArrowUp, "ArrowUp"},
    {Key::NumLock, "NumLock"},
    {Key::NumpadDivide, "NumpadDivide"},
    {Key::NumpadMultiply, "NumpadMultiply"},
    {Key::NumpadSubtract, "NumpadSubtract"},
    {Key::NumpadAdd, "NumpadAdd"},
    {Key::NumpadEnter, "NumpadEnter"},
    {Key::Numpad1, "Numpad1"},
    {Key::Numpad2, "Numpad2"},
    {Key::Numpad3, "Numpad3"},
    {Key::Numpad4, "Numpad4"},
    {Key::Numpad5, "Numpad5"},
    {Key::Numpad6, "Numpad6"},
    {Key::Numpad7, "Numpad7"},
    {Key::Numpad8, "Numpad8"},
    {Key::Numpad9, "Numpad9"},
    {Key::Numpad0, "Numpad0"},
    {Key::NumpadDecimal, "NumpadDecimal"},
    {Key::IntlBackslash, "IntlBackslash"},
    {Key::ContextMenu, "ContextMenu"},
    {Key::ControlLeft, "ControlLeft"},
    {Key::ShiftLeft, "ShiftLeft"},
    {Key::AltLeft, "AltLeft"},
    {Key::MetaLeft, "MetaLeft"},
    {Key::ControlRight, "ControlRight"},
    {Key::ShiftRight, "ShiftRight"},
    {Key::AltRight, "AltRight"},
    {Key::MetaRight, "MetaRight"},
});

bool same_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::span<const KeyName> key_names() { return kNames; }

std::optional<Key> key_from_code(std::string_view code) {
  for (const KeyName& name : kNames) {
    if (same_ignoring_case(name.code, code)) return name.key;
  }
  return std::nullopt;
}

std::string_view code_of(Key key) {
  for (const KeyName& name : kNames) {
    if (name.key == key) return name.code;
  }
  return {};
}

std::optional<Key> key_of_scancode(int32_t scancode) {
  const Key key = static_cast<Key>(scancode);
  return code_of(key).empty() ? std::nullopt : std::optional<Key>(key);
}

}  // namespace zarn_gui
