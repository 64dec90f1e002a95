// The shared WGSL functions evaluated on the software device, one pixel per case, through the real
// frame layout, and compared with the formulas computed here on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render {
namespace {

using testing::FrameInputs;
using testing::headless_gpu;
using testing::Rgba;

std::vector<Rgba> evaluate(const FrameInputs& inputs, std::string_view cases, uint32_t count,
                           bool ray_tracing = false) {
  auto values = testing::evaluate_cases(headless_gpu(), inputs, cases, count, ray_tracing);
  EXPECT_TRUE(values) << values.error();
  return values ? *values : std::vector<Rgba>(count);
}

// ---- References ----

uint32_t hash_u32(uint32_t x) {
  uint32_t h = x * 747796405U + 2891336453U;
  h = ((h >> ((h >> 28U) + 4U)) ^ h) * 277803737U;
  return (h >> 22U) ^ h;
}

double noise_value(double x, double y) {
  const double cx = std::floor(x);
  const double cy = std::floor(y);
  const double fx = x - cx;
  const double fy = y - cy;
  const auto gradient_dot = [&](int dx, int dy) {
    const auto ix = static_cast<uint32_t>(static_cast<int32_t>(cx) + dx);
    const auto iy = static_cast<uint32_t>(static_cast<int32_t>(cy) + dy);
    const uint32_t h = hash_u32(ix ^ hash_u32(iy + 0x9E3779B9U));
    const double gx = (h & 0xFFFFU) * 2.0 / 65535.0 - 1.0;
    const double gy = (h >> 16U) * 2.0 / 65535.0 - 1.0;
    return gx * (fx - dx) + gy * (fy - dy);
  };
  const auto fade = [](double f) { return f * f * f * (f * (f * 6 - 15) + 10); };
  const double va = gradient_dot(0, 0);
  const double vb = gradient_dot(1, 0);
  const double vc = gradient_dot(0, 1);
  const double vd = gradient_dot(1, 1);
  const double ux = fade(fx);
  const double uy = fade(fy);
  return va + ux * (vb - va) + uy * (vc - va) + ux * uy * (va - vb - vc + vd);
}

double gust_hash(int32_t x, int32_t y) {
  uint32_t h = (static_cast<uint32_t>(x) * 73856093U) ^ (static_cast<uint32_t>(y) * 19349663U);
  h = (h ^ (h >> 16U)) * 0x45d9f3bU;
  h = h ^ (h >> 16U);
  return (h & 0xffffU) / 65535.0;
}

double gust_noise(double x, double y) {
  const double cx = std::floor(x);
  const double cy = std::floor(y);
  const auto ix = static_cast<int32_t>(cx);
  const auto iy = static_cast<int32_t>(cy);
  const double fx = x - cx;
  const double fy = y - cy;
  const double wx = fx * fx * (3 - 2 * fx);
  const double wy = fy * fy * (3 - 2 * fy);
  const double bottom = std::lerp(gust_hash(ix, iy), gust_hash(ix + 1, iy), wx);
  const double top = std::lerp(gust_hash(ix, iy + 1), gust_hash(ix + 1, iy + 1), wx);
  return std::lerp(bottom, top, wy);
}

constexpr uint32_t kDither[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

uint32_t handover_mask(uint32_t x, uint32_t y, double share, uint32_t n) {
  const double dither = (kDither[(x & 3U) + 4 * (y & 3U)] + 0.5) / 16.0;
  const auto k = std::min(static_cast<uint32_t>(std::floor(std::clamp(share, 0.0, 1.0) * n + dither)), n);
  const uint32_t all = (1U << n) - 1U;
  const uint32_t first = (1U << k) - 1U;
  const uint32_t r = (3 * x + 5 * y) % n;
  return ((first << r) | (first >> (n - r))) & all;
}

double lum(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

double smoothstep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// ---- Noise ----

TEST(WgslNoise, HashMatchesThePermutation) {
  const auto values = evaluate({}, R"(
fn halves(h: u32) -> vec2<f32> {
  return vec2<f32>(f32(h & 0xFFFFu), f32(h >> 16u));
}
fn case_value(index: u32) -> vec4<f32> {
  let inputs = vec4<u32>(0u, 1u, 0xFFFFFFFFu, 123456789u);
  let lanes = hash_u32x4(inputs);
  return vec4<f32>(halves(hash_u32(inputs[index])), halves(lanes[index]));
}
)",
                               4);
  const uint32_t inputs[] = {0, 1, 0xFFFFFFFFU, 123456789};
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t expected = hash_u32(inputs[i]);
    SCOPED_TRACE(inputs[i]);
    EXPECT_EQ(values[i][0], static_cast<float>(expected & 0xFFFFU));
    EXPECT_EQ(values[i][1], static_cast<float>(expected >> 16U));
    EXPECT_EQ(values[i][2], values[i][0]) << "the four-lane hash differs from the scalar one";
    EXPECT_EQ(values[i][3], values[i][1]) << "the four-lane hash differs from the scalar one";
  }
}

// The value against the formula, the gradient against central differences of the value.
TEST(WgslNoise, GradientMatchesCentralDifferences) {
  const std::array<std::array<float, 2>, 6> points = {
      {{0.3F, 0.7F}, {12.25F, -3.6F}, {-7.9F, 10.1F}, {0.5F, 0.5F}, {-0.2F, -0.95F}, {40.6F, 17.35F}}};
  std::string cases = "const POINTS = array<vec2<f32>, 6>(";
  for (const auto& p : points) cases += "vec2<f32>(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + "), ";
  cases += R"();
const H: f32 = 0.001;
fn case_value(index: u32) -> vec4<f32> {
  let p = POINTS[index / 2u];
  if (index % 2u == 0u) {
    return vec4<f32>(noise_d(p), noise(p));
  }
  return vec4<f32>(noise(p + vec2<f32>(H, 0.0)), noise(p - vec2<f32>(H, 0.0)), noise(p + vec2<f32>(0.0, H)),
                   noise(p - vec2<f32>(0.0, H)));
}
)";
  const auto values = evaluate({}, cases, points.size() * 2);
  constexpr double kStep = 0.001;
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "at (" << points[i][0] << ", " << points[i][1] << ")");
    const Rgba& d = values[2 * i];
    const Rgba& around = values[2 * i + 1];
    EXPECT_NEAR(d[0], noise_value(points[i][0], points[i][1]), 1e-5);
    EXPECT_EQ(d[0], d[3]) << "noise is the value of noise_d";
    EXPECT_LT(std::abs(d[0]), 1.0F);
    EXPECT_NEAR(d[1], (around[0] - around[1]) / (2 * kStep), 2e-3);
    EXPECT_NEAR(d[2], (around[2] - around[3]) / (2 * kStep), 2e-3);
  }
}

TEST(WgslNoise, SumsAddWeightedOctavesInOrder) {
  const auto values = evaluate({}, R"(
fn case_value(index: u32) -> vec4<f32> {
  var points: array<vec2<f32>, 8>;
  var weights: array<f32, 8>;
  for (var k = 0u; k < 8u; k = k + 1u) {
    points[k] = vec2<f32>(f32(k) * 1.7 + 0.3, f32(k) * -0.9 + 0.1);
    weights[k] = 1.0 / f32(k + 1u);
  }
  let sum = noise_sum(points, weights, 3u, 0.25);
  let by_hand = 0.25 + noise(points[0]) + 0.5 * noise(points[1]) + noise(points[2]) / 3.0;
  let four = noise_at(array<vec2<f32>, 4>(points[0], points[1], points[2], points[3]), 2u);
  return vec4<f32>(sum - by_hand, four.x - noise(points[0]), four.y - noise(points[1]), abs(four.z) + abs(four.w));
}
)",
                               1);
  for (const float v : values[0]) EXPECT_NEAR(v, 0.0F, 1e-6F);
}

// ---- Sample handover ----

TEST(WgslHandover, MaskForEverySampleCountAndDitherCell) {
  constexpr std::array<uint32_t, 4> kCounts = {1, 2, 4, 8};
  constexpr std::array<float, 5> kShares = {0.0F, 0.3F, 0.5F, 0.8F, 1.0F};
  constexpr uint32_t kCases = kCounts.size() * 16 * kShares.size();
  // Pixels beyond the first 4 x 4 block show the rotation by (3x + 5y) mod n.
  const auto pixel = [](uint32_t index) {
    const uint32_t cell = (index / 5U) % 16U;
    return std::array<uint32_t, 2>{(cell & 3U) + 4U * (index % 7U), (cell >> 2U) + 4U * (index % 5U)};
  };
  const auto values = evaluate({}, R"(
fn case_value(index: u32) -> vec4<f32> {
  let counts = array<u32, 4>(1u, 2u, 4u, 8u);
  let shares = array<f32, 5>(0.0, 0.3, 0.5, 0.8, 1.0);
  let cell = (index / 5u) % 16u;
  let px = vec2<u32>((cell & 3u) + 4u * (index % 7u), (cell >> 2u) + 4u * (index % 5u));
  let n = counts[index / 80u];
  return vec4<f32>(f32(handover_mask(px, shares[index % 5u], n)), handover_dither(px), 0.0, 0.0);
}
)",
                               kCases);
  for (uint32_t index = 0; index < kCases; ++index) {
    const auto [x, y] = pixel(index);
    const uint32_t n = kCounts[index / 80U];
    const float share = kShares[index % 5U];
    const uint32_t expected = handover_mask(x, y, share, n);
    const auto mask = static_cast<uint32_t>(values[index][0]);
    SCOPED_TRACE(::testing::Message() << "n " << n << ", share " << share << ", pixel " << x << ", " << y);
    EXPECT_EQ(mask, expected);
    EXPECT_EQ(values[index][1], (kDither[(x & 3U) + 4 * (y & 3U)] + 0.5F) / 16.0F);
    if (share == 0.0F) {
      EXPECT_EQ(mask, 0U);
    }
    if (share == 1.0F) {
      EXPECT_EQ(mask, (1U << n) - 1U);
    }
    // Contiguous samples: the mask rotated back by r is 2^k - 1.
    const uint32_t r = (3 * x + 5 * y) % n;
    const uint32_t all = (1U << n) - 1U;
    const uint32_t back = ((mask >> r) | (mask << (n - r))) & all;
    EXPECT_EQ(back & (back + 1), 0U) << "not contiguous: " << mask;
  }
}

// ---- Fog of war ----

TEST(WgslFog, BrightnessOfTheThreeStates) {
  const auto values = evaluate({}, R"(
fn case_value(index: u32) -> vec4<f32> {
  let states = array<vec3<f32>, 5>(vec3<f32>(0.0), vec3<f32>(0.0, 1.0, 0.0), vec3<f32>(1.0, 0.0, 0.0),
                                   vec3<f32>(1.0), vec3<f32>(0.5, 0.0, 0.0));
  return vec4<f32>(fog_brightness(states[index]));
}
)",
                               5);
  const float expected[] = {0.2F, 0.5F, 1.0F, 1.0F, 0.675F};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(values[i][0], expected[i], 1e-6) << "state " << i;
}

Frame fog_frame(bool perspective, float active) {
  Frame frame;
  frame.camera_pos = {500, 800, 900, perspective ? 1.0F : 0.0F};
  frame.los = {1.0F / 1024, 1.0F / 1024, active, 0};
  frame.world = {3.5F, 0, 1024, 1024};
  frame.drift = {12.0F, -7.0F, 0, 0};
  return frame;
}

// An even fog texture (no edges, so no wobble): the classic camera darkens by the brightness, the
// perspective camera drains and shrouds; the fog off or a place in sight leaves the colour alone.
TEST(WgslFog, FogOfWarByStateAndCamera) {
  struct Case {
    const char* name;
    bool perspective;
    float active;
    std::array<uint8_t, 3> state;  // in sight, explored, radar as texels
  };
  const Case cases[] = {
      {"fog off, never seen, classic", false, 0, {0, 0, 0}},
      {"fog off, never seen, perspective", true, 0, {0, 0, 0}},
      {"in sight, perspective", true, 1, {255, 0, 0}},
      {"in sight, classic", false, 1, {255, 255, 0}},
      {"explored, classic", false, 1, {0, 255, 0}},
      {"never seen, classic", false, 1, {0, 0, 0}},
      {"explored, perspective", true, 1, {0, 255, 0}},
      {"never seen, perspective", true, 1, {0, 0, 0}},
      {"radar edge, perspective", true, 1, {0, 255, 128}},
  };
  const std::array<double, 3> colour = {0.6, 0.45, 0.2};
  const std::array<double, 3> p = {300.0, 25.0, 700.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameInputs inputs;
    inputs.frame = fog_frame(c.perspective, c.active);
    inputs.los.rgba = {c.state[0], c.state[1], c.state[2], 255};
    const auto values = evaluate(inputs, R"(
fn case_value(index: u32) -> vec4<f32> {
  return vec4<f32>(fog_of_war(vec3<f32>(0.6, 0.45, 0.2), vec3<f32>(300.0, 25.0, 700.0)), 0.0);
}
)",
                                 1);
    std::array<double, 3> s = {c.state[0] / 255.0, c.state[1] / 255.0, c.state[2] / 255.0};
    for (double& v : s) v = smoothstep(0.06, 0.94, v);
    std::array<double, 3> expected = colour;
    if (c.active > 0 && s[0] < 0.999) {
      const double brightness = std::lerp(std::lerp(0.2, 0.5, std::max(s[1], s[0])), 1.0, s[0]);
      if (!c.perspective) {
        for (double& v : expected) v *= brightness;
      } else {
        const double known = std::max(s[1], s[0]);
        const double radar = s[2];
        const double dx = inputs.frame.drift[0];
        const double dz = inputs.frame.drift[1];
        const double mist = 0.65 * gust_noise(p[0] / 260 - dx * 0.05, p[2] / 260 - dz * 0.05) +
                            0.35 * gust_noise(p[0] / 83 + dx * 0.08 + 11.7, p[2] / 83 + dz * 0.08 + 2.3) - 0.5;
        const double l = lum(colour[0], colour[1], colour[2]);
        const std::array<double, 3> grey = {0.92, 0.98, 1.1};
        const double sweep = 0.5 + 0.5 * std::sin(0.31 * p[2] + 0.06 * p[0] - 2 * inputs.frame.world[0]);
        const double rim = 1 - smoothstep(0, 0.2, std::abs(radar - 0.5));
        for (size_t k = 0; k < 3; ++k) {
          const double drained = std::lerp(colour[k], l * grey[k], std::lerp(0.9, 0.72, known));
          double shrouded = drained * std::lerp(0.27, 0.6, known) * (1 + mist * std::lerp(0.34, 0.14, known));
          shrouded *= std::lerp(1.0, 1.1 + 0.06 * sweep, radar * 0.5);
          shrouded += 0.5 * rim * 0.05 * (0.4 + l);
          expected[k] = std::lerp(shrouded, colour[k], s[0]);
        }
      }
    }
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(values[0][k], expected[k], 2e-4) << "channel " << k;
  }
}

// ---- Ground ----

// A map of 1024 x 1024 world units whose ground map is one even texel: height 40, clearance 60.
TEST(WgslGround, TerrainSunlightOutsideTheMap) {
  FrameInputs inputs;
  inputs.frame.terrain_shadow = {0.8F, 1.0F / 1024, 1.0F / 1024, 0};
  inputs.ground.rgba = {40, 60, 0, 255};
  struct Case {
    const char* name;
    std::array<float, 3> sun;
    std::array<float, 3> p;
    double expected;
  };
  // West of the map with the sun to the east: the ray enters at t = 100 and is looked at 4 units in,
  // 104 x 0.5 higher: 46.5 + 52 - 40 - 60 = -1.5 below the clearance, half lit.
  const Case cases[] = {
      {"entering", {0.8944272F, 0.4472136F, 0}, {-100, 46.5F, 512}, std::lerp(1.0, 0.5, 0.8)},
      {"entering, well above", {0.8944272F, 0.4472136F, 0}, {-100, 90, 512}, 1.0},
      {"pointing away", {-0.8944272F, 0.4472136F, 0}, {-100, 46.5F, 512}, 1.0},
      {"running past", {0, 0.4472136F, 0.8944272F}, {-100, 46.5F, 512}, 1.0},
      {"straight up", {0, 1, 0}, {-100, 46.5F, 512}, 1.0},
      {"inside, under the clearance", {0.8944272F, 0.4472136F, 0}, {500, 30, 500}, std::lerp(1.0, 0.0, 0.8)},
  };
  std::string points = "const POINTS = array<vec3<f32>, 6>(";
  for (const Case& c : cases) {
    points += "vec3<f32>(" + std::to_string(c.p[0]) + ", " + std::to_string(c.p[1]) + ", " +
              std::to_string(c.p[2]) + "), ";
  }
  // The sun direction comes from the frame, so each case runs with its own frame.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    inputs.frame.sun_dir = {cases[i].sun[0], cases[i].sun[1], cases[i].sun[2], 1};
    const auto values = evaluate(inputs, points + ");\nfn case_value(index: u32) -> vec4<f32> {\n  return vec4<f32>(terrain_sunlight(POINTS[" +
                                             std::to_string(i) + "]));\n}\n",
                                 1);
    EXPECT_NEAR(values[0][0], cases[i].expected, 2e-3);
  }
}

// A map of 1024 x 1024 with two ground texels across: dry land at 40 east of x = 768, the sea bed
// at 0 west of x = 256; sea level 10 and the mirrored eye below the water.
TEST(WgslGround, SeenInWater) {
  FrameInputs inputs;
  inputs.frame.world = {0, 10, 1024, 1024};
  inputs.frame.camera_pos = {256, -500, 512, 1};
  inputs.frame.terrain_shadow = {0, 1.0F / 1024, 1.0F / 1024, 0};
  inputs.ground = {2, 1, {0, 0, 0, 255, 40, 0, 0, 255}};
  const auto values = evaluate(inputs, R"(
fn case_value(index: u32) -> vec4<f32> {
  let points = array<vec3<f32>, 5>(
      vec3<f32>(256.0, 100.0, 512.0),    // meets the sea over the sea bed
      vec3<f32>(900.0, 100.0, 512.0),    // meets it over dry land
      vec3<f32>(1300.0, 100.0, 512.0),   // meets it beyond the map's east edge
      vec3<f32>(256.0, 100.0, -600.0),   // beyond the north edge
      vec3<f32>(256.0, 5.0, 512.0));     // under the water
  return vec4<f32>(select(0.0, 1.0, seen_in_water(points[index])));
}
)",
                               5);
  const float expected[] = {1, 0, 1, 1, 0};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(values[i][0], expected[i]) << "point " << i;
}

// ---- Colour grade ----

TEST(WgslGrade, WorldGradedOnlyWithTheArtStyleAndAGrade) {
  const std::array<float, 4> gain = {1.3F, 1.2F, 0.8F, 0.18F};
  const std::array<float, 4> shade = {0.9F, 0.95F, 1.1F, 0.6F};
  const std::array<float, 4> light = {1.1F, 1.0F, 0.9F, 1.0F};
  struct Case {
    const char* name;
    float style;
    float has_grade;
    bool graded;
  };
  const Case cases[] = {
      {"classic style", 0, 1, false},
      {"no grade", 1, 0, false},
      {"graded", 1, 1, true},
  };
  const std::array<double, 3> c = {0.5, 0.3, 0.1};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FrameInputs inputs;
    inputs.frame.ao = {0, 0, 0, k.style};
    inputs.frame.world_grade = {gain, shade, {light[0], light[1], light[2], k.has_grade}};
    const auto values = evaluate(inputs, R"(
fn case_value(index: u32) -> vec4<f32> {
  return vec4<f32>(world_graded(vec3<f32>(0.5, 0.3, 0.1)), 0.0);
}
)",
                                 1);
    std::array<double, 3> expected = c;
    if (k.graded) {
      const double l = lum(c[0], c[1], c[2]);
      const double stops = std::log2(l * gain[0] / gain[3]);
      const double spread = stops + (gain[1] - 1) * 2 * std::tanh(stops / 2);
      const double graded = gain[3] * std::exp2(spread);
      double v = graded;
      if (graded > l) {
        const double room = std::max(0.8 - l, 0.0);
        v = l + room * (1 - std::exp(-(graded - l) / std::max(room, 0.0001)));
      }
      std::array<double, 3> o = {c[0] * v / l, c[1] * v / l, c[2] * v / l};
      const double top = std::max({o[0], o[1], o[2]});
      const double sat = (top - std::min({o[0], o[1], o[2]})) / std::max(top, 0.00001);
      const double lo = lum(o[0], o[1], o[2]);
      const double t = smoothstep(-2, 2, stops);
      for (size_t i = 0; i < 3; ++i) {
        o[i] = std::max(std::lerp(lo, o[i], 1 + (gain[2] - 1) * (1 - sat)), 0.0);
        expected[i] = o[i] * std::lerp(1.0, std::lerp(shade[i], light[i], t), shade[3]);
      }
    }
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(values[0][i], expected[i], 1e-4) << "channel " << i;
  }
}

// ---- Ray tracing on ----

// Distance 1..1000 planes; the depth a pixel stores for a distance.
constexpr float kNear = 1;
constexpr float kFar = 1000;
float depth_at(float distance) { return (kFar - kNear * kFar / distance) / (kFar - kNear); }

TEST(WgslRayTracing, PixelOfTheTracedResult) {
  // 12 x 4 pixels, everything far away unless set.
  FrameInputs inputs;
  inputs.frame.rt = {1, kNear, kFar, 0};
  inputs.rt_result.width = 12;
  inputs.rt_result.height = 4;
  inputs.rt_result.rgba.assign(12 * 4 * 4, 0.0F);
  const auto set = [&](int x, int y, float distance, float sun = 0.25F) {
    float* texel = &inputs.rt_result.rgba[static_cast<size_t>(y * 12 + x) * 4];
    texel[0] = sun;
    texel[1] = 0.5F;
    texel[2] = 0.75F;
    texel[3] = depth_at(distance);
  };
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 12; ++x) set(x, y, 900);
  }
  set(1, 1, 100);                  // own pixel
  set(6, 0, 100.5F, 0.125F);       // a tie around (5, 1): (6, 0) comes first in scan order
  set(4, 1, 100.5F);
  set(10, 0, 100.5F);              // around (9, 1): the nearer depth wins over the earlier one
  set(8, 2, 100.2F);
  set(10, 3, 100.4F);              // around (11, 3): (10, 3); the clamped neighbours are skipped
  std::string cases = "const Z_NEAR: f32 = " + std::to_string(depth_at(100)) + ";\n" +
                      "const Z_OWN: f32 = " + std::to_string(depth_at(100.1F)) + ";\n";
  cases += R"(
fn case_value(index: u32) -> vec4<f32> {
  let pixels = array<vec2<f32>, 5>(vec2<f32>(1.0, 1.0), vec2<f32>(5.0, 1.0), vec2<f32>(9.0, 1.0),
                                   vec2<f32>(1.0, 3.0), vec2<f32>(11.0, 3.0));
  let frag = vec4<f32>(pixels[index] + 0.5, select(Z_NEAR, Z_OWN, index == 0u), 1.0);
  let light = rt_visibility(frag);
  return vec4<f32>(vec2<f32>(rt_pixel(frag)), select(-1.0, light.sun, light.traced), light.point);
}
)";
  const auto values = evaluate(inputs, cases, 5, true);
  struct Expected {
    const char* name;
    float x, y, sun, point;
  };
  const Expected expected[] = {
      {"own pixel", 1, 1, 0.25F, 0.75F},
      {"tie: first in scan order", 6, 0, 0.125F, 0.75F},
      {"nearest depth", 8, 2, 0.25F, 0.75F},
      {"bare silhouette", -1, -1, -1, 1},
      {"corner", 10, 3, 0.25F, 0.75F},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(values[i][0], expected[i].x);
    EXPECT_EQ(values[i][1], expected[i].y);
    EXPECT_EQ(values[i][2], expected[i].sun);
    EXPECT_EQ(values[i][3], expected[i].point);
  }

  // Without this frame's traced result nothing is traced, even at the own pixel.
  inputs.frame.rt = {0, kNear, kFar, 0};
  const auto untraced = evaluate(inputs, cases, 1, true);
  EXPECT_EQ(untraced[0][2], -1.0F);
}

}  // namespace
}  // namespace zarn_render
