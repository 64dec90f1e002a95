// The AI benchmarks' crowded battle: three players on the AI test kit's map, players 0 and 1 allied
// against player 2, with land units, structures and planes spread over the west of the map.
#pragma once

#include <cstdint>

#include "zarn_ai/testing/kit.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_ai::bench {

// The battle with `units` units added in turn, the i-th owned by player `owner(i)`.
template <class Owner>
zarn_sim::sim::Sim crowded_battle(std::int64_t units, Owner owner) {
  namespace kind = zarn_ai::testing::kind;
  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(3, 7);
  zarn_ai::testing::set_teams(sim, {0, 0, 1});
  const std::uint64_t land[] = {kind::kBuilder, kind::kTank, kind::kPlant, kind::kExtractor,
                                kind::kSolar,   kind::kTower, kind::kPlane};
  for (std::int64_t i = 0; i < units; ++i) {
    zarn_ai::testing::add_unit(sim, land[i % 7], owner(i), 16 + (i * 37) % 600, 16 + (i * 53) % 1000);
  }
  return sim;
}

}  // namespace zarn_ai::bench
