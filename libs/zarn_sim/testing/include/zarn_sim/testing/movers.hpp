// Movement rules and prepared worlds for the movement tests and benchmarks.
#pragma once

#include <cstdint>

#include "zarn_formats/tnt.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::testing {

// A ground mover with a square footprint of `footprint` cells: slopes up to 40, water up to 15 deep.
world::MoveSpec ground_mover(std::uint32_t footprint);

// The world of `map` with the ground movers of footprints 1 to 3 prepared.
world::World ground_world(const zarn_formats::tnt::TntMap& map);

}  // namespace zarn_sim::testing
