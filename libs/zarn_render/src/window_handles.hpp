// The GPU layer's surface for an SDL2 window, made from the window's X11 handles. Kept apart so that
// the X11 headers (and their macros) stay out of the rest of the renderer.
#pragma once

#include <expected>
#include <string>

#include "zarn_render/handles.hpp"

struct SDL_Window;

namespace zarn_render::gpu {

// The surface, or why the window's handles or the surface could not be had. Main thread.
std::expected<Surface, std::string> make_surface(const Instance& instance, SDL_Window* window);

}  // namespace zarn_render::gpu
