// The SDL2 glue on a real window (under the X server that ./dev test starts).
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

#include "zarn_gui/renderer.hpp"
#include "zarn_gui/sdl_platform.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_gui {
namespace {

TEST(SdlPlatform, FramesInPointsWithImGuisBackend) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./dev test starts one)";
  ASSERT_EQ(zarn_render::testing::init_test_video(), "");
  SDL_Window* window = SDL_CreateWindow("zarn_gui", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 400, 300,
                                        SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    ContextOptions options;
    options.feed_imgui_input = false;
    auto context = Context::create(options);
    ASSERT_TRUE(context) << context.error();
    SdlPlatform platform(**context, window, 2.0F);

    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(window);
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    event.key.keysym.mod = KMOD_LALT;
    platform.process(event);
    const RawInput& input = platform.begin_frame(1.0);
    EXPECT_EQ(input.screen_size, (Vec2{200, 150})) << "window size ÷ ui_scale";
    EXPECT_FLOAT_EQ(input.pixels_per_point, 2.0F);
    ASSERT_EQ(input.keys.size(), 1U);
    EXPECT_TRUE(input.keys[0].modifiers.alt);
    EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_ESCAPE]) << "ImGui's backend saw the key as well";

    (*context)->begin_pass(input);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 200.0F);
    EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, 2.0F);
    (*context)->request_repaint_after(0.05);
    const PassOutput output = (*context)->end_pass();
    // The new window's own events (exposure, focus) can arrive late on a busy machine: wait again until a
    // wait passes with no event at all, which must then take the repaint delay.
    SDL_Event waited{};
    bool quiet = false;
    for (int attempt = 0; attempt < 20 && !quiet; ++attempt) {
      while (SDL_PollEvent(&waited) == 1) {
      }
      const uint32_t start = SDL_GetTicks();
      if (!SdlPlatform::wait(output, waited)) {
        quiet = true;
        EXPECT_GE(SDL_GetTicks() - start, 40U);
      }
    }
    EXPECT_TRUE(quiet) << "window events kept coming for 20 repaint delays";
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
}

// A pass drawn into the window surface's texture, read back through the surface's byte order.
TEST(SdlPlatform, RendererDrawsIntoTheWindowSurface) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./dev test starts one)";
  namespace gpu = zarn_render::gpu;
  zarn_render::testing::keep_graphics_drivers_loaded();
  ASSERT_EQ(zarn_render::testing::init_test_video(), "");
  constexpr int kWidth = 160;
  constexpr int kHeight = 120;
  SDL_Window* raw = SDL_CreateWindow("zarn_gui surface", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                     kHeight, SDL_WINDOW_SHOWN);
  ASSERT_NE(raw, nullptr) << SDL_GetError();
  {
    const std::shared_ptr<SDL_Window> window(raw, SDL_DestroyWindow);
    auto context = gpu::Gpu::create(window, kWidth, kHeight, true, false);
    ASSERT_TRUE(context) << context.error();
    auto renderer = Renderer::create(*context);
    ASSERT_TRUE(renderer) << renderer.error();
    TextureRegistry registry;
    PaintList list;
    Painter(list, Rect::everything()).rect_filled({{0, 0}, {80, 120}}, {}, {128, 0, 0, 128});
    DrawList out;
    tessellate(list, {}, 1.0F, {}, out);

    std::optional<gpu::Texture> texture;
    for (int attempt = 0; attempt < 20 && !texture; ++attempt) texture = context->acquire();
    ASSERT_TRUE(texture);
    const auto view = gpu::TextureView::adopt(wgpuTextureCreateView(texture->get(), nullptr));
    const auto encoder = zarn_render::testing::make_encoder(*context, "surface");
    const FrameTarget frame{&view, context->format(), kWidth, kHeight, 1.0F, Color32::white()};
    ASSERT_TRUE((*renderer)->encode(registry, encoder, frame, {&out, 1}));
    zarn_render::PendingReadback pending = zarn_render::encode_readback(context->device(), encoder, *texture);
    zarn_render::testing::submit(*context, encoder);
    (*renderer)->submitted(registry);
    const auto picture = zarn_render::finish_readback(*context, std::move(pending));
    ASSERT_TRUE(picture);
    const auto at = [&](int x, int y) {
      const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
      return std::array<uint8_t, 3>{picture->rgba[i], picture->rgba[i + 1], picture->rgba[i + 2]};
    };
    EXPECT_EQ(at(40, 60), (std::array<uint8_t, 3>{255, 127, 127}));
    EXPECT_EQ(at(120, 60), (std::array<uint8_t, 3>{255, 255, 255}));
    context->present();
  }
  SDL_Quit();
}

}  // namespace
}  // namespace zarn_gui
