// The records that hang off a compiled unit type, compiled from the unit definition's lists as the
// unit-type compile reaches them. Each keeps the definition's order and leaves out what the rules
// below drop; none fails or logs.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "zarn_data/game_data.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::defs {

// The first piece of the model whose name equals `name` without regard to ASCII case.
std::optional<std::uint64_t> piece_named(const ModelDef& model, std::string_view name);

// The slot holds a weapon whose definition builds up a stock of missiles.
bool is_stockpile(const WeaponSlot& weapon, const zarn_data::GameData& data);

// The drones of `defs` for `carrier` (its definition, "workertime" and model): a drone naming an
// unknown unit or the carrier's own is left out.
std::vector<DroneKind> compile_drones(std::span<const zarn_data::drones::DroneDef> defs, const zarn_data::GameData& data,
                                      const zarn_data::unit::UnitDef& carrier, const ModelDef& carrier_model);

// One exit per definition.
std::vector<Exit> compile_exits(std::span<const zarn_data::unit::ExitDef> defs);

// Rules with an unknown quantity or a bonus that rounds to 0 are left out.
std::vector<AdjacencyRule> compile_adjacency(std::span<const zarn_data::adjacency::AdjacencyDef> defs,
                                             const CategoryNumbers& numbers);

// One enhancement per definition of `unit`, whose type has `model`; new slot names are appended to
// `groups`.
std::vector<Enhancement> compile_enhancements(const zarn_data::unit::UnitDef& unit, const zarn_data::GameData& data,
                                              const ModelDef& model, std::vector<std::string>& groups);

}  // namespace zarn_sim::defs
