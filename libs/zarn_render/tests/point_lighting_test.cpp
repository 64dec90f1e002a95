// The point-light functions of common.wgsl on the software device, over grids built by the CPU side,
// against the falloff and diffuse formulas computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "zarn_render/lights.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render {
namespace {

using testing::FrameInputs;
using testing::headless_gpu;
using testing::Rgba;

std::vector<Rgba> evaluate(const FrameInputs& inputs, const std::string& cases, uint32_t count) {
  auto values = testing::evaluate_cases(headless_gpu(), inputs, cases, count);
  EXPECT_TRUE(values) << values.error();
  return values ? *values : std::vector<Rgba>(count);
}

FrameInputs inputs_of(const lights::LightGrid& grid) {
  FrameInputs inputs;
  inputs.frame.light_grid_origin = grid.origin_field();
  inputs.frame.light_grid_dims = grid.dims_field();
  inputs.point_lights = grid.lights;
  inputs.light_grid = grid.grid;
  return inputs;
}

std::string vec3_text(glm::vec3 v) {
  return "vec3<f32>(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

double falloff(double x2) {
  if (x2 >= 1) return 0;
  const double w = 1 - x2;
  return w * w / (1 + 6 * x2);
}

// A grid of 8 x 8 cells of 32 units from the origin, all listing the one light; the cell found at a
// point is (first, count) of its header; outside the grid, on its far edge or with no lights, none.
TEST(WgslPointLights, CellLookupInsideOutsideAndOnTheFarEdge) {
  const lights::PointLight light{{128, 20, 128}, {1, 1, 1}, 1000, true};
  const lights::LightGrid grid = lights::LightGrid::build(std::span(&light, 1), {0, 0, 256, 256});
  ASSERT_EQ(grid.dims, (std::array<uint32_t, 2>{8, 8}));
  ASSERT_EQ(grid.cell, 32.0F);
  struct Case {
    glm::vec2 xz;
    int cell;  // index of the header, -1 for none
  };
  const Case cases[] = {
      {{0, 0}, 0},      {{31.9F, 0}, 0},  {{32, 0}, 1},    {{40, 70}, 17},  {{255.9F, 255.9F}, 63},
      {{256, 100}, -1}, {{100, 256}, -1}, {{-0.1F, 5}, -1}, {{5, -0.1F}, -1}, {{1e6F, 5}, -1},
  };
  std::string text = "const POINTS = array<vec2<f32>, " + std::to_string(std::size(cases)) + ">(";
  for (const Case& c : cases) text += "vec2<f32>(" + std::to_string(c.xz.x) + ", " + std::to_string(c.xz.y) + "), ";
  text += R"();
fn case_value(index: u32) -> vec4<f32> {
  return vec4<f32>(vec2<f32>(light_cell(POINTS[index])), 0.0, 0.0);
}
)";
  FrameInputs inputs = inputs_of(grid);
  const auto values = evaluate(inputs, text, std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(::testing::Message() << "at " << cases[i].xz.x << ", " << cases[i].xz.y);
    const uint32_t word = cases[i].cell < 0 ? 0 : grid.grid[static_cast<size_t>(cases[i].cell)];
    EXPECT_EQ(values[i][0], static_cast<float>(word & 0xFFFFU));
    EXPECT_EQ(values[i][1], static_cast<float>(word >> 16U));
  }
  // The uniform's light count 0: nothing anywhere, whatever the buffers hold.
  inputs.frame.light_grid_dims[2] = 0;
  for (const Rgba& v : evaluate(inputs, text, std::size(cases))) EXPECT_EQ(v[1], 0.0F);
}

TEST(WgslPointLights, FalloffIsZeroWithZeroSlopeAtTheRadius) {
  const float x2s[] = {0.0F, 0.1F, 0.25F, 0.5F, 0.9F, 0.999F, 1.0F, 1.5F};
  std::string text = "const X2 = array<f32, 8>(";
  for (const float x2 : x2s) text += std::to_string(x2) + ", ";
  text += R"();
fn case_value(index: u32) -> vec4<f32> {
  return vec4<f32>(light_falloff(X2[index]), light_falloff(1.0 - 1e-3), 0.0, 0.0);
}
)";
  const auto values = evaluate({}, text, 8);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(values[i][0], falloff(x2s[i]), 1e-6) << "x² " << x2s[i];
  EXPECT_EQ(values[0][0], 1.0F);
  // The slope just inside the radius: (f(1 - h) - f(1)) / h is about h / 7.
  EXPECT_LT(values[0][1] / 1e-3F, 2e-4F);
}

// Two lights at known places around a point at the origin: the diffuse term by normal, with the wrap,
// without a normal, and the specular term.
TEST(WgslPointLights, DiffuseWrapsAndSumsAndSpecularFollowsTheHalfway) {
  const glm::vec3 colour_a{0.8F, 0.4F, 0.2F};
  const glm::vec3 colour_b{0.1F, 0.3F, 0.9F};
  // a: 60 units east at the point's height (N.L = 0 for an upward normal), radius 100: x² = 0.36.
  // b: 30 units above, radius 60: x² = 0.25.
  const lights::PointLight lit[] = {{{60, 0, 0}, colour_a, 100, false}, {{0, 30, 0}, colour_b, 60, true}};
  const lights::LightGrid grid = lights::LightGrid::build(lit, {-200, -200, 200, 200});
  ASSERT_EQ(grid.lights.size(), 2U);
  struct Case {
    const char* name;
    glm::vec3 n;
    glm::vec3 v;
    float shininess;
  };
  const Case cases[] = {
      {"upward normal", {0, 1, 0}, {0, 0, 0}, 0},
      {"long upward normal", {0, 3, 0}, {0, 0, 0}, 0},
      {"normal facing away from a", {-1, 0, 0}, {0, 0, 0}, 0},
      {"no normal, |n|² = 0.25", {0, 0.5F, 0}, {0, 0, 0}, 0},
      {"short normal, |n|² = 0.36", {0, 0.6F, 0}, {0, 0, 0}, 0},
      {"zero normal", {0, 0, 0}, {0, 0, 0}, 0},
      {"specular", {0, 1, 0}, glm::normalize(glm::vec3{-0.3F, 1, 0.2F}), 8},
  };
  std::string text = "const N = array<vec3<f32>, 7>(";
  for (const Case& c : cases) text += vec3_text(c.n) + ", ";
  text += ");\nconst V = array<vec3<f32>, 7>(";
  for (const Case& c : cases) text += vec3_text(c.v) + ", ";
  text += ");\nconst S = array<f32, 7>(";
  for (const Case& c : cases) text += std::to_string(c.shininess) + ", ";
  text += R"();
fn case_value(index: u32) -> vec4<f32> {
  let lit = point_lights_eval(vec3<f32>(0.0), N[index], V[index], S[index]);
  return vec4<f32>(lit.diffuse.r, lit.diffuse.b, lit.specular.g, point_lighting(vec3<f32>(0.0), N[index]).r);
}
)";
  const auto values = evaluate(inputs_of(grid), text, 7);
  const glm::vec3 to_a{1, 0, 0};
  const glm::vec3 to_b{0, 1, 0};
  for (size_t i = 0; i < 7; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const bool has_normal = glm::dot(c.n, c.n) > 0.25F;
    const glm::vec3 n = has_normal ? glm::normalize(c.n) : glm::vec3{0};
    const auto wrap = [&](glm::vec3 l) { return has_normal ? std::clamp(0.65 * glm::dot(n, l) + 0.35, 0.0, 1.0) : 1.0; };
    const double a = falloff(0.36) * wrap(to_a);
    const double b = falloff(0.25) * wrap(to_b);
    EXPECT_NEAR(values[i][0], colour_a.r * a + colour_b.r * b, 1e-5);
    EXPECT_NEAR(values[i][1], colour_a.b * a + colour_b.b * b, 1e-5);
    EXPECT_EQ(values[i][3], values[i][0]) << "point_lighting is the diffuse term";
    double specular = 0;
    if (c.shininess > 0) {
      for (const auto& [l, colour, x2] : {std::tuple{to_a, colour_a, 0.36}, std::tuple{to_b, colour_b, 0.25}}) {
        const glm::vec3 h = glm::normalize(l + c.v);
        specular += colour.g * falloff(x2) * std::pow(std::max(glm::dot(n, h), 0.0F), c.shininess) *
                    std::clamp(4.0 * glm::dot(n, l), 0.0, 1.0);
      }
    }
    EXPECT_NEAR(values[i][2], specular, 1e-5);
  }
  // The wrap at N.L = 0 is 0.35 of the radiance, in the first case's red.
  EXPECT_NEAR(values[0][0] - colour_b.r * falloff(0.25), colour_a.r * falloff(0.36) * 0.35, 1e-5);
}

// One light 40 units over a flat plane seen from straight above, 64 x 64 pixels over 256 x 256 world
// units, through the grid and an 8-bit target: colour × w² / (1 + 6 x²) × wrap at every pixel.
TEST(WgslPointLights, OneLightOverAFlatPlane) {
  constexpr uint32_t kSide = 64;
  constexpr float kWorld = 256;
  const lights::PointLight light{{120, 40, 136}, {0.9F, 0.6F, 0.3F}, 150, false};
  const lights::LightGrid grid = lights::LightGrid::build(std::span(&light, 1), {0, 0, kWorld, kWorld});
  const gpu::Gpu& gpu = headless_gpu();
  auto pass = testing::FramePass::make(gpu, false, R"(
@fragment
fn fs_plane(in: VsOut) -> @location(0) vec4<f32> {
  let p = vec3<f32>(in.uv.x * 256.0, 0.0, in.uv.y * 256.0);
  return vec4<f32>(point_lighting(p, vec3<f32>(0.0, 1.0, 0.0)), 1.0);
}
)",
                                       "fs_plane", WGPUTextureFormat_RGBA8Unorm);
  ASSERT_TRUE(pass) << pass.error();
  pass->set_inputs(inputs_of(grid));
  const testing::Target target = testing::make_target(gpu, kSide, kSide, WGPUTextureFormat_RGBA8Unorm);
  const auto encoder = testing::make_encoder(gpu, "point light plane");
  pass->encode(encoder, target.view);
  PendingReadback pending = encode_readback(gpu.device(), encoder, target.texture);
  testing::submit(gpu, encoder);
  const auto picture = finish_readback(gpu, std::move(pending));
  ASSERT_TRUE(picture);
  int lit_pixels = 0;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const glm::vec3 p{(x + 0.5) / kSide * kWorld, 0, (y + 0.5) / kSide * kWorld};
      const glm::vec3 to_light = light.position - p;
      const double x2 = glm::dot(to_light, to_light) / (light.radius * light.radius);
      const double wrap = std::clamp(0.65 * glm::normalize(to_light).y + 0.35, 0.0, 1.0);
      const double share = falloff(x2) * wrap;
      lit_pixels += share > 0 ? 1 : 0;
      for (int k = 0; k < 3; ++k) {
        const double expected = std::min(light.colour[k] * share, 1.0) * 255;
        ASSERT_NEAR(picture->rgba[(y * kSide + x) * 4 + static_cast<uint32_t>(k)], expected, 2.0)
            << "pixel " << x << ", " << y << " channel " << k;
      }
    }
  }
  EXPECT_GT(lit_pixels, 1000);
  EXPECT_LT(lit_pixels, static_cast<int>(kSide * kSide)) << "the corners lie beyond the radius";
}

}  // namespace
}  // namespace zarn_render
