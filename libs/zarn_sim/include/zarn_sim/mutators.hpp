// A match's rule modifiers (resources, build speed, toughness, a ceasefire at the start, bans on
// classes of units), as the match rules carry them, with their text form ("resources=8, no_air").
// `set_mutators` hands a record to a battle before its first tick and applies the bans to the
// battle's allowed unit types; `ceasefire_bars` answers whether the ceasefire keeps a player from
// building at a point. Plain values and pure functions: any thread (the battle ones, the thread
// that holds the battle). Warnings go to the target "zarn_sim::mutators".
#pragma once

#include <cstdint>
#include <string_view>

#include "zarn_sim/binary.hpp"
#include "zarn_sim/fixed.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_sim::mutators {

// Nine one-byte fields in this order, which is also the binary form's; the defaults are a normal
// match.
struct Mutators {
  std::uint8_t resources = 4;        // income in quarters: 4 normal, 8 double
  std::uint8_t build_speed = 1;      // build power multiplier
  std::uint8_t toughness = 4;        // toughness in quarters: 8 halves damage, 2 doubles it
  std::uint8_t no_rush_minutes = 0;  // ceasefire at the start in minutes; 0 none
  bool no_air = false;
  bool no_naval = false;
  bool no_nukes = false;
  bool no_artillery = false;
  bool no_experimentals = false;
  // The text form: comma-separated entries "key=value" (white space around each part ignored).
  // A ban key ("no_air", "no_naval", "no_nukes", "no_artillery", "no_experimentals") sets its ban
  // unless its value is exactly "0" or "false"; a number key ("resources", "build_speed",
  // "toughness", "no_rush" or "no_rush_minutes") takes a whole number 0 ... 255 with an optional
  // "+", anything else keeps the value so far. Unknown keys are logged and skipped; later entries
  // win. Never fails.
  static Mutators parse(std::string_view text);

  // Whether any of the five bans is set.
  bool bans() const noexcept { return no_air || no_naval || no_nukes || no_artillery || no_experimentals; }

  friend bool operator==(const Mutators&, const Mutators&) = default;
  ZARN_BINARY_FIELDS(resources, build_speed, toughness, no_rush_minutes, no_air, no_naval, no_nukes, no_artillery,
                     no_experimentals)
};

// Stores `mutators` in the battle and, when any ban is set, narrows its allowed unit types: a type
// stays allowed when it was allowed before and no ban takes it (aircraft; ships; types armed with
// missiles or their interceptors; structures with guns of range 3000 or more; mobile
// non-commanders costing 10000 metal or more); then, in type order, a builder whose mobile build
// options are all banned is banned too.
void set_mutators(sim::Sim& sim, const Mutators& mutators);

// Whether the ceasefire bars `player` from point (x, z): while it runs, within min(2 d / 5, 1000)
// of the start of the first player in order on another team that is not out (d the distance
// between the two starts).
bool ceasefire_bars(const sim::Sim& sim, std::uint8_t player, const fixed::FxVec3& point);

}  // namespace zarn_sim::mutators
