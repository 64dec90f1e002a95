// The shape a formation move lays its units out in, as the `Formation` command carries it, the
// pending formations the simulation keeps, and which formation a unit's move belongs to. Plain
// values: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "zarn_sim/binary.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::formation {

namespace shapes {

// Ranked rows, facing the given 16-bit heading (the low 16 bits) or, without one, the destination.
struct Rows {
  std::optional<std::uint32_t> facing;
  friend bool operator==(const Rows&, const Rows&) = default;
  ZARN_BINARY_FIELDS(facing)
};
// The units keep their present arrangement around their centre, turned to the move's heading.
struct Kept {
  friend bool operator==(const Kept&, const Kept&) = default;
  ZARN_BINARY_FIELDS()
};
// The formation's own points, one per unit; at most `binary::kMaxListItems` are read.
struct Spots {
  std::vector<fixed::FxVec3> points;
  friend bool operator==(const Spots&, const Spots&) = default;
  ZARN_BINARY_FIELDS(points)
};

}  // namespace shapes

struct Shape : std::variant<shapes::Rows, shapes::Kept, shapes::Spots> {
  using Variant = std::variant<shapes::Rows, shapes::Kept, shapes::Spots>;
  using Variant::Variant;
  using Rows = shapes::Rows;
  using Kept = shapes::Kept;
  using Spots = shapes::Spots;

  friend bool operator==(const Shape&, const Shape&) = default;
};

// One unit of a pending formation.
struct Member {
  std::uint64_t active = 0;
  fixed::FxVec3 place;
  unit::UnitId unit;
  fixed::FxVec3 goal;
  fixed::Fx best_remaining;
  std::uint32_t no_progress = 0;
  bool stalled = false;
  friend bool operator==(const Member&, const Member&) = default;
};

// A group move under way.
struct Formation {
  std::uint64_t state = 2;  // 2 gathering, 0 marching not paced, 1 marching with a deadline
  std::uint64_t deadline = 0;
  std::uint32_t id = 0;
  std::uint8_t hold = 0;
  std::vector<Member> members;
  friend bool operator==(const Formation&, const Formation&) = default;
};

// The formation of the unit's first formation place that is exactly `point`, if any.
inline std::optional<std::uint32_t> formation_for(const unit::Unit& member, const fixed::FxVec3& point) {
  for (const unit::FormationPlace& place : member.formation_places) {
    if (place.place == point) return place.formation;
  }
  return std::nullopt;
}

}  // namespace zarn_sim::formation
