// The GPU particles over a generated map under a perspective camera: one burst of each kind (sparks,
// embers, a glow, flames, dust, smoke, dirt, spray, fireballs and rain) in a row across the map,
// emitted a few times and simulated for a second and a half, then drawn over the ground: the
// alpha-blended layer first, the additive light over it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <glm/glm.hpp>
#include <glm/gtc/packing.hpp>

#include "scene.hpp"
#include "zarn_render/gpu_particles.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/target.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/particle_pass.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/sky_fixture.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/testing/terrain_scene.hpp"

namespace {

namespace testing = zarn_render::testing;
namespace gp = zarn_render::gpu_particles;
namespace gpu = zarn_render::gpu;

constexpr uint32_t kCells = 64;
constexpr float kMapUnits = kCells * 16.0F;
constexpr float kDt = 1.0F / 30.0F;
constexpr WGPUTextureFormat kColour = WGPUTextureFormat_RGBA16Float;

double ground(uint32_t x, uint32_t z) { return 70.0 + 14.0 * std::sin(x * 0.15) * std::cos(z * 0.11); }

uint8_t to_srgb(float linear) {
  const float c = std::clamp(linear, 0.0F, 1.0F);
  const float s = c <= 0.0031308F ? c * 12.92F : 1.055F * std::pow(c, 1.0F / 2.4F) - 0.055F;
  return uint8_t(std::lround(s * 255.0F));
}

// How each burst of the row looks and moves.
struct Look {
  gp::ParticleKind kind;
  uint32_t count;
  float lift;
  float radius;
  float squash;
  std::array<float, 3> direction;
  float cone;
  std::array<float, 2> speed;
  std::array<float, 2> life;
  std::array<float, 2> size;
  std::array<float, 4> color;
  float gravity;
  float drag;
  bool collide;
};

using K = gp::ParticleKind;
// kind, count, height over the ground, radius, squash, direction, cone, speed, life, size, colour,
// gravity, drag, collide.
constexpr std::array<Look, 10> kRow = {{
    {K::Spark, 200, 12, 3, 1, {0, 1, 0}, 0.9F, {50, 120}, {0.6F, 1.2F}, {1.5F, 0.6F}, {1, 0.85F, 0.6F, 4}, 150, 0, true},
    {K::Ember, 60, 8, 6, 1, {0, 1, 0}, 0.6F, {10, 40}, {1, 2}, {2, 1}, {1, 0.6F, 0.3F, 3}, -10, 1, false},
    {K::Glow, 1, 10, 0, 1, {0, 1, 0}, 0, {0, 0}, {2, 2}, {40, 50}, {1, 0.55F, 0.25F, 1.2F}, 0, 0, false},
    {K::Fire, 40, 4, 6, 0.4F, {0, 1, 0}, 0.4F, {10, 30}, {0.6F, 1.2F}, {10, 18}, {1, 0.8F, 0.5F, 1.5F}, -30, 1.5F, false},
    {K::Dust, 30, 2, 14, 0.3F, {0, 0, 0}, 0, {5, 20}, {2, 3}, {14, 30}, {0.9F, 0.8F, 0.65F, 0.7F}, 0, 1, false},
    {K::Smoke, 30, 6, 6, 1, {0, 1, 0}, 0.3F, {10, 25}, {2.5F, 4}, {12, 36}, {0.22F, 0.22F, 0.24F, 0.85F}, -8, 0.8F, false},
    {K::Dirt, 100, 3, 4, 1, {0, 1, 0}, 0.7F, {40, 90}, {1.5F, 2.5F}, {2, 2}, {0.45F, 0.33F, 0.22F, 1}, 150, 0, true},
    {K::Spray, 150, 3, 3, 1, {0, 1, 0}, 0.5F, {30, 80}, {0.8F, 1.2F}, {1.2F, 0.8F}, {0.85F, 0.92F, 1, 0.8F}, 120, 0, true},
    {K::Fireball, 2, 16, 6, 1, {0, 1, 0}, 0, {3, 8}, {1.6F, 2}, {30, 50}, {1, 0.9F, 0.8F, 1.5F}, 0, 0, false},
    {K::Rain, 300, 90, 30, 2, {0.1F, -1, 0}, 0, {250, 300}, {0.4F, 0.6F}, {0.6F, 0.6F}, {0.7F, 0.75F, 0.85F, 0.8F}, 0, 0,
     true},
}};

// One burst of each kind, left to right; the dust takes the ground's colour.
std::vector<gp::ParticleBurst> row_of_bursts() {
  constexpr float z = 520.0F;
  std::vector<gp::ParticleBurst> out;
  for (size_t i = 0; i < kRow.size(); ++i) {
    const Look& look = kRow[i];
    const float x = 300.0F + 48.0F * float(i);
    gp::ParticleBurst b;
    b.kind = static_cast<uint32_t>(look.kind);
    b.count = look.count;
    b.centre = {x, float(ground(uint32_t(x / 16), uint32_t(z / 16))) + look.lift, z};
    b.radius = look.radius;
    b.squash = look.squash;
    b.direction = look.direction;
    b.cone = look.cone;
    b.speed = look.speed;
    b.life = look.life;
    b.size = look.size;
    b.color = look.color;
    b.gravity = look.gravity;
    b.drag = look.drag;
    b.collide = look.collide;
    b.ground_paint = look.kind == K::Dust;
    out.push_back(b);
  }
  return out;
}

std::expected<zarn_render::Picture, std::string> render_particles(zarn_shot::Size size) {
  const gpu::Gpu& g = testing::headless_gpu();
  testing::MapPlan plan{.width = kCells, .height = kCells, .sea_level = 40};
  plan.ground = &ground;
  const auto fixture = testing::make_terrain(plan);
  auto scene = testing::TerrainScene::make(g, fixture);
  if (!scene) return std::unexpected(scene.error());

  const auto view = testing::horizon_camera(size.width, size.height, {516.0F, 85.0F, 520.0F}, 0.3F, 0.9F, 300.0F);
  zarn_render::Frame frame = testing::terrain_frame(view);
  frame.world = {0.0F, 40.0F, kMapUnits, kMapUnits};
  frame.screen = {float(size.width), float(size.height), 1.0F, 0.0F};
  const glm::mat4 v = view.view();
  frame.billboard_right = {v[0][0], v[1][0], v[2][0], 0.0F};
  frame.billboard_up = {v[0][1], v[1][1], v[2][1], 0.0F};
  frame.ambient = {0.45F, 0.47F, 0.52F, 1.0F};
  frame.sun_color = {1.0F, 0.95F, 0.85F, 0.0F};
  frame.sun_dir = {0.3F, 0.9F, 0.3F, 1.0F};
  (*scene)->set_frame(frame);

  // The ground, drawn into a float target with its depth kept for the particles.
  const auto ground_colour = testing::make_target(g, size.width, size.height, WGPUTextureFormat_RGBA32Float);
  const zarn_render::util::Target depth(g.device(), "depth", size.width, size.height, WGPUTextureFormat_Depth32Float,
                                        1, WGPUTextureUsage_RenderAttachment);
  {
    const auto encoder = testing::make_encoder(g, "ground");
    (*scene)->encode(encoder, ground_colour.view, depth.view(), view.scene_bounds(false, std::nullopt, 255.0F, 40.0F));
    testing::submit(g, encoder);
  }
  const auto floats = testing::read_floats(g, ground_colour.texture);
  if (!floats) return std::unexpected(floats.error());
  // Copied into a blendable half-float target, the backdrop where no ground was drawn.
  std::vector<uint16_t> halves(floats->size() * 4);
  for (size_t i = 0; i < floats->size(); ++i) {
    const auto& p = (*floats)[i];
    const std::array<float, 3> backdrop{0.35F, 0.5F, 0.75F};
    for (size_t c = 0; c < 4; ++c) {
      const float value = c == 3 ? 1.0F : (p[3] > 0.0F ? p[c] : backdrop[c]);
      halves[i * 4 + c] = glm::packHalf1x16(value);
    }
  }
  const zarn_render::util::Target colour(g.device(), "particles scene", size.width, size.height, kColour, 1,
                                         WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc |
                                             WGPUTextureUsage_CopyDst);
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = colour.texture().get();
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.bytesPerRow = size.width * 8;
  layout.rowsPerImage = size.height;
  const WGPUExtent3D extent{size.width, size.height, 1};
  wgpuQueueWriteTexture(g.queue().get(), &destination, halves.data(), halves.size() * 2, &layout, &extent);

  testing::FrameBindings bindings(g, false);
  testing::FrameInputs inputs;
  inputs.frame = frame;
  inputs.ground = testing::Texels8{1, 1, {0, 0, 0, 255}};
  bindings.set_inputs(inputs);
  wgpuDevicePushErrorScope(g.device().get(), WGPUErrorFilter_Validation);
  gp::GpuParticles particles(g.instance(), g.device(), g.queue(), bindings.layout(), kColour, 1);
  particles.budget = 65536;
  particles.set_ground(g.device(), (*scene)->terrain().heightmap_view(), (*scene)->terrain().tile_averages_view());
  const auto bursts = row_of_bursts();
  // The camera's depth plane: the negated third row of its view.
  const std::array<float, 4> plane = {-v[0][2], -v[1][2], -v[2][2], -v[3][2]};
  constexpr int kFrames = 45;
  for (int f = 0; f < kFrames; ++f) {
    if (f % 12 == 0) particles.bursts(bursts);
    particles.prepare(g.device(), g.queue(), {.dt = kDt, .liquid = std::nullopt, .plane = plane});
    const auto encoder = testing::make_encoder(g, "particles");
    particles.encode(encoder);
    if (f == kFrames - 1) {
      testing::encode_particle_pass(encoder, colour.view(), depth.view(), false, bindings.group(), particles);
    }
    testing::submit(g, encoder);
    particles.after_submit();
  }
  if (auto error = gpu::pop_error_scope(g.instance(), g.device())) return std::unexpected(error->description);
  const auto bytes = testing::read_texels(g, colour.texture(), 8);
  if (!bytes) return std::unexpected(bytes.error());
  zarn_render::Picture out{std::vector<uint8_t>(std::size_t{size.width} * size.height * 4), size.width, size.height};
  for (std::size_t i = 0; i < std::size_t{size.width} * size.height; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      uint16_t h = 0;
      std::memcpy(&h, bytes->data() + i * 8 + c * 2, 2);
      out.rgba[i * 4 + c] = to_srgb(glm::unpackHalf1x16(h));
    }
    out.rgba[i * 4 + 3] = 255;
  }
  return out;
}

const zarn_shot::Register kParticles{"particles", "one burst of each particle kind over a generated map",
                                     &render_particles};

}  // namespace
