#include "zarn_gui/harness.hpp"

#include <cmath>

namespace zarn_gui {

std::expected<Harness, std::string> Harness::create(HarnessOptions options) {
  Harness harness;
  options.context.pixels_per_point = options.pixels_per_point;
  options.context.feed_imgui_input = true;
  auto context = Context::create(options.context);
  if (!context) return std::unexpected(context.error());
  harness.context_ = std::move(*context);
  harness.options_ = std::move(options);
  harness.input_.screen_size = harness.options_.screen_size;
  harness.input_.pixels_per_point = harness.options_.pixels_per_point;
  return harness;
}

const PassOutput& Harness::run(const std::function<void(Context&)>& body) {
  output_ = context_->run(input_, body);
  input_.keys.clear();
  input_.text.clear();
  input_.wheel = {};
  input_.time += options_.frame_seconds;
  return output_;
}

std::expected<zarn_render::Picture, std::string> Harness::render(const zarn_render::gpu::Gpu& gpu, Color32 clear) {
  if (!renderer_) {
    auto renderer = Renderer::create(gpu);
    if (!renderer) return std::unexpected(renderer.error());
    renderer_ = std::move(*renderer);
  }
  const auto width = static_cast<uint32_t>(std::lround(options_.screen_size.x * options_.pixels_per_point));
  const auto height = static_cast<uint32_t>(std::lround(options_.screen_size.y * options_.pixels_per_point));
  return renderer_->render_offscreen(context_->textures(), output_.draw_lists, width, height,
                                     options_.pixels_per_point, clear);
}

}  // namespace zarn_gui
