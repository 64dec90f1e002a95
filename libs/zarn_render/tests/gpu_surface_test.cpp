// Gpu::acquire, resize, set_vsync and the loading clone against a scripted window surface.
#include <gtest/gtest.h>

#include <deque>

#include "zarn_base/log.hpp"
#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/gpu.hpp"

namespace zarn_render::gpu {
namespace {

using zarn_base::testing::LogCapture;

// What the scripted surfaces did, shared by a surface and the ones remade from it.
struct Script {
  std::deque<SurfaceStatus> statuses;
  std::vector<SurfaceConfig> configured;
  int surfaces_made = 1;
  int remakes_refused = 0;
};

class ScriptedSurface final : public WindowSurface {
 public:
  explicit ScriptedSurface(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  void configure(const SurfaceConfig& config) override { script_->configured.push_back(config); }
  SurfaceFrame current_texture() override {
    SurfaceStatus status = SurfaceStatus::Success;
    if (!script_->statuses.empty()) {
      status = script_->statuses.front();
      script_->statuses.pop_front();
    }
    // No card here: a texture handle cannot be made, so "given a texture" shows as a frame that is
    // not skipped; the tests tell the two apart by the status script.
    return SurfaceFrame{Texture{}, status};
  }
  void present() override {}
  std::expected<std::unique_ptr<WindowSurface>, std::string> remake() override {
    if (script_->remakes_refused > 0) {
      --script_->remakes_refused;
      return std::unexpected(std::string("the window is gone"));
    }
    ++script_->surfaces_made;
    return std::make_unique<ScriptedSurface>(script_);
  }

 private:
  std::shared_ptr<Script> script_;
};

struct Fixture {
  std::shared_ptr<Script> script = std::make_shared<Script>();
  Gpu gpu = make();

  Gpu make() {
    SurfaceConfig config;
    config.format = WGPUTextureFormat_BGRA8Unorm;
    config.width = 800;
    config.height = 600;
    SurfaceCaps caps;
    caps.present_modes = {WGPUPresentMode_Fifo, WGPUPresentMode_Mailbox};
    return Gpu::for_surface(std::make_unique<ScriptedSurface>(script), config, caps);
  }
  // Whether a frame was drawn: acquire gave a texture (here: did not skip).
  bool frame() {
    return gpu.acquire().has_value();
  }
};

TEST(GpuSurface, EveryStatusOfTheTable) {
  const struct {
    SurfaceStatus status;
    bool drawn;
    size_t configures;
    bool reconfigure_after;
    const char* debug_line;
  } cases[] = {
      {SurfaceStatus::Success, true, 0, false, nullptr},
      {SurfaceStatus::Suboptimal, true, 0, true, nullptr},
      {SurfaceStatus::Outdated, false, 1, false, nullptr},
      {SurfaceStatus::Timeout, false, 0, false, "skipping frame: Timeout"},
      {SurfaceStatus::Occluded, false, 0, false, "skipping frame: Occluded"},
      {SurfaceStatus::ValidationError, false, 0, false, "skipping frame: Validation"},
  };
  for (const auto& c : cases) {
    Fixture fixture;
    LogCapture log;
    zarn_base::log::set_level(spdlog::level::debug);
    fixture.script->statuses = {c.status};
    EXPECT_EQ(fixture.frame(), c.drawn) << status_name(c.status);
    EXPECT_EQ(fixture.script->configured.size(), c.configures) << status_name(c.status);
    EXPECT_EQ(fixture.gpu.reconfigure_pending(), c.reconfigure_after) << status_name(c.status);
    if (c.debug_line != nullptr) {
      EXPECT_TRUE(log.contains("zarn_render", spdlog::level::debug, c.debug_line)) << status_name(c.status);
    }
    zarn_base::log::set_level(spdlog::level::info);
  }
}

TEST(GpuSurface, SuboptimalIsDrawnAndConfiguredBeforeTheNextFrame) {
  Fixture fixture;
  fixture.script->statuses = {SurfaceStatus::Suboptimal, SurfaceStatus::Success};
  EXPECT_TRUE(fixture.frame());
  EXPECT_TRUE(fixture.script->configured.empty());
  EXPECT_TRUE(fixture.frame());
  ASSERT_EQ(fixture.script->configured.size(), 1U);
  EXPECT_EQ(fixture.script->configured[0].width, 800U);
  EXPECT_FALSE(fixture.gpu.reconfigure_pending());
}

TEST(GpuSurface, OutdatedSkipsExactlyOneFrame) {
  Fixture fixture;
  fixture.script->statuses = {SurfaceStatus::Outdated, SurfaceStatus::Success, SurfaceStatus::Success};
  EXPECT_FALSE(fixture.frame());
  EXPECT_TRUE(fixture.frame());
  EXPECT_TRUE(fixture.frame());
  EXPECT_EQ(fixture.script->configured.size(), 1U);
}

TEST(GpuSurface, LostSurfaceIsMadeAgainOrKept) {
  {
    Fixture fixture;
    LogCapture log;
    fixture.script->statuses = {SurfaceStatus::Lost, SurfaceStatus::Success};
    EXPECT_FALSE(fixture.frame());
    EXPECT_EQ(fixture.script->surfaces_made, 2);
    EXPECT_EQ(fixture.script->configured.size(), 1U) << "the new surface is configured";
    EXPECT_TRUE(log.contains("zarn_render", spdlog::level::warn,
                             "graphics: the window's surface was lost and has been made again"));
    EXPECT_TRUE(fixture.frame());
  }
  {
    Fixture fixture;
    LogCapture log;
    fixture.script->remakes_refused = 1;
    fixture.script->statuses = {SurfaceStatus::Lost, SurfaceStatus::Success};
    EXPECT_FALSE(fixture.frame());
    EXPECT_EQ(fixture.script->surfaces_made, 1);
    EXPECT_TRUE(fixture.script->configured.empty());
    EXPECT_TRUE(log.contains(
        "zarn_render", spdlog::level::err,
        "graphics: the window's surface was lost and could not be made again: the window is gone"));
    EXPECT_TRUE(fixture.frame()) << "the old surface is kept and used";
  }
}

TEST(GpuSurface, ResizeIgnoresAMinimisedWindow) {
  Fixture fixture;
  fixture.script->statuses = {SurfaceStatus::Suboptimal};
  EXPECT_TRUE(fixture.frame());
  fixture.gpu.resize(1024, 0);
  fixture.gpu.resize(0, 768);
  EXPECT_TRUE(fixture.script->configured.empty());
  EXPECT_EQ(fixture.gpu.config().width, 800U);
  EXPECT_TRUE(fixture.gpu.reconfigure_pending());
  fixture.gpu.resize(1024, 768);
  ASSERT_EQ(fixture.script->configured.size(), 1U);
  EXPECT_EQ(fixture.script->configured[0].width, 1024U);
  EXPECT_EQ(fixture.script->configured[0].height, 768U);
  EXPECT_FALSE(fixture.gpu.reconfigure_pending());
}

TEST(GpuSurface, VsyncSwitchesThePresentMode) {
  Fixture fixture;
  fixture.gpu.set_vsync(false);
  fixture.gpu.set_vsync(true);
  ASSERT_EQ(fixture.script->configured.size(), 2U);
  EXPECT_EQ(fixture.script->configured[0].present_mode, WGPUPresentMode_Mailbox);
  EXPECT_EQ(fixture.script->configured[1].present_mode, WGPUPresentMode_Fifo);
}

TEST(GpuSurface, LoadingCloneSharesTheSurface) {
  Fixture fixture;
  fixture.script->statuses = {SurfaceStatus::Suboptimal, SurfaceStatus::Lost, SurfaceStatus::Success};
  EXPECT_TRUE(fixture.frame());
  Gpu clone = fixture.gpu.loading_clone();
  EXPECT_FALSE(clone.reconfigure_pending());
  EXPECT_EQ(clone.config().format, WGPUTextureFormat_BGRA8Unorm);
  // The clone replaces the lost surface; the original then draws through the new one.
  EXPECT_FALSE(clone.acquire().has_value());
  EXPECT_EQ(fixture.script->surfaces_made, 2);
  EXPECT_TRUE(fixture.frame());
}

}  // namespace
}  // namespace zarn_render::gpu
