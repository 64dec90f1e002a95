// The unit storage of a battle: a flat list of slots that hold an optional unit, the generation
// each slot last handed out, and the freed slots as a stack (the slot freed last is reused first).
// A `UnitId` is live while its slot holds a unit with the same stored id. One thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "zarn_sim/unit.hpp"

namespace zarn_sim::sim {

using unit::Unit;
using unit::UnitId;

struct Slots {
  std::vector<std::optional<Unit>> units;
  std::vector<std::uint32_t> generations;  // per slot: the generation of the unit it last received
  std::vector<std::uint32_t> free;         // freed slots in the order of their removal

  // The unit of a live id; null for a stale id (slot past the list, empty, or another unit).
  Unit* get(UnitId id) noexcept;
  const Unit* get(UnitId id) const noexcept;
  bool live(UnitId id) const noexcept { return get(id) != nullptr; }

  // Hands out a slot (the last freed one, else a new empty one at the end) with its generation
  // raised by one (wrapping) and answers the new id; the slot keeps what it held until the caller
  // stores the unit.
  UnitId allocate();
  // The slot that `allocate` would hand out next.
  std::uint32_t next_slot() const noexcept {
    return free.empty() ? static_cast<std::uint32_t>(units.size()) : free.back();
  }
  // `allocate`, then a new unit of that id stored in the slot.
  Unit& emplace(std::uint64_t type_index, std::uint8_t owner, const fixed::FxVec3& position);
  // Empties slot `slot` and pushes it on the free stack; its generation stays. Answers the owner
  // of the unit it held, none when the slot was empty or past the list (then nothing changes).
  std::optional<std::uint8_t> release(std::uint32_t slot);

  // A copy of every slot; with `pooled` the units are copied on the data-parallel pool, with the
  // same result.
  Slots copy(bool pooled) const;
};

}  // namespace zarn_sim::sim
