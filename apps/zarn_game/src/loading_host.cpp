#include "zarn_game/loading_host.hpp"

#include <SDL2/SDL.h>

#include "zarn_gui/input.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/motion.hpp"

namespace zarn_solvane::loading {

namespace gpu = zarn_render::gpu;

std::expected<std::unique_ptr<LoadingHost>, Error> LoadingHost::create(std::shared_ptr<SDL_Window> window,
                                                                       gpu::Gpu loading_gpu, bool benchmark,
                                                                       float ui_scale) {
  std::unique_ptr<LoadingHost> host(new LoadingHost());
  auto context = zarn_gui::Context::create();
  if (!context) {
    return std::unexpected(Error(context.error()).context("the loading screen's interface"));
  }
  auto renderer = zarn_gui::Renderer::create(loading_gpu);
  if (!renderer) {
    return std::unexpected(Error(renderer.error()).context("the loading screen's renderer"));
  }
  host->window_ = std::move(window);
  host->gpu_.emplace(std::move(loading_gpu));
  host->context_ = std::move(*context);
  host->renderer_ = std::move(*renderer);
  host->screen_.benchmark = benchmark;
  host->ui_scale_ = ui_scale;
  zarn_ui::theme::install_fonts(*host->context_);
  return host;
}

void LoadingHost::set_status(std::string status, std::string detail) {
  status_ = std::move(status);
  detail_ = std::move(detail);
}

void LoadingHost::set_reduced_motion(bool on) {
  context_->memory().insert<bool>(zarn_gui::Id::of(zarn_ui::motion::kReducedKey), on);
}

void LoadingHost::set_reduced_flashes(bool on) { screen_.reduced_flashes = on; }

bool LoadingHost::reduced_motion() { return zarn_ui::motion::reduced(*context_); }

std::expected<bool, Error> LoadingHost::frame(double clock) {
  const auto& config = gpu_->config();
  const float pixels_per_point = zarn_gui::pixels_per_point(window_.get(), ui_scale_);
  zarn_gui::RawInput input;
  input.time = clock;
  input.pixels_per_point = pixels_per_point;
  input.screen_size = {static_cast<float>(config.width) / pixels_per_point,
                       static_cast<float>(config.height) / pixels_per_point};
  const std::string_view status = status_.empty() ? std::string_view(title_) : std::string_view(status_);
  const auto output = context_->run(
      input, [&](zarn_gui::Context& ctx) { screen_.show_leaving(ctx, status, detail_, clock, 0.0F); });
  auto texture = gpu_->acquire();
  if (!texture) {
    return false;  // this frame is skipped; the next one tries again
  }
  const auto view = gpu::TextureView::adopt(wgpuTextureCreateView(texture->get(), nullptr));
  WGPUCommandEncoderDescriptor descriptor{};
  descriptor.label = gpu::view_of("loading screen");
  const auto encoder =
      gpu::CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(gpu_->device().get(), &descriptor));
  const zarn_gui::FrameTarget target{.view = &view,
                                     .format = gpu_->format(),
                                     .width = wgpuTextureGetWidth(texture->get()),
                                     .height = wgpuTextureGetHeight(texture->get()),
                                     .pixels_per_point = pixels_per_point,
                                     .clear = zarn_gui::Color32::black()};
  if (auto encoded = renderer_->encode(context_->textures(), encoder, target, output.draw_lists); !encoded) {
    return std::unexpected(Error(encoded.error()).context("drawing the loading screen"));
  }
  const auto commands = gpu::CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  const WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(gpu_->queue().get(), 1, &raw);
  renderer_->submitted(context_->textures());
  gpu_->present();
  const bool first = !drawn_;
  drawn_ = true;
  return first;
}

}  // namespace zarn_solvane::loading
