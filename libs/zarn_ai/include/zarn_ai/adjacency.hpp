// Building beside a neighbour for its adjacency bonus: the site whose footprint shares the longest
// edge with a structure, a storage beside the producer that gains most from it, and a power plant
// beside a factory that takes a bonus from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/task.hpp"

namespace zarn_ai::adjacency {

using zarn_sim::unit::Unit;

// The site for a structure of `type` whose footprint shares an edge with the neighbour `n` and
// keeps clear of the area an upgrade of `n` would take: the longest contact with `n`'s footprint,
// then the nearest to the constructor, then the earlier candidate; none when no candidate passes.
std::optional<FxVec3> site_beside(const SkirmishAi& ai, const Sim& sim, const Unit& constructor, std::uint64_t type,
                                  const Unit& n, const Plan& plan);
// A storage beside the finished extractor, generator or maker near home that gains most from its
// bonus and pays it back within 480 seconds; none when no such pair finds a site within 1200.
std::optional<Task> storage_beside_task(SkirmishAi& ai, const Sim& sim, std::span<const UnitId> own,
                                        const Unit& constructor, std::span<const std::uint64_t> options,
                                        const Plan& plan);
// A site for a power plant of `type` beside one of the three nearest factories that take a build
// bonus from it and have room for another neighbour: the first of them with a site.
std::optional<FxVec3> plant_beside_factory(const SkirmishAi& ai, const Sim& sim, const Survey& survey,
                                           const Unit& constructor, std::uint64_t type, const Plan& plan);

}  // namespace zarn_ai::adjacency
