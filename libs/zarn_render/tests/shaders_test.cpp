// Module assembly from the built-in WGSL texts, and every assembled probe variant compiled and made
// into a pipeline on the software device with the real frame layout.
#include <gtest/gtest.h>

#include <string>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_base/testing/temp_dir.hpp"
#include "zarn_render/shaders.hpp"
#include "zarn_render/testing/frame_fixture.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render {
namespace {

using testing::headless_gpu;
using testing::ProbeVariant;

constexpr std::string_view kMultisampledDepth = "texture_depth_multisampled_2d";

TEST(ShaderTexts, BuiltinTableFindsEachSharedText) {
  for (const auto& [name, text] : {std::pair{"common.wgsl", shaders::wgsl::common},
                                   std::pair{"rt_off.wgsl", shaders::wgsl::rt_off},
                                   std::pair{"rt_on.wgsl", shaders::wgsl::rt_on},
                                   std::pair{"noise.wgsl", shaders::wgsl::noise},
                                   std::pair{"fullscreen.wgsl", shaders::wgsl::fullscreen}}) {
    const auto found = shaders::builtin(name);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(*found, text) << name;
    EXPECT_FALSE(text.empty()) << name;
  }
  EXPECT_FALSE(shaders::builtin("nothing.wgsl"));
  EXPECT_FALSE(shaders::builtin(""));
}

// Ray tracing off and on x 1 and 4 samples x FAR_LAND: common, the chosen ray-tracing text, the
// FAR_LAND line first in the own part, then the pieces in order; no multisampled depth below 2
// samples; the whole module compiles and makes a pipeline with the frame layout of that choice.
TEST(ModuleAssembly, ProbeVariantsKeepRuleOrderAndCompile) {
  const gpu::Gpu& gpu = headless_gpu();
  for (const bool ray_traced : {false, true}) {
    for (const uint32_t samples : {1U, 4U}) {
      for (const bool far_land : {false, true}) {
        const ProbeVariant variant{ray_traced, samples, far_land};
        SCOPED_TRACE(::testing::Message() << "ray traced " << ray_traced << ", " << samples << " samples, far land "
                                          << far_land);
        const std::string source = testing::probe_source(variant);
        const std::string_view chosen = ray_traced ? shaders::wgsl::rt_on : shaders::wgsl::rt_off;
        const std::string_view other = ray_traced ? shaders::wgsl::rt_off : shaders::wgsl::rt_on;

        ASSERT_TRUE(source.starts_with(shaders::wgsl::common));
        const size_t rt_at = source.find(chosen);
        ASSERT_NE(rt_at, std::string::npos);
        EXPECT_EQ(source.find(other), std::string::npos);
        const std::string far_line = shaders::far_land_line(far_land);
        const size_t far_at = source.find(far_line);
        ASSERT_NE(far_at, std::string::npos);
        // The own part begins, after the line break that follows the ray-tracing text, with FAR_LAND.
        EXPECT_EQ(source.substr(rt_at + chosen.size()).find_first_not_of('\n'), far_at - rt_at - chosen.size());
        const size_t noise_at = source.find("fn hash_u32(");
        const size_t probe_at = source.find("fn fs_main(");
        EXPECT_LT(rt_at, far_at);
        EXPECT_LT(far_at, noise_at);
        EXPECT_LT(noise_at, probe_at);
        EXPECT_EQ(source.find(kMultisampledDepth) != std::string::npos, samples >= 2);

        const auto pipeline = testing::make_probe_pipeline(gpu, source, variant);
        EXPECT_TRUE(pipeline) << pipeline.error();
      }
    }
  }
}

TEST(ModuleAssembly, RayTracingTextFollowsTheProcessFlagByDefault) {
  const shaders::ModuleText module{.common = true, .pieces = {"fn own() {}\n"}};
  util::RAY_TRACED = true;
  const std::string traced = shaders::assemble(module);
  util::RAY_TRACED = false;
  const std::string plain = shaders::assemble(module);
  EXPECT_NE(traced.find(shaders::wgsl::rt_on), std::string::npos);
  EXPECT_NE(plain.find(shaders::wgsl::rt_off), std::string::npos);
  EXPECT_EQ(plain.find("rt_result"), std::string::npos);
}

// Full-screen passes: fullscreen.wgsl first, with and without common (the reflection filter's form).
TEST(ModuleAssembly, FullscreenPassesCompile) {
  const gpu::Gpu& gpu = headless_gpu();
  constexpr std::string_view kOwn = R"(
@fragment
fn fs_tint(in: VsOut) -> @location(0) vec4<f32> {
  return vec4<f32>(in.uv, noise(in.uv * 8.0), 1.0);
}
)";
  const std::string plain =
      shaders::assemble({.pieces = {shaders::wgsl::fullscreen, shaders::wgsl::noise, kOwn}}, false);
  EXPECT_TRUE(plain.starts_with(shaders::wgsl::fullscreen));
  EXPECT_EQ(plain.find("struct Frame"), std::string::npos);
  const auto module = testing::compile_wgsl(gpu, "full screen", plain);
  EXPECT_TRUE(module) << module.error();
  const auto with_common = testing::FramePass::make(gpu, true, kOwn, "fs_tint", WGPUTextureFormat_RGBA16Float);
  EXPECT_TRUE(with_common) << with_common.error();
}

TEST(ModuleAssembly, RayTracingModuleKeepsItsDirectiveFirst) {
  struct Case {
    std::string_view own;
    std::string_view expected;
  };
  const Case cases[] = {
      {"enable ray_queries;\nfn trace() {}\n", "enable ray_queries;\n// livery\nfn trace() {}\n"},
      {"enable ray_queries;", "enable ray_queries;\n// livery\n"},
      {"enable ray_queries;\n", "enable ray_queries;\n// livery\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shaders::assemble_ray_tracing(c.own, "// livery\n"), c.expected) << c.own;
  }
  // A livery text without a final line break does not run into the rest.
  EXPECT_EQ(shaders::assemble_ray_tracing("enable x;\nfn a() {}", "// livery"), "enable x;\n// livery\nfn a() {}");
}

TEST(ModuleAssembly, SceneDepthTypeFollowsTheSampleCount) {
  const std::string text = "var a: texture_depth_multisampled_2d;\nvar b: texture_depth_multisampled_2d;\n";
  EXPECT_EQ(shaders::for_scene_samples(text, 1), "var a: texture_depth_2d;\nvar b: texture_depth_2d;\n");
  EXPECT_EQ(shaders::for_scene_samples(text, 0), shaders::for_scene_samples(text, 1));
  EXPECT_EQ(shaders::for_scene_samples(text, 2), text);
  EXPECT_EQ(shaders::for_scene_samples(text, 8), text);
}

TEST(ShaderOverride, FolderTextOrTheBuiltInOneWithAWarning) {
  const zarn_base::testing::TempDir folder;
  folder.write("cockpit.wgsl", "fn from_folder() {}\n");
  folder.write("big.wgsl", std::string(shaders::kOverrideLimitBytes + 1, ' '));
  folder.write("limit.wgsl", std::string(shaders::kOverrideLimitBytes, ' '));
  folder.write("latin1.wgsl", std::string_view("// caf\xe9\n"));
  const std::string root = folder.path().string();
  struct Case {
    const char* folder;
    std::string_view file;
    bool from_folder;
    std::string_view warning;  // empty: none
  };
  const Case cases[] = {
      {nullptr, "cockpit.wgsl", false, ""},
      {root.c_str(), "cockpit.wgsl", true, ""},
      {root.c_str(), "limit.wgsl", true, ""},
      {root.c_str(), "missing.wgsl", false, "missing.wgsl: "},
      {root.c_str(), "big.wgsl", false, "big.wgsl: the file is larger than the limit of 1 MiB (1048576 bytes)"},
      {root.c_str(), "latin1.wgsl", false, "latin1.wgsl: the file is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const zarn_base::testing::LogCapture log;
    const std::string text = shaders::override_text_in("ZARN_COCKPITS", c.folder, c.file, "built in");
    EXPECT_EQ(text == "built in", !c.from_folder);
    const auto warnings = log.texts("zarn_render", spdlog::level::warn);
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_TRUE(warnings[0].starts_with("ZARN_COCKPITS: " + root + "/")) << warnings[0];
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("; using the built-in one")) << warnings[0];
  }
  EXPECT_EQ(shaders::override_text_in("ZARN_COCKPITS", root.c_str(), "cockpit.wgsl", ""), "fn from_folder() {}\n");
}

}  // namespace
}  // namespace zarn_render
