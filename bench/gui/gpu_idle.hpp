// Waits until the software adapter has done the work submitted so far (whole-frame benchmarks).
#pragma once

#include "zarn_render/gpu.hpp"
#include "zarn_render/layer.hpp"

namespace zarn_gui::bench {

inline void wait_idle(const zarn_render::gpu::Gpu& gpu) {
  WGPUQueueWorkDoneCallbackInfo info{};
  info.mode = WGPUCallbackMode_WaitAnyOnly;
  info.callback = [](WGPUQueueWorkDoneStatus, WGPUStringView, void*, void*) {};
  zarn_render::gpu::wait_for(gpu.instance(), wgpuQueueOnSubmittedWorkDone(gpu.queue().get(), info));
}

}  // namespace zarn_gui::bench
