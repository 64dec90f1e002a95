// The pointer's per-frame work with 5,000 units drawn over a 4,096-unit square: picking (ground
// point, spheres, and zoomed out the icons) and the cursor with 20 tanks selected and a unit hovered.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <random>

#include "zarn_game/game.hpp"
#include "zarn_game/testing/tiny_battle.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace {

using zarn_sim::fixed::Fx;
namespace game = zarn_solvane::game;

constexpr int kUnits = 5000;

zarn_solvane::testing::TinyBattle crowded() {
  auto battle = zarn_solvane::testing::tiny_battle(2, 0, 256);
  std::mt19937 random(92);
  std::uniform_int_distribution<std::int64_t> place(0, 4095);
  for (int i = 0; i < kUnits; ++i) {
    const zarn_sim::fixed::FxVec3 at{Fx::from_int(place(random)), Fx(), Fx::from_int(place(random))};
    zarn_sim::testing::place_unit(battle.game.sim, zarn_solvane::testing::kTank, static_cast<std::uint8_t>(i % 2), at);
  }
  zarn_solvane::testing::draw_all(battle.game);
  return battle;
}

game::picking::Screen camera(float height) {
  const glm::mat4 both = glm::perspective(glm::radians(60.0F), 1.0F, 1.0F, 20000.0F) *
                         glm::lookAt(glm::vec3(2048.0F, height, 2400.0F), glm::vec3(2048.0F, 0.0F, 2048.0F),
                                     glm::vec3(0.0F, 1.0F, 0.0F));
  game::picking::Screen screen{.width = 1280.0F, .height = 1280.0F};
  std::copy_n(glm::value_ptr(both), 16, screen.view_proj.begin());
  return screen;
}

void BM_Pick5000Units(benchmark::State& state) {
  auto battle = crowded();
  zarn_render::terrain::HeightField ground;
  ground.width = ground.height = 256;
  ground.raw.assign(256 * 256, 0);
  game::picking::Pointer pointer{.screen = camera(state.range(0) ? 9000.0F : 900.0F), .x = 641.0F, .y = 633.0F};
  pointer.zoom = state.range(0) ? 0.0F : 1.0F;
  pointer.terrain = &ground;
  for (auto _ : state) {
    battle.game.pick(pointer);
    benchmark::DoNotOptimize(battle.game.hovered);
  }
  state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_Pick5000Units)->Arg(0)->Arg(1)->ArgName("icons")->Unit(benchmark::kMicrosecond);

void BM_CursorKind5000Units(benchmark::State& state) {
  auto battle = crowded();
  auto& g = battle.game;
  for (const auto& unit : g.sim.slots.units) {
    if (unit && unit->owner == 0 && g.selection.size() < 20) g.selection.push_back(unit->id());
  }
  g.hovered = battle.rivals[0];
  for (auto _ : state) benchmark::DoNotOptimize(g.cursor_kind(false));
}
BENCHMARK(BM_CursorKind5000Units)->Unit(benchmark::kMicrosecond);

}  // namespace
