// Test helpers for scripted passes: a small harness, a pointer click over three frames, key events
// and an area that stays put and shows at once.
#pragma once

#include <functional>

#include "zarn_gui/area.hpp"
#include "zarn_gui/harness.hpp"

namespace zarn_gui::testing {

// A harness of a 320×240 screen, `frame_seconds` a frame; stops the test program when the context
// cannot be made.
Harness small_harness(double frame_seconds = 1.0 / 60.0);
// Pointer at `at`, pressed, released: three frames of `body`.
void click(Harness& harness, Vec2 at, const std::function<void(Context&)>& body);
KeyEvent key_press(Key key, Modifiers modifiers = {});
KeyEvent key_release(Key key);
// An area of the middle order at `pos` that does not fade in.
Area still_area(std::string_view name, Vec2 pos);

}  // namespace zarn_gui::testing
