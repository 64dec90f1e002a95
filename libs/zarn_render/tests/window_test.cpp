// The GPU context on a real SDL2 window (under the X server that ./dev test starts): made, acquired,
// drawn, read back through the surface's byte order, presented and resized.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "zarn_render/gpu.hpp"
#include "zarn_render/readback.hpp"
#include "zarn_render/renderer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/standins.hpp"

namespace zarn_render {
namespace {

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no X display (./dev test starts one)";
    }
    testing::keep_graphics_drivers_loaded();
    ASSERT_EQ(zarn_render::testing::init_test_video(), "");
    SDL_Window* raw = SDL_CreateWindow("zarn window test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                       kHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(raw, nullptr) << SDL_GetError();
    window_ = std::shared_ptr<SDL_Window>(raw, SDL_DestroyWindow);
  }
  void TearDown() override {
    window_.reset();
    SDL_Quit();
  }

  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;
  std::shared_ptr<SDL_Window> window_;
};

// A frame loop skips a frame whose surface timed out or was outdated and tries again next frame; on a
// loaded machine the software driver does time out now and then.
template <class G>
auto acquire_soon(G& gpu) {
  constexpr int kFrames = 20;
  auto texture = gpu.acquire();
  for (int attempt = 1; !texture && attempt < kFrames; ++attempt) {
    texture = gpu.acquire();
  }
  return texture;
}

TEST_F(Window, CreateAcquireDrawReadBackAndPresent) {
  auto gpu = gpu::Gpu::create(window_, kWidth, kHeight, true, false);
  ASSERT_TRUE(gpu) << gpu.error();
  EXPECT_FALSE(gpu::is_srgb(gpu->format())) << "the surface is always a linear format";
  EXPECT_EQ(gpu->config().width, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(gpu->config().present_mode, WGPUPresentMode_Fifo);
  EXPECT_EQ(gpu->config().usage, WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);

  const testing::PatternScene scene(*gpu, gpu->format());
  for (int frame = 0; frame < 3; ++frame) {
    auto texture = acquire_soon(*gpu);
    ASSERT_TRUE(texture) << "frame " << frame;
    const auto view = gpu::TextureView::adopt(wgpuTextureCreateView(texture->get(), nullptr));
    const auto encoder = testing::make_encoder(*gpu, "window frame");
    scene.encode(encoder, view);
    PendingReadback pending = encode_readback(gpu->device(), encoder, *texture);
    testing::submit(*gpu, encoder);
    const auto picture = finish_readback(*gpu, std::move(pending));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->rgba, testing::PatternScene::expected(kWidth, kHeight))
        << "the surface (format " << gpu->format() << ") reads back as RGBA";
    gpu->present();
  }

  gpu->resize(400, 300);
  auto resized = acquire_soon(*gpu);
  ASSERT_TRUE(resized);
  EXPECT_EQ(wgpuTextureGetWidth(resized->get()), 400U);
  EXPECT_EQ(wgpuTextureGetHeight(resized->get()), 300U);

  // The loading screen's clone draws on the same surface.
  gpu::Gpu clone = gpu->loading_clone();
  resized.reset();
  gpu->set_vsync(false);
  EXPECT_TRUE(acquire_soon(clone));
}

TEST_F(Window, AWindowWithoutHandlesIsRefusedWithItsContext) {
  auto gpu = gpu::Gpu::create(nullptr, kWidth, kHeight, true, false);
  ASSERT_FALSE(gpu);
  EXPECT_EQ(gpu.error().rfind("creating window surface: ", 0), 0U) << gpu.error();
}

// The renderer's interface frame presented on the window; a skipped frame keeps the readback
// request for the next one.
TEST_F(Window, RendererPresentsTheInterfaceFrame) {
  auto gpu = gpu::Gpu::create(window_, kWidth, kHeight, true, false);
  ASSERT_TRUE(gpu) << gpu.error();
  Renderer r = Renderer::with_gpu(std::move(*gpu), kWidth, kHeight, 1,
                                  testing::standin_parts(std::make_shared<testing::Journal>()), {.watch = false});
  SolidRectPainter painter(r.gpu.device(), r.gpu.config().format, {kWidth, kHeight});
  painter.rects = {{.x = 0, .y = 0, .width = 160, .height = 200, .colour = {1.0F, 0.0F, 0.0F, 1.0F}}};
  r.readback_requested = true;
  for (int frame = 0; frame < 20 && r.readback_requested; ++frame) r.render_ui(painter);
  ASSERT_TRUE(r.last_readback);
  const std::vector<uint8_t>& rgba = r.last_readback->rgba;
  const std::size_t right = (std::size_t{100} * kWidth + 240) * 4;
  EXPECT_EQ((std::array<uint8_t, 4>{rgba[40], rgba[41], rgba[42], rgba[43]}), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ((std::array<uint8_t, 4>{rgba[right], rgba[right + 1], rgba[right + 2], rgba[right + 3]}),
            (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

}  // namespace
}  // namespace zarn_render
