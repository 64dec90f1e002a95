// Scenes of the frame's lights and shadows: coloured point lights over boxes at night, and boxes in
// the sun with the shadow map's plain and soft filters side by side.
#include <algorithm>
#include <cstring>

#include "scene.hpp"
#include "zarn_render/testing/lit_scene.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

namespace testing = zarn_render::testing;

std::expected<zarn_render::Picture, std::string> render_point_lights(zarn_shot::Size size) {
  return testing::render_lit_scene(testing::headless_gpu(), testing::point_lights_scene(size.width, size.height, 8));
}

// Left half the plain 3 x 3 filter, right half the soft filter, the same view in each.
std::expected<zarn_render::Picture, std::string> render_shadow(zarn_shot::Size size) {
  const uint32_t left_width = std::max(size.width / 2, 1U);
  const uint32_t right_width = std::max(size.width - left_width, 1U);
  auto plain = testing::render_lit_scene(testing::headless_gpu(), testing::shadow_scene(left_width, size.height, false));
  if (!plain) return std::unexpected(plain.error());
  auto soft = testing::render_lit_scene(testing::headless_gpu(), testing::shadow_scene(right_width, size.height, true));
  if (!soft) return std::unexpected(soft.error());
  zarn_render::Picture picture{std::vector<uint8_t>(static_cast<size_t>(size.width) * size.height * 4), size.width,
                               size.height};
  for (uint32_t y = 0; y < size.height; ++y) {
    uint8_t* row = picture.rgba.data() + static_cast<size_t>(y) * size.width * 4;
    std::memcpy(row, plain->rgba.data() + static_cast<size_t>(y) * left_width * 4, std::min(left_width, size.width) * 4);
    if (size.width > left_width) {
      std::memcpy(row + static_cast<size_t>(left_width) * 4, soft->rgba.data() + static_cast<size_t>(y) * right_width * 4,
                  static_cast<size_t>(right_width) * 4);
    }
  }
  return picture;
}

const zarn_shot::Register kPointLights{"point-lights", "eight coloured point lights over boxes at night",
                                       &render_point_lights};
const zarn_shot::Register kShadow{"shadow", "boxes in the sun at 40 degrees: plain shadows left, soft right",
                                  &render_shadow};

}  // namespace
