// The terrain world of any map that reads: building it, preparing movement rules, and the height,
// region, path, segment and landing queries never crash, whatever the map's sizes, heights, sea
// level, marks and holes.
#include <vector>

#include "zarn_formats/tnt.hpp"
#include "zarn_sim/path.hpp"
#include "zarn_sim/world.hpp"

namespace {

constexpr std::uint64_t kMaxCells = 128 * 128;  // keeps each run quick

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_sim;
  const auto map = zarn_formats::tnt::TntMap::parse({reinterpret_cast<const std::byte*>(data), size});
  if (!map || std::uint64_t{map->width} * map->height > kMaxCells) return 0;
  world::World world(*map);
  const std::vector<world::MoveSpec> specs = {{1, 1, 20, 5, -world::kAnyDepth, false},
                                              {3, 2, 255, world::kAnyDepth, 1, false},
                                              {2, 2, 12, world::kAnyDepth, -world::kAnyDepth, true}};
  world.prepare_all(specs);
  const auto w = static_cast<std::int32_t>(map->width);
  const auto h = static_cast<std::int32_t>(map->height);
  path::Pathfinder finder(map->width, map->height);
  for (const auto& spec : specs) {
    (void)world.region_sizes(spec);
    (void)world.nearest_in_component(spec, 1, {w / 2, h / 2}, 6);
    path::PathQuery query;
    query.spec = spec;
    query.goal_x = w - 1;
    query.goal_z = h - 1;
    query.max_expansions = 2000;
    (void)finder.find(world, query);
    (void)path::open_goal(world, spec, {w / 3, h / 3});
    const fixed::FxVec3 from{fixed::Fx::from_int(8), fixed::Fx(), fixed::Fx::from_int(8)};
    const fixed::FxVec3 to{fixed::Fx::from_int(16 * w - 3), fixed::Fx(), fixed::Fx::from_int(16 * h / 2)};
    (void)world.ground_segment_open(spec, from, to, std::nullopt, true);
    (void)world.air_landing_height(to, world::LandingRule{true, 255, 2, 2, 96, 3});
    (void)world.height_at(to.x, to.z);
    (void)world.passable_window(spec, -2, -2, w / 2, h + 2);
  }
  return 0;
}
