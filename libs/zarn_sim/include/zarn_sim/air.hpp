// Aircraft at rest: the records of the air module's queries on pads and landing spots (a pad place
// found for a claimant, the room a resting aircraft takes) and the braking distance of a type. The
// flight itself and the queries are methods of `Sim` (sim.hpp). Plain values: any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim::air {

// A free place on a pad and the resting aircraft that must give it up first, if any.
struct Deck {
  unit::AirPad place;
  std::optional<unit::UnitId> bump;
  friend bool operator==(const Deck&, const Deck&) = default;
};

// Where a resting aircraft is or is about to be.
struct Parking {
  enum class Kind : std::uint8_t { Standing = 0, Hanging = 1 };  // standing or flying to its spot; in the air
  fixed::FxVec3 point;
  Kind kind = Kind::Standing;
  friend bool operator==(const Parking&, const Parking&) = default;
};

// Parking room taken near a place: a spot and the radius of the aircraft there.
struct Room {
  fixed::FxVec3 point;
  fixed::Fx radius;
  friend bool operator==(const Room&, const Room&) = default;
};

// v^2 / (2 x brake rate) of the type's top speed v: 0 without braking, at most 256.0.
fixed::Fx stopping_distance(const defs::UnitType& type) noexcept;

}  // namespace zarn_sim::sim::air
