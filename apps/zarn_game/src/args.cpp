#include "zarn_game/args.hpp"

#include <algorithm>
#include <sstream>
#include <type_traits>

#include <CLI/CLI.hpp>

#include "zarn_base/text.hpp"
#include "zarn_game/once.hpp"

namespace zarn_solvane {
namespace {

// An option whose value goes to a plain variable first; the optional field is set after parsing
// when the option was given.
template <class T>
struct Slot {
  T value{};
  CLI::Option* option = nullptr;

  void into(std::optional<T>& field) const {
    if (option->count() > 0) {
      field = value;
    }
  }
};

// Text values must be valid UTF-8; paths may hold any bytes.
const CLI::Validator kValidText(
    [](const std::string& value) { return zarn_base::is_utf8(value) ? std::string() : std::string("invalid UTF-8"); },
    "", "UTF-8");

template <class T>
Slot<T>* add(CLI::App& app, std::vector<std::shared_ptr<void>>& keep, const std::string& name,
             const std::string& value_name, const std::string& help) {
  auto slot = std::make_shared<Slot<T>>();
  slot->option = app.add_option(name, slot->value, help)->type_name(value_name);
  if constexpr (std::is_same_v<T, std::string>) {
    slot->option->check(kValidText);
  }
  keep.push_back(slot);
  return slot.get();
}

// A path option: its bytes as the system passed them.
Slot<std::string>* add_path(CLI::App& app, std::vector<std::shared_ptr<void>>& keep, const std::string& name,
                            const std::string& value_name, const std::string& help) {
  auto slot = std::make_shared<Slot<std::string>>();
  slot->option = app.add_option(name, slot->value, help)->type_name(value_name);
  keep.push_back(slot);
  return slot.get();
}

std::string usage_line() { return "Usage: zarn-solvane [OPTIONS] [FILE]\n"; }

}  // namespace

const std::string& frames_default_text() {
  static const once::Lazy<std::string> text([] { return std::to_string(20); });
  return text.get();
}

std::expected<Args, ParseExit> parse_args(const std::vector<std::string>& arguments) {
  Args args;
  CLI::App app("Kalmurra Solvane", "zarn-solvane");
  app.allow_windows_style_options(false);
  std::vector<std::shared_ptr<void>> keep;
  auto hide = [](CLI::Option* option) { option->group(""); };

  auto* profile = add<std::string>(app, keep, "--profile", "PROFILE",
                                   "Local player profile ID (normally selected in the launcher)");
  auto* game_dir = add_path(app, keep, "--game-dir", "GAME_DIR",
                                    "Path to the original Kalmurra install (auto-detected when omitted)");
  auto* map = add<std::string>(app, keep, "--map", "MAP",
                               "Start a skirmish on this map directly (name without extension, e.g. \"Coast To "
                               "Coast\"), skipping the intro and menu");
  auto* side = add<std::string>(app, keep, "--side", "SIDE",
                                "With --map: the player's side (ARM, CORE, or another of the game data's), as the "
                                "launcher's QUICK BATTLE gives the commander's allegiance; ARM when left out");
  auto* opponents = add<std::size_t>(app, keep, "--opponents", "N",
                                     "With --map: how many computer players the player faces, allied against them "
                                     "(one when left out; at most the map's start positions less the player's)");
  auto* difficulty = add<std::string>(app, keep, "--difficulty", "LEVEL",
                                      "With --map: how well the computer players play: easy, normal (when left out) "
                                      "or hard");
  difficulty->option->check(CLI::IsMember({"easy", "normal", "hard"}));
  auto* seed = add<std::uint64_t>(app, keep, "--seed", "N",
                                  "With --map: the battle's seed (where the players start, and every chance in it), "
                                  "as the launcher's QUICK BATTLE draws a new one for each battle. With none of "
                                  "these four, --map plays the same duel every time (captures)");
  for (auto* option : {side->option, opponents->option, difficulty->option, seed->option}) {
    option->needs(map->option);
  }
  auto* benchmark = add_path(app, keep, "--benchmark", "FILE",
                                     "Plays the benchmark (its scenes and tests, measured), writes its report to this "
                                     "file and closes: the launcher's BENCHMARK");
  app.add_option("--benchmark-mode", args.benchmark_mode,
                 "The benchmark's length: `full` (every scene and both tests, about five minutes) or `quick` (what "
                 "the scores are made of, about a minute and a half)")
      ->type_name("MODE")
      ->check(CLI::IsMember({"full", "quick"}))
      ->default_str("full");
  app.add_flag("--skip-intro", args.skip_intro, "Skip the intro movies");
  hide(app.add_flag("--open-skirmish", args.open_skirmish,
                    "Open the skirmish setup page directly (for captures and testing)"));
  auto* skirmish_map = add<std::string>(app, keep, "--skirmish-map", "MAP",
                                        "Open the skirmish setup page with this map chosen (name without extension, "
                                        "e.g. \"Coast To Coast\"): the launcher's SET UP SKIRMISH");
  auto* open_campaign = add<std::string>(
      app, keep, "--open-campaign", "CAMPAIGN",
      "Open the campaign page directly, at this campaign (its id or title) or the first: the launcher's OPEN THE "
      "CAMPAIGN, for a campaign's map; with `--mission`, at that mission's briefing (the launcher's NEXT MISSION) "
      "rather than starting it");
  open_campaign->option->expected(0, 1);
  auto* mission = add<std::string>(app, keep, "--mission", "MISSION",
                                   "Start a campaign mission directly: \"<campaign>:<mission index>\", e.g. \"rez "
                                   "evuverar:0\"");
  hide(app.add_flag("--rematch", args.rematch,
                    "Start the skirmish last set up again, straight into battle (the launcher's REMATCH); the "
                    "skirmish page when there is none to play again"));
  app.add_flag("--safe-graphics", args.safe_graphics,
               "Start in a window at the Low graphics level, without ray tracing and with vsync, for this run only: "
               "the settings are not changed (the launcher's SAFE GRAPHICS, after a crash)");
  auto* scenario = add<std::string>(app, keep, "--scenario", "SCENARIO",
                                    "Start a scenario directly, by its id (\"last-stand\"); "
                                    "`ZARN_SCENARIO_DIFFICULTY` easy|normal|hard");
  auto* tutorial = add<std::size_t>(app, keep, "--tutorial", "TUTORIAL", "Start a tutorial lesson directly (1 to 3)");
  auto* host = add<std::uint16_t>(app, keep, "--host", "HOST", "Host a multiplayer lobby on this port");
  auto* join = add<std::string>(app, keep, "--join", "JOIN", "Join a multiplayer lobby at \"host[:port]\"");
  app.add_flag("--watch", args.watch, "With --join: watch the game as a spectator instead of playing");
  auto* load = add_path(app, keep, "--load", "LOAD", "Load a saved game (.zarnsav) and continue playing it");
  auto* replay = add_path(app, keep, "--replay", "REPLAY", "Watch a replay (.zarnrep)");
  auto* file = add_path(app, keep, "FILE", "FILE",
                                "A replay (.zarnrep) or saved game (.zarnsav) to open, as Explorer passes it when "
                                "one is double-clicked or dropped on the program");
  hide(app.add_flag("--anyway", args.anyway,
                    "With --load or --replay: open it as it is, though it was made with other mods or game data (the "
                    "launcher asked the player first): a saved game plays its orders over with today's data, a "
                    "replay plays back approximately"));
  auto* auto_start = add<std::size_t>(app, keep, "--auto-start", "AUTO_START",
                                      "Hosting: start automatically once this many players are in and ready (testing)");
  hide(auto_start->option);
  auto* net_check_tick = add<std::uint64_t>(app, keep, "--net-check-tick", "NET_CHECK_TICK",
                                            "Print the simulation checksum at this tick, then exit (lockstep testing)");
  hide(net_check_tick->option);
  app.add_flag("--classic", args.classic,
               "Start in Zarn's classic oblique projection instead of the perspective camera");
  auto* screenshot = add_path(app, keep, "--screenshot", "SCREENSHOT",
                                      "Capture a screenshot to this path after `--frames` frames, then exit");
  app.add_option("--frames", args.frames, "Frames to render before taking the screenshot")
      ->type_name("FRAMES")
      ->default_str(frames_default_text());
  auto* width = add<std::uint32_t>(app, keep, "--width", "WIDTH", "Window size (defaults to the launcher settings)");
  auto* height = add<std::uint32_t>(app, keep, "--height", "HEIGHT", "");
  app.add_flag("--no-mods", args.no_mods, "Ignore mods enabled in the launcher");
  auto* camera = add<std::string>(app, keep, "--camera", "CAMERA",
                                  "Initial camera: focus x,z (map pixels), zoom, yaw and pitch (degrees), e.g. "
                                  "\"1500,1200,1.5,0,63\"");
  auto* demo = add<std::string>(app, keep, "--demo", "DEMO", "Scripted demo for automated captures (\"build\", \"factory\")");
  hide(app.add_flag("--dev-panel", args.dev_panel,
                    "Open the developer panel (Ctrl+F1) at start, with GPU pass timing on (captures)"));
  hide(app.add_flag("--classic-ui", args.classic_ui, "Use the classic interface whatever the settings say (captures)"));
  auto* open = add<std::string>(app, keep, "--open", "OPEN",
                                "Open a page or dialog at start (captures): records, multiplayer, options, loading, "
                                "tutorial, space (a scene of the film's, `ZARN_SPACE=<scene.toml>`); in a battle also "
                                "pause, stats, controls, victory, defeat");
  hide(open->option);
  auto* editor = add<std::string>(app, keep, "--editor", "EDITOR",
                                  "Open the map editor on this map (saving writes a new map to the mods folder), or on "
                                  "a new map when no name follows");
  editor->option->expected(0, 1);
  auto* editor_open = add<std::string>(
      app, keep, "--editor-open", "EDITOR_OPEN",
      "With --editor: open one of its dialogs or tools at start (captures): new, open, properties, picker, tileset, "
      "heights, tiles, copy, features, starts, or demo (every tool used once through scripted mouse input; demo-save "
      "then saves it as a mod)");
  hide(editor_open->option);

  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return std::unexpected(ParseExit{.status = 0, .out = app.help()});
  } catch (const CLI::ParseError& error) {
    return std::unexpected(ParseExit{.status = 2, .err = "error: " + std::string(error.what()) + "\n\n" + usage_line() +
                                                         "\nFor more information, try '--help'.\n"});
  }

  profile->into(args.profile);
  std::optional<std::string> text;
  auto path_of = [&text](const Slot<std::string>* slot, std::optional<std::filesystem::path>& field) {
    text.reset();
    slot->into(text);
    if (text) {
      field = std::filesystem::path(*text);
    }
  };
  path_of(game_dir, args.game_dir);
  map->into(args.map);
  side->into(args.side);
  opponents->into(args.opponents);
  difficulty->into(args.difficulty);
  seed->into(args.seed);
  path_of(benchmark, args.benchmark);
  skirmish_map->into(args.skirmish_map);
  open_campaign->into(args.open_campaign);
  mission->into(args.mission);
  scenario->into(args.scenario);
  tutorial->into(args.tutorial);
  host->into(args.host);
  join->into(args.join);
  path_of(load, args.load);
  path_of(replay, args.replay);
  path_of(file, args.file);
  auto_start->into(args.auto_start);
  net_check_tick->into(args.net_check_tick);
  path_of(screenshot, args.screenshot);
  width->into(args.width);
  height->into(args.height);
  camera->into(args.camera);
  demo->into(args.demo);
  open->into(args.open);
  editor->into(args.editor);
  editor_open->into(args.editor_open);
  return args;
}

std::expected<void, Error> apply_lone_file(Args& args) {
  if (!args.file) {
    return {};
  }
  const std::string& native = args.file->native();
  // The last component after the last "/"; a path ending in "/" has no file name.
  const auto slash = native.rfind('/');
  const std::string_view name = std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1);
  std::string extension;
  if (name != ".." && !name.empty()) {
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) {
      extension = zarn_base::utf8_lossy(name.substr(dot + 1));
    }
  }
  extension = zarn_base::ascii_lower(extension);
  if (extension == "zarnrep") {
    args.replay = std::move(args.file);
  } else if (extension == "zarnsav") {
    args.load = std::move(args.file);
  } else {
    return std::unexpected(Error(zarn_base::utf8_lossy(native) +
                                 " is not a replay (.zarnrep) or a saved game (.zarnsav)."));
  }
  args.file.reset();
  return {};
}

}  // namespace zarn_solvane
