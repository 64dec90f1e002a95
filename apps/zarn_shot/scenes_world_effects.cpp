// Scenes of the world effects, seen at a slant over plain ground through the real renderers:
// "world-text" (painted, projected-light, lattice, emblem and waving cloth letters made from our own
// distance fields), "beams-rings-shields" (selection rings, beams with rounded heads and fading
// tails, shields with hits and a flash) and "icons" (every strategic icon shape at several sizes).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <numbers>
#include <vector>

#include "scene.hpp"
#include "zarn_render/beams.hpp"
#include "zarn_render/icons.hpp"
#include "zarn_render/rings.hpp"
#include "zarn_render/shields.hpp"
#include "zarn_render/testing/effects_fixture.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/world_text.hpp"

namespace {

namespace testing = zarn_render::testing;
namespace gpu = zarn_render::gpu;
namespace world_text = zarn_render::world_text;
using zarn_render::Picture;
using zarn_render::Vec4;

constexpr WGPUTextureFormat kFormat = WGPUTextureFormat_RGBA8UnormSrgb;
constexpr WGPUColor kGround{0.09, 0.1, 0.06, 1.0};

glm::mat4 slanted(zarn_shot::Size size, glm::vec3 eye) {
  const float aspect = static_cast<float>(size.width) / static_cast<float>(std::max(size.height, 1U));
  return glm::perspectiveRH_ZO(0.75F, aspect, 5.0F, 3000.0F) *
         glm::lookAtRH(eye, glm::vec3(0, 0, 10), glm::vec3(0, 1, 0));
}

// The frame of a slanted view from `eye`, `time` seconds into the battle.
zarn_render::Frame slanted_frame(zarn_shot::Size size, glm::vec3 eye, float time) {
  zarn_render::Frame frame = testing::effect_frame(slanted(size, eye), glm::vec4(eye, 1), size.width, size.height);
  frame.world = {time, 0.0F, 4096.0F, 4096.0F};
  return frame;
}

// A letter's distance field, 48 x 64 texels: strokes of 5 texels' half-width along segments of a
// 0..1 box, stored 0.5 on the outline and spanning 8 texels either side.
std::vector<uint8_t> letter_field(const std::vector<std::array<float, 4>>& strokes) {
  constexpr uint32_t kW = 48, kH = 64;
  constexpr float kPad = 10.0F;
  std::vector<uint8_t> field(kW * kH);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const float px = static_cast<float>(x) + 0.5F;
      const float py = static_cast<float>(y) + 0.5F;
      float d = 1e9F;
      for (const auto& s : strokes) {
        const float ax = kPad + s[0] * (kW - 2 * kPad), ay = kPad + s[1] * (kH - 2 * kPad);
        const float bx = kPad + s[2] * (kW - 2 * kPad), by = kPad + s[3] * (kH - 2 * kPad);
        const float vx = bx - ax, vy = by - ay;
        const float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / std::max(vx * vx + vy * vy, 1e-6F), 0.0F, 1.0F);
        d = std::min(d, std::hypot(px - ax - t * vx, py - ay - t * vy));
      }
      const float value = std::clamp(0.5F + (5.0F - d) / 16.0F, 0.0F, 1.0F);
      field[y * kW + x] = static_cast<uint8_t>(std::lround(value * 255.0F));
    }
  }
  return field;
}

// An emblem: a disc in two colours with a bright ring, transparent outside.
std::vector<uint8_t> emblem() {
  constexpr uint32_t kSide = 64;
  std::vector<uint8_t> rgba(kSide * kSide * 4, 0);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const float dx = (static_cast<float>(x) + 0.5F) / 32.0F - 1.0F;
      const float dy = (static_cast<float>(y) + 0.5F) / 32.0F - 1.0F;
      const float r = std::hypot(dx, dy);
      uint8_t* p = &rgba[(y * kSide + x) * 4];
      if (r > 0.95F) continue;
      const bool ring = r > 0.78F;
      const bool half = dx * dy > 0.0F;
      p[0] = ring ? 240 : (half ? 200 : 30);
      p[1] = ring ? 210 : (half ? 40 : 60);
      p[2] = ring ? 60 : (half ? 30 : 180);
      p[3] = 255;
    }
  }
  return rgba;
}

std::expected<Picture, std::string> render_world_text(zarn_shot::Size size) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, size.width, size.height, kFormat);
  zarn_render::Frame frame = slanted_frame(size, glm::vec3(0, 150, 190), 6.0F);
  frame.sun_dir = {0.3F, 0.8F, 0.2F, 1.0F};
  scene.set_frame(frame);
  world_text::WorldTextRenderer text(gpu.device(), gpu.queue(), scene.frame_layout(), kFormat, 1);
  const std::vector<std::vector<std::array<float, 4>>> letters = {
      {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 1}},                                                               // Z
      {{0, 1, 0.5F, 0}, {0.5F, 0, 1, 1}, {0.25F, 0.6F, 0.75F, 0.6F}},                                           // A
      {{0, 1, 0, 0}, {0, 0, 0.8F, 0.1F}, {0.8F, 0.1F, 0.8F, 0.4F}, {0.8F, 0.4F, 0, 0.5F}, {0.2F, 0.5F, 1, 1}},  // R
      {{0, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 1, 0}},                                                               // N
  };
  std::vector<std::array<float, 4>> cells;
  for (const auto& strokes : letters) cells.push_back(text.glyphs().add(48, 64, letter_field(strokes)).value());
  const auto picture = text.pictures().add(64, 64, emblem()).value();

  std::vector<world_text::GlyphInstance> glyphs;
  const auto word = [&](float z, float style, Vec4 color, Vec4 state, Vec4 glow, float lift) {
    for (size_t i = 0; i < cells.size(); ++i) {
      world_text::GlyphInstance g{};
      g.centre = {-54.0F + 36.0F * static_cast<float>(i), lift, z, style};
      g.right = {15, 0, 0, 1};
      g.up = {0, 0, -20, 0.6F};
      g.uv = cells[i];
      g.color = color;
      g.state = state;
      g.glow = glow;
      glyphs.push_back(g);
    }
  };
  word(60, world_text::kStylePaint, {0.85F, 0.8F, 0.7F, 1}, {0, 1, 0, 0.3F}, {0, 0, 0, 0.2F}, 0.2F);
  word(10, world_text::kStyleLight, {0.3F, 0.7F, 1.0F, 1}, {0, 1, 2, 0}, {0, 0, 0, 0}, 0.2F);
  word(-40, world_text::kStyleLattice, {0.7F, 0.7F, 0.75F, 1}, {0, 0.6F, 3, 0.5F}, {0, 0, 0, 0.2F}, 0.2F);
  // The emblem lying on the ground, and a cloth banner standing free, waving.
  world_text::GlyphInstance sign{};
  sign.centre = {-95, 0.3F, 10, world_text::kStylePicture};
  sign.right = {22, 0, 0, 1};
  sign.up = {0, 0, -22, 0.5F};
  sign.uv = picture;
  sign.color = {1, 1, 1, 1};
  sign.state = {0, 1, 0, 0};
  sign.glow = {0, 0, 0, 0.3F};
  glyphs.push_back(sign);
  world_text::GlyphInstance banner = sign;
  banner.centre = {95, 35, -10, world_text::kStyleCloth};
  banner.right = {20, 0, 0, 0};
  banner.up = {0, 26, 0, 0.5F};
  banner.uv = cells[0];
  banner.color = {0.9F, 0.2F, 0.15F, 1};
  banner.wave = {3.0F, 6.0F, 2.0F, 0.0F};
  glyphs.push_back(banner);

  text.prepare(gpu.device(), gpu.queue(), glyphs);
  scene.pass([&](const gpu::RenderPass& pass) { text.draw(pass); }, kGround);
  return Picture{scene.colour(), size.width, size.height};
}

std::expected<Picture, std::string> render_beams_rings_shields(zarn_shot::Size size) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, size.width, size.height, kFormat);
  scene.set_frame(slanted_frame(size, glm::vec3(0, 170, 230), 2.0F));
  zarn_render::rings::RingRenderer rings(gpu.device(), scene.frame_layout(), kFormat, 1);
  zarn_render::beams::BeamRenderer beams(gpu.device(), scene.frame_layout(), kFormat, 1);
  zarn_render::shields::ShieldRenderer shields(gpu.device(), scene.frame_layout(), kFormat, 1);
  std::vector<zarn_render::rings::RingInstance> ring_list;
  for (int i = 0; i < 5; ++i) {
    const float x = -110.0F + 55.0F * static_cast<float>(i);
    ring_list.push_back({{x, 0, 70, 14.0F + 2.0F * static_cast<float>(i)},
                         {0.2F, 1.0F, 0.3F, 1},
                         {0, 1.0F + 0.5F * static_cast<float>(i), 3.0F + static_cast<float>(i), 0}});
  }
  std::vector<zarn_render::beams::BeamInstance> beam_list = {
      {{-120, 12, -40, 4}, {60, 20, 60, 0.3F}, {1.5F, 0.2F, 0.1F, 1}, {3, 0, 0.6F, 0}},
      {{-60, 30, -80, 3}, {120, 8, 10, 0.25F}, {0.2F, 1.2F, 0.4F, 1}, {0, 0.4F, 0.5F, 0}},
      {{100, 40, -60, 2}, {-20, 5, 70, 0.4F}, {0.4F, 0.6F, 2.0F, 1}, {2, 0.2F, 0.0F, 0}},
  };
  std::vector<zarn_render::shields::ShieldInstance> shield_list(3);
  shield_list[0].centre = {-80, 0, -30, 40};
  shield_list[0].shape = {30, 0, 1, 0};
  shield_list[0].color = {0.2F, 0.5F, 1.0F, 0.5F};
  shield_list[0].hits = {Vec4{0.5F, 0.6F, 0.6F, 0.25F}, Vec4{-0.7F, 0.4F, 0.5F, 0.6F}, Vec4{0, 0, 0, -1},
                         Vec4{0, 0, 0, -1}};
  shield_list[1].centre = {30, 0, -60, 34};
  shield_list[1].shape = {34, 0.5F, 0.4F, 0};
  shield_list[1].color = {1.0F, 0.4F, 0.2F, 0.5F};
  shield_list[1].hits = {Vec4{0, 0, 0, -1}, Vec4{0, 0, 0, -1}, Vec4{0, 0, 0, -1}, Vec4{0, 0, 0, -1}};
  shield_list[2].centre = {110, 8, 20, 14};
  shield_list[2].shape = {14, 0, 1, 1};
  shield_list[2].color = {0.4F, 1.0F, 0.6F, 0.8F};
  shield_list[2].hits = {Vec4{0, 1, 1, 0.1F}, Vec4{0, 0, 0, -1}, Vec4{0, 0, 0, -1}, Vec4{0, 0, 0, -1}};
  rings.prepare(gpu.device(), gpu.queue(), ring_list);
  beams.prepare(gpu.device(), gpu.queue(), beam_list);
  shields.prepare(gpu.device(), gpu.queue(), shield_list);
  scene.pass(
      [&](const gpu::RenderPass& pass) {
        rings.draw(pass);
        shields.draw(pass);
        beams.draw(pass);
      },
      kGround);
  return Picture{scene.colour(), size.width, size.height};
}

std::expected<Picture, std::string> render_icons(zarn_shot::Size size) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  testing::EffectScene scene(gpu, size.width, size.height, kFormat);
  zarn_render::icons::IconRenderer icons(gpu.device(), kFormat);
  const glm::vec3 eye(0, 200, 220);
  const glm::mat4 view_proj = slanted(size, eye);
  zarn_render::Mat4 matrix{};
  std::memcpy(matrix.data(), &view_proj[0][0], sizeof matrix);
  const std::array<Vec4, 4> colours = {Vec4{0.1F, 0.4F, 1.0F, 1}, Vec4{1.0F, 0.15F, 0.1F, 1}, Vec4{0.2F, 0.9F, 0.2F, 1},
                                       Vec4{1.0F, 0.85F, 0.1F, 1}};
  std::vector<zarn_render::icons::IconInstance> list;
  for (uint32_t shape = 0; shape < 9; ++shape) {
    for (uint32_t row = 0; row < 4; ++row) {
      const float x = -160.0F + 40.0F * static_cast<float>(shape);
      const float z = -90.0F + 60.0F * static_cast<float>(row);
      list.push_back({{x, 0, z, 8.0F + 8.0F * static_cast<float>(row)}, colours[row], {shape, 0, 0, 0}});
    }
  }
  icons.prepare(gpu.device(), gpu.queue(), list, matrix, size.width, size.height);
  scene.pass([](const gpu::RenderPass&) {}, kGround);
  const auto encoder = testing::make_encoder(gpu, "icons");
  icons.draw(encoder, scene.colour_target().view());
  testing::submit(gpu, encoder);
  return Picture{scene.colour(), size.width, size.height};
}

const zarn_shot::Register kWorldText{"world-text",
                                     "letters painted, projected as light and built from a lattice, an emblem and "
                                     "a waving cloth banner",
                                     &render_world_text};
const zarn_shot::Register kBeamsRingsShields{"beams-rings-shields",
                                             "selection rings, beams with rounded heads and fading tails, shields "
                                             "with hits and a flash",
                                             &render_beams_rings_shields};
const zarn_shot::Register kIcons{"icons", "every strategic icon shape in four colours and sizes", &render_icons};

}  // namespace
