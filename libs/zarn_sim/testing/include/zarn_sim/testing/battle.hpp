// A small battle for tests and benchmarks: a `Sim` over compiled unit types of test data and a map
// drawn in code, with players, and units placed straight into their slots. `fake_tick` runs a
// stand-in of the tick's phases through a `Seam` (the recording fakes of recording_seam.hpp), and
// `state_words` lists the values of the state that the tick changes, so that two states can be
// compared word for word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zarn_formats/tnt.hpp"
#include "zarn_sim/seam.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace zarn_sim::testing {

// A battle on `map` with the types of `data` (ground, hover and naval rules prepared) and
// `players` players, each its own team with 1000 metal and energy, the generator seeded with
// `seed`.
sim::Sim small_battle(const UnitData& data, const zarn_formats::tnt::TntMap& map, std::size_t players,
                      std::uint64_t seed = 1);

// Places a complete unit of `type_index` for `owner` at `position` (the owner's unit count grows)
// and answers it.
unit::Unit& place_unit(sim::Sim& sim, std::uint64_t type_index, std::uint8_t owner, const fixed::FxVec3& position);

// One tick as far as the state's own phases go, calling `seam` where the tick calls out: the
// frame and budget, the unit grid, flow repair, the orders pass (slot order, units looked up again
// after every call), way planning, formation pace, avoidance and ground moves (computed in slot order, then
// applied), the combat pass, the unit scripts, crowds, projectiles that land on their unit targets a quarter of its
// health, deaths, mission scripts and the removal of the dead.
void fake_tick(sim::Sim& sim, sim::Seam& seam);

// The frame, the generator, the projectile ids, every unit (id, type, owner, position, heading,
// speed, health, build progress, dead flag, route, orders), every projectile, every player's
// resources and unit count, and the kinds of the pending events.
std::vector<std::uint64_t> state_words(const sim::Sim& sim);

}  // namespace zarn_sim::testing
