// The window event loop of the game program, to which start-up hands everything it prepared: the
// game window and its GPU, the first load on the loading worker behind the loading screen, the
// frame pacing and the redraw of the live state. Main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "zarn_config/config.hpp"
#include "zarn_game/args.hpp"
#include "zarn_game/env.hpp"
#include "zarn_game/error.hpp"
#include "zarn_game/record_mods.hpp"
#include "zarn_render/gpu.hpp"
#include "zarn_vfs/mods.hpp"

struct SDL_Window;
union SDL_Event;

namespace zarn_solvane::app {

// What start-up hands over, by value.
struct Handover {
  Args args;
  zarn_vfs::mods::Mounted mounted;
  std::vector<zarn_vfs::mods::ModInfo> scanned;
  std::vector<std::string> enabled;
  record_mods::InPlay record_mods;
  zarn_config::Config config;
};

// One frame of the live state on its renderer, as the redraw runs it. Until the battle's own frame
// lands, the stand-in clears the window.
class LiveFrame {
 public:
  virtual ~LiveFrame() = default;
  // Draws one frame; true when it reached the window. Errors end the program.
  virtual std::expected<bool, Error> frame(zarn_render::gpu::Gpu& renderer) = 0;
};

// The stand-in frame: the window cleared to the backdrop colour and presented.
class StandInFrame final : public LiveFrame {
 public:
  std::expected<bool, Error> frame(zarn_render::gpu::Gpu& renderer) override;
};

// What `State::begin` gives the window handler.
struct Begun {
  zarn_render::gpu::Gpu gpu;
  std::shared_ptr<SDL_Window> window;
  zarn_config::Config config;
};

struct State {
  // Completes the settings, creates the (hidden) game window, opens the GPU on it and fits the
  // settings to the card, saving them when they changed (never for a screenshot run). Errors: the
  // window or the GPU context could not be made. Main thread, with SDL's video running.
  static std::expected<Begun, Error> begin(const Args& args, const zarn_config::Config& config, const env::Env& env);
};

struct Wake;

// Takes the next window event as the pacing asked: none waiting (poll, draw, redraw), until the
// instant (never returning before it without an event), or for ever (keep). False when no event
// came. Main thread.
bool wait_for_event(const Wake& control, SDL_Event& event);

// Runs the event loop until the program ends; main thread. Errors: the event loop could not be
// made, or the error that ended the run.
std::expected<void, Error> run(Handover handover);

}  // namespace zarn_solvane::app
