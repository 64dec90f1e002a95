// A match's rule modifiers (resources, build speed, toughness, a ceasefire at the start, bans on
// classes of units), as the match rules carry them. Plain values: any thread.
#pragma once

#include <cstdint>

#include "zarn_sim/binary.hpp"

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
  friend bool operator==(const Mutators&, const Mutators&) = default;
  ZARN_BINARY_FIELDS(resources, build_speed, toughness, no_rush_minutes, no_air, no_naval, no_nukes, no_artillery,
                     no_experimentals)
};

}  // namespace zarn_sim::mutators
