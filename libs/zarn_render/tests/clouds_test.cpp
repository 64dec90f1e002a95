// Cloud shadows: the map's centre snapped to its grid, the layer offset along the sun, the uniform
// packed against the WGSL struct, when a frame draws them, and texels of the 512 x 512 map on the
// software device compared with the cloud coverage evaluated by the WGSL harness at the plane
// points computed here from the compressed mapping.
#include "zarn_render/clouds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "zarn_render/layer.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::clouds {
namespace {

using testing::headless_gpu;

TEST(CloudShadowParams, CentreSnapsToItsGridHalvesAwayFromZero) {
  const float s = kCloudMapSnap;
  struct Case {
    float focus;
    float centre;
  };
  const Case cases[] = {
      {0.0F, 0.0F},        {0.5F * s, s},         {-0.5F * s, -s},      {0.49F * s, 0.0F},
      {1.49F * s, s},      {-1.51F * s, -2 * s},  {100.0F, 10 * s},     {-100000.0F, -10240 * s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snap_centre({c.focus, -c.focus}), glm::vec2(c.centre, -c.centre)) << "focus " << c.focus;
  }
}

TEST(CloudShadowParams, LayerOffsetFollowsTheSunDownToAFloorOnItsHeight) {
  struct Case {
    glm::vec3 light;
    glm::vec2 offset;
  };
  const Case cases[] = {
      {{1.0F, 1.0F, 0.0F}, {6000.0F, 0.0F}},     // 45 degrees: one layer height sideways
      {{0.0F, 2.0F, -2.0F}, {0.0F, -6000.0F}},   // normalised first
      {{0.0F, 1.0F, 0.0F}, {0.0F, 0.0F}},        // straight above
      {{1.0F, 0.01F, 0.0F}, {59997.0F, 0.0F}},   // a low sun divides by 0.1, not by its height
  };
  for (const Case& c : cases) {
    const glm::vec2 got = layer_offset(c.light);
    EXPECT_NEAR(got.x, c.offset.x, 1.0F) << c.light.x << ", " << c.light.y << ", " << c.light.z;
    EXPECT_NEAR(got.y, c.offset.y, 1.0F) << c.light.x << ", " << c.light.y << ", " << c.light.z;
  }
}

TEST(CloudShadowParams, PackedAgainstTheShaderStruct) {
  const CloudShadowInputs inputs{.light_dir = {0.0F, 1.0F, 1.0F},
                                 .focus = {100.0F, -100.0F},
                                 .drift_speed = 12.0F,
                                 .time = 30.0F,
                                 .cover = 1.7F,
                                 .field_offset = {300.0F, -700.0F}};
  const CloudShadowParams params = pack_params(inputs);
  const float s = kCloudMapSnap;
  EXPECT_EQ(params.map, (Vec4{10 * s, -10 * s, 2500.0F, 512.0F}));
  EXPECT_NEAR(params.layer[1], 6000.0F, 0.01F);
  EXPECT_EQ(params.layer[2], 360.0F);
  EXPECT_EQ(params.cover, (Vec4{1.0F, 300.0F, -700.0F, 0.0F}));
  EXPECT_EQ(pack_params({.cover = -0.5F}).cover[0], 0.0F);
  const auto bytes = params_bytes(params);
  float read_back[12];
  std::memcpy(read_back, bytes.data(), sizeof(read_back));
  EXPECT_EQ(read_back[4 + 2], 360.0F);
  EXPECT_EQ(read_back[8 + 1], 300.0F);

  // The WGSL struct: three vec4<f32> fields in the record's order, so at offsets 0, 16 and 32.
  const std::string text(shaders::builtin("cloud_shadow.wgsl").value_or(""));
  const size_t open = text.find("struct CloudShadowParams {");
  ASSERT_NE(open, std::string::npos);
  const std::string body = text.substr(open, text.find('}', open) - open);
  std::vector<std::string> fields;
  std::istringstream lines(body);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, 2, "//") == 0) continue;
    const size_t colon = line.find(':', start);
    ASSERT_NE(colon, std::string::npos) << line;
    fields.push_back(line.substr(start, colon - start));
    EXPECT_EQ(line.substr(colon + 2), "vec4<f32>,") << line;
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"map", "layer", "cover"}));
}

TEST(CloudShadowParams, DrawnOnlyWithPerspectiveSkyLightCoverAndStrength) {
  const glm::vec3 high{0.3F, 0.8F, 0.1F};
  EXPECT_TRUE(cloud_shadows_drawn(true, true, high, 0.5F, 0.4F));
  EXPECT_FALSE(cloud_shadows_drawn(false, true, high, 0.5F, 0.4F)) << "classic camera";
  EXPECT_FALSE(cloud_shadows_drawn(true, false, high, 0.5F, 0.4F)) << "sky off";
  EXPECT_FALSE(cloud_shadows_drawn(true, true, {1.0F, 0.019F, 0.0F}, 0.5F, 0.4F)) << "light too low";
  EXPECT_TRUE(cloud_shadows_drawn(true, true, {0.0F, 0.021F, 0.99F}, 0.5F, 0.4F));
  EXPECT_FALSE(cloud_shadows_drawn(true, true, high, 0.0F, 0.4F)) << "no cover";
  EXPECT_FALSE(cloud_shadows_drawn(true, true, high, 0.5F, 0.0F)) << "no strength";
}

// The map's texels against the shared cloud shape evaluated by the harness at the plane points the
// compressed mapping gives: d = K t / (1 - |t|), the footprint never below 100.
TEST(CloudShadows, MapTexelsEqualTheCloudCoverageAtTheirPlanePoints) {
  const gpu::Gpu& gpu = headless_gpu();
  wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
  CloudShadows shadows = CloudShadows::create(gpu);
  const CloudShadowInputs inputs{.light_dir = glm::normalize(glm::vec3(0.3F, 0.8F, -0.2F)),
                                 .focus = {1003.0F, 2017.0F},
                                 .drift_speed = 12.0F,
                                 .time = 30.0F,
                                 .cover = 0.6F,
                                 .field_offset = {300.0F, -700.0F}};
  shadows.prepare(gpu.queue(), inputs);
  const auto encoder = testing::make_encoder(gpu, "cloud shadows");
  shadows.draw(encoder);
  testing::submit(gpu, encoder);
  const auto error = gpu::pop_error_scope(gpu.instance(), gpu.device());
  ASSERT_FALSE(error.has_value()) << error->description;
  EXPECT_EQ(shadows.centre(), snap_centre(inputs.focus));
  const auto texels = testing::read_texels(gpu, shadows.target().texture(), 1);
  ASSERT_TRUE(texels.has_value()) << texels.error();
  ASSERT_EQ(texels->size(), size_t{kCloudMapSide} * kCloudMapSide);

  // Texels from the centre to near the edges, where the footprint grows large.
  std::vector<glm::uvec2> picked;
  for (uint32_t k = 0; k < 24; ++k) picked.push_back({(k * 97 + 13) % kCloudMapSide, (k * 61 + 200) % kCloudMapSide});
  picked.push_back({256, 256});
  picked.push_back({511, 3});
  const glm::vec2 centre = snap_centre(inputs.focus);
  const glm::vec2 offset = layer_offset(inputs.light_dir);
  const float drift = inputs.drift_speed * inputs.time;
  std::string cases = std::string(shaders::builtin("clouds.wgsl").value_or("")) +
                      "\nfn case_value(index: u32) -> vec4<f32> {\n  var points = array<vec3<f32>, " +
                      std::to_string(picked.size()) + ">(\n";
  for (size_t i = 0; i < picked.size(); ++i) {
    const glm::vec2 t = (glm::vec2(picked[i]) + 0.5F) / static_cast<float>(kCloudMapSide) * 2.0F - 1.0F;
    const glm::vec2 rest = glm::max(1.0F - glm::abs(t), glm::vec2(0.0001F));
    const glm::vec2 d = kCloudMapScale * t / rest;
    const glm::vec2 per_texel = kCloudMapScale / (rest * rest) * 2.0F / static_cast<float>(kCloudMapSide);
    const float footprint = std::max({per_texel.x, per_texel.y, 100.0F});
    const glm::vec2 p = centre + d + offset - glm::vec2(0.8F, 0.6F) * drift + inputs.field_offset;
    char line[160];
    std::snprintf(line, sizeof(line), "    vec3<f32>(%.9g, %.9g, %.9g),\n", p.x, p.y, footprint);
    cases += line;
  }
  cases += "  );\n  let at = points[index];\n  return vec4<f32>(cloud_coverage(cloud_density(at.xy, at.z, 5u), 0.6));\n}\n";
  const auto want = testing::evaluate_cases(gpu, testing::FrameInputs{}, cases, static_cast<uint32_t>(picked.size()));
  ASSERT_TRUE(want.has_value()) << want.error();
  int between = 0;
  for (size_t i = 0; i < picked.size(); ++i) {
    const float got = static_cast<float>((*texels)[picked[i].y * kCloudMapSide + picked[i].x]) / 255.0F;
    const float expected = (*want)[i][0];
    EXPECT_NEAR(got, expected, 2.5F / 255.0F) << "texel " << picked[i].x << ", " << picked[i].y;
    between += expected > 0.05F && expected < 0.95F ? 1 : 0;
  }
  EXPECT_GE(between, 3) << "too few texels between clear and covered to tell the shapes apart";
}

}  // namespace
}  // namespace zarn_render::clouds
