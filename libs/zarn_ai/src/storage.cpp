// Storage: an energy storage when the stores overflow or the battle has gone on long enough.
#include <algorithm>

#include "zarn_ai/checked.hpp"
#include "zarn_ai/economy.hpp"

namespace zarn_ai::economy {

std::optional<Task> storage_task(SkirmishAi& ai, const Sim& sim, const Survey& s, const Unit& constructor,
                                 std::span<const std::uint64_t> options, const Plan& plan) {
  const std::uint64_t owned =
      s.role_counts[static_cast<std::size_t>(info::Role::Storage)] + plan.ordered(info::Role::Storage);
  const std::uint64_t minute = s.minute;
  if (minute < 4) return std::nullopt;
  const bool wanted = ai.energy_full.raw() >= 13108
                          ? owned <= std::min<std::uint64_t>(minute / 12, 2)
                          : minute >= 8 && s.energy_income >= Fx::from_int(250) && ai.energy_fill.raw() > 45875 &&
                                owned <= minute / 20;
  if (!wanted) return std::nullopt;
  std::optional<std::uint64_t> best;
  for (const std::uint64_t t : options) {
    const info::UnitInfo& i = checked(ai.info, t, "unit info");
    if (i.role != info::Role::Storage || checked(sim.unit_types->types, t, "unit type").energy_storage == Fx()) {
      continue;
    }
    if (!best || i.cost < checked(ai.info, *best, "unit info").cost) best = t;
  }
  if (!best) return std::nullopt;
  const auto site = ai.place(sim, constructor, *best, 0, 200, plan);
  if (!site) return std::nullopt;
  return Task{Task::Build{*best, *site}};
}

}  // namespace zarn_ai::economy
