#include "window_handles.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <fmt/format.h>

#include "zarn_render/layer.hpp"

namespace zarn_render::gpu {

std::expected<Surface, std::string> make_surface(const Instance& instance, SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE) {
    return std::unexpected(fmt::format("the window's handles cannot be had ({})", SDL_GetError()));
  }
  if (wm.subsystem != SDL_SYSWM_X11) {
    return std::unexpected(std::string("the window is not an X11 window"));
  }
  WGPUSurfaceSourceXlibWindow source{};
  source.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
  source.display = wm.info.x11.display;
  source.window = static_cast<uint64_t>(wm.info.x11.window);
  WGPUSurfaceDescriptor descriptor{};
  descriptor.nextInChain = &source.chain;
  descriptor.label = view_of("window surface");
  Surface surface = Surface::adopt(wgpuInstanceCreateSurface(instance.get(), &descriptor));
  if (!surface) {
    return std::unexpected(std::string("the GPU layer made no surface for the window"));
  }
  return surface;
}

}  // namespace zarn_render::gpu
