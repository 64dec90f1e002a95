// The factory choosers of the constructors' work: which factory to put up next and where, whether
// a factory's units reach the enemy, and which busy factory a free constructor should help.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zarn_ai/economy.hpp"

namespace zarn_ai::economy {

// Whether the combat units of a factory type reach the nearest enemy base; remembered per type
// in the record (shipyards follow the yard plan and are not remembered).
bool factory_reaches(SkirmishAi& ai, const Sim& sim, std::uint64_t type);
// The busy factory a constructor should guard within `limit` whole units: the fewest guards
// (each worth 400 units), then the nearest, then the lower slot.
std::optional<UnitId> factory_to_help(const SkirmishAi& ai, const Sim& sim, const Survey& survey,
                                      const Unit& builder, std::int64_t limit);
// The first or next basic factory.
std::optional<Task> factory_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& builder,
                                 std::span<const std::uint64_t> options, const Plan& plan);
// An advanced factory among `candidates`, on the reserved tech site when it can stand there.
std::optional<Task> tech_factory_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& builder,
                                      std::span<const std::uint64_t> candidates, const Plan& plan);
// An affordable factory of the next tier above `tier`.
std::optional<Task> next_tier_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& builder,
                                   std::span<const std::uint64_t> options, std::uint8_t tier, const Plan& plan);
// A basic factory not owned yet whose units reach the enemy.
std::optional<Task> crossing_factory_task(SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& builder,
                                          std::span<const std::uint64_t> options, const Plan& plan);
// The cheapest basic factory of amphibious or air extractor builders; `owned` factories set the
// distance from home.
std::optional<Task> cheapest_factory_task(SkirmishAi& ai, const Sim& sim, const Unit& builder,
                                          std::span<const std::uint64_t> options, std::uint64_t owned,
                                          const Plan& plan);
// The cheapest basic factory for whose build list `has_transport` holds.
std::optional<Task> transport_factory_task(
    SkirmishAi& ai, const Sim& sim, const Survey& survey, const Unit& builder, std::span<const std::uint64_t> options,
    const Plan& plan, const std::function<bool(std::span<const std::uint64_t> build_list)>& has_transport);

// The production step of the turn: per ready factory at most one unit type queued (builders,
// scouts, anti-air, transports, ships, combat units) with its rally point; keeps the hold and stop
// lists and leaves a share of factories idle while saving for projects.
void run_factories(SkirmishAi& ai, const Sim& sim, const Survey& survey, std::vector<Command>& commands,
                   const Choosers& choosers = Choosers::real());

}  // namespace zarn_ai::economy
