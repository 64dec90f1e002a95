// A window's SDL2 side of the interface layer: ImGui's own SDL backend takes the pointer, wheel, text
// and pointer shapes for ImGui's widgets; beside it this keeps the frame's input record, the window's
// pixels per point and the event loop's wait from the pass's repaint request. Main thread.
#pragma once

#include <cstdint>

#include "zarn_gui/context.hpp"
#include "zarn_gui/input.hpp"

union SDL_Event;
struct SDL_Window;

namespace zarn_gui {

class SdlPlatform {
 public:
  // Starts ImGui's SDL backend on the context (made with feed_imgui_input false) for the window.
  SdlPlatform(Context& context, SDL_Window* window, float ui_scale);
  ~SdlPlatform();
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  void set_ui_scale(float ui_scale);
  // Hands an event to ImGui's backend and to the frame's record.
  void process(const SDL_Event& event);
  // Starts a frame at `time` (seconds): ImGui's backend frame, with the pointer in points, and the
  // record's screen size in points and pixels per point. The record goes to Context::begin_pass.
  const RawInput& begin_frame(double time);
  // Waits for an event for as long as the pass's repaint request allows (forever without one); false
  // when the time ran out first.
  static bool wait(const PassOutput& output, SDL_Event& event);

 private:
  Context& context_;
  SDL_Window* window_;
  float ui_scale_;
  InputRecorder recorder_;
};

}  // namespace zarn_gui
