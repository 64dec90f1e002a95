#include "zarn_game/game.hpp"

#include <utility>

#include "zarn_base/text.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::game {
namespace {

constexpr float kPlainLifeSeconds = 4.0F;
constexpr float kGoodNewsLifeSeconds = 3.0F;
constexpr float kAlarmLifeSeconds = 6.0F;

}  // namespace

std::string_view to_string(Outcome outcome) noexcept { return outcome == Outcome::Victory ? "Victory" : "Defeat"; }

std::string MapMissing::message() const {
  return zarn_ui::i18n::tf(
      "This battle's map, {map}, is not installed with the mods on now: turn on the mods it was made with (its map "
      "pack) to open it.",
      {{"map", map}});
}

std::string MapMissing::debug() const { return "MapMissing(" + zarn_base::debug_quoted(map) + ")"; }

Game::Game(zarn_sim::sim::Sim sim_state, zarn_formats::tnt::TntMap map_file, records::GameSetup battle_setup,
           keys::Bindings key_bindings)
    : sim(std::move(sim_state)),
      map(std::move(map_file)),
      setup(std::move(battle_setup)),
      bindings(std::move(key_bindings)),
      spectating(!setup.local_player.has_value()),
      local(setup.local_player.value_or(0)) {}

void Game::message(std::string text) {
  post_on(notices, history, sim.frame, std::move(text), kPlain, std::nullopt, 0, kPlainLifeSeconds);
}

void Game::done(std::string_view text) {
  post_on(notices, history, sim.frame, std::string(text), kGoodNews, std::nullopt, 0, kGoodNewsLifeSeconds);
}

void Game::trouble(std::string text) {
  post_on(notices, history, sim.frame, std::move(text), kAlarm, std::nullopt, 0, kAlarmLifeSeconds);
}

}  // namespace zarn_solvane::game
