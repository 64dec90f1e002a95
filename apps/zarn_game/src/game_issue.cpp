// The road of every command the local player gives: dropped for a spectator, units taken off duty,
// shown at once on a preview, then kept for the next tick or handed to the network session. Also the
// commands built here (production, map signals), the settings still waiting in a command, and the
// orders-ahead preview.
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "zarn_game/game.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::sim::Command;
using zarn_ui::i18n::t;

constexpr float kTicksPerSecond = 30.0F;
// The first character of a chat line that carries a map signal.
constexpr std::string_view kSignalMark = "\xEE\x80\x80";

// The units a command orders about, which leave their duty.
std::vector<UnitId> ordered_units(const Command& command) {
  if (const auto* order = std::get_if<Command::Order>(&command)) return order->units;
  if (const auto* formation = std::get_if<Command::Formation>(&command)) return formation->units;
  if (const auto* edit = std::get_if<Command::EditQueue>(&command)) return {edit->unit};
  if (const auto* drop = std::get_if<Command::DropOrder>(&command)) return {drop->unit};
  return {};
}

// The player's newest command of the kind still waiting: in `sent` from its newest entry back, then
// in `pending` likewise.
template <typename Kind>
const Kind* newest_waiting(const std::vector<std::pair<Command, std::uint64_t>>& sent,
                           const std::vector<Command>& pending, std::uint8_t player) {
  const auto mine = [player](const Command& command) {
    const auto* kind = std::get_if<Kind>(&command);
    return kind && kind->player == player ? kind : nullptr;
  };
  for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
    if (const Kind* found = mine(it->first)) return found;
  }
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    if (const Kind* found = mine(*it)) return found;
  }
  return nullptr;
}

}  // namespace

bool Game::shown_ahead(const Command& command) noexcept {
  return !(std::holds_alternative<Command::Share>(command) || std::holds_alternative<Command::GiveUnits>(command) ||
           std::holds_alternative<Command::HandOver>(command) || std::holds_alternative<Command::Resign>(command) ||
           std::holds_alternative<Command::Cheat>(command) || std::holds_alternative<Command::Signal>(command) ||
           std::holds_alternative<Command::DirectControl>(command));
}

void Game::issue(Command command) {
  if (spectating) return;
  if (duty) {
    bool released = false;
    for (const UnitId unit : ordered_units(command)) {
      if (!duty->duties().contains(unit)) continue;
      duty->set(unit, ai::kNoDuty);
      released = true;
    }
    if (released) done(t("Back under your command"));
  }
  const bool ahead = shown_ahead(command);
  if (ahead && next_sim) {
    sim.apply(command);
    ++sim_generation;
  }
  if (!session) {
    pending.push_back(std::move(command));
  } else {
    if (ahead) sent.emplace_back(command, real_sim().frame);
    session->submit(std::move(command));
  }
  if (paused) show_orders_ahead();
}

void Game::direct(Command command) { pending.push_back(std::move(command)); }

bool Game::can_order() const {
  if (spectating) return false;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    if (unit && unit->owner == local) return true;
  }
  return false;
}

void Game::produce(std::uint64_t type_id, std::int32_t count) {
  cues.push_back(count >= 0 ? "ADDBUILD" : "SUBBUILD");
  const std::vector<UnitId> factories = selection;
  for (const UnitId factory : factories) issue(Command::Produce{local, factory, type_id, count});
}

void Game::signal(std::uint8_t kind, WorldPoint at) {
  if (kind >= zarn_sim::signal::kSignalKindCount) return;
  const std::string sender = player_name.empty() ? std::string(t("You")) : player_name;
  const float seconds = static_cast<float>(sim.frame) / kTicksPerSecond;
  bool computer_mate = false;
  if (!spectating && local < sim.players.size()) {
    for (std::size_t player = 0; player < sim.players.size(); ++player) {
      const auto& other = sim.players[player];
      if (player == local || other.out || other.team != sim.players[local].team) continue;
      if (player < setup.slots.size() && setup.slots[player].ai) computer_mate = true;
    }
  }
  const auto mark_here = [&] { pings.push_back({sender, at, seconds, kind}); };
  if (spectating || playback) {
    mark_here();
    return;
  }
  if (!session || computer_mate) {
    const auto place = fx_vec(at.x, 0.0F, at.z);
    issue(Command::Signal{local, static_cast<zarn_sim::signal::SignalKind>(kind), place});
    return;
  }
  mark_here();
  session->send_chat(sender, std::string(kSignalMark) + "ping " + std::to_string(local) + " " +
                                 std::to_string(std::lround(at.x)) + " " + std::to_string(std::lround(at.z)) + " " +
                                 std::to_string(kind));
}

zarn_sim::unit::Sharing Game::sharing() const {
  if (const auto* set = newest_waiting<Command::SetSharing>(sent, pending, local)) return set->sharing;
  return local < sim.players.size() ? sim.players[local].sharing : zarn_sim::unit::Sharing{};
}

bool Game::shoot_all() const {
  if (const auto* set = newest_waiting<Command::SetShootAll>(sent, pending, local)) return set->on;
  return local < sim.players.size() && sim.players[local].shoot_all;
}

std::optional<std::array<float, 2>> Game::screen_of(const picking::Screen& camera, WorldPoint point) {
  return picking::to_screen(camera, {point.x, point.y, point.z});
}

void Game::show_orders_ahead() {
  if (next_sim || spectating || playback) return;
  std::vector<const Command*> shown;
  if (!session) {
    for (const Command& command : pending) {
      if (shown_ahead(command)) shown.push_back(&command);
    }
  } else {
    for (const auto& [command, tick] : sent) shown.push_back(&command);
  }
  if (shown.empty()) return;
  auto preview = std::make_unique<zarn_sim::sim::Sim>(sim.clone());
  for (const Command* command : shown) preview->apply(*command);
  next_sim = std::make_unique<zarn_sim::sim::Sim>(std::move(sim));
  sim = std::move(*preview);
  ++sim_generation;
}

void Game::drop_preview() {
  if (!next_sim) return;
  sim = std::move(*next_sim);
  next_sim.reset();
  ++sim_generation;
}

}  // namespace zarn_solvane::game
