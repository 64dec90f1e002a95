// The GPU context's choices that need no card: surface format and present mode, the sRGB twins, and
// the environment overrides.
#include <gtest/gtest.h>

#include "zarn_render/gpu.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::gpu {
namespace {

SurfaceConfig defaults_for(const SurfaceCaps& caps) { return *default_config(caps, 640, 360); }

TEST(GpuChoice, SurfaceFormatIsTheFirstLinearOneWithItsSrgbTwinAsView) {
  const struct {
    const char* name;
    std::vector<WGPUTextureFormat> offered;
    WGPUTextureFormat format;
    std::vector<WGPUTextureFormat> views;
  } cases[] = {
      {"sRGB first, linear second",
       {WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm},
       WGPUTextureFormat_BGRA8Unorm,
       {WGPUTextureFormat_BGRA8UnormSrgb}},
      {"linear RGBA", {WGPUTextureFormat_RGBA8Unorm}, WGPUTextureFormat_RGBA8Unorm, {WGPUTextureFormat_RGBA8UnormSrgb}},
      {"only sRGB: the default's", {WGPUTextureFormat_BGRA8UnormSrgb}, WGPUTextureFormat_BGRA8UnormSrgb, {}},
      {"no twin", {WGPUTextureFormat_RGBA16Float}, WGPUTextureFormat_RGBA16Float, {}},
      {"10-bit first", {WGPUTextureFormat_RGB10A2Unorm, WGPUTextureFormat_BGRA8Unorm}, WGPUTextureFormat_RGB10A2Unorm,
       {}},
  };
  for (const auto& c : cases) {
    SurfaceCaps caps;
    caps.formats = c.offered;
    caps.alpha_modes = {WGPUCompositeAlphaMode_Opaque};
    const SurfaceConfig config = choose_config(caps, defaults_for(caps), true);
    EXPECT_EQ(config.format, c.format) << c.name;
    EXPECT_EQ(config.view_formats, c.views) << c.name;
    EXPECT_EQ(config.usage, WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc) << c.name;
    EXPECT_EQ(config.alpha_mode, WGPUCompositeAlphaMode_Opaque) << c.name;
    EXPECT_EQ(config.desired_maximum_frame_latency, 2U) << c.name;
  }
}

TEST(GpuChoice, DefaultConfigNeedsAFormatAndAtLeastOnePixel) {
  EXPECT_FALSE(default_config(SurfaceCaps{}, 640, 360));
  SurfaceCaps caps;
  caps.formats = {WGPUTextureFormat_BGRA8Unorm};
  const auto config = default_config(caps, 0, 0);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->width, 1U);
  EXPECT_EQ(config->height, 1U);
}

TEST(GpuChoice, PresentModeFollowsVsyncAndTheOffer) {
  const struct {
    std::vector<WGPUPresentMode> offered;
    bool vsync;
    WGPUPresentMode chosen;
  } cases[] = {
      {{WGPUPresentMode_Fifo, WGPUPresentMode_Immediate, WGPUPresentMode_Mailbox}, true, WGPUPresentMode_Fifo},
      {{WGPUPresentMode_Fifo, WGPUPresentMode_Immediate, WGPUPresentMode_Mailbox}, false, WGPUPresentMode_Immediate},
      {{WGPUPresentMode_Fifo, WGPUPresentMode_Mailbox}, false, WGPUPresentMode_Mailbox},
      {{WGPUPresentMode_Fifo}, false, WGPUPresentMode_Fifo},
  };
  for (const auto& c : cases) {
    SurfaceCaps caps;
    caps.present_modes = c.offered;
    EXPECT_EQ(present_mode_for(caps, c.vsync), c.chosen) << "vsync " << c.vsync << ", " << c.offered.size() << " offered";
  }
}

TEST(GpuChoice, SrgbTwins) {
  EXPECT_EQ(srgb_twin(WGPUTextureFormat_BC7RGBAUnorm), WGPUTextureFormat_BC7RGBAUnormSrgb);
  EXPECT_EQ(srgb_twin(WGPUTextureFormat_ETC2RGBA8Unorm), WGPUTextureFormat_ETC2RGBA8UnormSrgb);
  EXPECT_EQ(srgb_twin(WGPUTextureFormat_ASTC4x4Unorm), static_cast<WGPUTextureFormat>(0x45));
  EXPECT_FALSE(srgb_twin(static_cast<WGPUTextureFormat>(0x45)));
  EXPECT_FALSE(srgb_twin(WGPUTextureFormat_RGBA8UnormSrgb));
  EXPECT_FALSE(srgb_twin(WGPUTextureFormat_Depth32Float));
  EXPECT_TRUE(is_srgb(static_cast<WGPUTextureFormat>(0x5D)));
  EXPECT_FALSE(is_srgb(static_cast<WGPUTextureFormat>(0x5C)));
}

TEST(GpuChoice, RayTracingWishFromTheEnvironment) {
  EXPECT_FALSE(ray_tracing_wish(true, "0"));
  EXPECT_TRUE(ray_tracing_wish(false, ""));
  EXPECT_TRUE(ray_tracing_wish(false, "1"));
  EXPECT_TRUE(ray_tracing_wish(false, "no"));
  EXPECT_TRUE(ray_tracing_wish(true, nullptr));
  EXPECT_FALSE(ray_tracing_wish(false, nullptr));
  EXPECT_FALSE(ray_tracing_wish(false, "\xff"));
}

TEST(GpuChoice, GpuBudgetIsAWholeNumberUpTo255) {
  const struct {
    const char* text;
    std::optional<uint8_t> budget;
  } cases[] = {{"0", 0},       {"80", 80},         {"255", 255},       {"+42", 42},        {"256", std::nullopt},
               {"-1", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt}, {"12a", std::nullopt},
               {" 12", std::nullopt}, {"++1", std::nullopt}, {"99999999999", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(parse_gpu_budget(c.text), c.budget) << '"' << c.text << '"';
  }
  EXPECT_EQ(parse_gpu_budget(nullptr), std::nullopt);
}

TEST(GpuChoice, AdapterChoices) {
  const auto automatic = adapter_choices(nullptr);
  ASSERT_EQ(automatic.size(), 2U);
  EXPECT_EQ(automatic[0].backend, WGPUBackendType_Vulkan);
  EXPECT_EQ(automatic[0].level, WGPUFeatureLevel_Core);
  EXPECT_EQ(automatic[1].backend, WGPUBackendType_OpenGLES);
  EXPECT_EQ(automatic[1].level, WGPUFeatureLevel_Compatibility);
  const auto gles = adapter_choices("gles");
  ASSERT_EQ(gles.size(), 1U);
  EXPECT_EQ(gles[0].backend, WGPUBackendType_OpenGLES);
  const auto vulkan = adapter_choices("vulkan");
  ASSERT_EQ(vulkan.size(), 1U);
  EXPECT_EQ(vulkan[0].backend, WGPUBackendType_Vulkan);
  EXPECT_EQ(adapter_choices("metal").size(), 2U);
}

}  // namespace
}  // namespace zarn_render::gpu

namespace zarn_render::gpu {
namespace {

// Without a Vulkan driver the OpenGL ES fallback is taken; forced to Vulkan, there is no adapter.
TEST(GpuBackend, FallsBackToOpenGlesWhenVulkanIsMissing) {
  testing::keep_graphics_drivers_loaded();
  setenv("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
  setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
  setenv("EGL_PLATFORM", "surfaceless", 0);
  {
    auto fallback = Gpu::create_headless(false);
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(fallback->adapter_facts().backend, WGPUBackendType_OpenGLES);
    EXPECT_EQ(fallback->adapter_facts().level, WGPUFeatureLevel_Compatibility);
  }
  setenv("ZARN_GPU_BACKEND", "vulkan", 1);
  const auto forced = Gpu::create_headless(false);
  unsetenv("ZARN_GPU_BACKEND");
  ASSERT_FALSE(forced);
  EXPECT_EQ(forced.error(), "no suitable GPU adapter found");
}

}  // namespace
}  // namespace zarn_render::gpu
