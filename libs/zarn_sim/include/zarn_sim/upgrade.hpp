// A unit's work on itself: which tier it may upgrade into, whether there is room for the bigger
// footprint, how far its upgrade or enhancement has come, one tick of an upgrade or enhancement
// order, paying into the work (the unit itself or builders helping it) and its completion, and
// cancelling it with the refund of the metal paid so far. Functions of the battle: the thread that
// holds it.
#pragma once

#include <cstdint>
#include <optional>

#include "zarn_sim/unit_id.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_sim::sim::upgrade {

// The type the unit upgrades into next: its type's next tier when that is a known type the battle
// allows; else none.
std::optional<std::uint64_t> next_upgrade(const Sim& sim, unit::UnitId unit);

// Whether an upgrade order into `type_index` may be queued: a known, allowed type on the unit's
// type's upgrade chain (so an upgrade several tiers ahead waits behind the ones leading to it).
bool can_upgrade_into(const Sim& sim, unit::UnitId unit, std::uint64_t type_index);

// Whether a unit of type `type_index` fits where the unit stands: always when the unit holds no
// cells, the new type takes none or has the same footprint; else when every cell of the new
// footprint (anchored at the unit's position) is on the map, not void, free or the unit's own,
// and in no other building's yard.
bool room_to_become(const Sim& sim, unit::UnitId unit, std::uint64_t type_index);

// How far a unit's self work has come: min(work, total) x 65536 / total, capped at 2^61 - 1.
struct SelfWorkProgress {
  bool upgrading = false;          // else enhancing
  std::uint16_t enhancement = 0;   // when enhancing
  std::uint64_t target_type = 0;   // when upgrading
  std::uint64_t progress = 0;
  friend bool operator==(const SelfWorkProgress&, const SelfWorkProgress&) = default;
};
std::optional<SelfWorkProgress> self_work_progress(const Sim& sim, unit::UnitId unit);

// Ends the unit's self work. Its owner gets back the metal paid so far (the price x the share of
// the work done, less what adjacency saved), up to its storage unless it already held more; energy
// is never refunded.
void cancel_self_work(Sim& sim, unit::UnitId unit);

// The rate of a unit working on itself: its build power (its boost's first) with the commander
// perk, times the build-speed mutator (at least 1), saturating.
std::uint64_t self_rate(const Sim& sim, unit::UnitId unit, std::uint64_t worker_time);

// One tick of an upgrade order into `target`: refused ("cannot upgrade into that", "it has no
// build power", "no room to upgrade into that") with the self work cancelled and the order
// dropped; else the unit stops, starts the upgrade when it is not on it yet, and pays into it. The
// order stays until the upgrade completes.
void update_upgrade_order(Sim& sim, unit::UnitId unit, std::uint64_t target);

// One tick of an enhancement order: removing an installed one is immediate and free; installing
// one refuses ("needs another enhancement first", "it has no build power") or starts and pays into
// the work until it is installed. `worker_time` is the unit's build power in work units a tick.
void update_enhance_order(Sim& sim, unit::UnitId unit, std::uint64_t worker_time, std::uint16_t index, bool remove);

// Pays `rate` work units of `payer` (whose builder `builder` helps, or the unit itself) into the
// unit's self work, at the builder's adjacency prices, and completes it when done: an enhancement
// is installed, an upgrade replaces the unit with one of the new type that takes over its orders,
// states, share of health, passengers, factory queue, drones and the units tied to it. With the
// payer's instant-build cheat the work completes at once, for nothing.
void work_on_self(Sim& sim, unit::UnitId unit, std::uint64_t rate, std::uint8_t payer, unit::UnitId builder);

}  // namespace zarn_sim::sim::upgrade
