// The battle controller's side of the constructors' automatic duties: which selected units may take
// one, putting them on and off duty with the notices that confirm it, and the counts and texts of
// the duty button and the unit overlays.
#include <algorithm>

#include "zarn_game/duty.hpp"
#include "zarn_game/game.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::fixed::Fx;
using zarn_ui::i18n::t;
using zarn_ui::i18n::tf;

constexpr std::uint64_t kWorking = 9;
constexpr std::uint64_t kGettingAway = 10;

// The local player's living, finished, mobile builders among the units, in their order.
std::vector<UnitId> duty_constructors(const Game& game, std::span<const UnitId> units) {
  std::vector<UnitId> out;
  for (const UnitId id : units) {
    const auto* unit = game.sim.unit(id);
    const auto* type = unit ? unit_type(game.sim, *unit) : nullptr;
    if (type && unit->owner == game.local && !unit->dead && unit->build_progress >= Fx::from_int(1) &&
        type->builder && type->def.can_move) {
      out.push_back(id);
    }
  }
  return out;
}

}  // namespace

void Game::set_duty_of(std::span<const UnitId> units, std::uint8_t new_duty) {
  if (spectating || playback || no_duties || new_duty > ai::kNoDuty) return;
  const std::vector<UnitId> kept = duty_constructors(*this, units);
  if (kept.empty()) return;
  if (new_duty != ai::kNoDuty && !duty && make_duty) duty = make_duty(real_sim(), local);
  if (!duty) return;
  std::size_t changed = 0;
  for (const UnitId id : kept) {
    const auto entry = duty->duties().find(id);
    if (entry != duty->duties().end() ? entry->second != new_duty : new_duty != ai::kNoDuty) ++changed;
  }
  for (const UnitId id : kept) duty->set(id, new_duty);
  if (changed == 0) return;
  replies.push_back({kept.front(), "ok", 0});
  if (new_duty == ai::kNoDuty) {
    done(t("Back under your command"));
  } else {
    done(tf("On duty: {duty}", {{"duty", game::duty::name(new_duty)}}));
  }
}

void Game::set_duty(std::uint8_t new_duty) { set_duty_of(selection, new_duty); }

SelectionDuty Game::selection_duty() const {
  SelectionDuty out;
  if (spectating || playback || no_duties) return out;
  const std::vector<UnitId> units = duty_constructors(*this, selection);
  out.eligible = units.size();
  bool same = true;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint8_t each = ai::kNoDuty;
    if (duty) {
      const auto entry = duty->duties().find(units[i]);
      if (entry != duty->duties().end()) each = entry->second;
    }
    if (i == 0) out.shared = each;
    same = same && each == out.shared;
    if (each != ai::kNoDuty) ++out.on_duty;
    if (duty_status(units[i]).tag < kWorking) ++out.idle;
  }
  if (!same) out.shared = ai::kNoDuty;
  return out;
}

std::optional<DutyControl> Game::duty_control() const {
  const SelectionDuty counts = selection_duty();
  if (counts.eligible == 0) return std::nullopt;
  const std::string key = bindings.text("duty");
  if (counts.shared < ai::kNoDuty) {
    const std::string name = game::duty::name(counts.shared);
    return DutyControl{name,
                       tf("{duty} duty ({key})", {{"duty", name}, {"key", key}}) + "\n" +
                           game::duty::description(counts.shared),
                       counts.on_duty != 0};
  }
  if (counts.on_duty != 0) {
    return DutyControl{std::string(t("DUTIES")),
                       tf("Duties ({key}): the selected constructors are on different duties", {{"key", key}}), true};
  }
  return DutyControl{std::string(t("DUTY")),
                     tf("Duty ({key}): send the constructors to work by themselves: the economy, repairs, reclaiming "
                        "or defence. Any order you give takes them off duty.",
                        {{"key", key}}),
                     false};
}

bool Game::on_duty(UnitId unit) const { return duty && duty->duties().contains(unit); }

ai::DutyStatus Game::duty_status(UnitId unit) const {
  if (!duty) return {kNoDutyStatus, 0};
  const auto entry = duty->statuses().find(unit);
  return entry != duty->statuses().end() ? entry->second : ai::DutyStatus{kNoDutyStatus, 0};
}

std::optional<std::string> Game::duty_line(UnitId unit) const {
  const ai::DutyStatus status = duty_status(unit);
  if (status.tag < kWorking) {
    return game::duty::idle_words(static_cast<game::duty::IdleReason>(status.tag), status.payload);
  }
  if (status.tag == kGettingAway) return std::string(t("Getting away from enemies"));
  return std::nullopt;
}

}  // namespace zarn_solvane::game
