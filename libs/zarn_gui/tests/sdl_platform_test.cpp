// The SDL2 glue on a real window (under the X server that ./dev test starts).
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <cstdlib>

#include "zarn_gui/sdl_platform.hpp"

namespace zarn_gui {
namespace {

TEST(SdlPlatform, FramesInPointsWithImGuisBackend) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./dev test starts one)";
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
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
    SDL_Event waited{};
    while (SDL_PollEvent(&waited) == 1) {
    }
    const uint32_t start = SDL_GetTicks();
    EXPECT_FALSE(SdlPlatform::wait(output, waited)) << "no event came within the repaint delay";
    EXPECT_GE(SDL_GetTicks() - start, 40U);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace
}  // namespace zarn_gui
