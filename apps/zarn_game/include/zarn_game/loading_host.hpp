// The loading screen's host: draws the interface's loading screen on the window through its own
// interface context and renderer, on the loading clone of the GPU handles, while a loading worker
// owns the renderer. Main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "zarn_game/error.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/renderer.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_ui/loading.hpp"

struct SDL_Window;

namespace zarn_solvane::loading {

class LoadingHost {
 public:
  // Errors: the interface context or its renderer could not be made.
  static std::expected<std::unique_ptr<LoadingHost>, Error> create(std::shared_ptr<SDL_Window> window,
                                                                   zarn_render::gpu::Gpu gpu, bool benchmark,
                                                                   float ui_scale);

  void set_title(std::string title) { title_ = std::move(title); }
  // The worker's stage and detail, translated by the caller.
  void set_status(std::string status, std::string detail);
  void set_reduced_motion(bool on);
  void set_reduced_flashes(bool on);
  bool reduced_motion();
  // The window's new size in pixels.
  void resize(std::uint32_t width, std::uint32_t height) { gpu_->resize(width, height); }

  // Draws one frame at `clock` seconds; true the first time a frame reached the window, when the
  // window should be shown. Errors: the renderer failed.
  std::expected<bool, Error> frame(double clock);

 private:
  LoadingHost() = default;

  std::shared_ptr<SDL_Window> window_;
  std::optional<zarn_render::gpu::Gpu> gpu_;
  std::unique_ptr<zarn_gui::Context> context_;
  std::unique_ptr<zarn_gui::Renderer> renderer_;
  zarn_ui::loading::LoadingScreen screen_;
  float ui_scale_ = 1.0F;
  std::string title_;
  std::string status_;
  std::string detail_;
  bool drawn_ = false;
};

}  // namespace zarn_solvane::loading
