#include "scene.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zarn_shot {
namespace {

// A function-local list, so registration works whatever order the scene files initialise in.
std::vector<Scene>& registry() {
  static std::vector<Scene> list;
  return list;
}

}  // namespace

Register::Register(std::string_view name, std::string_view about, RenderScene render) {
  auto& list = registry();
  const auto at = std::lower_bound(list.begin(), list.end(), name,
                                   [](const Scene& scene, std::string_view key) { return scene.name < key; });
  if (at != list.end() && at->name == name) {
    std::fprintf(stderr, "zarn-shot: two scenes are named \"%.*s\"\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }
  list.insert(at, Scene{name, about, render});
}

std::span<const Scene> scenes() { return registry(); }

const Scene* find_scene(std::string_view name) {
  for (const Scene& scene : registry()) {
    if (scene.name == name) return &scene;
  }
  return nullptr;
}

}  // namespace zarn_shot
