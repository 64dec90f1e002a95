#include "zarn_gui/sdl_platform.hpp"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cfloat>

namespace zarn_gui {

SdlPlatform::SdlPlatform(Context& context, SDL_Window* window, float ui_scale)
    : context_(context), window_(window), ui_scale_(ui_scale > 0.0F ? ui_scale : 1.0F) {
  recorder_.set_ui_scale(ui_scale_);
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_.imgui());
  ImGui_ImplSDL2_InitForVulkan(window_);
  ImGui::SetCurrentContext(previous != nullptr ? previous : context_.imgui());
}

SdlPlatform::~SdlPlatform() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_.imgui());
  ImGui_ImplSDL2_Shutdown();
  if (previous != nullptr && previous != context_.imgui()) ImGui::SetCurrentContext(previous);
}

void SdlPlatform::set_ui_scale(float ui_scale) {
  ui_scale_ = ui_scale > 0.0F ? ui_scale : 1.0F;
  recorder_.set_ui_scale(ui_scale_);
}

void SdlPlatform::process(const SDL_Event& event) {
  ImGui::SetCurrentContext(context_.imgui());
  ImGui_ImplSDL2_ProcessEvent(&event);
  recorder_.add(event);
}

const RawInput& SdlPlatform::begin_frame(double time) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  const Vec2 screen{static_cast<float>(width) / ui_scale_, static_cast<float>(height) / ui_scale_};
  recorder_.set_ui_scale(ui_scale_);
  const RawInput& input = recorder_.take_frame(time, screen, pixels_per_point(window_, ui_scale_));
  ImGui::SetCurrentContext(context_.imgui());
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  if (io.MousePos.x != -FLT_MAX && io.MousePos.y != -FLT_MAX) {
    io.MousePos = {io.MousePos.x / ui_scale_, io.MousePos.y / ui_scale_};
  }
  return input;
}

bool SdlPlatform::wait(const PassOutput& output, SDL_Event& event) {
  const int32_t milliseconds = wait_milliseconds(output.repaint_after);
  if (milliseconds < 0) return SDL_WaitEvent(&event) == 1;
  return SDL_WaitEventTimeout(&event, milliseconds) == 1;
}

}  // namespace zarn_gui
