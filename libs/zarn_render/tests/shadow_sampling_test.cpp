// Sampling the sun's shadow map on the software device: boxes drawn into a 4096 x 4096 map fitted
// by the CPU side, and common.wgsl's shadow_factor at ground points against the test's own
// projection of the boxes along the light.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "zarn_render/shadow.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/lit_scene.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render {
namespace {

using testing::Box;
using testing::FrameInputs;
using testing::headless_gpu;
using testing::Rgba;

constexpr float kUp = 1.5F;  // how far shadow_factor lifts a point along its normal

// Ground points (y = 0, normal up) on a lattice: origin + (i mod columns) × across + (i / columns) × down.
struct Lattice {
  glm::vec3 origin{0.0F};
  glm::vec3 across{0.0F};
  glm::vec3 down{0.0F};
  uint32_t columns = 1;
  uint32_t count = 1;

  glm::vec3 at(uint32_t i) const {
    return origin + across * static_cast<float>(i % columns) + down * static_cast<float>(i / columns);
  }
};

std::string vec3_text(glm::vec3 v) {
  return "vec3<f32>(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// shadow_factor at every lattice point, and the single comparison sample at the point.
std::vector<Rgba> shadow_at(const FrameInputs& inputs, const Lattice& lattice) {
  const std::string text = "const ORIGIN = " + vec3_text(lattice.origin) + ";\nconst ACROSS = " +
                           vec3_text(lattice.across) + ";\nconst DOWN = " + vec3_text(lattice.down) +
                           ";\nconst COLUMNS: u32 = " + std::to_string(lattice.columns) + R"(u;
fn case_value(index: u32) -> vec4<f32> {
  let p = ORIGIN + ACROSS * f32(index % COLUMNS) + DOWN * f32(index / COLUMNS);
  let n = vec3<f32>(0.0, 1.0, 0.0);
  let clip = frame.shadow_view_proj * vec4<f32>(p + 1.5 * n, 1.0);
  let uv = vec2<f32>(clip.x * 0.5 + 0.5, 0.5 - clip.y * 0.5);
  let own = textureSampleCompareLevel(shadow_map, shadow_sampler, uv, clip.z - shadow_bias());
  return vec4<f32>(shadow_factor(p, n), own, 0.0, 0.0);
}
)";
  auto values = testing::evaluate_cases(headless_gpu(), inputs, text, lattice.count);
  EXPECT_TRUE(values) << values.error();
  return values ? *values : std::vector<Rgba>(lattice.count);
}

struct ShadowFixture {
  shadow::ShadowState state;
  util::Target map;
};

ShadowFixture fitted(const camera::Camera& camera, glm::vec3 light, std::vector<Box> boxes) {
  ShadowFixture fixture;
  shadow::update_shadow_matrix(fixture.state, camera, light);
  auto map = testing::draw_shadow_map(headless_gpu(), fixture.state.matrix, boxes);
  EXPECT_TRUE(map) << map.error();
  if (map) fixture.map = std::move(*map);
  return fixture;
}

FrameInputs frame_of(const ShadowFixture& fixture, float strength, float penumbra) {
  FrameInputs inputs;
  inputs.frame.shadow_view_proj = testing::to_mat4(fixture.state.matrix);
  inputs.frame.screen = {64, 64, 1, strength};
  inputs.frame.shadow_soft = {penumbra, shadow::kBlockerSearch, fixture.state.depth_span, fixture.state.texel_size};
  inputs.shadow_map = fixture.map.view();
  return inputs;
}

camera::Camera camera_over(glm::vec3 target) {
  camera::Camera camera = camera::Camera::first({640, 360});
  camera.target = target;
  camera.zoom = 1.0F;
  camera.pitch = 0.9F;
  return camera;
}

// Where the ray from p along `light` first meets the box grown by `grow` on every side (a negative
// `grow` shrinks it), or a negative number when it misses.
float ray_meets(glm::vec3 p, glm::vec3 light, const Box& box, float grow) {
  const glm::vec3 lo = box.lo - glm::vec3{grow};
  const glm::vec3 hi = box.hi + glm::vec3{grow};
  float near = 0.0F;
  float far = 1e30F;
  for (int axis = 0; axis < 3; ++axis) {
    if (std::abs(light[axis]) < 1e-9F) {
      if (p[axis] < lo[axis] || p[axis] > hi[axis]) return -1.0F;
      continue;
    }
    float t0 = (lo[axis] - p[axis]) / light[axis];
    float t1 = (hi[axis] - p[axis]) / light[axis];
    if (t0 > t1) std::swap(t0, t1);
    near = std::max(near, t0);
    far = std::min(far, t1);
  }
  return near <= far ? near : -1.0F;
}

// Boxes in the sun at 40 degrees over a ground that is drawn into the map too: the plain and the soft
// filter give 0 where the box's projection along the light surely falls and 1 where it surely does
// not (2.5 texels from its edges; feet within the bias are left out), and the soft filter equals the
// point's own sample wherever no caster lies within its search disc.
TEST(ShadowSampling, BoxesShadowTheGroundWhereTheirProjectionFalls) {
  const float elevation = 0.6981317F;
  const glm::vec3 light{0.6F * std::cos(elevation), std::sin(elevation), -0.8F * std::cos(elevation)};
  const std::vector<Box> boxes = {{{900, 0, 950}, {960, 80, 1010}},
                                  {{1050, 0, 1000}, {1070, 150, 1020}},
                                  {{980, 0, 1080}, {1100, 30, 1120}}};
  std::vector<Box> casters = boxes;
  casters.push_back({{-10000, -20, -10000}, {10000, 0, 10000}});
  const ShadowFixture fixture = fitted(camera_over({1000, 0, 1000}), light, casters);
  const float texel = fixture.state.texel_size;
  ASSERT_GT(texel, 0.1F);
  ASSERT_LT(texel, 2.0F);
  const float bias_units = 9.6F / std::max(fixture.state.depth_span, 6400.0F) * fixture.state.depth_span;

  const Lattice lattice{{800, 0, 820}, {4.5F, 0, 0}, {0, 0, 4.5F}, 100, 100 * 80};
  const std::vector<Rgba> plain = shadow_at(frame_of(fixture, 1, 0), lattice);
  const std::vector<Rgba> soft = shadow_at(frame_of(fixture, 1, 0.05F), lattice);
  int shadowed = 0;
  int lit = 0;
  int soft_checked = 0;
  for (uint32_t i = 0; i < lattice.count; ++i) {
    const glm::vec3 p = lattice.at(i) + glm::vec3{0, kUp, 0};
    const auto meets = [&](float grow, float beyond) {
      return std::ranges::any_of(boxes, [&](const Box& box) { return ray_meets(p, light, box, grow) > beyond; });
    };
    const float edge = 2.5F * texel;
    const float search = (shadow::kBlockerSearch + 2.0F) * texel;
    SCOPED_TRACE(::testing::Message() << "at " << p.x << ", " << p.z);
    if (meets(-edge, bias_units + 2 * edge)) {
      ++shadowed;
      ASSERT_EQ(plain[i][0], 0.0F);
      if (meets(-search, bias_units + 2 * search)) {
        ASSERT_EQ(soft[i][0], 0.0F);
        ASSERT_EQ(soft[i][0], soft[i][1]) << "the own sample";
        ++soft_checked;
      }
    } else if (!meets(edge, -1.0F)) {
      ++lit;
      ASSERT_EQ(plain[i][0], 1.0F);
      if (!meets(search, -1.0F)) {
        ASSERT_EQ(soft[i][0], 1.0F);
        ASSERT_EQ(soft[i][0], soft[i][1]) << "the own sample";
        ++soft_checked;
      }
    }
  }
  EXPECT_GT(shadowed, 300);
  EXPECT_GT(lit, 4000);
  EXPECT_GT(soft_checked, 3000);
}

// The light straight down and a roof over the whole map: under it the shadow strength fades out over
// the map's outer tenth; beyond the map, and with the strength 0 anywhere, the relief's light alone.
TEST(ShadowSampling, OutsideTheMapOnlyTheReliefAndTheOuterTenthFades) {
  const glm::vec3 target{2048, 0, 2048};
  const ShadowFixture fixture = fitted(camera_over(target), {0, 1, 0}, {{{-5000, 300, -5000}, {9000, 320, 9000}}});
  const float e = fixture.state.half_extent;
  ASSERT_LT(e, 2000.0F) << "the map's square lies inside the relief's 4096 x 4096";
  // Points eastward from the square's centre to 1.1 half extents.
  const glm::vec3 centre = glm::vec3(glm::inverse(fixture.state.matrix) * glm::vec4(0, 0, 0.5F, 1));
  const Lattice line{{centre.x, 0, centre.z}, {1.1F * e / 199, 0, 0}, {0, 0, 0}, 200, 200};

  struct Case {
    const char* name;
    float strength;
    float relief;  // the relief's light at every point (1 = no relief shadow)
  };
  const Case cases[] = {{"full strength", 1, 1}, {"half strength", 0.5F, 1}, {"with relief", 1, 0.4F},
                        {"strength 0", 0, 0.4F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameInputs inputs = frame_of(fixture, c.strength, 0);
    // The relief: one ground texel at height 0 whose light clears 255 units up: every point on the
    // ground lies fully in its shadow, which the strength turns into 1 - strength.
    inputs.frame.terrain_shadow = {1.0F - c.relief, 1.0F / 4096, 1.0F / 4096, 0};
    inputs.ground.rgba = {0, 255, 0, 255};
    const std::vector<Rgba> values = shadow_at(inputs, line);
    int faded = 0;
    for (uint32_t i = 0; i < line.count; ++i) {
      const glm::vec3 p = line.at(i);
      const glm::vec4 clip = fixture.state.matrix * glm::vec4(p + glm::vec3{0, kUp, 0}, 1.0F);
      const float out = std::max(std::abs(clip.x), std::abs(clip.y));
      double expected = c.relief;
      if (c.strength > 0 && out <= 0.999F) {
        const double t = std::clamp((out - 0.9) / 0.1, 0.0, 1.0);
        const double keep = 1 - t * t * (3 - 2 * t);
        expected = std::min(1 - c.strength * keep, static_cast<double>(c.relief));
        faded += keep > 0.05 && keep < 0.95 ? 1 : 0;
      }
      if (out > 0.999F && out < 1.001F) continue;
      EXPECT_NEAR(values[i][0], expected, 2e-3) << "clip " << out;
    }
    if (c.strength > 0) {
      EXPECT_GT(faded, 5);
    }
  }
}

// The comparison filters over a map whose columns hold the roof's depth up to the roof's edge and the
// cleared 1 beyond, so every value depends on the column alone: the plain 3 x 3 filter and the soft
// filter computed here as the shaders should, with linear comparison filtering.
struct HalfPlaneMap {
  std::vector<float> depth;  // per texel column

  // One comparison sample, bilinear along u (the rows are all alike).
  double compare(double u, double reference) const {
    const double t = u * static_cast<double>(depth.size()) - 0.5;
    const double i0 = std::floor(t);
    const double f = t - i0;
    const auto at = [&](double i) {
      const auto column = static_cast<size_t>(std::clamp(i, 0.0, static_cast<double>(depth.size() - 1)));
      return reference <= depth[column] ? 1.0 : 0.0;
    };
    return (1 - f) * at(i0) + f * at(i0 + 1);
  }
  float raw(double u) const {
    const auto column = static_cast<size_t>(std::min(std::clamp(u, 0.0, 1.0) * static_cast<double>(depth.size()),
                                                     static_cast<double>(depth.size() - 1)));
    return depth[column];
  }
};

constexpr std::array<glm::vec2, 16> kDisc = {{{0.177F, 0.000F}, {-0.226F, 0.207F}, {0.035F, -0.394F}, {0.285F, 0.371F},
                                               {-0.522F, -0.092F}, {0.495F, -0.315F}, {-0.165F, 0.616F}, {-0.316F, -0.608F},
                                               {0.685F, 0.250F}, {-0.712F, 0.294F}, {0.343F, -0.734F}, {0.254F, 0.809F},
                                               {-0.765F, -0.443F}, {0.897F, -0.197F}, {-0.548F, 0.779F}, {-0.126F, -0.976F}}};

double filtered(const HalfPlaneMap& map, double u, double depth, double compare, const Vec4& soft) {
  const double texel = 1.0 / static_cast<double>(map.depth.size());
  if (soft[0] <= 0) {
    double sum = 0;
    for (int j = -1; j <= 1; ++j) {
      for (int i = -1; i <= 1; ++i) sum += map.compare(u + i * texel, compare);
    }
    return sum / 9;
  }
  const double own = map.compare(u, compare);
  int blockers = 0;
  double blocker_depth = 0;
  for (size_t k = 0; k < 16; k += 2) {
    const float d = map.raw(u + kDisc[k].x * soft[1] * texel);
    if (d < compare) {
      ++blockers;
      blocker_depth += d;
    }
  }
  if (blockers == 0 || blockers == 8) return own;
  const double radius = std::clamp((depth - blocker_depth / blockers) * soft[2] * soft[0] / std::max(soft[3], 0.001F), 1.0, 9.0);
  double sum = 0;
  for (const glm::vec2 o : kDisc) sum += map.compare(u + o.x * radius * texel, compare);
  return std::lerp(own, sum / 16, std::clamp(blockers / 2.0, 0.0, 1.0));
}

// A roof 100 units over the ground with the light straight down, and points across its edge a quarter
// texel apart: each filter matches the reference; a tiny penumbra factor keeps the soft filter's
// radius at 1 texel, a large one at 9, one between gives a radius between, and past the search disc every point takes its own sample.
TEST(ShadowSampling, TheFiltersAcrossAnEdgeAndTheSoftPenumbraSpansOneToNineTexels) {
  const glm::vec3 target{1000, 0, 1000};
  const float edge_x = 1000.0F;
  const float roof = 110.0F;
  const ShadowFixture fixture = fitted(camera_over(target), {0, 1, 0}, {{{0, 100, 0}, {edge_x, roof, 2000}}});
  const float texel = fixture.state.texel_size;
  const glm::mat4& m = fixture.state.matrix;
  // The map's columns: the roof's depth where the texel's centre lies over the roof.
  HalfPlaneMap map;
  const glm::mat4 inverse = glm::inverse(m);
  for (uint32_t i = 0; i < shadow::kShadowMapSize; ++i) {
    const float clip_x = 2.0F * (static_cast<float>(i) + 0.5F) / shadow::kShadowMapSize - 1.0F;
    const glm::vec4 world = inverse * glm::vec4(clip_x, 0, 0.5F, 1);
    const float roof_depth = (m * glm::vec4(world.x, roof, world.z, 1)).z;
    map.depth.push_back(world.x < edge_x ? roof_depth : 1.0F);
  }

  // 30 texels on either side of the edge; a bit off the texel grid along z.
  const Lattice line{{edge_x - 30 * texel, 0, 1000.3F}, {texel / 4, 0, 0}, {0, 0, 0}, 240, 240};
  const auto measure = [&](float penumbra) {
    const FrameInputs inputs = frame_of(fixture, 1, penumbra);
    const std::vector<Rgba> values = shadow_at(inputs, line);
    // The farthest distance from the edge, in texels, at which the value lies strictly between the two.
    float widest = 0;
    int astray = 0;
    for (uint32_t i = 0; i < line.count; ++i) {
      const float texels = (line.at(i).x - edge_x) / texel;
      const float v = values[i][0];
      const glm::vec4 clip = m * glm::vec4(line.at(i) + glm::vec3{0, kUp, 0}, 1);
      const double compare = clip.z - 9.6 / std::max(fixture.state.depth_span, 6400.0F);
      const double expected = filtered(map, clip.x * 0.5 + 0.5, clip.z, compare, inputs.frame.shadow_soft);
      // A search point right on a texel boundary may fall either way; few may differ.
      if (std::abs(v - expected) > 0.02) {
        ++astray;
        EXPECT_NEAR(v, expected, 0.3) << "at " << texels << " texels";
      }
      if (v > 0.02F && v < 0.98F) widest = std::max(widest, std::abs(texels));
      if (std::abs(texels) > 12) {
        EXPECT_EQ(v, texels < 0 ? 0.0F : 1.0F) << "past the search disc at " << texels;
        EXPECT_EQ(v, values[i][1]) << "the own sample at " << texels;
      }
    }
    EXPECT_LE(astray, 3) << "penumbra factor " << penumbra;
    return widest;
  };
  const float plain = measure(0);
  const float narrow = measure(1e-4F);
  // The roof 108.5 units over the lifted points: a radius of 5 texels.
  const float middle = measure(5.0F * texel / 108.5F);
  const float wide = measure(1.0F);
  EXPECT_GT(middle, narrow);
  EXPECT_LT(middle, wide);
  EXPECT_LE(plain, 2.5F);
  EXPECT_LE(narrow, 3.0F) << "a radius of 1 texel and the bilinear comparison";
  EXPECT_GE(wide, 6.0F) << "a radius of 9 texels";
  EXPECT_LE(wide, 11.0F);

  // The bias: about ten world units of depth (9.6 with the least depth span). Points without a normal
  // just under the roof's top are lit, farther under it shadowed.
  ASSERT_EQ(fixture.state.depth_span, 6400.0F);
  const auto values = testing::evaluate_cases(headless_gpu(), frame_of(fixture, 1, 0), R"(
fn case_value(index: u32) -> vec4<f32> {
  let below = array<f32, 4>(2.0, 8.5, 10.7, 20.0);
  return vec4<f32>(shadow_factor(vec3<f32>(600.0, 110.0 - below[index], 1000.0), vec3<f32>(0.0)));
}
)",
                                              4);
  ASSERT_TRUE(values) << values.error();
  EXPECT_EQ((*values)[0][0], 1.0F);
  EXPECT_EQ((*values)[1][0], 1.0F);
  EXPECT_EQ((*values)[2][0], 0.0F);
  EXPECT_EQ((*values)[3][0], 0.0F);
}

}  // namespace
}  // namespace zarn_render
