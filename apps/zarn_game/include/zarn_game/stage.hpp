// Stage scripts: the scripted scene that `--demo stage` plays. `init` fills the process-wide cell
// `STAGE` once, right after the command line is read; readers treat an empty cell like one that
// holds no script.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "zarn_game/env.hpp"
#include "zarn_game/error.hpp"
#include "zarn_game/once.hpp"

namespace zarn_solvane::stage {

// A loaded stage script: what the defaults of the HUD and icon switches read of it.
struct Stage {
  bool hud = true;
  bool icons = true;
};

// The stage script of the run, or none; empty until `init`.
extern once::SetOnce<std::optional<Stage>> STAGE;

// Given the value of `--demo`: anything but "stage" stores no script and reads no variable;
// "stage" reads the file named by ZARN_STAGE (fails without it, with "scene <path>" as the context
// of a read or parse failure) and stores its script.
std::expected<void, Error> init(const std::optional<std::string>& demo, const env::Env& env);

}  // namespace zarn_solvane::stage
