// Each frame's scene preparation: `prepare_effects` of a renderer with its own sub-renderers at
// 1280 x 720 on the software device, with 5,000 model occluders (one 20 x 20 box model placed 5,000
// times), 2,000 sprite occluders and 3,000 foliage occluders in a 4,000-unit square, the contact
// occlusion, cloud shadows and heat haze on; the occluders of 2,000 sprites and 3,000 foliage
// instances; and ray tracing's scene bookkeeping with 20,000 pieces in view (2,000 instances of 200
// kinds of ten-piece models), all structures built.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "zarn_render/raytrace.hpp"
#include "zarn_render/renderer.hpp"
#include "zarn_render/scene_prep.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/standins.hpp"

namespace {

using namespace zarn_render;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr int kModels = 5000;
constexpr int kSprites = 2000;
constexpr int kFoliage = 3000;
constexpr float kSquare = 4000.0F;

// A spread of positions over the square.
glm::vec2 spot(int i, int n) {
  const float t = float(i) / float(n);
  return {std::fmod(t * 7919.0F, 1.0F) * kSquare, std::fmod(t * 104729.0F, 1.0F) * kSquare};
}

std::vector<sprites::SpriteInstance> make_sprites() {
  std::vector<sprites::SpriteInstance> out(kSprites);
  for (int i = 0; i < kSprites; ++i) {
    const glm::vec2 at = spot(i, kSprites);
    out[i].pos = {at.x, 0.0F, at.y};
    out[i].params = {1.0F, 1.0F + float(i % 5), 1.0F, 0.0F};
  }
  return out;
}

std::vector<foliage::FoliageInstance> make_foliage() {
  std::vector<foliage::FoliageInstance> out(kFoliage);
  for (int i = 0; i < kFoliage; ++i) {
    const glm::vec2 at = spot(i, kFoliage);
    out[i].model = uint16_t(i % 2);
    out[i].pos = {at.x, 0.0F, at.y};
    out[i].yaw = float(i);
    out[i].fade = 1.0F;
  }
  return out;
}

const std::vector<scene_prep::FoliageKind> kKinds{{.occluder_radius = 6.0F, .half_axes = {0.0F, 0.0F}},
                                                  {.occluder_radius = 6.0F, .half_axes = {18.0F, 10.0F}}};
const std::vector<float> kFrameSizes{24.0F};

void BM_PrepareEffects5000Models2000Sprites3000Foliage(benchmark::State& state) {
  static Renderer* renderer = new Renderer(Renderer::with_gpu(testing::headless_gpu(), kWidth, kHeight, 4));
  Renderer& r = *renderer;
  auto models = std::make_unique<testing::StandinModels>(std::make_shared<testing::Journal>());
  const std::vector<std::vector<occlusion::Point>> box{{{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}},
                                                       {{-10, 8, -10}, {10, 8, -10}, {10, 8, 10}, {-10, 8, 10}}};
  models->footprint_list = {occlusion::Footprint::of(box, {})};
  for (int i = 0; i < kModels; ++i) {
    const glm::vec2 at = spot(i, kModels);
    const glm::mat4 placed = glm::rotate(glm::translate(glm::mat4(1.0F), {at.x, 0.0F, at.y}), float(i),
                                         glm::vec3(0.0F, 1.0F, 0.0F));
    models->caster_list.push_back({.matrix = placed, .model = 0, .coverage = 1.0F});
  }
  r.models = std::move(models);
  r.lighting.ambient_occlusion = true;
  r.lighting.contact_occlusion = 0.8F;
  r.lighting.sky = true;
  r.lighting.cloud_cover = 1.0F;
  r.lighting.cloud_shadow_strength = 1.0F;
  r.world_sky.cloud_cover = 0.5F;
  camera::Camera camera = camera::Camera::first({float(kWidth), float(kHeight)});
  camera.mode = camera::CameraMode::Perspective;
  camera.target = {kSquare / 2, 0.0F, kSquare / 2};
  const std::vector<sprites::SpriteInstance> sprite_list = make_sprites();
  const std::vector<foliage::FoliageInstance> foliage_list = make_foliage();
  r.sprite_occluders.clear();
  r.foliage_occluders.clear();
  scene_prep::sprite_occluders(sprite_list, kFrameSizes, r.sprite_occluders);
  scene_prep::foliage_occluders(foliage_list, kKinds, r.foliage_occluders);
  uint64_t effects = 0;
  for (auto _ : state) {
    r.heat_sources.resize(16);
    effects = r.prepare_effects(camera);
    benchmark::DoNotOptimize(effects);
  }
  testing::wait_idle(r.gpu);
  state.counters["model_occluders"] = double(r.model_occluders.size());
  state.counters["occluders"] = double(r.frame_occluders.size());
  state.counters["effects"] = double(effects);
  r.models.reset();
}
BENCHMARK(BM_PrepareEffects5000Models2000Sprites3000Foliage)->Unit(benchmark::kMillisecond);

void BM_Occluders2000Sprites3000Foliage(benchmark::State& state) {
  const std::vector<sprites::SpriteInstance> sprite_list = make_sprites();
  const std::vector<foliage::FoliageInstance> foliage_list = make_foliage();
  std::vector<occlusion::Occluder> out;
  for (auto _ : state) {
    out.clear();
    scene_prep::sprite_occluders(sprite_list, kFrameSizes, out);
    scene_prep::foliage_occluders(foliage_list, kKinds, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["occluders"] = double(out.size());
}
BENCHMARK(BM_Occluders2000Sprites3000Foliage)->Unit(benchmark::kMicrosecond);

class NoStructures final : public raytrace::Structures {
 public:
  std::expected<uint32_t, std::string> make_bottom(const raytrace::BottomGeometry&) override { return next_++; }
  std::expected<void, std::string> make_top(uint32_t, uint64_t) override { return {}; }
  void write_pieces(std::span<const raytrace::TracedPiece>, uint64_t) override {}
  void set_slots(std::span<const raytrace::Slot> slots, uint32_t) override { benchmark::DoNotOptimize(slots.data()); }
  void write_instances(std::span<const raytrace::TracedInstance> instances) override {
    benchmark::DoNotOptimize(instances.data());
  }
  void encode_build(std::span<const raytrace::BottomBuild>) override {}

 private:
  uint32_t next_ = 0;
};

void BM_SceneBookkeeping20000Pieces(benchmark::State& state) {
  constexpr uint32_t kKindsOfModel = 200;
  constexpr uint32_t kPieces = 10;
  constexpr uint32_t kPerModel = 10;
  std::vector<raytrace::TracedModel> models;
  std::vector<raytrace::InstanceGroup> groups;
  std::vector<raytrace::SourceInstance> instances;
  std::vector<raytrace::Matrix34> matrices;
  for (uint32_t m = 0; m < kKindsOfModel; ++m) {
    raytrace::TracedModel model{.first_vertex = int32_t(m * 100), .pieces = {}};
    for (uint32_t p = 0; p < kPieces; ++p) model.pieces.push_back({.first_index = p * 30, .index_count = 30, .vertex_count = 12});
    models.push_back(std::move(model));
    groups.push_back({.model = m, .first = uint32_t(instances.size()), .count = kPerModel});
    for (uint32_t i = 0; i < kPerModel; ++i) {
      instances.push_back({.matrix_base = uint32_t(matrices.size()), .player = i % 10, .play_mask = 0b101});
      for (uint32_t p = 0; p < kPieces; ++p) matrices.push_back({1, 0, 0, float(i), 0, 1, 0, float(p), 0, 0, 1, float(m)});
    }
  }
  const raytrace::SceneView view{groups, instances, matrices, models, true};
  NoStructures structures;
  raytrace::RayTracing tracing(1U << 20);
  // The first frames build every kind; then each frame is the steady bookkeeping.
  for (int frame = 0; frame < 40; ++frame) tracing.build_scene(view, structures);
  bool complete = false;
  for (auto _ : state) {
    complete = tracing.build_scene(view, structures);
    benchmark::DoNotOptimize(complete);
  }
  state.counters["traced"] = double(tracing.traced().size());
  state.counters["complete"] = complete ? 1 : 0;
}
BENCHMARK(BM_SceneBookkeeping20000Pieces)->Unit(benchmark::kMicrosecond);

}  // namespace
