// The GPU particle system: its CPU side (burst checks, the emission plan, packed records, the seed,
// the sort records, the billow texture) against values worked out here, and its passes on the
// software adapter against C++ references of emission, motion, compaction and the sort order.
#include "zarn_render/gpu_particles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_render/gpu_particles/sort.hpp"
#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/lit_scene.hpp"
#include "zarn_render/testing/particle_pass.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/texture_layers.hpp"

namespace zarn_render::gpu_particles {
namespace {

using testing::headless_gpu;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

ParticleBurst glow_burst(uint32_t count) {
  ParticleBurst b;
  b.kind = static_cast<uint32_t>(ParticleKind::Glow);
  b.count = count;
  b.life = {1.0F, 2.0F};
  b.size = {4.0F, 4.0F};
  b.color = {1.0F, 1.0F, 1.0F, 1.0F};
  return b;
}

// ---- The CPU side ----

TEST(GpuParticlesCpu, QueueDropsInvalidBurstsAndKeepsTheNewest) {
  struct Case {
    const char* what;
    void (*spoil)(ParticleBurst&);
  };
  const Case cases[] = {
      {"count 0", [](ParticleBurst& b) { b.count = 0; }},
      {"longest life 0", [](ParticleBurst& b) { b.life = {0.0F, 0.0F}; }},
      {"longest life negative", [](ParticleBurst& b) { b.life = {1.0F, -1.0F}; }},
      {"NaN centre", [](ParticleBurst& b) { b.centre[1] = kNaN; }},
      {"infinite speed", [](ParticleBurst& b) { b.speed[0] = -kInf; }},
      {"NaN colour", [](ParticleBurst& b) { b.color[3] = kNaN; }},
      {"NaN delay", [](ParticleBurst& b) { b.delay = kNaN; }},
      {"infinite end colour", [](ParticleBurst& b) { b.end_color = std::array<float, 3>{0.0F, kInf, 0.0F}; }},
  };
  for (const Case& c : cases) {
    ParticleBurst b = glow_burst(5);
    c.spoil(b);
    std::deque<ParticleBurst> queue;
    queue_bursts(queue, std::span(&b, 1));
    EXPECT_TRUE(queue.empty()) << c.what;
  }
  // A negative shortest life and a NaN-free end colour are fine.
  ParticleBurst ok = glow_burst(5);
  ok.life = {-1.0F, 1.0F};
  ok.end_color = std::array<float, 3>{2.0F, 0.0F, -1.0F};
  std::deque<ParticleBurst> queue;
  queue_bursts(queue, std::span(&ok, 1));
  EXPECT_EQ(queue.size(), 1U);

  std::vector<ParticleBurst> many(kMaxQueuedBursts + 5, glow_burst(1));
  for (size_t i = 0; i < many.size(); ++i) many[i].centre[0] = static_cast<float>(i);
  queue.clear();
  queue_bursts(queue, many);
  ASSERT_EQ(queue.size(), kMaxQueuedBursts);
  EXPECT_EQ(queue.front().centre[0], 5.0F);
  EXPECT_EQ(queue.back().centre[0], static_cast<float>(kMaxQueuedBursts + 4));
}

TEST(GpuParticlesCpu, CapacityFromBudget) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 1024}, {1500, 1536}, {2000000, 1048576}, {1024, 1024}, {1025, 1088}, {262144, 262144}};
  for (const auto& [budget, capacity] : cases) EXPECT_EQ(capacity_for(budget), capacity) << budget;
}

TEST(GpuParticlesCpu, EmissionPlanScalesRoundsAndSkips) {
  // 1,000 asked of a pool of 1,024 (half 512): every burst scaled by 0.512, the rounding offsets
  // from the xorshift stream of 0x9E3779B9.
  std::deque<ParticleBurst> queue = {glow_burst(600), glow_burst(300), glow_burst(100)};
  uint32_t rounding = kRoundingSeed;
  Emission e = plan_emission(queue, 1.0F, 1024, rounding);
  ASSERT_EQ(e.records.size(), 3U);
  const uint32_t counts[] = {307, 154, 51};
  uint32_t first = 0;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(e.records[i].info[0], first) << i;
    EXPECT_EQ(e.records[i].info[1], counts[i]) << i;
    first += counts[i];
  }
  EXPECT_EQ(e.particles, 512U);
  EXPECT_TRUE(queue.empty());

  // A NaN density leaves every count as asked (the rounding offset is below 1).
  queue = {glow_burst(5), glow_burst(7)};
  e = plan_emission(queue, kNaN, 1024, rounding);
  ASSERT_EQ(e.records.size(), 2U);
  EXPECT_EQ(e.records[0].info[1], 5U);
  EXPECT_EQ(e.records[1].info[1], 7U);
  EXPECT_EQ(e.records[1].info[0], 5U);

  // Negative density emits nothing; a burst rounding to 0 gets no record and no index.
  queue = {glow_burst(5)};
  EXPECT_TRUE(plan_emission(queue, -2.0F, 1024, rounding).records.empty());
  // At half density 1 rounds with offset 0.317 to 0, 10 with offset 0.876 to 5.
  queue = {glow_burst(1), glow_burst(10)};
  uint32_t fresh = kRoundingSeed;
  e = plan_emission(queue, 0.5F, 1024, fresh);
  ASSERT_EQ(e.records.size(), 1U);
  EXPECT_EQ(e.records[0].info[0], 0U);
  EXPECT_EQ(e.records[0].info[1], 5U);

  // At most 8,192 bursts a frame; the rest wait.
  queue.assign(kMaxBurstsPerFrame + 10, glow_burst(1));
  e = plan_emission(queue, 1.0F, 1048576, rounding);
  EXPECT_EQ(e.records.size(), kMaxBurstsPerFrame);
  EXPECT_EQ(queue.size(), 10U);
}

TEST(GpuParticlesCpu, BurstRecordBytes) {
  ParticleBurst b;
  b.end_color = std::array<float, 3>{1.5F, 0.5F, -0.2F};
  b.kind = 5;
  b.count = 9;
  b.centre = {1.0F, 2.0F, 3.0F};
  b.radius = -4.0F;
  b.squash = 0.25F;
  b.direction = {0.0F, 1.0F, 0.0F};
  b.cone = 4.0F;
  b.speed = {30.0F, 10.0F};
  b.velocity = {-1.0F, 0.0F, 2.0F};
  b.life = {-1.0F, 3.0F};
  b.size = {2.0F, -8.0F};
  b.color = {0.1F, -0.2F, 0.3F, 0.7F};
  b.gravity = -5.0F;
  b.drag = -1.0F;
  b.spread = 0.5F;
  b.delay = -2.0F;
  b.collide = true;
  b.cold = true;
  b.speck = true;
  const GpuBurst g = pack_burst(b, 40, 9);
  std::array<uint32_t, 32> words{};
  std::memcpy(words.data(), &g, sizeof(g));
  const auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
  const std::array<uint32_t, 32> expected = {
      f(1.0F),  f(2.0F),  f(3.0F),  f(0.0F),                                      // pos, radius raised to 0
      f(0.0F),  f(1.0F),  f(0.0F),  f(std::cos(3.14159265F)),                     // dir, cone clamped to pi
      f(-1.0F), f(0.0F),  f(2.0F),  f(0.25F),                                     // velocity, squash
      f(10.0F), f(10.0F), f(0.0F),  f(3.0F),                                      // speed and life ranges
      f(2.0F),  f(0.0F),  f(-5.0F), f(0.0F),                                      // sizes, gravity, drag
      f(0.1F),  f(0.0F),  f(0.3F),  f(0.7F),                                      // colour
      40,       9,        5 + 256 + 1024 + 2048 + 4096, 0xFF0080FFU,              // info
      f(0.5F),  f(0.0F),  0,        0};                                           // spread, delay
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(words[i], expected[i]) << "word " << i;
  b.end_color.reset();
  b.ground_paint = true;
  const GpuBurst plain = pack_burst(b, 0, 1);
  EXPECT_EQ(plain.info[2], 5U + 256 + 512 + 1024 + 2048);
  EXPECT_EQ(plain.info[3], 0U);
}

TEST(GpuParticlesCpu, FrameSeed) {
  EXPECT_EQ(frame_seed(0), 0xBC527980U);
  EXPECT_EQ(frame_seed(1), 0xCB6E7076U);
  EXPECT_EQ(frame_seed(2), 0xB34BE76CU);
}

TEST(GpuParticlesCpu, SortRecords) {
  const std::array<float, 4> plane = {0.0F, 0.5F, -1.0F, 7.0F};
  const std::array<float, 4> mirrored = {0.0F, -0.5F, -1.0F, 3.0F};
  EXPECT_EQ(sort_records(4096, 1, plane, std::nullopt).size(), 3840U);
  const auto bytes = sort_records(4096, 1, plane, mirrored);
  ASSERT_EQ(bytes.size(), 7680U);
  for (uint32_t view = 0; view < 2; ++view) {
    for (uint32_t k = 0; k < 15; ++k) {
      SortParams record;
      std::memcpy(&record, bytes.data() + view * 3840 + k * 256, sizeof(record));
      const auto& depth = view == 0 ? plane : mirrored;
      EXPECT_EQ(record.depth[1], depth[1]);
      EXPECT_EQ(record.depth[3], depth[3]);
      EXPECT_EQ(record.info[0], 4096U);
      EXPECT_EQ(record.info[1], 1U);
      EXPECT_EQ(record.info[2], 32U * (1U << k));
    }
  }
  SortParams last;
  std::memcpy(&last, bytes.data() + 3840 + 14 * 256, sizeof(last));
  EXPECT_EQ(last.info[2], 524288U);
}

// The billow texture worked out directly from its recipe, texel by texel.
uint8_t billow_reference(uint32_t column, uint32_t row) {
  const uint32_t s = (column / 128) + 2 * (row / 128);
  const uint32_t x = column % 128;
  const uint32_t y = row % 128;
  const auto hash = [](int64_t i, int64_t j, uint32_t seed) {
    uint32_t t = (uint32_t(i) * 0x8DA6B343U ^ seed) ^ (uint32_t(j) * 0xD8163841U);
    t = t ^ (t >> 13);
    t = t * 0x5BD1E995U;
    t = t ^ (t >> 15);
    return double(t & 0xFFFFU) / 65535.0;
  };
  const auto smooth = [](double a, double b, double v) {
    const double w = std::clamp((v - a) / (b - a), 0.0, 1.0);
    return w * w * (3.0 - 2.0 * w);
  };
  const double u = ((x + 0.5) / 128.0) * 2.0 - 1.0;
  const double v = ((y + 0.5) / 128.0) * 2.0 - 1.0;
  const double r = std::hypot(u, v);
  const uint32_t seeds[] = {0, 0xCB1AB31FU, 0x9635663EU, 0x6150195DU};
  const double freq[] = {2.6, 5.2, 10.4, 20.8};
  const double amp[] = {0.5, 0.25, 0.125, 0.0625};
  double n = 0;
  for (int k = 0; k < 4; ++k) {
    const double px = u * freq[k] + 17.0;
    const double py = v * freq[k] + 31.0;
    const int64_t i = int64_t(std::floor(px));
    const int64_t j = int64_t(std::floor(py));
    const double fx = px - std::floor(px);
    const double fy = py - std::floor(py);
    const double wx = (3 - 2 * fx) * fx * fx;
    const double wy = (3 - 2 * fy) * fy * fy;
    const uint32_t seed = s * 0x2C6ACC7CU + seeds[k];
    const double a = hash(i, j, seed) * (1 - wx) + hash(i + 1, j, seed) * wx;
    const double c = hash(i, j + 1, seed) * (1 - wx) + hash(i + 1, j + 1, seed) * wx;
    n += amp[k] * (a * (1 - wy) + c * wy);
  }
  n /= 0.9375;
  const double e = smooth(0.3, 0.95, r + (n - 0.5) * 0.55);
  const double edge = smooth(0.85, 1.0, r);
  const double density = std::clamp((n * 0.95 + 0.35) * (1 - e) * (1 - edge), 0.0, 1.0);
  return uint8_t(std::min(255.0, std::floor(density * 255 + 0.5)));
}

TEST(GpuParticlesCpu, BillowTexture) {
  const auto levels = billow_texture();
  ASSERT_EQ(levels.size(), 5U);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(levels[i].width, 256U >> i);
  EXPECT_EQ(levels[4].height, 16U);
  size_t differing = 0;
  for (uint32_t row = 0; row < 256; ++row) {
    for (uint32_t column = 0; column < 256; ++column) {
      differing += levels[0].bytes[row * 256 + column] != billow_reference(column, row);
    }
  }
  EXPECT_EQ(differing, 0U);
  EXPECT_GT(levels[0].bytes[64 * 256 + 64], 100);
}


// ---- On the software adapter ----

constexpr uint32_t kSide = 64;
constexpr WGPUTextureFormat kColour = WGPUTextureFormat_RGBA16Float;
constexpr std::array<float, 4> kPlane = {0.0F, 0.0F, -1.0F, 0.0F};

float from_half(uint16_t h) {
  const float sign = (h & 0x8000U) != 0 ? -1.0F : 1.0F;
  const int exponent = (h >> 10) & 31;
  const int mantissa = h & 1023;
  if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
  if (exponent == 31) return mantissa == 0 ? sign * kInf : kNaN;
  return sign * std::ldexp(1.0F + mantissa / 1024.0F, exponent - 15);
}

std::array<float, 2> halves(uint32_t word) { return {from_half(word & 0xFFFFU), from_half(word >> 16)}; }

// A classic-style frame: one world unit a pixel, world x to the right and y up the screen (pixel
// column i, row j centred at x = i + 0.5, y = 63.5 - j); nothing lights, hazes or hides.
Frame flat_frame() {
  glm::mat4 m(1.0F);
  m[0][0] = 2.0F / kSide;
  m[1][1] = 2.0F / kSide;
  m[2][2] = 0.0F;
  m[3] = glm::vec4(-1.0F, -1.0F, 0.5F, 1.0F);
  Frame frame{};
  frame.view_proj = testing::to_mat4(m);
  frame.camera_pos = {32.0F, 32.0F, 1000.0F, 0.0F};
  frame.screen = {float(kSide), float(kSide), 1.0F, 0.0F};
  frame.billboard_right = {1.0F, 0.0F, 0.0F, 0.0F};
  frame.billboard_up = {0.0F, 1.0F, 0.0F, 0.0F};
  frame.sun_dir = {0.0F, 1.0F, 0.0F, 1.0F};
  frame.ambient = {0.5F, 0.5F, 0.5F, 1.0F};
  frame.daylight = {1.0F, 1.0F, 1.0F, 0.0F};
  frame.terrain_shadow = {0.0F, 1.0F / kSide, 1.0F / kSide, 0.0F};
  return frame;
}

// A ground of one byte of height per 16-unit cell.
struct Ground {
  util::Target target;
  gpu::TextureView view() const { return target.view(); }
};
Ground make_ground(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes) {
  const auto& gpu = headless_gpu();
  Ground ground{util::Target(gpu.device(), "heights", width, height, WGPUTextureFormat_R8Unorm, 1,
                             WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst)};
  WGPUTexelCopyTextureInfo destination{};
  destination.texture = ground.target.texture().get();
  destination.aspect = WGPUTextureAspect_All;
  WGPUTexelCopyBufferLayout layout{};
  layout.bytesPerRow = width;
  layout.rowsPerImage = height;
  const WGPUExtent3D extent{width, height, 1};
  wgpuQueueWriteTexture(gpu.queue().get(), &destination, bytes.data(), bytes.size(), &layout, &extent);
  return ground;
}

template <typename T>
std::vector<T> read_records(const gpu::Buffer& buffer, uint64_t count) {
  const auto bytes = testing::read_buffer(headless_gpu(), buffer, count * sizeof(T));
  EXPECT_TRUE(bytes.has_value());
  std::vector<T> out(count);
  if (bytes) std::memcpy(out.data(), bytes->data(), count * sizeof(T));
  return out;
}

// The particle system over the flat frame, run a frame at a time.
class Rig {
 public:
  explicit Rig(uint32_t budget = 1024)
      : gpu_(headless_gpu()),
        bindings_(gpu_, false),
        particles_(gpu_.instance(), gpu_.device(), gpu_.queue(), bindings_.layout(), kColour, 1) {
    particles_.budget = budget;
    testing::FrameInputs inputs;
    inputs.frame = flat_frame();
    inputs.ground = testing::Texels8{1, 1, {0, 0, 0, 255}};
    bindings_.set_inputs(inputs);
  }

  GpuParticles& particles() { return particles_; }

  // One frame: prepare, the compute pass, optionally a draw of one layer, submission. Gives whether
  // the passes ran.
  bool step(float dt, std::optional<float> liquid = std::nullopt, std::optional<bool> draw_additive = std::nullopt) {
    const bool runs =
        particles_.prepare(gpu_.device(), gpu_.queue(), {.dt = dt, .liquid = liquid, .plane = kPlane});
    const auto encoder = testing::make_encoder(gpu_, "particles");
    particles_.encode(encoder);
    if (draw_additive) {
      colour_ = testing::make_target(gpu_, kSide, kSide, kColour);
      const auto depth = testing::make_target(gpu_, kSide, kSide, WGPUTextureFormat_Depth32Float);
      testing::encode_particle_pass(encoder, colour_.view, depth.view, true, bindings_.group(), particles_,
                                    {.alpha = !*draw_additive, .additive = *draw_additive});
    }
    testing::submit(gpu_, encoder);
    particles_.after_submit();
    testing::wait_idle(gpu_);
    return runs;
  }

  // The last drawn picture, RGBA per pixel, rows from the top.
  std::vector<std::array<float, 4>> picture() {
    const auto bytes = testing::read_texels(gpu_, colour_.texture, 8);
    EXPECT_TRUE(bytes.has_value());
    std::vector<std::array<float, 4>> out(kSide * kSide);
    for (size_t i = 0; bytes && i < out.size(); ++i) {
      for (size_t c = 0; c < 4; ++c) {
        uint16_t h = 0;
        std::memcpy(&h, bytes->data() + i * 8 + c * 2, 2);
        out[i][c] = from_half(h);
      }
    }
    return out;
  }

  GpuCounters counters() { return read_records<GpuCounters>(particles_.pool().counters, 1)[0]; }
  Indirect indirect() { return read_records<Indirect>(particles_.pool().indirect, 1)[0]; }

  // The survivors of the last frame: the front (additive) ones, then the back ones.
  std::vector<GpuParticle> alive() {
    const uint32_t list = particles_.simulated_list();
    const GpuCounters c = counters();
    const uint32_t capacity = particles_.capacity();
    const auto all = read_records<GpuParticle>(particles_.pool().lists[list], capacity);
    std::vector<GpuParticle> out(all.begin(), all.begin() + c.front[list]);
    for (uint32_t i = 0; i < c.back[list]; ++i) out.push_back(all[capacity - 1 - i]);
    return out;
  }

 private:
  const gpu::Gpu& gpu_;
  testing::FrameBindings bindings_;
  GpuParticles particles_;
  testing::Target colour_;
};

std::vector<GpuParticle> by_life(std::vector<GpuParticle> particles) {
  std::sort(particles.begin(), particles.end(), [](const GpuParticle& a, const GpuParticle& b) {
    return a.life < b.life;
  });
  return particles;
}

// ---- C++ references of the simulation ----

uint32_t pcg(uint32_t x) {
  uint32_t h = x * 747796405U + 2891336453U;
  h = ((h >> ((h >> 28) + 4)) ^ h) * 277803737U;
  return (h >> 22) ^ h;
}

struct Stream {
  uint32_t state;
  float next() {
    state = pcg(state);
    return float(state >> 8) / 16777216.0F;
  }
  glm::vec3 unit() {
    const float z = 2.0F * next() - 1.0F;
    const float a = next() * 6.2831853F;
    const float r = std::sqrt(std::max(1.0F - z * z, 0.0F));
    return {r * std::cos(a), z, r * std::sin(a)};
  }
  glm::vec3 cone(glm::vec3 axis, float cos_max) {
    const float c = glm::mix(1.0F, cos_max, next());
    const float s = std::sqrt(std::max(1.0F - c * c, 0.0F));
    const float a = next() * 6.2831853F;
    const glm::vec3 side = std::abs(axis.x) > 0.7F ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    const glm::vec3 u = glm::normalize(glm::cross(axis, side));
    const glm::vec3 v = glm::cross(axis, u);
    return axis * c + (u * std::cos(a) + v * std::sin(a)) * s;
  }
};

// The particle the emission of index g makes of its burst (no ground, no thinning loss).
GpuParticle emit_reference(const GpuBurst& b, uint32_t g, uint32_t seed) {
  Stream s{pcg(g ^ seed)};
  s.next();
  const glm::vec3 out = s.unit();
  glm::vec3 offset = out * b.pos[3] * std::cbrt(s.next());
  offset.y *= b.vel[3];
  const glm::vec3 pos = glm::vec3(b.pos[0], b.pos[1], b.pos[2]) + offset;
  glm::vec3 axis(b.dir[0], b.dir[1], b.dir[2]);
  if (glm::dot(axis, axis) < 0.00000001F) axis = {out.x, out.y * b.vel[3], out.z};
  if (glm::dot(axis, axis) <= 0.000001F) axis = {0, 1, 0};
  const glm::vec3 dir = s.cone(glm::normalize(axis), b.dir[3]);
  const glm::vec3 vel = dir * glm::mix(b.speed_life[0], b.speed_life[1], s.next()) + glm::vec3(b.vel[0], b.vel[1], b.vel[2]);
  GpuParticle p;
  p.life = std::max(glm::mix(b.speed_life[2], b.speed_life[3], s.next()), 0.02F);
  p.age = -(b.extra[1] + b.extra[0] * s.next());
  p.pos = {pos.x, pos.y, pos.z};
  p.vel = {vel.x, vel.y, vel.z};
  p.data[3] = (b.info[2] & 255U) | (pcg(s.state) & 255U) << 8;
  return p;
}

// One step of motion of a particle in the air (no swirl, no ground).
GpuParticle move_reference(GpuParticle p, float dt, std::array<float, 2> wind, float windiness) {
  const auto physics = halves(p.data[1]);
  glm::vec3 v(p.vel[0], p.vel[1], p.vel[2]);
  v.y -= physics[0] * dt;
  const glm::vec3 air = glm::vec3(wind[0], 0.0F, wind[1]) * windiness;
  v = air + (v - air) * std::exp(-physics[1] * dt);
  for (int i = 0; i < 3; ++i) p.pos[i] += v[i] * dt;
  p.vel = {v.x, v.y, v.z};
  return p;
}

void expect_near_particle(const GpuParticle& got, const GpuParticle& want, const char* what, size_t i) {
  const auto near = [](float a, float b) { return std::abs(a - b) <= 2e-3F + 1e-4F * std::abs(b); };
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(near(got.pos[k], want.pos[k])) << what << " particle " << i << " pos " << k << ": " << got.pos[k]
                                                << " vs " << want.pos[k];
    EXPECT_TRUE(near(got.vel[k], want.vel[k])) << what << " particle " << i << " vel " << k << ": " << got.vel[k]
                                                << " vs " << want.vel[k];
  }
  EXPECT_TRUE(near(got.age, want.age)) << what << " particle " << i;
}

ParticleBurst reference_burst(ParticleKind kind, uint32_t count) {
  ParticleBurst b;
  b.kind = static_cast<uint32_t>(kind);
  b.count = count;
  b.centre = {100.0F, 50.0F, -20.0F};
  b.radius = 10.0F;
  b.squash = 0.5F;
  b.speed = {5.0F, 20.0F};
  b.life = {1.0F, 3.0F};
  b.size = {2.0F, 6.0F};
  b.color = {0.8F, 0.5F, 0.2F, 0.9F};
  b.gravity = 50.0F;
  b.drag = 0.5F;
  b.spread = 0.5F;
  return b;
}

TEST(GpuParticles, EmissionMatchesTheReferenceAndTheCounters) {
  Rig rig;
  std::vector<ParticleBurst> bursts = {reference_burst(ParticleKind::Spark, 100),
                                       reference_burst(ParticleKind::Smoke, 200)};
  bursts[1].direction = {1.0F, 1.0F, 0.0F};
  bursts[1].cone = 0.5F;
  rig.particles().bursts(bursts);
  ASSERT_TRUE(rig.step(0.0F));
  const uint32_t list = rig.particles().simulated_list();
  const GpuCounters c = rig.counters();
  EXPECT_EQ(c.last_emitted, 300U);
  EXPECT_EQ(c.live, 300U);
  EXPECT_EQ(c.front[list], 100U);
  EXPECT_EQ(c.back[list], 200U);
  EXPECT_EQ(c.free, rig.particles().capacity() - 300);
  EXPECT_EQ(c.covered, 0U);
  const Indirect args = rig.indirect();
  EXPECT_EQ(args.additive[0], 600U);
  EXPECT_EQ(args.additive[1], 1U);
  EXPECT_EQ(args.alpha[0], 1200U);
  // Only the alpha-blended layer is sorted: 4 blocks, merges while 200 exceeds the run width.
  const uint32_t entries[] = {4, 4, 4, 0, 0};
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(args.sorting[k][0], entries[k]) << k;

  // The reference of every emitted particle, matched by lifetime.
  std::deque<ParticleBurst> queue(bursts.begin(), bursts.end());
  uint32_t rounding = kRoundingSeed;
  const Emission plan = plan_emission(queue, 1.0F, rig.particles().capacity(), rounding);
  std::vector<GpuParticle> expected;
  for (const GpuBurst& b : plan.records) {
    for (uint32_t g = b.info[0]; g < b.info[0] + b.info[1]; ++g) expected.push_back(emit_reference(b, g, frame_seed(1)));
  }
  const auto got = by_life(rig.alive());
  expected = by_life(expected);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].life, expected[i].life, 1e-4F) << i;
    expect_near_particle(got[i], expected[i], "emitted", i);
    EXPECT_EQ(got[i].data[3] & 0xFFFFU, expected[i].data[3]) << i;
  }

  // A paused frame freezes positions, velocities and ages.
  ASSERT_TRUE(rig.step(0.0F));
  const auto paused = by_life(rig.alive());
  ASSERT_EQ(paused.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::memcmp(&paused[i], &got[i], 32), 0) << i;
  }
}

TEST(GpuParticles, MotionMatchesTheReference) {
  Rig rig;
  rig.particles().wind = {4.0F, -2.0F};
  ParticleBurst b = reference_burst(ParticleKind::Spark, 64);
  b.spread = 0.0F;
  rig.particles().bursts(std::span(&b, 1));
  ASSERT_TRUE(rig.step(0.0F));
  const auto before = by_life(rig.alive());
  ASSERT_TRUE(rig.step(0.1F));
  const auto after = by_life(rig.alive());
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    GpuParticle want = move_reference(before[i], 0.1F, {4.0F, -2.0F}, 0.25F);
    want.age = before[i].age + 0.1F;
    expect_near_particle(after[i], want, "moved", i);
  }
}

TEST(GpuParticles, FullPoolEmitsNothingAndAgesFourTimesAsFast) {
  Rig rig(0);
  ASSERT_EQ(rig.particles().capacity(), 1024U);
  ParticleBurst b = glow_burst(512);
  b.life = {100.0F, 100.0F};
  for (int frame = 0; frame < 2; ++frame) {
    rig.particles().bursts(std::span(&b, 1));
    ASSERT_TRUE(rig.step(0.1F));
  }
  GpuCounters c = rig.counters();
  EXPECT_EQ(c.live, 1024U);
  EXPECT_EQ(c.free, 0U);
  EXPECT_FLOAT_EQ(c.pressure, 1.0F);
  rig.particles().bursts(std::span(&b, 1));
  ASSERT_TRUE(rig.step(0.1F));
  c = rig.counters();
  EXPECT_EQ(c.last_emitted, 0U);
  const auto alive = rig.alive();
  ASSERT_EQ(alive.size(), 1024U);
  size_t older = 0;
  for (const GpuParticle& p : alive) {
    // Born in the first frame: 0.1 + 0.1 + 0.4; in the second: 0.1 + 0.4.
    const bool first = std::abs(p.age - 0.6F) < 1e-4F;
    EXPECT_TRUE(first || std::abs(p.age - 0.5F) < 1e-4F) << p.age;
    older += first;
  }
  EXPECT_EQ(older, 512U);
}

TEST(GpuParticles, SparksComeToRestOnASlope) {
  Rig rig;
  // 16 x 16 cells rising 4 a cell along x: the ground at world x is x / 4.
  std::vector<uint8_t> heights(16 * 16);
  for (uint32_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<uint8_t>(4 * (i % 16));
  const Ground ground = make_ground(16, 16, heights);
  rig.particles().set_ground(headless_gpu().device(), ground.view(), std::nullopt);
  ParticleBurst b = glow_burst(16);
  b.kind = static_cast<uint32_t>(ParticleKind::Spark);
  b.centre = {128.0F, 80.0F, 128.0F};
  b.radius = 8.0F;
  b.direction = {0.0F, -1.0F, 0.0F};
  b.speed = {40.0F, 40.0F};
  b.gravity = 100.0F;
  b.life = {100.0F, 100.0F};
  b.collide = true;
  rig.particles().bursts(std::span(&b, 1));
  for (int frame = 0; frame < 150; ++frame) ASSERT_TRUE(rig.step(1.0F / 30.0F));
  const auto rested = rig.alive();
  ASSERT_EQ(rested.size(), 16U);
  for (const GpuParticle& p : rested) {
    EXPECT_NE((p.data[3] >> 4) & 2U, 0U) << "not resting at " << p.pos[0] << ", " << p.pos[1];
    EXPECT_EQ(p.vel[0] * p.vel[0] + p.vel[1] * p.vel[1] + p.vel[2] * p.vel[2], 0.0F);
    // Filtering an 8-bit texture gives whole heights.
    EXPECT_NEAR(p.pos[1], p.pos[0] / 4.0F, 1.0F);
  }
  ASSERT_TRUE(rig.step(0.5F));
  const auto later = rig.alive();
  ASSERT_EQ(later.size(), 16U);
  for (size_t i = 0; i < later.size(); ++i) {
    const bool same = std::any_of(rested.begin(), rested.end(), [&](const GpuParticle& p) {
      return std::memcmp(p.pos.data(), later[i].pos.data(), 12) == 0;
    });
    EXPECT_TRUE(same) << i;
  }
}

TEST(GpuParticles, UnderTheSeaSmokeRidesTheSurfaceAndSparksDie) {
  Rig rig;
  const Ground ground = make_ground(16, 16, std::vector<uint8_t>(256, 10));
  rig.particles().set_ground(headless_gpu().device(), ground.view(), std::nullopt);
  std::vector<ParticleBurst> bursts(2, glow_burst(32));
  bursts[0].kind = static_cast<uint32_t>(ParticleKind::Smoke);
  bursts[1].kind = static_cast<uint32_t>(ParticleKind::Spark);
  for (ParticleBurst& b : bursts) {
    b.centre = {128.0F, 20.0F, 128.0F};
    b.radius = 4.0F;
    b.velocity = {0.0F, -50.0F, 0.0F};
    b.life = {100.0F, 100.0F};
    b.collide = true;
  }
  rig.particles().bursts(bursts);
  for (int frame = 0; frame < 10; ++frame) ASSERT_TRUE(rig.step(0.05F, 30.0F));
  const uint32_t list = rig.particles().simulated_list();
  const GpuCounters c = rig.counters();
  EXPECT_EQ(c.front[list], 0U);
  EXPECT_EQ(c.back[list], 32U);
  for (const GpuParticle& p : rig.alive()) {
    EXPECT_NEAR(p.pos[1], 30.0F, 1e-3F);
    EXPECT_GE(p.vel[1], 0.0F);
  }
}

TEST(GpuParticles, DelayedParticlesWaitUnmovedAndUndrawn) {
  Rig rig;
  ParticleBurst b = glow_burst(1);
  b.centre = {32.5F, 31.5F, 0.0F};
  b.velocity = {10.0F, 0.0F, 0.0F};
  b.size = {8.0F, 8.0F};
  b.delay = 1.0F;
  rig.particles().bursts(std::span(&b, 1));
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(rig.step(0.1F, std::nullopt, true));
  auto alive = rig.alive();
  ASSERT_EQ(alive.size(), 1U);
  EXPECT_NEAR(alive[0].age, -0.5F, 1e-4F);
  EXPECT_EQ(alive[0].pos[0], 32.5F);
  const auto lit = [](const std::vector<std::array<float, 4>>& picture) {
    return std::count_if(picture.begin(), picture.end(), [](const auto& p) { return p[0] > 0.0F; });
  };
  EXPECT_EQ(lit(rig.picture()), 0);
  for (int frame = 0; frame < 6; ++frame) ASSERT_TRUE(rig.step(0.1F, std::nullopt, true));
  alive = rig.alive();
  ASSERT_EQ(alive.size(), 1U);
  EXPECT_GT(alive[0].pos[0], 32.5F);
  EXPECT_GT(lit(rig.picture()), 0);
}

TEST(GpuParticles, RunsUntilAReadbackSeesNothingLive) {
  Rig rig;
  ParticleBurst b = glow_burst(50);
  b.life = {0.05F, 0.05F};
  rig.particles().bursts(std::span(&b, 1));
  ASSERT_TRUE(rig.step(0.1F));
  int frames = 1;
  while (frames < 6 && rig.step(0.1F)) ++frames;
  EXPECT_LT(frames, 6) << "still running";
  EXPECT_FALSE(rig.particles().running());
  EXPECT_EQ(rig.particles().statistics().live, 0U);
  EXPECT_EQ(rig.particles().statistics().last_emitted, 50U);

  // Long-lived particles keep it running.
  b.life = {100.0F, 100.0F};
  rig.particles().bursts(std::span(&b, 1));
  for (int frame = 0; frame < 6; ++frame) EXPECT_TRUE(rig.step(0.1F)) << frame;
  EXPECT_EQ(rig.particles().statistics().live, 50U);
}

TEST(GpuParticles, SetGroundDropsBurstsAndReadbacksInFlight) {
  Rig rig;
  ParticleBurst b = glow_burst(100);
  b.life = {100.0F, 100.0F};
  rig.particles().bursts(std::span(&b, 1));
  ASSERT_TRUE(rig.step(0.1F));
  rig.particles().bursts(std::span(&b, 1));
  const Ground ground = make_ground(4, 4, std::vector<uint8_t>(16, 0));
  rig.particles().set_ground(headless_gpu().device(), ground.view(), std::nullopt);
  EXPECT_EQ(rig.particles().queued(), 0U);
  EXPECT_FALSE(rig.step(0.1F));
  EXPECT_EQ(rig.particles().statistics().live, 0U);
  b.count = 10;
  rig.particles().bursts(std::span(&b, 1));
  ASSERT_TRUE(rig.step(0.1F));
  EXPECT_EQ(rig.alive().size(), 10U);
}

// ---- The sort ----

struct SortCase {
  uint32_t per_layer;
  bool covered;
};

bool before_reference(const Key& a, const Key& b, const std::vector<GpuParticle>& slots) {
  if (a.depth != b.depth) return a.depth > b.depth;
  const auto words = [&](uint32_t i) {
    const GpuParticle& p = slots[i];
    std::array<uint32_t, 12> w{};
    std::memcpy(w.data(), p.data.data(), 16);
    std::memcpy(w.data() + 4, p.pos.data(), 12);
    std::memcpy(w.data() + 7, &p.age, 4);
    std::memcpy(w.data() + 8, p.vel.data(), 12);
    std::memcpy(w.data() + 11, &p.life, 4);
    return w;
  };
  const auto wa = words(a.index);
  const auto wb = words(b.index);
  if (wa != wb) return wa < wb;
  return a.index < b.index;
}

TEST(GpuParticlesSort, DrawOrderEqualsTheCpuSort) {
  const SortCase cases[] = {{64, true}, {65, true}, {100000, true}, {65, false}};
  const auto& gpu = headless_gpu();
  for (const SortCase& sc : cases) {
    const uint32_t n = sc.per_layer;
    const uint32_t capacity = capacity_for(2 * n);
    Pool pool(gpu.device(), capacity);
    Sorter sorter(gpu.device(), pool);
    std::mt19937 random(n);
    std::uniform_real_distribution<float> spread(-500.0F, 500.0F);
    std::vector<GpuParticle> slots(capacity);
    std::vector<uint32_t> front(n);
    std::vector<uint32_t> back(n);
    for (uint32_t i = 0; i < n; ++i) {
      front[i] = i;
      back[i] = capacity - 1 - i;
    }
    for (uint32_t layer = 0; layer < 2; ++layer) {
      const auto& at = layer == 0 ? front : back;
      for (uint32_t i = 0; i < n; ++i) {
        GpuParticle& p = slots[at[i]];
        // Depth in steps of 1 so equal depths are common.
        p.pos = {spread(random), std::round(spread(random) / 50.0F), spread(random)};
        p.data = {uint32_t(random()), uint32_t(random()), uint32_t(random()), uint32_t(random()) & ~0xFU};
        p.life = 1.0F;
      }
      // Two identical particles; two differing only in colour, in the opposite slot order; a lost one.
      slots[at[1]] = slots[at[0]];
      slots[at[3]] = slots[at[2]];
      slots[at[3]].data[2] = slots[at[2]].data[2] - 1;
      slots[at[5]].pos[1] = kNaN;
    }
    const auto& queue = gpu.queue();
    wgpuQueueWriteBuffer(queue.get(), pool.lists[1].get(), 0, slots.data(), slots.size() * sizeof(GpuParticle));
    GpuCounters counters;
    counters.covered = sc.covered ? 1 : 0;
    counters.front[1] = n;
    counters.back[1] = n;
    wgpuQueueWriteBuffer(queue.get(), pool.counters.get(), 0, &counters, sizeof(counters));
    Indirect args;
    const uint32_t sorted_front = sc.covered ? n : 0;
    const uint32_t groups = (sorted_front + 63) / 64 + (n + 63) / 64;
    for (uint32_t k = 0; k < 15; ++k) {
      args.sorting[k] = {(k == 0 || n > (32U << k)) ? groups : 0, 1, 1, 0};
    }
    wgpuQueueWriteBuffer(queue.get(), pool.indirect.get(), 0, &args, sizeof(args));
    // The drawn list is list 1 when list 0 is simulated; the depth is the height.
    sorter.prepare(queue, capacity, 0, {0.0F, 1.0F, 0.0F, 0.0F}, std::nullopt);
    const auto encoder = testing::make_encoder(gpu, "sort");
    {
      WGPUComputePassDescriptor descriptor{};
      const auto pass = gpu::ComputePass::adopt(wgpuCommandEncoderBeginComputePass(encoder.get(), &descriptor));
      sorter.encode(pass, pool, 0);
      wgpuComputePassEncoderEnd(pass.get());
    }
    testing::submit(gpu, encoder);
    const auto order = read_records<uint32_t>(sorter.draw_order(0), capacity);

    for (uint32_t layer = 0; layer < 2; ++layer) {
      const auto& at = layer == 0 ? front : back;
      if (layer == 0 && !sc.covered) {
        // Not sorted: the additive layer is drawn in slot order and its draw order is not written.
        EXPECT_TRUE(std::all_of(order.begin(), order.begin() + n, [](uint32_t v) { return v == 0; }));
        continue;
      }
      std::vector<Key> keys;
      for (uint32_t slot : at) {
        const GpuParticle& p = slots[slot];
        float depth = p.pos[1];
        if (!std::isfinite(depth)) depth = kEmptyKey.depth;
        keys.push_back({depth, slot});
      }
      std::sort(keys.begin(), keys.end(),
                [&](const Key& a, const Key& b) { return before_reference(a, b, slots); });
      size_t wrong = 0;
      for (uint32_t i = 0; i < n; ++i) wrong += order[at[i]] != keys[i].index;
      EXPECT_EQ(wrong, 0U) << n << " a layer, layer " << layer;
      // The order is a permutation of the layer, the lost particle last, the twins in slot order.
      std::vector<uint32_t> drawn;
      for (uint32_t i = 0; i < n; ++i) drawn.push_back(order[at[i]]);
      EXPECT_EQ(drawn.back(), at[5]);
      const auto first_twin = std::find(drawn.begin(), drawn.end(), std::min(at[0], at[1]));
      ASSERT_NE(first_twin, drawn.end());
      ASSERT_NE(first_twin + 1, drawn.end());
      EXPECT_EQ(*(first_twin + 1), std::max(at[0], at[1]));
      std::sort(drawn.begin(), drawn.end());
      std::vector<uint32_t> slots_sorted(at.begin(), at.end());
      std::sort(slots_sorted.begin(), slots_sorted.end());
      EXPECT_EQ(drawn, slots_sorted);
    }
  }
}

// ---- Drawing ----

TEST(GpuParticlesDraw, ModulesAndPipelinesBuild) {
  const auto& gpu = headless_gpu();
  for (const std::string& source : {simulation_module_source(), sort_module_source(), draw_module_source()}) {
    const auto module = testing::compile_wgsl(gpu, "particles", source);
    ASSERT_TRUE(module.has_value()) << module.error();
  }
  testing::FrameBindings bindings(gpu, false);
  for (uint32_t samples : {1U, 4U}) {
    wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
    GpuParticles particles(gpu.instance(), gpu.device(), gpu.queue(), bindings.layout(), kColour, samples);
    const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
    EXPECT_FALSE(error.has_value()) << samples << " samples: " << error->description;
    EXPECT_TRUE(particles.additive_pipeline() && particles.alpha_pipeline() &&
                particles.additive_reflection_pipeline() && particles.alpha_reflection_pipeline());
  }
  // Without vertex-stage storage buffers there are no draw pipelines, and drawing does nothing.
  GpuParticles fallback(gpu.instance(), gpu.device(), gpu.queue(), bindings.layout(), kColour, 1, false);
  EXPECT_FALSE(fallback.additive_pipeline());
}

TEST(GpuParticlesDraw, ThinParticlesAreWidenedAndFaded) {
  // Glows of 1.75, 0.875 and 0.1 pixels at pixel centres: each drawn 1.75 wide (its centre pixel
  // alone), the thinner faded by the square of their share.
  struct Case {
    float size;
    float x;
    float fade;
  };
  const Case cases[] = {{1.75F, 8.5F, 1.0F}, {0.875F, 24.5F, 0.25F}, {0.1F, 40.5F, 0.1F * 0.1F / (1.75F * 1.75F)}};
  for (bool reduce : {false, true}) {
    Rig rig;
    rig.particles().reduce_flashes = reduce;
    std::vector<ParticleBurst> bursts;
    for (const Case& c : cases) {
      ParticleBurst b = glow_burst(1);
      b.centre = {c.x, 31.5F, 0.0F};
      b.size = {c.size, c.size};
      b.color = {0.5F, 0.25F, 1.0F, 20.0F};
      bursts.push_back(b);
    }
    rig.particles().bursts(bursts);
    ASSERT_TRUE(rig.step(0.0F, std::nullopt, true));
    const auto picture = rig.picture();
    for (const Case& c : cases) {
      const uint32_t column = static_cast<uint32_t>(c.x);
      const float expected = 20.0F * 0.5F * c.fade * (reduce ? 0.2F : 1.0F);
      EXPECT_NEAR(picture[32 * kSide + column][0], expected, 0.01F * expected + 1e-3F) << c.size;
      EXPECT_NEAR(picture[32 * kSide + column][2], 2.0F * expected, 0.02F * expected + 1e-3F) << c.size;
      EXPECT_EQ(picture[32 * kSide + column + 1][0], 0.0F) << c.size;
      EXPECT_EQ(picture[31 * kSide + column][0], 0.0F) << c.size;
    }
  }
}

}  // namespace
}  // namespace zarn_render::gpu_particles
