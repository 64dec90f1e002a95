// The window event loop of the game program, to which start-up hands everything it prepared. For
// now a stand-in that takes the hand-over and returns: the window and the game are not built yet.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "zarn_config/config.hpp"
#include "zarn_game/args.hpp"
#include "zarn_game/error.hpp"
#include "zarn_game/record_mods.hpp"
#include "zarn_vfs/mods.hpp"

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

// Runs the event loop until the program ends; main thread.
std::expected<void, Error> run(Handover handover);

}  // namespace zarn_solvane::app
