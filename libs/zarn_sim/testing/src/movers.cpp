#include "zarn_sim/testing/movers.hpp"

#include <vector>

namespace zarn_sim::testing {

world::MoveSpec ground_mover(std::uint32_t footprint) {
  return world::MoveSpec{footprint, footprint, 40, 15, -world::kAnyDepth, false};
}

world::World ground_world(const zarn_formats::tnt::TntMap& map) {
  world::World world(map);
  world.prepare_all(std::vector{ground_mover(1), ground_mover(2), ground_mover(3)});
  return world;
}

}  // namespace zarn_sim::testing
