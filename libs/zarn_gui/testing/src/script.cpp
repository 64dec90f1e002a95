#include "zarn_gui/testing/script.hpp"

#include <cstdio>
#include <cstdlib>

namespace zarn_gui::testing {

Harness small_harness(double frame_seconds) {
  HarnessOptions options;
  options.screen_size = {320, 240};
  options.frame_seconds = frame_seconds;
  auto harness = Harness::create(options);
  if (!harness) {
    std::fprintf(stderr, "no interface context: %s\n", harness.error().c_str());
    std::abort();
  }
  return std::move(*harness);
}

void click(Harness& harness, Vec2 at, const std::function<void(Context&)>& body) {
  harness.input().pointer = at;
  harness.run(body);
  harness.input().buttons[0] = true;
  harness.run(body);
  harness.input().buttons[0] = false;
  harness.run(body);
}

KeyEvent key_press(Key key, Modifiers modifiers) { return {static_cast<int32_t>(key), true, false, modifiers}; }
KeyEvent key_release(Key key) { return {static_cast<int32_t>(key), false, false, {}}; }

Area still_area(std::string_view name, Vec2 pos) {
  Area area;
  area.id = Id::of(name);
  area.fixed_pos = pos;
  area.fade_in = false;
  return area;
}

}  // namespace zarn_gui::testing
