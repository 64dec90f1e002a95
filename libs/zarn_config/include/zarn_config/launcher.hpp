// The launcher, update and mod tables of the settings record, the recent-game entry of the
// gameplay table, and the reading rule of mod id lists. Edited by the launcher; `mods` is read by
// the game program when it mounts mods.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn_config/choice.hpp"

namespace zarn_config {

// What the launcher does when the user presses Play.
enum class OnPlay : std::uint8_t { Stay, Minimise, Close };
ZARN_CONFIG_CHOICE(OnPlay, "Stay", "Minimise", "Close");

// Which season the decorations show; Automatic follows the calendar.
enum class SeasonalTheme : std::uint8_t { Automatic, Christmas, NewYear, Halloween };
ZARN_CONFIG_CHOICE(SeasonalTheme, "Automatic", "Christmas", "NewYear", "Halloween");

// The `launcher` table.
struct Launcher {
  OnPlay on_play = OnPlay::Stay;
  bool skip_intro = false;
  bool seasonal_effects = true;
  SeasonalTheme seasonal_theme = SeasonalTheme::Automatic;
  bool themed_cursor = true;
  // The launcher window's width and height, when remembered.
  std::optional<std::pair<float, float>> window;
  bool maximized = false;
  std::string seen_version;
  bool experimental_features = false;

  friend bool operator==(const Launcher&, const Launcher&) = default;
};

// The `updates` table.
struct Updates {
  bool check = true;
  // The release source to ask; empty means the built-in one.
  std::string url;

  friend bool operator==(const Updates&, const Updates&) = default;
};

// A named set of mods the user saved.
struct ModSet {
  std::string name;
  std::vector<std::string> mods;

  friend bool operator==(const ModSet&, const ModSet&) = default;
};

// The `mods` table.
struct Mods {
  std::vector<std::string> enabled;
  std::optional<std::filesystem::path> extra_dir;
  std::vector<std::string> hidden;
  std::vector<ModSet> sets;

  friend bool operator==(const Mods&, const Mods&) = default;
};

// A game recently joined from the multiplayer page.
struct RecentGame {
  std::string address;
  std::string title;

  friend bool operator==(const RecentGame&, const RecentGame&) = default;
};

// Mod ids as every list of them is read: each text lower-cased with the full Unicode mapping,
// later duplicates dropped, order of first occurrence kept; nothing trimmed.
std::vector<std::string> mod_ids(const std::vector<std::string>& texts);

}  // namespace zarn_config
