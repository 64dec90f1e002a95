// Transport slots: the named attachment points on a flying transport's model, each taking
// passengers up to a size. The unit-type compile lays them out once per type; boarding, unloading
// and the computer players ask which slot a passenger takes. Pure functions: any thread. Warnings go
// to the target "zarn_sim::sim::transport".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn_data/unit.hpp"
#include "zarn_sim/defs.hpp"
#include "zarn_sim/fixed.hpp"

namespace zarn_sim::sim::transport {

struct Slot {
  std::vector<std::uint8_t> conflicts;  // slots never taken together with this one; ascending
  std::uint64_t piece = 0;              // the model piece the passenger hangs from
  fixed::FxVec3 position;               // the piece's position in model space
  std::int32_t size = 1;                // the largest passenger it takes, 1 ... 255

  friend bool operator==(const Slot&, const Slot&) = default;
};

// The slot layout of a unit type: empty unless `kind` is the aircraft kind and the definition lists
// slots. A slot naming a piece the model lacks is left out with a warning; every slot conflicts
// with the nearest slot of each larger size, and that slot with it.
std::vector<Slot> compile_slots(const zarn_data::unit::UnitDef& def, const defs::ModelDef& model, std::uint8_t kind);

// The slot a passenger of `size` takes: the smallest free slot that fits and conflicts with no
// occupied one, the lower number on equal sizes; none when no slot is usable.
std::optional<std::uint8_t> slot_for(std::span<const Slot> slots, std::span<const std::uint8_t> occupied,
                                     std::uint32_t size);

}  // namespace zarn_sim::sim::transport
