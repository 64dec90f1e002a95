// Whole frames of a harness on the software adapter at 1280×720: each pass is encoded by the
// renderer, submitted, and waited for.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>

#include "zarn_gui/harness.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_gui::bench {

class FrameLoop {
 public:
  explicit FrameLoop(Harness& harness)
      : harness_(&harness), gpu_(&zarn_render::testing::headless_gpu()),
        target_(zarn_render::testing::make_target(*gpu_, 1280, 720, WGPUTextureFormat_RGBA8Unorm)) {
    auto renderer = Renderer::create(*gpu_);
    if (!renderer) std::abort();
    renderer_ = std::move(*renderer);
  }

  void draw(const std::function<void(Context&)>& body) {
    namespace testing = zarn_render::testing;
    const FrameTarget frame{&target_.view, WGPUTextureFormat_RGBA8Unorm, 1280, 720, 1.0F, Color32::black()};
    const PassOutput& output = harness_->run(body);
    const auto encoder = testing::make_encoder(*gpu_, "frame");
    if (!renderer_->encode(harness_->context().textures(), encoder, frame, output.draw_lists)) std::abort();
    testing::submit(*gpu_, encoder);
    renderer_->submitted(harness_->context().textures());
    WGPUQueueWorkDoneCallbackInfo info{};
    info.mode = WGPUCallbackMode_WaitAnyOnly;
    info.callback = [](WGPUQueueWorkDoneStatus, WGPUStringView, void*, void*) {};
    zarn_render::gpu::wait_for(gpu_->instance(), wgpuQueueOnSubmittedWorkDone(gpu_->queue().get(), info));
  }

 private:
  Harness* harness_;
  const zarn_render::gpu::Gpu* gpu_;
  zarn_render::testing::Target target_;
  std::unique_ptr<Renderer> renderer_;
};

}  // namespace zarn_gui::bench
