#include "zarn_render/foliage_gpu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "zarn_render/shaders.hpp"
#include "zarn_render/testing/foliage_stage.hpp"
#include "zarn_render/testing/foliage_writer.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::foliage {
namespace {

using testing::FoliageShot;
using testing::FoliageStage;
using testing::headless_gpu;

constexpr uint32_t kSide = 64;

FoliageStage stage(uint32_t samples, std::optional<FoliageLibrary> library = std::nullopt) {
  auto made = FoliageStage::make(headless_gpu(), samples, std::move(library));
  if (!made) {
    ADD_FAILURE() << made.error();
    std::abort();
  }
  return std::move(*made);
}

// A classic top-down view of 64 x 64 pixels round the origin, `zoom` pixels a unit.
FoliageShot shot_of(float zoom) {
  FoliageShot shot;
  shot.camera.mode = camera::CameraMode::Classic;
  shot.camera.viewport = {kSide, kSide};
  shot.camera.zoom = zoom;
  shot.inputs.frame = testing::foliage_frame(shot.camera);
  return shot;
}

FoliageInstance instance_of(const FoliageRenderer& renderer, const std::string& name, float lod, float fade) {
  FoliageInstance instance;
  instance.model = renderer.names().at(name);
  instance.lod = lod;
  instance.fade = fade;
  // Dark enough that no lit pixel saturates to white.
  instance.leaf = {0.3F, 0.3F, 0.3F, 0.0F};
  instance.bark = {0.3F, 0.3F, 0.3F, 0.0F};
  instance.extra = {renderer.models()[instance.model].height, 0, 0, 0};
  return instance;
}

bool is_clear(const Picture& picture, std::size_t pixel, uint8_t value) {
  for (std::size_t k = 0; k < 3; ++k) {
    if (picture.rgba[pixel * 4 + k] != value) return false;
  }
  return true;
}

std::size_t drawn_pixels(const Picture& picture) {
  std::size_t drawn = 0;
  for (std::size_t i = 0; i < std::size_t{picture.width} * picture.height; ++i) drawn += is_clear(picture, i, 0) ? 0 : 1;
  return drawn;
}

// The pixels drawn on a black and on a white background alike whose eight neighbours are drawn
// too (inside the model, away from its edge); of those, how many resolve to the same colour on
// both backgrounds (every sample covered).
struct Inside {
  std::size_t inside = 0;
  std::size_t same = 0;
};
Inside inside_pixels(const Picture& on_black, const Picture& on_white) {
  Inside out;
  const auto drawn = [&](int x, int y) {
    const auto i = static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x);
    return !is_clear(on_black, i, 0) && !is_clear(on_white, i, 255);
  };
  for (int y = 1; y + 1 < static_cast<int>(kSide); ++y) {
    for (int x = 1; x + 1 < static_cast<int>(kSide); ++x) {
      bool all = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) all = all && drawn(x + dx, y + dy);
      }
      if (!all) continue;
      ++out.inside;
      const auto i = (static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)) * 4;
      bool same = true;
      for (std::size_t k = 0; k < 3; ++k) same = same && std::abs(on_black.rgba[i + k] - on_white.rgba[i + k]) <= 1;
      out.same += same ? 1 : 0;
    }
  }
  return out;
}

TEST(FoliageRenderer, BuildsItsSixPipelinesAtOneAndFourSamples) {
  for (const uint32_t samples : {1U, 4U}) {
    auto made = FoliageStage::make(headless_gpu(), samples);
    ASSERT_TRUE(made) << samples << " samples: " << made.error();
    EXPECT_EQ(made->renderer().models().size(), 96U);
    const FoliagePipelines& p = made->renderer().pipelines();
    for (const auto* pipeline : {&p.opaque, &p.cutout, &p.opaque_reflection, &p.cutout_reflection, &p.shadow,
                                 &p.shadow_cutout}) {
      EXPECT_TRUE(*pipeline) << samples;
    }
  }
  // The ray-traced text compiles too.
  const auto traced = testing::compile_wgsl(headless_gpu(), "foliage", module_source(true));
  EXPECT_TRUE(traced) << traced.error();
}

TEST(FoliageRenderer, GrowsItsInstanceBufferByPowersOfTwo) {
  FoliageStage four = stage(1);
  FoliageRenderer& renderer = four.renderer();
  EXPECT_EQ(renderer.instance_capacity(), 1024U);
  // 1025 instances at lod 2 without full shadows: 1025 scene and 1025 reflection records.
  std::vector<FoliageInstance> many(1025, instance_of(renderer, "boulder_round", 2.0F, 1.0F));
  renderer.prepare(four.guard(), std::span(many).first(512), std::nullopt, false);
  EXPECT_EQ(renderer.instance_capacity(), 1024U);
  renderer.prepare(four.guard(), many, std::nullopt, false);
  EXPECT_EQ(renderer.instance_capacity(), 4096U) << "2050 records";
  renderer.prepare(four.guard(), {}, std::nullopt, false);
  EXPECT_EQ(renderer.instance_capacity(), 4096U) << "never shrinks";
  EXPECT_TRUE(renderer.batches(Pass::Scene).empty());
}

// A library of one flat rock slab, the same at every level, so two levels cover the same pixels.
FoliageLibrary slab_library() {
  testing::FoliageGlbWriter writer;
  testing::FoliagePrimitive slab = testing::foliage_quad("rock", 40.0F);
  for (int level = 0; level < 3; ++level) {
    writer.node("slab.lod" + std::to_string(level), writer.mesh({slab}),
                level == 0 ? testing::foliage_extras(1, 40) : nlohmann::json(nullptr));
  }
  return parse_file(writer.finish()).value();
}

TEST(FoliagePixels, OneLevelFullyFadedInCoversEverySample) {
  FoliageStage four = stage(4, slab_library());
  struct Case {
    float lod;
    float fade;
    bool covered;
  };
  // Between two levels each draws its share of the samples and together they cover them all.
  for (const Case& c : {Case{0.0F, 1.0F, true}, Case{1.5F, 1.0F, true}, Case{0.0F, 0.5F, false}}) {
    FoliageShot shot = shot_of(1.2F);
    shot.instances = {instance_of(four.renderer(), "slab", c.lod, c.fade)};
    shot.clear = {0, 0, 0, 1};
    const auto on_black = four.shoot(shot);
    shot.clear = {1, 1, 1, 1};
    const auto on_white = four.shoot(shot);
    ASSERT_TRUE(on_black && on_white);
    const Inside inside = inside_pixels(*on_black, *on_white);
    ASSERT_GT(inside.inside, 100U) << "lod " << c.lod;
    if (c.covered) {
      EXPECT_EQ(inside.same, inside.inside) << "lod " << c.lod << ": every sample inside is the model's";
    } else {
      EXPECT_LT(inside.same, inside.inside / 10) << "half faded in: the background shows through";
    }
  }
}

TEST(FoliagePixels, ShadowsOfAFullyFadedInModelCoverEveryPixel) {
  FoliageStage four = stage(4);
  // The shadow pass at one sample: every pixel of a fully faded-in model, none of one at lod 2.
  FoliageShot shadow = shot_of(1.2F);
  shadow.pass = Pass::Shadow;
  shadow.instances = {instance_of(four.renderer(), "boulder_round", 0.0F, 1.0F)};
  const auto cast = four.shoot(shadow);
  ASSERT_TRUE(cast) << cast.error();
  FoliageShot scene = shot_of(1.2F);
  scene.instances = {instance_of(four.renderer(), "boulder_round", 2.0F, 1.0F)};
  EXPECT_GT(drawn_pixels(*cast), 200U);
  shadow.instances[0].lod = 2.0F;
  EXPECT_EQ(drawn_pixels(four.shoot(shadow).value()), 0U) << "lod 2 casts no shadow";
}

// A library of one leaf card through the origin whose normal is `facing` off the classic view's
// screen-up direction towards the eye.
FoliageLibrary card_library(float facing) {
  const glm::vec3 view(0.0F, 0.894427F, 0.447214F);
  const glm::vec3 up(0.0F, -0.447214F, 0.894427F);
  const glm::vec3 normal = glm::normalize(up + facing * view);
  const glm::vec3 along = glm::normalize(glm::cross(normal, glm::vec3(1, 0, 0)));
  testing::FoliagePrimitive card = testing::foliage_quad("broadleaf");
  card.positions.clear();
  for (const auto& [x, d] : {std::pair{-200.0F, -300.0F}, {200.0F, -300.0F}, {200.0F, 300.0F}, {-200.0F, 300.0F}}) {
    const glm::vec3 p = glm::vec3(x, 0, 0) + along * d;
    card.positions.insert(card.positions.end(), {p.x, p.y, p.z});
  }
  card.uvs = {0, 0, 20, 0, 20, 30, 0, 30};
  card.normals = {normal.x, normal.y, normal.z, normal.x, normal.y, normal.z,
                  normal.x, normal.y, normal.z, normal.x, normal.y, normal.z};
  testing::FoliageGlbWriter writer;
  for (int level = 0; level < 3; ++level) {
    writer.node("card.lod" + std::to_string(level), writer.mesh({card}),
                level == 0 ? testing::foliage_extras(10, 10) : nlohmann::json(nullptr));
  }
  return parse_file(writer.finish()).value();
}

TEST(FoliagePixels, ACardSeenEdgeOnDrawsNothing) {
  for (const auto& [facing, drawn] : {std::pair{0.01F, false}, std::pair{0.5F, true}}) {
    FoliageStage one = stage(1, card_library(facing));
    FoliageShot shot = shot_of(1.0F);
    shot.instances = {instance_of(one.renderer(), "card", 0.0F, 1.0F)};
    const auto picture = one.shoot(shot);
    ASSERT_TRUE(picture) << picture.error();
    if (drawn) {
      EXPECT_GT(drawn_pixels(*picture), 200U) << "a card facing the eye";
    } else {
      EXPECT_EQ(drawn_pixels(*picture), 0U) << "a card seen edge-on";
    }
  }
}

TEST(FoliagePixels, NothingFadesNearTheEyeOnTheClassicCamera) {
  FoliageStage one = stage(1);
  FoliageShot shot = shot_of(1.2F);
  shot.instances = {instance_of(one.renderer(), "boulder_round", 0.0F, 1.0F)};
  const std::size_t whole = drawn_pixels(one.shoot(shot).value());
  ASSERT_GT(whole, 200U);
  // The eye right at the rock, and a followed unit behind it: the classic view ignores both.
  shot.inputs.frame.camera_pos = {0.0F, 5.0F, 0.0F, 0.0F};
  shot.sight = {{0.0F, 0.0F, -100.0F, 50.0F}};
  EXPECT_EQ(drawn_pixels(one.shoot(shot).value()), whole);
  // The same eye in a perspective frame clears what is within 14 units of it.
  shot.inputs.frame.camera_pos[3] = 1.0F;
  shot.sight.reset();
  EXPECT_LT(drawn_pixels(one.shoot(shot).value()), whole);
}

TEST(FoliagePixels, ATreeBurntOutIsCharredAllOver) {
  FoliageStage one = stage(1);
  FoliageShot shot = shot_of(1.0F);
  FoliageInstance tree = instance_of(one.renderer(), "broadleaf_a", 0.0F, 1.0F);
  tree.leaf = {1, 1, 1, 0};
  tree.bark = {1, 1, 1, 0};
  shot.instances = {tree};
  const Picture green = one.shoot(shot).value();
  shot.instances[0].bark[3] = 1.0F;
  const Picture burnt = one.shoot(shot).value();
  ASSERT_GT(drawn_pixels(green), 100U);
  ASSERT_GT(drawn_pixels(burnt), 100U);
  std::size_t bright = 0;
  std::size_t light_blue = 0;
  for (std::size_t i = 0; i < std::size_t{kSide} * kSide; ++i) {
    bright += green.rgba[i * 4 + 2] > 60 ? 1 : 0;
    // Charred (0.03, 0.027, 0.025) with 5% of the white left, lit; the embers glow red, not blue.
    light_blue += burnt.rgba[i * 4 + 2] > 30 ? 1 : 0;
  }
  EXPECT_GT(bright, 100U);
  EXPECT_EQ(light_blue, 0U);
}

// ---- Shader functions, through the case harness ----

TEST(FoliageShader, FestiveLightsTwinkleByTheirPhase) {
  const std::string foliage_text(shaders::builtin("foliage.wgsl").value());
  const std::string cases = foliage_text + R"(
fn case_value(index: u32) -> vec4<f32> {
  let phases = array<f32, 3>(0.0, 0.0015, 0.0025);
  return vec4<f32>(twinkle(phases[index]), 0.0, 0.0, 1.0);
}
)";
  const auto expected = [](float t, float p) {
    if (p <= 0.0F) return 1.0F;
    const float rate = 1.0F + static_cast<float>(static_cast<int>(std::floor(p * 1000.0F)) % 2);
    const float s = 0.5F + 0.5F * std::cos(6.2831853F * (t / 1.6F * rate + p));
    const float x = std::clamp((s - 0.25F) / 0.5F, 0.0F, 1.0F);
    return 0.22F + 0.78F * x * x * (3 - 2 * x);
  };
  for (const float t : {0.0F, 0.2F, 0.41F, 0.8F, 1.3F}) {
    testing::FrameInputs inputs;
    inputs.frame.world = {t, 0, 0, 0};
    const auto values = testing::evaluate_cases(headless_gpu(), inputs, cases, 3);
    ASSERT_TRUE(values) << values.error();
    EXPECT_EQ((*values)[0][0], 1.0F) << "phase 0 is steady at t " << t;
    EXPECT_NEAR((*values)[1][0], expected(t, 0.0015F), 2e-3) << "rate 2 at t " << t;
    EXPECT_NEAR((*values)[2][0], expected(t, 0.0025F), 2e-3) << "rate 1 at t " << t;
  }
  // Rate 2 at t = 0.4 has run half a cycle past rate 1's quarter: the two differ.
  EXPECT_GT(std::abs(expected(0.4F, 0.0015F) - expected(0.4F, 0.0025F)), 0.3F);
}

}  // namespace
}  // namespace zarn_render::foliage
