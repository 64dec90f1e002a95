#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "zarn_game/game.hpp"
#include "zarn_game/picking.hpp"
#include "zarn_game/testing/tiny_battle.hpp"

namespace zarn_solvane::game {
namespace {

using picking::Hit;
using zarn_sim::unit::UnitId;

constexpr float kView = 800.0F;

// A camera straight above (x, z) at `height`, looking down; the window's centre is below it.
picking::Screen camera_above(float x, float z, float height) {
  const glm::mat4 projection = glm::perspective(glm::radians(60.0F), 1.0F, 1.0F, 20000.0F);
  const glm::mat4 view = glm::lookAt(glm::vec3(x, height, z), glm::vec3(x, 0.0F, z), glm::vec3(0.0F, 0.0F, -1.0F));
  const glm::mat4 both = projection * view;
  picking::Screen screen{.width = kView, .height = kView};
  std::copy_n(glm::value_ptr(both), 16, screen.view_proj.begin());
  return screen;
}

TEST(Picking, ChoosingAmongHits) {
  const UnitId building{1, 1};
  const UnitId small{2, 1};
  const UnitId far{3, 1};
  struct Case {
    const char* what;
    std::vector<Hit> hits;
    std::optional<UnitId> expected;
  };
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt},
      {"a small finished unit inside the building's sphere wins",
       {{12.0F, small, {5, 0, 0}, 10.0F, true}, {4.0F, building, {0, 0, 0}, 40.0F, true}},
       small},
      {"an unfinished one never replaces",
       {{4.0F, building, {0, 0, 0}, 40.0F, true}, {12.0F, small, {5, 0, 0}, 10.0F, false}},
       building},
      {"outside the nearest sphere it does not",
       {{4.0F, building, {0, 0, 0}, 40.0F, true}, {50.0F, far, {41, 0, 0}, 10.0F, true}},
       building},
      {"the nearest of equal spheres", {{9.0F, far, {0, 0, 0}, 10.0F, true}, {3.0F, small, {1, 0, 0}, 10.0F, true}}, small},
  };
  for (Case c : cases) {
    EXPECT_EQ(picking::choose_hit(c.hits), c.expected) << c.what;
  }
}

TEST(Picking, SphereHits) {
  const picking::Ray down{{0, 100, 0}, {0, -1, 0}};
  EXPECT_FLOAT_EQ(picking::sphere_hit(down, {0, 0, 0}, 10.0F).value(), 90.0F);
  EXPECT_FALSE(picking::sphere_hit(down, {30, 0, 0}, 10.0F)) << "a miss";
  EXPECT_FALSE(picking::sphere_hit(down, {0, 95, 0}, 10.0F)) << "the camera inside the sphere";
  EXPECT_FALSE(picking::sphere_hit(down, {0, 150, 0}, 10.0F)) << "behind the camera";
}

TEST(Picking, PointerOnTheTinyBattle) {
  auto battle = testing::tiny_battle(2, 0);
  Game& game = battle.game;
  testing::draw_all(game);
  game.seen_by = [](const zarn_sim::sim::Sim&, const zarn_sim::unit::Unit&, std::uint8_t) -> std::uint8_t { return 2; };
  const auto* tank = game.sim.unit(battle.units[testing::kTank]);
  ASSERT_NE(tank, nullptr);
  const float tx = fx_float(tank->position.x);
  const float tz = fx_float(tank->position.z);
  zarn_render::terrain::HeightField ground;
  ground.width = 64;
  ground.height = 64;
  ground.raw.assign(64 * 64, 0);

  picking::Pointer pointer{.screen = camera_above(tx, tz, 600.0F), .x = kView / 2, .y = kView / 2, .zoom = 1.0F};
  pointer.terrain = &ground;
  game.pick(pointer);
  EXPECT_EQ(game.hovered, battle.units[testing::kTank]);
  ASSERT_TRUE(game.pointer_ground);
  EXPECT_NEAR(game.pointer_ground->x, tx, 0.5F);
  EXPECT_NEAR(game.pointer_ground->z, tz, 0.5F);

  pointer.over_interface = true;
  game.pick(pointer);
  EXPECT_FALSE(game.hovered) << "over the interface";
  EXPECT_TRUE(game.pointer_ground) << "the ground point still counts";

  pointer.over_interface = false;
  pointer.terrain = nullptr;
  game.pick(pointer);
  EXPECT_FALSE(game.pointer_ground) << "no terrain yet";

  // Far out, no sphere under the pointer but the icon 8 px away is near enough.
  const auto* rival = game.sim.unit(battle.rivals[0]);
  ASSERT_NE(rival, nullptr);
  for (const UnitId target : {battle.units[testing::kTank], battle.rivals[0]}) {
    const auto* unit = game.sim.unit(target);
    // Only this unit is drawn: the tiny battle's units stand a few pixels apart from this far.
    testing::draw_all(game);
    for (auto& drawn : game.scene.drawn) {
      if (drawn && drawn->unit != target) drawn.reset();
    }
    pointer.screen = camera_above(fx_float(unit->position.x), fx_float(unit->position.z), 9000.0F);
    pointer.x = kView / 2 + 8.0F;
    pointer.zoom = 1.0F;
    game.pick(pointer);
    EXPECT_FALSE(game.hovered) << "no icons close up";
    pointer.zoom = 0.0F;
    game.pick(pointer);
    EXPECT_EQ(game.hovered, target) << "the icon";
    pointer.x = kView / 2 + 12.0F;
    game.pick(pointer);
    EXPECT_FALSE(game.hovered) << "past icon size × scale × 0.5 + 3 px";
    pointer.x = kView / 2;
  }
  game.seen_by = [](const zarn_sim::sim::Sim&, const zarn_sim::unit::Unit& unit, std::uint8_t player) -> std::uint8_t {
    return unit.owner == player ? 2 : 0;
  };
  pointer.x = kView / 2 + 8.0F;
  game.pick(pointer);
  EXPECT_FALSE(game.hovered) << "an enemy the viewer does not see";
  pointer.screen = camera_above(fx_float(rival->position.x), fx_float(rival->position.z), 600.0F);
  pointer.x = kView / 2;
  pointer.zoom = 1.0F;
  game.pick(pointer);
  EXPECT_FALSE(game.hovered) << "nor its sphere";
}

}  // namespace
}  // namespace zarn_solvane::game
