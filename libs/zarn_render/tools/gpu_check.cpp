// zarn-gpu-check: makes a headless GPU context and one render pipeline, then prints the adapter, its
// back-end and feature level, and how long it took from the instance to a ready pipeline.
// Exits 1, with the reason, when no context can be made.
#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "zarn_render/gpu.hpp"
#include "zarn_render/testing/scene.hpp"

int main() {
  using zarn_render::gpu::Gpu;
  zarn_render::testing::keep_graphics_drivers_loaded();
  const auto start = std::chrono::steady_clock::now();
  auto gpu = Gpu::create_headless(false);
  if (!gpu) {
    fmt::print(stderr, "zarn-gpu-check: {}\n", gpu.error());
    return 1;
  }
  const zarn_render::testing::PatternScene scene(*gpu, gpu->format());
  const auto ready = std::chrono::steady_clock::now();
  const auto& facts = gpu->adapter_facts();
  fmt::print("adapter: {}\n", facts.name);
  fmt::print("driver: {}\n", facts.driver);
  fmt::print("backend: {}\n", zarn_render::gpu::backend_name(facts.backend));
  fmt::print("feature level: {}\n", zarn_render::gpu::feature_level_name(facts.level));
  fmt::print("instance to ready pipeline: {:.1f} ms\n",
             std::chrono::duration<double, std::milli>(ready - start).count());
  return 0;
}
