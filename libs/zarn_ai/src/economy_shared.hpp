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

}  // namespace zarn_ai::economy
