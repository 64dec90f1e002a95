// Enhancements on a unit: the values its installed enhancements and its alternative weapon set
// give it (`boost`), fitting them (`refit`: health, weapon slots, cloak, shield, stockpile and
// adjacency follow the new values) and installing or removing one at once (`set_enhancement`,
// with its drones and the script's "SetEnhancement"). The battle's thread only; `boost` is pure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn_sim/unit.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_sim::sim::enhance {

// The values that replace `type`'s for a unit with `installed` enhancements (in installation
// order; unknown indices skipped) and its alternative weapon set switched on or off: none when no
// enhancement is installed and no alternative set applies. Amounts add to the type's (energy use
// starts from 0), later weapon slots replace earlier ones, the larger cloak values, remote view,
// jamming and stealth ranges win, the aura healing more and the shield with more health (then the
// larger one) win; the mending time turns into a rate and back.
std::optional<unit::Boost> boost(const defs::UnitType& type, std::span<const std::uint16_t> installed, bool switched);

// Gives the unit the enhancements `installed` and the switch `switched`: its boost is rebuilt, a
// higher maximum health adds the difference to its health (which never exceeds the maximum),
// changed weapon slots lose their aim (their reload stays), a lost cloak stops cloaking, a changed
// shield goes down, a changed stockpile weapon loses its rounds, and its adjacency is recomputed.
void refit(Sim& sim, unit::UnitId unit, std::vector<std::uint16_t> installed, bool switched);

// Installs (replacing any of the same slot) or removes enhancement `index` at once: refits the
// unit, brings its drones in line, and tells its script ("SetEnhancement" with (removed, 0) for each
// removed one, then (index, 1) when installing).
void set_enhancement(Sim& sim, unit::UnitId unit, std::uint16_t index, bool install);

}  // namespace zarn_sim::sim::enhance
