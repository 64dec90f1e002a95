// The game program's start-up: adopting an older settings folder, the profile root, the log and
// the crash report, the command line, the stage script, the game lock, the settings, the install,
// the mods and their mounting, then the hand-over to the event loop. It leaves four process-wide
// values that later code reads.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "zarn_game/error.hpp"
#include "zarn_game/once.hpp"
#include "zarn_vfs/install.hpp"
#include "zarn_vfs/mods.hpp"

namespace zarn_solvane {

// Whether nobody watches this run (a screenshot, lockstep check, automatic start or benchmark);
// written once right after the command line is read, before any other thread exists.
extern std::atomic<bool> UNATTENDED;
// The root folder of the Kalmurra install in use.
extern once::SetOnce<std::filesystem::path> INSTALL_ROOT;
// The shown names of the mounted mods in load order; set only when mods were mounted.
extern once::SetOnce<std::vector<std::string>> LOADED_MODS;
// Why the enabled mods could not be loaded, as the main menu words it.
extern once::SetOnce<std::string> MOD_PROBLEM;

// "1.1.1 (<nine hexadecimal digits of the source revision>)".
std::string build_id();

// The menu text of a mod problem; ids become the shown names of the scanned mods that carry them.
std::string describe_mod_problem(const zarn_vfs::mods::ModError& problem,
                                 const std::vector<zarn_vfs::mods::ModInfo>& scanned,
                                 const std::vector<zarn_vfs::mods::ModError>& scan_problems);

// The fatal text of a failed install search: the error, a blank line and where to get the game.
std::string no_install_text(const zarn_vfs::install::InstallError& error, std::string_view gog_page,
                            std::string_view steam_page);

// The start-up steps on the process's arguments and environment; nothing when the event loop ended
// without error. Usage errors and `--help` end the process inside (status 2 and 0).
std::expected<void, Error> run(const std::vector<std::string>& arguments);

// The entry point: runs start-up inside the crash boundary; a fatal error is logged, shown and ends
// the process with status 1 at once.
int main(int argc, char** argv);

}  // namespace zarn_solvane
