// The interface layer's harness: runs passes of a context without window or device, on a scripted
// clock and scripted input, and keeps what each pass gave (paint lists, draw lists, repaint requests).
// The same frames render off-screen through the real renderer for pixel tests and the picture tool.
// Draw thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "zarn_gui/context.hpp"
#include "zarn_gui/renderer.hpp"

namespace zarn_gui {

struct HarnessOptions {
  Vec2 screen_size{1280.0F, 720.0F};
  float pixels_per_point = 1.0F;
  double frame_seconds = 1.0 / 60.0;
  ContextOptions context;
};

class Harness {
 public:
  static std::expected<Harness, std::string> create(HarnessOptions options = {});

  // The input of the next pass. Keys, text and wheel are cleared after each pass; the pointer,
  // buttons, modifiers and focus stay.
  RawInput& input() { return input_; }
  // Runs one pass: begin, the body, end. The clock moves by one frame after it.
  const PassOutput& run(const std::function<void(Context&)>& body);
  const PassOutput& output() const { return output_; }
  Context& context() { return *context_; }
  double time() const { return input_.time; }

  // Draws the last pass off-screen on `gpu` (screen size × pixels per point) over `clear`.
  std::expected<zarn_render::Picture, std::string> render(const zarn_render::gpu::Gpu& gpu,
                                                          Color32 clear = Color32::black());

 private:
  HarnessOptions options_;
  std::unique_ptr<Context> context_;
  std::unique_ptr<Renderer> renderer_;
  RawInput input_;
  PassOutput output_;
};

}  // namespace zarn_gui
