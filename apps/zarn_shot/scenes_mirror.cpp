// The mirror scene: boxes on a checkered ground drawn upside down into the reflection target's first
// level, as the mirror pass sees the world above the water, then halved by the filter chain; every
// colour level is shown at its own size, the first on the left and the smaller ones stacked beside it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene.hpp"
#include "zarn_render/frame.hpp"
#include "zarn_render/reflection.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/lit_scene.hpp"
#include "zarn_render/testing/scene.hpp"

namespace {

namespace testing = zarn_render::testing;
namespace reflection = zarn_render::reflection;

float half_to_float(uint16_t h) {
  const uint32_t sign = (h & 0x8000U) << 16;
  const uint32_t exponent = (h >> 10) & 0x1FU;
  const uint32_t mantissa = h & 0x3FFU;
  float value = 0.0F;
  if (exponent == 0) {
    value = std::ldexp(static_cast<float>(mantissa), -24);
  } else if (exponent == 31) {
    value = mantissa == 0 ? INFINITY : NAN;
  } else {
    value = std::ldexp(static_cast<float>(mantissa | 0x400U), static_cast<int>(exponent) - 25);
  }
  return sign != 0 ? -value : value;
}

std::expected<zarn_render::Picture, std::string> render_mirror(zarn_shot::Size size) {
  const zarn_render::gpu::Gpu& gpu = testing::headless_gpu();
  // The first level takes two thirds of the width; each smaller level fits in the last third.
  const uint32_t width = std::max(size.width * 2 / 3, 4U);
  const uint32_t height = std::max(size.height, 4U);

  testing::LitSceneInit init;
  init.camera = zarn_render::camera::Camera::first({static_cast<float>(width), static_cast<float>(height)});
  init.camera.target = {0.0F, 0.0F, 0.0F};
  init.camera.pitch = 0.75F;
  init.camera.zoom = 0.9F;
  // Upside down, as the water shows it.
  init.camera.roll = 3.14159265F;
  init.boxes = {{{-70, 0, -40}, {-20, 60, 10}}, {{10, 0, -60}, {50, 30, -20}}, {{20, 0, 20}, {80, 90, 50}},
                {{-50, 0, 40}, {-30, 20, 70}}};
  init.sun_dir = glm::normalize(glm::vec3(-0.5F, 0.8F, 0.3F));
  init.sky = {0.45F, 0.6F, 0.8F};
  init.shadow_strength = 0.0F;
  auto scene = testing::LitScene::make(gpu, init, WGPUTextureFormat_RGBA16Float);
  if (!scene) return std::unexpected(scene.error());

  const auto frame_layout = zarn_render::make_frame_layout(gpu.device(), false);
  auto reflections = reflection::Reflections::create(gpu.device(), frame_layout, false);
  reflections.prepare(gpu.device(), width, height);
  const auto& target = reflections.target();
  if (!target) return std::unexpected("no reflection target was made");

  testing::FrameBindings bindings(gpu, false);
  bindings.set_inputs(scene->inputs());
  const auto encoder = testing::make_encoder(gpu, "mirror");
  scene->encode(encoder, target->level0);
  reflections.filter(encoder, bindings.group());
  testing::submit(gpu, encoder);

  zarn_render::Picture out{std::vector<uint8_t>(std::size_t{size.width} * size.height * 4), size.width, size.height};
  for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  uint32_t y_at = 0;
  for (uint32_t level = 0; level < target->sizes.colour_levels; ++level) {
    const auto texels = testing::read_texels(gpu, target->colour, 8, level);
    if (!texels) return std::unexpected(texels.error());
    const uint32_t w = std::max(width >> level, 1U);
    const uint32_t h = std::max(height >> level, 1U);
    const uint32_t x0 = level == 0 ? 0 : width;
    const uint32_t y0 = level == 0 ? 0 : y_at;
    if (level > 0) y_at += h;
    for (uint32_t y = 0; y < h && y0 + y < size.height; ++y) {
      for (uint32_t x = 0; x < w && x0 + x < size.width; ++x) {
        for (uint32_t c = 0; c < 3; ++c) {
          uint16_t bits = 0;
          std::memcpy(&bits, texels->data() + (std::size_t{y} * w + x) * 8 + c * 2, 2);
          const float v = std::clamp(half_to_float(bits), 0.0F, 1.0F);
          out.rgba[((std::size_t{y0} + y) * size.width + x0 + x) * 4 + c] = static_cast<uint8_t>(std::lround(v * 255.0F));
        }
      }
    }
  }
  return out;
}

const zarn_shot::Register kMirror{"mirror", "boxes mirrored and filtered, the reflection's levels side by side",
                                  &render_mirror};

}  // namespace
