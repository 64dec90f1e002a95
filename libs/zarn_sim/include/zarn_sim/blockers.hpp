// Way blockers: which map features close the way of a unit from one point to another although the
// terrain alone would let it through. The scripted units that clear their way by attacking such
// features and the computer players use it. Reads the world and the feature list only; several
// calls may run at once on an unchanged simulation.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "zarn_sim/features.hpp"
#include "zarn_sim/world.hpp"

namespace zarn_sim::sim {

// The position of live feature `index`, or none when the index is past the list or the feature is
// gone.
using LiveFeature = std::function<std::optional<fixed::FxVec3>(std::uint64_t index)>;

// The features (indices into the feature list) that close the way of a `spec` unit from `start`
// to `goal` at the place nearest to the goal that the unit can reach now, nearest to that place
// first. Empty when the way is open, closed only by units or structures, or cannot be judged (no
// region near the start or the goal, an unprepared spec, a goal the terrain search does not find).
std::vector<std::uint64_t> way_blockers(const world::World& world, const LiveFeature& live_feature,
                                        const world::MoveSpec& spec, const fixed::FxVec3& start,
                                        const fixed::FxVec3& goal);

// The same over a feature list whose entries have a `position` and a `present` flag.
template <class List>
  requires features::PlacedFeature<typename List::value_type>
std::vector<std::uint64_t> way_blockers(const world::World& world, const List& feature_list,
                                        const world::MoveSpec& spec, const fixed::FxVec3& start,
                                        const fixed::FxVec3& goal) {
  const LiveFeature live = [&feature_list](std::uint64_t index) -> std::optional<fixed::FxVec3> {
    if (index >= feature_list.size() || !feature_list[index].present) return std::nullopt;
    return feature_list[index].position;
  };
  return way_blockers(world, live, spec, start, goal);
}

}  // namespace zarn_sim::sim
