// Frame pacing of the game window: the intervals between frame starts at an fps_limit of 60 and 144,
// with the stand-in frame (the window cleared and presented) on a 640 × 360 window, over 240 frames,
// waiting as the event loop does. Counters: the mean interval and its jitter (standard deviation and
// the largest distance from the target), in microseconds. Needs a display (DISPLAY).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "zarn_base/log.hpp"
#include "zarn_game/app.hpp"
#include "zarn_game/app_rules.hpp"
#include "zarn_render/gpu.hpp"

namespace {

namespace app = zarn_solvane::app;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr std::size_t kFrames = 240;

void BM_FrameIntervalJitter(benchmark::State& state) {
  zarn_base::log::set_level(spdlog::level::warn);
  const auto fps = static_cast<std::uint32_t>(state.range(0));
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display for the game window");
    return;
  }
  std::shared_ptr<SDL_Window> window(SDL_CreateWindow("pacing", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                                      kWidth, kHeight, SDL_WINDOW_SHOWN),
                                     SDL_DestroyWindow);
  std::optional<zarn_render::gpu::Gpu> gpu;
  if (window) {
    if (auto made = zarn_render::gpu::Gpu::create(window, kWidth, kHeight, false, false)) {
      gpu.emplace(std::move(*made));
    }
  }
  if (!gpu) {
    state.SkipWithError("no game window or GPU");
    return;
  }
  app::StandInFrame frame;
  app::PacingFacts facts;
  facts.live = true;
  facts.fps_limit = fps;
  facts.save_power_in_background = false;
  const double target_us = 1e6 / fps;
  std::vector<double> intervals_us;
  for (auto _ : state) {
    std::vector<app::Instant> starts;
    facts.last_frame = std::chrono::steady_clock::now();
    while (starts.size() < kFrames) {
      const auto wake = app::next_wake(facts, std::chrono::steady_clock::now());
      if (wake.kind == app::Wake::Kind::WaitUntil) {
        SDL_Event event;
        while (app::wait_for_event(wake, event)) {
        }
        continue;
      }
      facts.last_frame = std::chrono::steady_clock::now();
      starts.push_back(facts.last_frame);
      if (!frame.frame(*gpu)) {
        state.SkipWithError("the stand-in frame failed");
        return;
      }
    }
    for (std::size_t i = 1; i < starts.size(); ++i) {
      intervals_us.push_back(std::chrono::duration<double, std::micro>(starts[i] - starts[i - 1]).count());
    }
  }
  double sum = 0.0;
  double worst = 0.0;
  for (const double each : intervals_us) {
    sum += each;
    worst = std::max(worst, std::abs(each - target_us));
  }
  const double mean = sum / static_cast<double>(intervals_us.size());
  double squares = 0.0;
  for (const double each : intervals_us) {
    squares += (each - mean) * (each - mean);
  }
  state.counters["target_us"] = target_us;
  state.counters["mean_us"] = mean;
  state.counters["stddev_us"] = std::sqrt(squares / static_cast<double>(intervals_us.size()));
  state.counters["worst_off_us"] = worst;
  gpu.reset();
  window.reset();
  SDL_Quit();
}
BENCHMARK(BM_FrameIntervalJitter)->Arg(60)->Arg(144)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
