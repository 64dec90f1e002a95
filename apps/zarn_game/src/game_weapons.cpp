// Switching the selection's units to their other weapons and back: the switch button's label, tip
// and lighting, and the action.
#include <algorithm>

#include "zarn_game/game.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::game {

std::optional<WeaponToggle> Game::weapon_toggle() const {
  const std::vector<UnitId> units = switchable_weapons();
  if (units.empty()) return std::nullopt;
  const auto is_on = [&](UnitId id) { return sim.unit(id)->toggle; };
  const bool all_on = std::all_of(units.begin(), units.end(), is_on);
  const bool any_on = std::any_of(units.begin(), units.end(), is_on);
  const auto* type = unit_type(sim, *sim.unit(units.front()));
  std::string name = type->def.toggle ? type->def.toggle->name : std::string();
  return WeaponToggle{std::move(name), all_on, any_on && !all_on};
}

std::string Game::weapon_toggle_label() const {
  const auto toggle = weapon_toggle();
  return toggle ? zarn_ui::i18n::upper(toggle->name) : std::string(zarn_ui::i18n::t("WEAPONS"));
}

std::string Game::weapon_toggle_tip() const {
  const auto toggle = weapon_toggle();
  if (!toggle) return {};
  const std::string key = bindings.text("weapon_toggle");
  if (toggle->all_on) {
    return zarn_ui::i18n::tf("{name} ({key}): its other weapons in use. Click for its own again",
                             {{"name", toggle->name}, {"key", key}});
  }
  return zarn_ui::i18n::tf("{name} ({key}): click to switch its weapons over", {{"name", toggle->name}, {"key", key}});
}

void Game::toggle_selection_weapons() {
  std::vector<UnitId> units = switchable_weapons();
  const auto toggle = weapon_toggle();
  if (!toggle) return;
  cues.push_back("IMMEDIATEORDERS");
  issue(zarn_sim::sim::Command::SetToggle{local, std::move(units), !toggle->all_on});
}

}  // namespace zarn_solvane::game
