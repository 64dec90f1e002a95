// Helpers shared by the sources of the constructors' work.
#pragma once

#include <cstdint>

#include "zarn_ai/economy.hpp"

namespace zarn_ai::economy {

// Books a build of `type` at `site` in the plan: the claimed site and the ordered count of its
// role; with `special` also the marks, the special counts and the anti-air sites of an order.
void book_build(const SkirmishAi& ai, const Sim& sim, Plan& plan, std::uint64_t type, const FxVec3& site,
                bool special);

// An order command of the AI's player for one unit.
inline void order(const SkirmishAi& ai, std::vector<Command>& commands, const UnitId& unit, zarn_sim::unit::Order o,
                  bool queue = false) {
  commands.push_back(Command{Command::Order{ai.player, {unit}, std::move(o), queue}});
}

// The units named by the `Order` and `Formation` commands of the list, in order.
std::vector<UnitId> ordered_units(const std::vector<Command>& commands);

// Enemy air about: bombers seen less than 7200 ticks ago, or an enemy air plant known.
bool air_about(const SkirmishAi& ai, std::uint64_t now) noexcept;
// The bomber threat: the bombers counted, less one for every full 900 ticks since, not below 0.
std::uint64_t bomber_threat(const SkirmishAi& ai, std::uint64_t now) noexcept;
// An air raid recorded less than 3600 ticks ago.
bool raided(const SkirmishAi& ai, std::uint64_t now) noexcept;

// The ground distance of two points in whole units, the fraction cut off.
std::int64_t whole_ground_distance(const FxVec3& a, const FxVec3& b) noexcept;
// Whether a site more than 700 whole units from home lies relatively nearer the nearest enemy
// base than the tuning's reach allows: whole(from home) x 100 > whole(to the base) x `reach_pct`,
// in 128 bits with the option read as signed.
bool past_enemy_reach(const SkirmishAi& ai, const FxVec3& site);

}  // namespace zarn_ai::economy
