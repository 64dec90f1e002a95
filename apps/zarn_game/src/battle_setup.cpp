#include "zarn_game/battle_setup.hpp"

#include <algorithm>
#include <limits>

namespace zarn_solvane::game {
namespace {

using zarn_sim::fixed::Fx;

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Whole units as fixed point, capped at the largest fixed-point value.
Fx whole(std::uint64_t units) {
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Fx::from_int(static_cast<std::int64_t>(std::min(units, kLargest)));
}

std::optional<zarn_ai::Difficulty> difficulty_of(std::uint8_t level) {
  if (level >= zarn_ai::kDifficultyCount) return std::nullopt;
  return static_cast<zarn_ai::Difficulty>(level);
}

}  // namespace

std::vector<PlayerStart> player_starts(const records::GameSetup& setup, const SideName& side_name,
                                       std::span<const Rgb> palette, const StartBonus& bonus,
                                       const std::optional<ScenarioForces>& scenario) {
  std::vector<PlayerStart> out;
  out.reserve(setup.slots.size());
  for (std::size_t index = 0; index < setup.slots.size(); ++index) {
    const records::Slot& slot = setup.slots[index];
    PlayerStart start;
    start.side = side_name ? side_name(slot.side) : slot.side;
    if (!palette.empty()) start.colour = palette[slot.colour % palette.size()];
    start.computer = slot.ai.has_value();
    start.team = slot.team;
    if (scenario) {
      start.metal = Fx::from_real(start.computer ? scenario->enemy_metal : scenario->player_metal);
      start.energy = Fx::from_real(start.computer ? scenario->enemy_energy : scenario->player_energy);
    } else {
      std::uint64_t metal = setup.rules.start_metal;
      std::uint64_t energy = setup.rules.start_energy;
      if (bonus.on && bonus.player == index) {
        metal = add_saturating(metal, bonus.metal);
        energy = add_saturating(energy, bonus.energy);
      }
      start.metal = whole(metal);
      start.energy = whole(energy);
    }
    out.push_back(std::move(start));
  }
  return out;
}

std::vector<zarn_ai::SkirmishAi> computer_players(const records::GameSetup& setup, const zarn_sim::sim::Sim& sim,
                                                  const PassiveTest& passive) {
  std::vector<zarn_ai::SkirmishAi> out;
  for (std::size_t index = 0; index < setup.slots.size() && index <= std::numeric_limits<std::uint8_t>::max();
       ++index) {
    const auto& ai = setup.slots[index].ai;
    if (!ai) continue;
    const auto player = static_cast<std::uint8_t>(index);
    if (passive && passive(player)) continue;
    const auto difficulty = difficulty_of(ai->difficulty);
    const auto persona = ai->persona.empty() ? std::optional{zarn_ai::Persona::Balanced}
                                             : zarn_ai::persona_from_key(ai->persona);
    if (!difficulty || !persona) continue;
    out.push_back(zarn_ai::SkirmishAi::with_persona(player, sim, *difficulty, *persona));
  }
  return out;
}

std::vector<conquest::Veteran> veterans_named(std::span<const std::string> unit_types) {
  std::vector<conquest::Veteran> out;
  out.reserve(unit_types.size());
  for (const auto& name : unit_types) {
    conquest::Veteran veteran;
    veteran.unit_type = name;
    out.push_back(std::move(veteran));
  }
  return out;
}

}  // namespace zarn_solvane::game
