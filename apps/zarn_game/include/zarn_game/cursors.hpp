// The kinds of the battle's pointer, one per kind of action, in the order of the classic cursor
// sprites. Pure values: any thread.
#pragma once

#include <cstdint>

namespace zarn_solvane::cursors {

enum class CursorKind : std::uint8_t {
  Normal = 0,
  Select = 1,
  Move = 2,
  Attack = 3,
  AirStrike = 4,
  Patrol = 5,
  Defend = 6,
  Repair = 7,
  Reclaim = 8,
  Capture = 9,
  Revive = 10,
  Load = 11,
  Unload = 12,
  View = 13,
};

}  // namespace zarn_solvane::cursors
