// The `maps` table of the settings record: switched-off and favourite maps and the launcher's
// quick-battle choices, with the two text forms maps are listed under. The map catalogue (game
// start-up, map editor) applies the lists; the launcher's map library edits them. Pure values,
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn_config::maps {

struct QuickBattle {
  std::uint8_t opponents = 1;
  // The computer opponents' difficulty, by name; the launcher decides which names it accepts.
  std::string difficulty = "normal";

  friend bool operator==(const QuickBattle&, const QuickBattle&) = default;
};

struct Maps {
  // Maps switched off, each in the `key` form (the map as one source provides it).
  std::vector<std::string> disabled;
  // Favourite maps, each in the `stem` form (the map by name alone).
  std::vector<std::string> favourites;
  QuickBattle quick_battle;

  // "source|name": the source in ASCII lower case, "|", then `stem(name)`.
  static std::string key(std::string_view source, std::string_view name);
  // The name with backslashes made slashes and ASCII letters lower-cased.
  static std::string stem(std::string_view name);

  // Whether the catalogue leaves out the map `name` as provided by the layer named `source`
  // (`disabled` holds exactly its key). A map no layer provides is never left out: callers ask
  // only for provided maps.
  bool is_disabled(std::string_view source, std::string_view name) const;
  // Whether `favourites` holds exactly the map's stem.
  bool is_favourite(std::string_view name) const;

  friend bool operator==(const Maps&, const Maps&) = default;
};

}  // namespace zarn_config::maps
