#include "zarn_game/startup.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"
#include "zarn_config/config.hpp"
#include "zarn_config/folders.hpp"
#include "zarn_config/profiles.hpp"
#include "zarn_config/running.hpp"
#include "zarn_game/app.hpp"
#include "zarn_game/args.hpp"
#include "zarn_game/crash.hpp"
#include "zarn_game/env.hpp"
#include "zarn_game/logging.hpp"
#include "zarn_game/message_box.hpp"
#include "zarn_game/record_mods.hpp"
#include "zarn_game/stage.hpp"
#include "zarn_game/switches.hpp"
#include "zarn_vfs/vfs.hpp"

#ifndef ZARN_BUILD_REVISION
#define ZARN_BUILD_REVISION "000000000"
#endif

namespace zarn_solvane {

std::atomic<bool> UNATTENDED{false};
once::SetOnce<std::filesystem::path> INSTALL_ROOT;
once::SetOnce<std::vector<std::string>> LOADED_MODS;
once::SetOnce<std::string> MOD_PROBLEM;

namespace {

namespace mods = zarn_vfs::mods;

constexpr std::string_view kTarget = "zarn_solvane";

std::shared_ptr<spdlog::logger> log() { return zarn_base::log::logger(kTarget); }

// The shown name of the scanned mod with exactly this id, else the id.
std::string shown_name(std::string_view id, const std::vector<mods::ModInfo>& scanned) {
  for (const auto& mod : scanned) {
    if (mod.manifest.id == id) {
      return mod.manifest.name;
    }
  }
  return std::string(id);
}

// ["a", "b"]
std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const auto& item : items) {
    out += out.size() > 1 ? ", " : "";
    out += zarn_base::debug_quoted(item);
  }
  return out + "]";
}

// The folder of the running program's file.
std::optional<std::filesystem::path> program_dir() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) {
    return std::nullopt;
  }
  return exe.parent_path();
}

}  // namespace

std::string build_id() { return std::string(mods::kEngineVersion) + " (" ZARN_BUILD_REVISION ")"; }

std::string describe_mod_problem(const mods::ModError& problem, const std::vector<mods::ModInfo>& scanned,
                                 const std::vector<mods::ModError>& scan_problems) {
  auto name = [&scanned](std::string_view id) { return shown_name(id, scanned); };
  if (const auto* missing = problem.as<mods::ModError::Missing>()) {
    if (const auto* broken = mods::broken_manifest(missing->id, scan_problems)) {
      const auto* manifest = broken->as<mods::ModError::Manifest>();
      return name(missing->id) + " is on, but its manifest " + mods::shown_path(manifest->path) +
             " does not read: " + std::string(zarn_base::unicode_trim(manifest->message));
    }
    return name(missing->id) + " is on, but it is not installed";
  }
  if (const auto* dependency = problem.as<mods::ModError::MissingDependency>()) {
    return name(dependency->module) + " needs " + name(dependency->dependency) + ", which is not on";
  }
  if (const auto* cycle = problem.as<mods::ModError::Cycle>()) {
    return "These mods each need another loaded before them: " + cycle->mods;
  }
  if (const auto* unreadable = problem.as<mods::ModError::Unreadable>()) {
    return name(unreadable->id) + " could not be read: " + unreadable->message;
  }
  if (const auto* conflict = problem.as<mods::ModError::Conflict>()) {
    return name(conflict->module) + " cannot be on with " + name(conflict->other) + ": turn one of them off";
  }
  if (const auto* newer = problem.as<mods::ModError::NeedsNewer>()) {
    return name(newer->module) + " needs Zarn Solvane " + newer->version +
           " or later: update Zarn Solvane, or turn the mod off";
  }
  return problem.message();
}

std::string no_install_text(const zarn_vfs::install::InstallError& error, std::string_view gog_page,
                            std::string_view steam_page) {
  auto store = [](std::string_view name, std::string_view page) {
    std::string out(name);
    if (!page.empty()) {
      out += " (" + std::string(page) + ")";
    }
    return out;
  };
  return error.message() + "\n\nZarn Solvane needs the original Kalmurra data. Install 'Kalmurra: Velkhold' from " +
         store("GOG", gog_page) + " or " + store("Steam", steam_page) + ", or pass --game-dir.";
}

std::expected<void, Error> run(const std::vector<std::string>& arguments) {
  const auto env = env::Env::process();
  // 1-2: the settings folder of an older name, the profile root.
  const auto adopted = zarn_config::adopt_old_folder();
  const auto root = zarn_config::running::profile_root();
  const auto logs = root / "logs";
  // 3-6: the log and the crash report.
  logging::start(logs, env);
  log()->info("Zarn Solvane {}", build_id());
  if (adopted) {
    log()->info("{}", *adopted);
  }
  crash::install(logs / "crash.txt", build_id());

  // 7-9: the command line.
  auto parsed = parse_args(arguments);
  if (!parsed) {
    std::fputs(parsed.error().out.c_str(), stdout);
    std::fflush(stdout);
    Tee::write_stderr(parsed.error().err);
    std::exit(parsed.error().status);
  }
  Args args = std::move(*parsed);
  UNATTENDED.store(args.unattended());
  if (args.benchmark) {
    switches::set_benchmark_running();
  }
  if (auto lone = apply_lone_file(args); !lone) {
    return std::unexpected(std::move(lone.error()));
  }
  // 10: the stage script.
  if (auto staged = stage::init(args.demo, env); !staged) {
    return std::unexpected(std::move(staged.error()));
  }
  // 11-13: the game lock and the profile.
  zarn_config::running::hold(zarn_config::running::profile_root());
  std::optional<std::string> profile_id = args.profile;
  if (!profile_id) {
    profile_id = env.text("ZARN_PROFILE_ID");
  }
  // The profile store is not built yet: the context names the root and no profile.
  zarn_config::profiles::set_context(root, std::nullopt);
  if (profile_id) {
    log()->info("profile {} is not opened: profiles are not built yet", *profile_id);
  }
  // 14-16: the settings.
  auto config = zarn_config::Config::load();
  if (config.sanitize()) {
    log()->warn("invalid settings were restored to supported ranges");
  }
  if (args.safe_graphics) {
    config.change_for_this_run();
    log()->info("safe graphics for this run: in a window, the Low level, no ray tracing, vsync");
  }
  // 18-19: the install.
  auto install = zarn_vfs::install::discover(args.game_dir ? args.game_dir : config.game_dir);
  if (!install) {
    return std::unexpected(Error(no_install_text(install.error(), zarn_vfs::install::kGogStorePage,
                                                 zarn_vfs::install::kSteamStorePage)));
  }
  log()->info("using Zarn install at {} ({})", zarn_base::utf8_lossy(install->root.native()),
              zarn_vfs::install::display(install->source));
  INSTALL_ROOT.set(install->root);

  // 20: the mods.
  std::vector<mods::ModInfo> scanned;
  std::vector<mods::ModError> scan_problems;
  std::vector<std::string> enabled;
  if (!args.no_mods && !args.benchmark && !config.mods.enabled.empty()) {
    std::vector<std::filesystem::path> folders;
    for (const auto& folder : mods::standard_folders(program_dir(), zarn_config::config_dir(), config.mods.extra_dir)) {
      folders.push_back(folder.path);
    }
    auto scan = mods::scan_folders(folders);
    scanned = std::move(scan.first);
    scan_problems = std::move(scan.second);
    for (const auto& problem : scan_problems) {
      log()->warn("mods: {}", problem.message());
    }
    enabled = config.mods.enabled;
  }
  // 21-23: mounting.
  const auto builtin = zarn_vfs::builtin_dir();
  auto mounted = mods::mount_enabled(install->root, builtin, scanned, enabled);
  if (mounted.base_error) {
    return std::unexpected(Error(mounted.base_error->message()));
  }
  if (builtin) {
    const auto folder = zarn_base::utf8_lossy(builtin->native());
    if (mounted.builtin_error) {
      log()->warn("built-in content {}: {}", folder, mounted.builtin_error->message());
    } else {
      log()->info("built-in content from {}", folder);
    }
  }
  // 24: the record mods and the mods' messages.
  record_mods::InPlay in_play;
  if (!enabled.empty()) {
    if (mounted.loaded) {
      log()->info("mods mounted: {}", quoted_list(*mounted.loaded));
      if (!mounted.replaced.empty()) {
        log()->info("the install's archives the mods replace: {}", quoted_list(mounted.replaced));
      }
      std::vector<mods::ModInfo> playing;
      std::vector<std::string> names;
      for (const auto& id : *mounted.loaded) {
        for (const auto& mod : scanned) {
          if (mod.manifest.id == id) {
            playing.push_back(mod);
            names.push_back(mod.manifest.name);
            break;
          }
        }
      }
      LOADED_MODS.set(std::move(names));
      in_play = record_mods::InPlay(std::move(playing));
    } else {
      log()->error("mods not loaded: {}", mounted.loaded.error().message());
      MOD_PROBLEM.set(describe_mod_problem(mounted.loaded.error(), scanned, scan_problems));
    }
  }
  // 25: the hand-over.
  return app::run(app::Handover{.args = std::move(args),
                                .mounted = std::move(mounted),
                                .scanned = std::move(scanned),
                                .enabled = std::move(enabled),
                                .record_mods = std::move(in_play),
                                .config = std::move(config)});
}

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  return crash::guard_main([&arguments] {
    auto result = run(arguments);
    if (!result) {
      const auto text = result.error().text();
      log()->error("{}", text);
      message_box("Zarn Solvane", text);
      std::_Exit(1);
    }
    return 0;
  });
}

}  // namespace zarn_solvane
