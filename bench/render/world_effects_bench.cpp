// The world effects on the software adapter: the CPU side of a frame's preparation (choosing heat
// columns, packing and uploading every renderer's records) and a whole 1280x720 frame of 2,000
// glyphs, 1,000 beams, 200 rings, 32 shields, 512 heat columns and 1,000 strategic icons seen at a
// slant: the scene pass (world text, rings), the over pass, the translucent draws (shields, beams,
// heat) and the icons' pass.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <vector>

#include "zarn_render/beams.hpp"
#include "zarn_render/heat.hpp"
#include "zarn_render/icons.hpp"
#include "zarn_render/rings.hpp"
#include "zarn_render/shields.hpp"
#include "zarn_render/testing/effects_fixture.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/world_text.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr WGPUTextureFormat kFormat = WGPUTextureFormat_RGBA8Unorm;

// Spread over a 1200 x 1200 field round the origin, by a fixed sequence.
float spread(int i, int salt) {
  return std::fmod(static_cast<float>(i) * (37.0F + salt) + salt * 91.0F, 1200.0F) - 600.0F;
}

struct Effects {
  std::vector<world_text::GlyphInstance> glyphs;
  std::vector<beams::BeamInstance> beams;
  std::vector<rings::RingInstance> rings;
  std::vector<shields::ShieldInstance> shields;
  std::vector<heat::HeatSource> heat;
  std::vector<icons::IconInstance> icons;
};

Effects make_effects(const std::array<float, 4>& cell) {
  Effects e;
  for (int i = 0; i < 2000; ++i) {
    world_text::GlyphInstance g{};
    g.centre = {spread(i, 1), 0.2F, spread(i, 2), static_cast<float>(i % 5)};
    g.right = {6, 0, 0, i % 5 == 4 ? 0.0F : 1.0F};
    g.up = {0, 0, -8, 0.2F};
    g.uv = cell;
    g.color = {0.8F, 0.7F, 0.5F, 1};
    g.state = {0, 0.7F, 1, 0};
    g.wave = {i % 5 == 4 ? 1.0F : 0.0F, 5, 2, 0};
    e.glyphs.push_back(g);
  }
  for (int i = 0; i < 1000; ++i) {
    e.beams.push_back({{spread(i, 3), 10, spread(i, 4), 3},
                       {spread(i, 5), 15, spread(i, 6), 0.3F},
                       {1.5F, 0.3F, 0.2F, 1},
                       {2, 0.3F, 0.5F, 0}});
  }
  for (int i = 0; i < 200; ++i) {
    e.rings.push_back({{spread(i, 7), 0, spread(i, 8), 16}, {0.2F, 1, 0.3F, 1}, {0, 1.5F, 4, 0}});
  }
  for (int i = 0; i < 32; ++i) {
    shields::ShieldInstance s{};
    s.centre = {spread(i, 9), 0, spread(i, 10), 40};
    s.shape = {30, 0, 1, 0};
    s.color = {0.2F, 0.5F, 1, 0.5F};
    s.hits = {Vec4{0, 1, 0, 0.3F}, Vec4{1, 0, 0, -1}, Vec4{1, 0, 0, -1}, Vec4{1, 0, 0, -1}};
    e.shields.push_back(s);
  }
  for (int i = 0; i < 600; ++i) {
    e.heat.push_back({{spread(i, 11), 0, spread(i, 12)}, 8.0F + static_cast<float>(i % 17), 0.5F});
  }
  for (int i = 0; i < 1000; ++i) {
    e.icons.push_back({{spread(i, 13), 5, spread(i, 14), 12}, {0.2F, 0.5F, 1, 1}, {uint32_t(i % 9), 0, 0, 0}});
  }
  return e;
}

struct Renderers {
  explicit Renderers(const gpu::Gpu& gpu)
      : scene(gpu, kWidth, kHeight, kFormat),
        text(gpu.device(), gpu.queue(), scene.frame_layout(), kFormat, 1),
        beams(gpu.device(), scene.frame_layout(), kFormat, 1),
        rings(gpu.device(), scene.frame_layout(), kFormat, 1),
        shields(gpu.device(), scene.frame_layout(), kFormat, 1),
        heat(gpu.device(), scene.frame_layout(), kFormat, 1),
        icons(gpu.device(), kFormat) {
    const glm::vec3 eye(0, 700, 800);
    view_proj = glm::perspectiveRH_ZO(0.8F, float(kWidth) / float(kHeight), 5.0F, 5000.0F) *
                glm::lookAtRH(eye, glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    Frame frame = testing::effect_frame(view_proj, glm::vec4(eye, 1), kWidth, kHeight);
    frame.billboard_right = {1, 0, 0, 0};
    frame.billboard_up = {0, 0.75F, -0.66F, 0};
    scene.set_frame(frame);
    std::vector<uint8_t> field(32 * 32);
    for (uint32_t i = 0; i < field.size(); ++i) field[i] = static_cast<uint8_t>((i % 32 > 8 && i % 32 < 24) ? 255 : 0);
    effects = make_effects(text.glyphs().add(32, 32, field).value_or(std::array<float, 4>{}));
    std::memcpy(matrix.data(), &view_proj[0][0], sizeof matrix);
  }

  void prepare(const gpu::Gpu& gpu) {
    text.prepare(gpu.device(), gpu.queue(), effects.glyphs);
    text.prepare_over(gpu.device(), scene.depth_target().view());
    beams.prepare(gpu.device(), gpu.queue(), effects.beams);
    rings.prepare(gpu.device(), gpu.queue(), effects.rings);
    shields.prepare(gpu.device(), gpu.queue(), effects.shields);
    heat.prepare(gpu.device(), gpu.queue(), effects.heat);
    icons.prepare(gpu.device(), gpu.queue(), effects.icons, matrix, kWidth, kHeight);
  }

  void draw(const gpu::Gpu& gpu) {
    scene.pass(
        [&](const gpu::RenderPass& pass) {
          text.draw(pass);
          rings.draw(pass);
        },
        WGPUColor{0.1, 0.1, 0.08, 1});
    scene.pass([&](const gpu::RenderPass& pass) { text.draw_over(pass); }, std::nullopt,
               testing::EffectScene::Depth::kReadOnly);
    scene.pass(
        [&](const gpu::RenderPass& pass) {
          shields.draw(pass);
          beams.draw(pass);
          heat.draw(pass);
        },
        std::nullopt, testing::EffectScene::Depth::kKeep);
    const auto encoder = testing::make_encoder(gpu, "icons");
    icons.draw(encoder, scene.colour_target().view());
    testing::submit(gpu, encoder);
    testing::wait_idle(gpu);
  }

  testing::EffectScene scene;
  world_text::WorldTextRenderer text;
  beams::BeamRenderer beams;
  rings::RingRenderer rings;
  shields::ShieldRenderer shields;
  heat::HeatRenderer heat;
  icons::IconRenderer icons;
  glm::mat4 view_proj;
  Mat4 matrix{};
  Effects effects;
};

void BM_WorldEffectsPrepare(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  Renderers r(gpu);
  r.prepare(gpu);
  testing::wait_idle(gpu);
  for (auto _ : state) {
    r.prepare(gpu);
  }
  testing::wait_idle(gpu);
}
BENCHMARK(BM_WorldEffectsPrepare)->Unit(benchmark::kMicrosecond);

void BM_HeatColumns600(benchmark::State& state) {
  const Effects e = make_effects({});
  for (auto _ : state) {
    benchmark::DoNotOptimize(heat::heat_columns(e.heat));
  }
}
BENCHMARK(BM_HeatColumns600)->Unit(benchmark::kMicrosecond);

void BM_WorldEffectsFrame1280x720(benchmark::State& state) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  Renderers r(gpu);
  r.prepare(gpu);
  // The software driver compiles each fragment stage at its first draw.
  r.draw(gpu);
  for (auto _ : state) {
    r.prepare(gpu);
    r.draw(gpu);
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorldEffectsFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
