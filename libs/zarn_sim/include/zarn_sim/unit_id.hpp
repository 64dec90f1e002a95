// The ids that name units: used by commands, orders, targets, scripts, events and the presentation.
// Pure values: any thread.
#pragma once

#include <compare>
#include <cstdint>

namespace zarn_sim::unit {

// Names one unit for its whole life: its slot and the generation of that slot when the unit
// received it. Live only while the slot holds a unit whose own id is equal; anything that receives
// a stale id treats the unit as absent.
struct UnitId {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;

  friend constexpr bool operator==(const UnitId&, const UnitId&) = default;
  friend constexpr auto operator<=>(const UnitId&, const UnitId&) = default;
};

}  // namespace zarn_sim::unit
