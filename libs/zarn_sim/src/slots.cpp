#include "zarn_sim/slots.hpp"

#include <tbb/parallel_for.h>

namespace zarn_sim::sim {

Unit* Slots::get(UnitId id) noexcept { return const_cast<Unit*>(static_cast<const Slots&>(*this).get(id)); }

const Unit* Slots::get(UnitId id) const noexcept {
  if (id.slot >= units.size()) return nullptr;
  const auto& unit = units[id.slot];
  if (!unit || unit->slot != id.slot || unit->generation != id.generation) return nullptr;
  return &*unit;
}

UnitId Slots::allocate() {
  std::uint32_t slot = 0;
  if (!free.empty()) {
    slot = free.back();
    free.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(units.size());
    units.emplace_back();
    generations.push_back(0);
  }
  generations[slot] += 1;  // unsigned: wraps at 2^32
  return {slot, generations[slot]};
}

Unit& Slots::emplace(std::uint64_t type_index, std::uint8_t owner, const fixed::FxVec3& position) {
  const UnitId id = allocate();
  return units[id.slot].emplace(id.slot, id.generation, type_index, owner, position);
}

std::optional<std::uint8_t> Slots::release(std::uint32_t slot) {
  if (slot >= units.size() || !units[slot]) return std::nullopt;
  const std::uint8_t owner = units[slot]->owner;
  units[slot].reset();
  free.push_back(slot);
  return owner;
}

Slots Slots::copy(bool pooled) const {
  if (!pooled) return *this;
  Slots result;
  result.generations = generations;
  result.free = free;
  result.units.resize(units.size());
  // Each task writes only its own range of slots, so the copy is the same however it is split.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, units.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t i = range.begin(); i != range.end(); ++i) result.units[i] = units[i];
                    });
  return result;
}

}  // namespace zarn_sim::sim
