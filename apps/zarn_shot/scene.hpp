// The picture tool's scenes: each module that draws registers its named synthetic scenes from a
// file of its own here (scenes_<module>.cpp), so `zarn-shot <scene> <out.png> [WxH]` can render any
// of them headless and anyone can look at what the module draws.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "zarn_render/readback.hpp"

namespace zarn_shot {

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
};

// Renders the scene at the given size: the picture (of exactly that size), or why it could not be made.
using RenderScene = std::expected<zarn_render::Picture, std::string> (*)(Size size);

struct Scene {
  std::string_view name;
  std::string_view about;
  RenderScene render = nullptr;
};

// Adds a scene to the tool's list during static initialisation:
//   const zarn_shot::Register kNoise{"noise", "value noise in grey", &render_noise};
// Names are unique; a second scene of the same name stops the tool at start.
struct Register {
  Register(std::string_view name, std::string_view about, RenderScene render);
};

// Every registered scene, sorted by name.
std::span<const Scene> scenes();
// The scene of that name, or none.
const Scene* find_scene(std::string_view name);

}  // namespace zarn_shot
