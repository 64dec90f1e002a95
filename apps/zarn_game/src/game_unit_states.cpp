// One button or key, one command for the selected units: on and off, factory repeat, fire and
// movement states, cloak, stop, self-destruct, and giving back directly driven units.
#include <algorithm>

#include "zarn_game/game.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::sim::Command;

bool complete(const zarn_sim::unit::Unit& unit) { return unit.build_progress >= Fx::from_int(1); }

}  // namespace

void Game::set_active(bool on) {
  issue(Command::SetActive{local, selection, on});
  if (!selection.empty()) replies.push_back({selection.front(), on ? "activate" : "deactivate", 0});
}

void Game::set_repeat(bool on) { issue(Command::SetRepeat{local, selection, on}); }

void Game::set_states(std::optional<std::uint8_t> fire, std::optional<std::uint8_t> movement) {
  issue(Command::SetStates{local, selection, fire, movement});
}

void Game::toggle_cloak() {
  std::vector<UnitId> cloakable;
  bool all_cloaked = true;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    const auto* type = unit ? unit_type(sim, *unit) : nullptr;
    if (!type || !(type->def.cloak_cost > 0.0)) continue;
    cloakable.push_back(id);
    all_cloaked = all_cloaked && unit->wants_cloak;
  }
  if (cloakable.empty()) return;
  issue(Command::SetCloak{local, std::move(cloakable), !all_cloaked});
}

void Game::stop_selection() {
  if (selection.empty()) return;
  cues.push_back("IMMEDIATEORDERS");
  issue(Command::Order{local, selection, zarn_sim::unit::Order::Stop{}, false});
}

void Game::self_destruct_selection() {
  const bool all_counting = std::all_of(selection.begin(), selection.end(), [&](UnitId id) {
    const auto* unit = sim.unit(id);
    return unit && unit->self_destruct_at.has_value();
  });
  if (all_counting) {
    if (!selection.empty()) replies.push_back({selection.front(), "canceldestruct", 0});
    last_countdown.reset();
  }
  issue(Command::SelfDestruct{local, selection});
}

void Game::let_go_of_driven_units() {
  if (spectating) return;
  std::vector<UnitId> driven;
  for (const auto& unit : sim.slots.units) {
    if (unit && unit->owner == local && unit->direct_control && unit->direct_control->player == local) {
      driven.push_back(unit->id());
    }
  }
  for (const UnitId id : driven) issue(Command::DirectControl{local, id, std::nullopt});
}

std::optional<SelectionPower> Game::selection_power() const {
  std::vector<const zarn_sim::unit::Unit*> switchable;
  bool any_complete = false;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    const auto* type = unit ? unit_type(sim, *unit) : nullptr;
    if (!type || !type->def.on_offable) continue;
    switchable.push_back(unit);
    any_complete = any_complete || complete(*unit);
  }
  std::optional<bool> first;
  bool all_on = true;
  bool all_off = true;
  for (const auto* unit : switchable) {
    if (any_complete && !complete(*unit)) continue;
    if (!first) first = unit->active;
    all_on = all_on && unit->active;
    all_off = all_off && !unit->active;
  }
  if (!first) return std::nullopt;
  if (all_on) return SelectionPower{SelectionPower::kAllOn, true};
  if (all_off) return SelectionPower{SelectionPower::kAllOff, false};
  return SelectionPower{SelectionPower::kMixed, *first};
}

}  // namespace zarn_solvane::game
