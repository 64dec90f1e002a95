// The ground's shading: the detail materials, far surfaces, broad look, walls, pulses, height ramp and
// the ground in the wind evaluated on the software device against ports written here, and small
// frames of flat generated maps through the real terrain pipelines against values computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "zarn_render/terrain_detail.hpp"
#include "zarn_render/terrain_detail_gpu.hpp"
#include "zarn_render/terrain_gpu.hpp"
#include "zarn_render/terrain_pipeline.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/sky_fixture.hpp"
#include "zarn_render/testing/terrain_fixture.hpp"
#include "zarn_render/testing/terrain_scene.hpp"

namespace zarn_render::terrain {
namespace {

using testing::headless_gpu;
using testing::Rgba;
using Rgb = std::array<double, 3>;

double smoothstep(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// ---- Ports ----

struct Guess {
  uint32_t a = 0, b = 0;
  double mix_b = 0, sure = 0;
};

Guess pick(const std::array<double, 10>& w) {
  Guess g;
  double best = 0, second = 0;
  for (uint32_t i = 0; i < 10; ++i) {
    if (w[i] > best) {
      second = best;
      g.b = g.a;
      best = w[i];
      g.a = i;
    } else if (w[i] > second) {
      second = w[i];
      g.b = i;
    }
  }
  g.mix_b = std::pow(second, 3) / std::max(std::pow(best, 3) + std::pow(second, 3), 1e-6);
  g.sure = smoothstep(0.08, 0.35, best);
  return g;
}

Guess ground_material(Rgb c, double steep, const terrain_detail::DetailWorld& world) {
  const auto weight = [&](int i) { return double(world.weights[i / 4][i % 4]); };
  Rgb s{};
  for (int k = 0; k < 3; ++k) s[k] = std::sqrt(std::max(c[k], 0.0));
  const double l = 0.2126 * s[0] + 0.7152 * s[1] + 0.0722 * s[2];
  const double hi = std::max({s[0], s[1], s[2]}), lo = std::min({s[0], s[1], s[2]});
  const double sat = (hi - lo) / std::max(hi, 0.001);
  const double warm = s[0] - s[2], green = s[1] - std::max(s[0], s[2]), blue = s[2] - s[0];
  std::array<double, 10> w = {
      smoothstep(0.02, 0.12, warm) * smoothstep(0.4, 0.58, l) * (1 - smoothstep(0.02, 0.08, green)),
      smoothstep(0, 0.08, warm) * smoothstep(0.1, 0.22, l) * (1 - smoothstep(0.42, 0.58, l)) *
          (1 - smoothstep(0.03, 0.1, green)),
      smoothstep(0.01, 0.07, green),
      (1 - smoothstep(0.1, 0.3, sat)) * 0.6 + smoothstep(0.3, 0.6, steep),
      (1 - smoothstep(0.2, 0.4, sat)) * 0.55,
      smoothstep(0.68, 0.85, l) * (1 - smoothstep(0.15, 0.3, sat)),
      smoothstep(0.02, 0.1, blue) * smoothstep(0.45, 0.7, l),
      1 - smoothstep(0.15, 0.35, l),
      1 - smoothstep(0.15, 0.35, sat),
      1 - smoothstep(0.12, 0.3, sat)};
  w[0] = std::max(w[0], smoothstep(1.1, 1.4, weight(0)) * smoothstep(0.32, 0.6, l) * 0.48);
  w[5] = std::max(w[5], smoothstep(1, 1.5, weight(5)) * (1 - smoothstep(0.16, 0.45, sat)) * smoothstep(0.28, 0.6, l) * 0.56);
  w[7] = std::max(w[7], smoothstep(1, 1.5, weight(7)) * (1 - smoothstep(0.45, 0.7, l)) * 0.58);
  w[8] = std::max(w[8], world.flags[0] > 0.5F ? 0.75 : 0.0);
  w[9] = std::max(w[9], smoothstep(1, 1.6, weight(9)) * 0.62);
  for (int i = 0; i < 10; ++i) w[i] *= weight(i);
  Guess g = pick(w);
  if (weight(7) > 0) g.sure *= 1 - smoothstep(0.7, 0.85, l) * smoothstep(0.3, 0.45, sat);
  return g;
}

uint32_t hash_u32(uint32_t x) {
  uint32_t h = x * 747796405U + 2891336453U;
  h = ((h >> ((h >> 28U) + 4U)) ^ h) * 277803737U;
  return (h >> 22U) ^ h;
}

double cell_hash(double x, double y) {
  const auto bits = [](double v) { return uint32_t(int32_t(v)); };
  return double(hash_u32((bits(x) * 1597334677U) ^ hash_u32(bits(y) + 2654435769U))) / 4294967295.0;
}

// (height, shade) of the city blocks.
std::array<double, 2> plating_at(double x, double z, double size, double edge_w) {
  const double cx = std::floor(x / size), cz = std::floor(z / size);
  double fx = x / size - cx, fz = z / size - cz;
  const double h = cell_hash(cx, cz);
  const double split = cell_hash(cx + 37, cz + 11);
  double part = 0;
  if (split > 0.55) {
    double& f = split > 0.78 ? fx : fz;
    part = std::floor(2 * f);
    f = 2 * f - part;
  }
  const double street = 0.07 + 0.08 * (split * 7.31 - std::floor(split * 7.31));
  const double edge = std::min({fx, fz, 1 - fx, 1 - fz}) - street;
  const double block = smoothstep(-edge_w, edge_w, edge);
  const double own = cell_hash(cx + part * 53 + 5, cz + 17);
  return {block * (0.15 + 0.85 * h), 0.74 + (0.86 + 0.28 * own - 0.74) * block};
}

// (shade, slope x, slope z) of the far plating.
std::array<double, 3> far_plating(double x, double z, double footprint) {
  const double k = 1 - smoothstep(210 * 0.06, 210 * 0.22, footprint);
  const double district = 1 + 0.12 * (cell_hash(std::floor(x / 840) + 91, std::floor(z / 840) + 7) - 0.5);
  if (k <= 0) return {district * 0.95, 0, 0};
  const double e = std::max(footprint, 4.0), edge_w = 0.5 * e / 210;
  const double gx = plating_at(x + e, z, 210, edge_w)[0] - plating_at(x - e, z, 210, edge_w)[0];
  const double gz = plating_at(x, z + e, 210, edge_w)[0] - plating_at(x, z - e, 210, edge_w)[0];
  const double shade = plating_at(x, z, 210, edge_w)[1];
  return {district * (0.95 + (shade - 0.95) * k), gx * 40 / (2 * e) * k, gz * 40 / (2 * e) * k};
}

terrain_detail::DetailWorld world_of(std::string_view name, terrain_detail::DetailSwitches switches = {}) {
  return terrain_detail::ground_world(name, {1, 1, 1}, 0.1F, switches).uniform;
}

std::string number(double v) {
  std::string s = std::to_string(v);
  return s.find('.') == std::string::npos ? s + ".0" : s;
}

std::string vec3_text(const Rgb& c) { return "vec3<f32>(" + number(c[0]) + ", " + number(c[1]) + ", " + number(c[2]) + ")"; }

// ---- The harness: the terrain and detail texts over a small flat map ----

struct Harness {
  testing::TerrainFixture fixture = testing::make_terrain({.width = 16, .height = 16});
  std::optional<TerrainGpu> terrain;
  std::optional<terrain_detail::TerrainDetail> detail;

  Harness() {
    const gpu::Gpu& gpu = headless_gpu();
    detail.emplace(gpu.device(), gpu.queue());
    auto built = TerrainGpu::create(gpu.device(), gpu.queue(), TerrainPipeline::bind_group_layout(gpu.device()),
                                    fixture.map, fixture.palette);
    EXPECT_TRUE(built) << (built ? "" : built.error());
    if (built) terrain.emplace(std::move(*built));
  }

  std::vector<Rgba> run(const terrain_detail::DetailWorld& world, const Frame& frame, const std::string& cases,
                        uint32_t count, bool far_land = false) {
    const gpu::Gpu& gpu = headless_gpu();
    const auto bytes = terrain_detail::detail_world_bytes(world);
    wgpuQueueWriteBuffer(gpu.queue().get(), detail->uniform().get(), 0, bytes.data(), bytes.size());
    auto values = testing::evaluate_terrain_cases(gpu, *terrain, frame, cases, count, far_land, &*detail);
    EXPECT_TRUE(values) << (values ? "" : values.error());
    return values ? *values : std::vector<Rgba>(count);
  }
};

Harness& harness() {
  static Harness made;
  return made;
}

// A shader table of colours and the case returning ground_material of entry i on level ground.
std::string material_cases(const std::vector<Rgb>& colours, double steep) {
  std::string s = "const COLOURS = array<vec3<f32>, " + std::to_string(colours.size()) + ">(";
  for (size_t i = 0; i < colours.size(); ++i) s += (i ? ", " : "") + vec3_text(colours[i]);
  s += ");\nfn case_value(i: u32) -> vec4<f32> {\n  var c = COLOURS;\n  let m = ground_material(c[i], " + number(steep) +
       ");\n  return vec4<f32>(f32(m.a), f32(m.b), m.mix_b, m.sure);\n}\n";
  return s;
}

TEST(GroundMaterial, MatchesThePortOnEveryWorldAndTheNamedCases) {
  std::vector<Rgb> colours = {{0.5, 0.5, 0.5},    {0.0, 1.0, 0.0},   {0.55, 0.42, 0.2},  {0.2, 0.12, 0.06},
                              {0.05, 0.3, 0.04},  {0.85, 0.85, 0.9}, {0.4, 0.55, 0.8},   {0.02, 0.02, 0.02},
                              {1.0, 0.7225, 0.2025}, {0.3, 0.25, 0.2}, {0.6, 0.5, 0.35}, {0.1, 0.1, 0.12}};
  struct World {
    const char* name;
    double steep;
  };
  const World worlds[] = {{"Green Planet", 0}, {"Urban Metal", 0},   {"Lava", 0},   {"Frozen Ice", 0},
                          {"Lunar Moon", 0},   {"Desert Dunes", 0.5}, {"Green Planet", 0.7}};
  for (const World& w : worlds) {
    const auto world = world_of(w.name);
    const auto v = harness().run(world, Frame{}, material_cases(colours, w.steep), uint32_t(colours.size()));
    for (size_t i = 0; i < colours.size(); ++i) {
      const Guess g = ground_material(colours[i], w.steep, world);
      EXPECT_EQ(v[i][0], float(g.a)) << w.name << " colour " << i;
      if (g.mix_b > 1e-3) {
        EXPECT_EQ(v[i][1], float(g.b)) << w.name << " colour " << i;
      }
      EXPECT_NEAR(v[i][2], g.mix_b, 2e-4) << w.name << " colour " << i;
      EXPECT_NEAR(v[i][3], g.sure, 2e-4) << w.name << " colour " << i;
    }
  }
  // The named cases.
  const auto metal = harness().run(world_of("Urban Metal"), Frame{}, material_cases({{0.5, 0.5, 0.5}}, 0), 1);
  EXPECT_EQ(metal[0][0], 8.0F) << "grey paint on a metal world is metal";
  const auto green = harness().run(world_of("Green Planet"), Frame{}, material_cases({{0, 1, 0}}, 0), 1);
  EXPECT_EQ(green[0][0], 2.0F) << "pure green on a temperate world is grass";
  EXPECT_EQ(green[0][3], 1.0F);
  const auto molten = harness().run(world_of("Lava"), Frame{}, material_cases({{1.0, 0.7225, 0.2025}}, 0), 1);
  EXPECT_EQ(molten[0][3], 0.0F) << "bright saturated paint on a lava world is molten";
  const auto off = harness().run(world_of("Urban Metal", {.detail = false}), Frame{}, material_cases(colours, 0.7),
                                 uint32_t(colours.size()));
  for (const Rgba& o : off) EXPECT_EQ(o[3], 0.0F) << "the detail switched off applies no material";
}

TEST(GroundMaterial, TheCubesBlendCloseScoresAndTheLowerIndexWinsTies) {
  const std::string cases = R"(
fn case_value(i: u32) -> vec4<f32> {
  var w = array<f32, 10>(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  if (i == 0u) {
    w[3] = 0.5;
    w[6] = 0.4;
  } else {
    w[5] = 0.7;
    w[2] = 0.7;
  }
  let m = pick_materials(w);
  return vec4<f32>(f32(m.a), f32(m.b), m.mix_b, m.sure);
}
)";
  const auto v = harness().run(world_of(""), Frame{}, cases, 2);
  EXPECT_EQ(v[0][0], 3.0F);
  EXPECT_EQ(v[0][1], 6.0F);
  EXPECT_NEAR(v[0][2], 0.064 / (0.125 + 0.064), 1e-5);
  EXPECT_EQ(v[1][0], 2.0F) << "ties go to the lower index";
  EXPECT_EQ(v[1][1], 5.0F);
  EXPECT_NEAR(v[1][2], 0.5, 1e-6);
}

TEST(FarSurface, PlatingOnUrbanWorldsCratersOnMoonsAndPlainElsewhere) {
  const std::vector<std::array<double, 3>> points = {{100, 100, 2},   {333, 1234, 10}, {-500, 77, 20},
                                                     {2000, -900, 35}, {51, 849, 60}, {4321, 8765, 1}};
  std::string cases = "const POINTS = array<vec3<f32>, 6>(";
  for (size_t i = 0; i < points.size(); ++i)
    cases += std::string(i ? ", " : "") + "vec3<f32>(" + number(points[i][0]) + ", " + number(points[i][1]) + ", " +
             number(points[i][2]) + ")";
  cases += R"();
fn case_value(i: u32) -> vec4<f32> {
  var p = POINTS;
  let q = p[i % 6u];
  let dx = vec2<f32>(q.z, 0.0);
  let dy = vec2<f32>(0.0, q.z * 0.5);
  let s = far_surface(q.xy, dx, dy);
  if (i >= 6u) {
    let c = far_craters(q.xy, dx, dy);
    return vec4<f32>(s.shade - c.shade, length(s.slope - c.slope), c.shade, length(c.slope));
  }
  return vec4<f32>(s.shade, s.slope, 0.0);
}
)";
  const auto urban = harness().run(world_of("Urban Metal"), Frame{}, cases, 6);
  for (size_t i = 0; i < points.size(); ++i) {
    const auto e = far_plating(points[i][0], points[i][1], points[i][2]);
    EXPECT_NEAR(urban[i][0], e[0], 1e-4) << "point " << i;
    EXPECT_NEAR(urban[i][1], e[1], 1e-3) << "point " << i;
    EXPECT_NEAR(urban[i][2], e[2], 1e-3) << "point " << i;
  }
  const auto moon = harness().run(world_of("Lunar Moon"), Frame{}, cases, 12);
  bool any_relief = false;
  for (size_t i = 6; i < 12; ++i) {
    EXPECT_EQ(moon[i][0], 0.0F) << "the moon's far surface is its craters";
    EXPECT_EQ(moon[i][1], 0.0F);
    any_relief |= moon[i][3] > 0.0F || std::abs(moon[i][2] - 1.0F) > 1e-4F;
  }
  EXPECT_TRUE(any_relief) << "the craters show";
  const auto desert = harness().run(world_of("Desert Dunes"), Frame{}, cases, 6);
  for (const Rgba& d : desert) EXPECT_EQ(d, (Rgba{1, 0, 0, 0}));
}

TEST(MacroGround, WithTheMacroSwitchOffTheColourIsKept) {
  const std::string cases = R"(
fn case_value(i: u32) -> vec4<f32> {
  let c = vec3<f32>(0.2, 0.35, 0.1) * (1.0 + f32(i) * 0.3);
  let xz = vec2<f32>(37.0, 91.0) * f32(i + 1u);
  return vec4<f32>(macro_ground(c, xz, 0.5 + f32(i), 0.0) - c, 0.0);
}
)";
  for (const char* world : {"Green Planet", "Lava", "Acid", "Urban Metal"}) {
    const auto off = harness().run(world_of(world, {.macro = false}), Frame{}, cases, 4);
    for (const Rgba& o : off) EXPECT_EQ(o, (Rgba{0, 0, 0, 0})) << world;
    const auto on = harness().run(world_of(world), Frame{}, cases, 4);
    float moved = 0;
    for (const Rgba& o : on) moved = std::max({moved, std::abs(o[0]), std::abs(o[1]), std::abs(o[2])});
    EXPECT_GT(moved, 1e-3F) << world << ": the broad look shows with the switch on";
  }
}

// ---- Walls, pulses and the height ramp ----

TEST(Walls, MeasuresOfFacesSeenByTheClassicCamera) {
  struct Case {
    std::array<double, 2> gradient;
    double painted, wall, steep;
  };
  const Case cases[] = {
      {{0, 1}, 0.3536, 0.3800, 0}, {{0, -1}, 1.0607, 0, 0}, {{4, 0}, 0.2425, 1, 1}, {{0, 0}, 1, 0, 0}, {{0, 4}, -0.2425, 1, 1}};
  std::string text = "const GRADIENTS = array<vec2<f32>, 5>(";
  for (size_t i = 0; i < std::size(cases); ++i)
    text += std::string(i ? ", " : "") + "vec2<f32>(" + number(cases[i].gradient[0]) + ", " + number(cases[i].gradient[1]) + ")";
  text += R"();
fn case_value(i: u32) -> vec4<f32> {
  var g = GRADIENTS;
  let w = wall_measures(g[i], 1.0);
  return vec4<f32>(w.painted, w.wall, w.steep, w.rise);
}
)";
  const auto v = harness().run(world_of(""), Frame{}, text, uint32_t(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_NEAR(v[i][0], cases[i].painted, 1e-3) << "case " << i;
    EXPECT_NEAR(v[i][1], cases[i].wall, 1e-3) << "case " << i;
    EXPECT_NEAR(v[i][2], cases[i].steep, 1e-4) << "case " << i;
    EXPECT_NEAR(v[i][3], 16 * std::hypot(cases[i].gradient[0], cases[i].gradient[1]), 1e-3) << "case " << i;
  }
}

TEST(Walls, PulseFilteredIsThePulseTrainAveragedOverThePixel) {
  const std::array<std::array<double, 4>, 6> cases = {{{0.3, 0, 0.05, 0.02}, {3.97, 0.8, 0.2, 0.3}, {-2.41, 0, 0.08, 0.7},
                                                       {10.5, 0.8, 0.2, 2.5}, {0.01, 0, 0.05, 0.02}, {5.9, 0.5, 0.5, 0.05}}};
  std::string text = "const CASES = array<vec4<f32>, 6>(";
  for (size_t i = 0; i < cases.size(); ++i)
    text += std::string(i ? ", " : "") + "vec4<f32>(" + number(cases[i][0]) + ", " + number(cases[i][1]) + ", " +
            number(cases[i][2]) + ", " + number(cases[i][3]) + ")";
  text += ");\nfn case_value(i: u32) -> vec4<f32> {\n  var c = CASES;\n  let k = c[i];\n"
          "  return vec4<f32>(pulse_filtered(k.x, k.y, k.z, k.w), 0.0, 0.0, 0.0);\n}\n";
  const auto v = harness().run(world_of(""), Frame{}, text, uint32_t(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto [x, a, b, w] = cases[i];
    const int steps = 200000;
    double inside = 0;
    for (int s = 0; s < steps; ++s) {
      const double p = x - w / 2 + w * (s + 0.5) / steps;
      const double f = p - std::floor(p);
      inside += (f >= a && f < a + b) ? 1 : 0;
    }
    EXPECT_NEAR(v[i][0], inside / steps, 2e-3) << "case " << i;
  }
}

TEST(HeightRamp, ContoursOnlyOverSlopesAndNeverAtZero) {
  // Sea at 40: lo = 8. lit grey 0.3.
  Frame frame{};
  frame.world = {0, 40, 256, 256};
  const std::string cases = R"(
fn case_value(i: u32) -> vec4<f32> {
  let lit = vec3<f32>(0.3);
  var y = array<f32, 4>(16.0, 0.0, 16.0, 16.0);
  var fw = array<f32, 4>(0.0, 0.5, 0.5, 0.5);
  var foot = array<f32, 4>(1.0, 1.0, 1.0, 1000.0);
  return vec4<f32>(height_ramp(lit, y[i], fw[i], foot[i]), 0.0);
}
)";
  const auto v = harness().run(world_of(""), frame, cases, 4);
  // The ramp without lines, ported: tt = (y - 8) / 200.
  const auto ramp_only = [](double y) {
    const double lo = 8, tt = std::clamp((y - lo) / 200, 0.0, 1.0);
    const double deep = 0.55 + 0.45 * std::clamp(y / lo, 0.0, 1.0);
    const Rgb a{0.05, 0.25, 0.55}, b{0.2, 0.6, 0.25}, c{0.75, 0.6, 0.25}, d{0.95, 0.95, 0.95};
    Rgb out{};
    for (int k = 0; k < 3; ++k) {
      const double low = a[k] + (b[k] - a[k]) * smoothstep(0, 0.35, tt);
      const double high = c[k] + (d[k] - c[k]) * smoothstep(0.65, 1, tt);
      const double ramp = deep * (low + (high - low) * smoothstep(0.3, 0.7, tt));
      out[k] = 0.3 + (ramp * 1.0 - 0.3) * 0.6;
    }
    return out;
  };
  const Rgb at16 = ramp_only(16), at0 = ramp_only(0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(v[0][k], at16[k], 1e-5) << "level ground at 16 draws no contour";
    EXPECT_NEAR(v[1][k], at0[k], 1e-5) << "no contour at height 0";
    EXPECT_NEAR(v[2][k], at16[k] + (0.02 - at16[k]) * 0.35, 1e-5) << "a slope crossing 16 draws a minor line";
    EXPECT_NEAR(v[3][k], at16[k], 1e-4) << "a slope gentle for its footprint draws none";
  }
}

// ---- The ground in the wind ----

TEST(GroundLife, HeadingsFieldsAndWhatWindAndRainAllow) {
  // Cases 0-15: a wind along heading k, three marks; 16: the fields with rain z 0; 17: with z 1;
  // 18: grass at footprint 24 over many points; 19: sand and snow in full rain.
  const std::string cases = R"(
fn case_value(i: u32) -> vec4<f32> {
  if (i < 16u) {
    var h = HEADINGS;
    var most = 0.0;
    var off = 0.0;
    for (var m = 0u; m < 3u; m = m + 1u) {
      let w = wind_heading(f32(m) * 0.5);
      most = max(most, w.turned);
      off = max(off, length(w.a - h[i]));
    }
    return vec4<f32>(most, off, 0.0, 0.0);
  }
  if (i < 18u) {
    var sum = 0.0;
    for (var k = 0u; k < 16u; k = k + 1u) {
      let f = life_fields(vec2<f32>(f32(k) * 97.0, f32(k) * 41.0));
      sum = sum + dot(f.a, vec4<f32>(1.0)) + dot(f.b, vec4<f32>(1.0));
    }
    return vec4<f32>(sum, 0.0, 0.0, 0.0);
  }
  var cover = 0.0;
  var moved = 0.0;
  for (var k = 0u; k < 64u; k = k + 1u) {
    let xz = vec2<f32>(f32(k % 8u) * 53.0, f32(k / 8u) * 71.0);
    let f = LifeFields(vec4<f32>(0.9, 0.9, 0.0, 0.5), vec4<f32>(0.9, 0.9, 0.9, 0.9));
    let h = wind_heading(0.5);
    if (i == 18u) {
      let g = grass_life(xz, f, 24.0, 1.0);
      cover = max(cover, g.cover);
      moved = max(moved, abs(g.shade - (1.0 + 0.012 * (smoothstep(0.25, 0.85, 0.9) - 0.5))));
    } else {
      cover = max(cover, max(sand_life(xz, h, f, 1.0, 1.0).cover, snow_life(xz, h, f, 1.0, 1.0).cover));
      moved = max(moved, abs(snow_life(xz, h, f, 1.0, 1.0).shade - 1.0));
    }
  }
  return vec4<f32>(cover, moved, 0.0, 0.0);
}
)";
  Frame frame{};
  frame.drift = {3.0F, 1.0F, 0, 0};
  frame.rain = {1.0F, 0, 0, 0};
  std::vector<Rgba> per_heading;
  for (uint32_t k = 0; k < 16; ++k) {
    const double angle = k * M_PI / 8;
    frame.wind = {float(0.7 * std::cos(angle)), float(0.7 * std::sin(angle)), 0, 0};
    const auto v = harness().run(world_of(""), frame, cases, 20);
    EXPECT_EQ(v[k][0], 0.0F) << "a wind along heading " << k << " has not turned";
    EXPECT_LT(v[k][1], 1e-5F) << "its strands lie along heading " << k;
    if (k == 0) per_heading = v;
  }
  EXPECT_EQ(per_heading[16][0], 0.0F) << "rain z 0: still ground";
  frame.rain = {1.0F, 0, 1.0F, 0};
  frame.wind = {0.7F, 0, 0, 0};
  const auto v = harness().run(world_of(""), frame, cases, 20);
  EXPECT_GT(v[17][0], 1.0F) << "rain z 1 moves the fields";
  EXPECT_EQ(v[18][0], 0.0F) << "no cat's paws at footprint 24";
  EXPECT_LT(v[18][1], 1e-6F) << "only the swell's shade is left";
  EXPECT_EQ(v[19][0], 0.0F) << "sand and snow cover nothing in full rain";
  EXPECT_EQ(v[19][1], 0.0F);
}

TEST(Rain, PuddlesOnlyOnLevelGround) {
  const std::string cases = R"(
fn case_value(i: u32) -> vec4<f32> {
  var most = vec2<f32>(0.0);
  let up = select(1.0, cos(radians(30.0)), i == 1u);
  for (var k = 0u; k < 64u; k = k + 1u) {
    let xz = vec2<f32>(f32(k % 8u) * 31.0, f32(k / 8u) * 17.0);
    most = max(most, rain_soak(xz, up, 1.0, 0.4, vec3<f32>(0.3, 0.25, 0.2)));
  }
  return vec4<f32>(most, 0.0, 0.0);
}
)";
  const auto v = harness().run(world_of(""), Frame{}, cases, 2);
  EXPECT_GT(v[0][0], 0.9F) << "a hollow in level ground pools";
  EXPECT_EQ(v[1][0], 0.0F) << "no puddle on a 30-degree slope";
  EXPECT_EQ(v[1][1], 0.0F);
}

// ---- Frames ----

float srgb_to_linear(uint8_t v) {
  const double c = v / 255.0;
  return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

struct FlatMap {
  testing::TerrainFixture fixture;
  std::unique_ptr<testing::TerrainScene> scene;
  std::array<float, 3> art{};

  explicit FlatMap(double height, int32_t sea = 0) {
    fixture = testing::make_terrain({.width = 64,
                                     .height = 64,
                                     .sea_level = sea,
                                     .ground = [height](uint32_t, uint32_t) { return height; },
                                     .textured = false});
    auto made = testing::TerrainScene::make(headless_gpu(), fixture);
    EXPECT_TRUE(made) << (made ? "" : made.error());
    if (made) scene = std::move(*made);
    const auto rgb = fixture.palette.colours[testing::plain_index(testing::TileKind::Grass)];
    for (size_t c = 0; c < 3; ++c) art[c] = srgb_to_linear(rgb[c]);
  }

  std::vector<Rgba> render(const camera::Camera& camera, const Frame& frame, bool reflection = false) {
    scene->set_frame(frame);
    const auto rect = camera.scene_bounds(false, std::nullopt, 255, 0);
    auto pixels = reflection ? scene->render_reflection(64, 64, rect) : scene->render(64, 64, rect);
    EXPECT_TRUE(pixels) << (pixels ? "" : pixels.error());
    return pixels ? *pixels : std::vector<Rgba>(64 * 64);
  }
};

TEST(GroundPixels, ClassicLightAndTheFadedEdge) {
  FlatMap map(60);
  ASSERT_TRUE(map.scene);
  const auto camera = testing::classic_camera(64, 64, {512, 60, 60}, 0.5F);
  Frame frame = testing::terrain_frame(camera);
  frame.sun_dir = {0.6F, 0.8F, 0.0F, 1.5F};
  frame.daylight = {0.9F, 0.8F, 0.7F, 0};
  frame.night = {0.05F, 0.04F, 0.03F, 0};
  const auto pixels = map.render(camera, frame);
  const auto at = [&](float x, float z) {
    const auto screen = camera.to_screen({x, 60.0F, z});
    EXPECT_TRUE(screen);
    return pixels[size_t(screen->y) * 64 + size_t(screen->x)];
  };
  // Art pixels (x, z - 30): well inside the picture at z 100, outside it north of z 28.
  const Rgba lit = at(512, 100);
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_NEAR(lit[c], map.art[c] * (1.5F * frame.daylight[c] + frame.night[c]), 2e-3) << "albedo x (sun x day + night)";
    EXPECT_NEAR(at(512, 8)[c], 0.08F * frame.fog[c], 1e-5) << "outside the picture: 0.08 x the fog";
  }
}

TEST(GroundPixels, CausticsUnderShallowWaterOnly) {
  // The same bed drawn with the water on and off: the difference is the caustics' light.
  const auto camera = testing::classic_camera(64, 64, {512, 60, 512}, 4.0F);
  const auto run = [&](int32_t sea) {
    FlatMap map(60, sea);
    EXPECT_TRUE(map.scene);
    Frame frame = testing::terrain_frame(camera);
    frame.world = {3.0F, float(sea), 1024, 1024};
    const auto dry = map.render(camera, frame);
    frame.water = {0, 0, 0, 1};
    frame.water_extra = {1, 0, 0, 0};
    const auto wet = map.render(camera, frame);
    float most = 0;
    for (size_t k = 0; k < wet.size(); ++k) {
      for (size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(wet[k][c] - dry[k][c]) / std::max(dry[k][c], 1e-4F));
    }
    return most;
  };
  EXPECT_LT(run(90), 2e-3F) << "30 units down: no caustics";
  EXPECT_GT(run(62), 0.05F) << "2 units down the caustics light the bed";
}

TEST(GroundPixels, TheReflectionDiscardsWhatTheWaterHidesAndSkipsTheFinish) {
  // The west quarter under a sea at 50, the rest land at 120; one chunk holds both.
  testing::TerrainFixture fixture = testing::make_terrain(
      {.width = 64, .height = 64, .sea_level = 50, .ground = [](uint32_t x, uint32_t) { return x < 16 ? 20.0 : 120.0; }});
  auto scene = testing::TerrainScene::make(headless_gpu(), fixture);
  ASSERT_TRUE(scene) << scene.error();
  const auto camera = testing::horizon_camera(64, 64, {256, 80, 512}, 0.9F, 0.9F, 260.0F);
  const auto rect = camera.scene_bounds(false, std::nullopt, 255, 0);
  Frame plain = testing::terrain_frame(camera);
  plain.world = {0, 50, 1024, 1024};
  plain.ao = {0, 0, 0, 1};  // the engine's own style
  Frame fine = plain;
  fine.detail = {1, 0, 0, 0};
  const auto draw = [&](const Frame& frame, bool reflection) {
    (*scene)->set_frame(frame);
    auto pixels = reflection ? (*scene)->render_reflection(64, 64, rect) : (*scene)->render(64, 64, rect);
    EXPECT_TRUE(pixels) << (pixels ? "" : pixels.error());
    return pixels ? *pixels : std::vector<Rgba>(64 * 64);
  };
  const auto mirror_plain = draw(plain, true);
  const auto mirror_fine = draw(fine, true);
  size_t drawn = 0, hidden = 0;
  for (size_t k = 0; k < mirror_plain.size(); ++k) {
    ASSERT_EQ(mirror_plain[k], mirror_fine[k]) << "pixel " << k << ": the reflection has no finish";
    drawn += mirror_plain[k][3] > 0 ? 1 : 0;
  }
  const auto main_plain = draw(plain, false);
  const auto main_fine = draw(fine, false);
  size_t changed = 0;
  for (size_t k = 0; k < main_plain.size(); ++k) {
    if (main_plain[k][3] > 0 && mirror_plain[k][3] == 0) {
      // Ground the main pass draws that the reflection left out.
      hidden += 1;
    }
    changed += main_plain[k] != main_fine[k] ? 1 : 0;
  }
  EXPECT_GT(drawn, 0U) << "land above the sea is reflected";
  EXPECT_GT(hidden, 0U) << "ground under the sea is discarded";
  EXPECT_GT(changed, 0U) << "the main pass does show the finish";
}

}  // namespace
}  // namespace zarn_render::terrain
