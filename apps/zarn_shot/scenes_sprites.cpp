// The sprites scene: a small wood of billboards, boulders lying on the ground, scorch marks and a
// metal patch as decals, a fireball and a flash added as light, and smoke rising from the fire, all
// from generated GAF frames under the classic camera.
#include "scene.hpp"
#include "zarn_render/testing/sprite_scene.hpp"

namespace {

namespace testing = zarn_render::testing;

std::expected<zarn_render::Picture, std::string> render_sprites(zarn_shot::Size size) {
  auto scene = testing::SpriteScene::make(testing::headless_gpu(), {.width = size.width, .height = size.height});
  if (!scene) return std::unexpected(scene.error());
  return scene->render();
}

const zarn_shot::Register kSprites{"sprites", "decals, lying sprites, billboards, effects and smoke", &render_sprites};

}  // namespace
