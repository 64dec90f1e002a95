#include <gtest/gtest.h>

#include <expected>
#include <limits>
#include <string>
#include <vector>

#include "zarn_game/battle_setup.hpp"
#include "zarn_game/testing/tiny_battle.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::unit::UnitId;

constexpr std::int64_t kFxMaxRaw = (std::int64_t{1} << 61) - 1;

records::Slot seat(std::uint8_t colour, std::uint8_t team, std::optional<records::Slot::Ai> ai = std::nullopt) {
  records::Slot slot;
  slot.colour = colour;
  slot.team = team;
  slot.ai = std::move(ai);
  slot.side = "arm#2";
  return slot;
}

TEST(BattleSetup, PlayerStarts) {
  records::GameSetup setup;
  setup.slots = {seat(5, 0), seat(1, 1, records::Slot::Ai{2, "rush"}), seat(2, 0)};
  setup.rules.start_metal = 1000;
  setup.rules.start_energy = 500;
  const std::vector<Rgb> palette = {Rgb{1, 1, 1}, Rgb{2, 2, 2}, Rgb{3, 3, 3}};
  const SideName side = [](std::string_view key) { return std::string(key.substr(0, key.find('#'))); };

  const auto plain = player_starts(setup, side, palette, {}, std::nullopt);
  ASSERT_EQ(plain.size(), 3U);
  EXPECT_EQ(plain[0], (PlayerStart{"arm", Rgb{3, 3, 3}, false, 0, Fx::from_int(1000), Fx::from_int(500)}))
      << "colour 5 of 3 entries is entry 2";
  EXPECT_TRUE(plain[1].computer);
  EXPECT_EQ(plain[1].team, 1);
  EXPECT_EQ(plain[2].colour, (Rgb{3, 3, 3}));

  struct Case {
    const char* what;
    StartBonus bonus;
    std::uint64_t start_metal;
    std::vector<std::int64_t> metal_raw;
  };
  const std::int64_t k1000 = Fx::from_int(1000).raw();
  const std::vector<Case> cases = {
      {"bonus for player 2 only", {true, 2, 250, 0}, 1000, {k1000, k1000, Fx::from_int(1250).raw()}},
      {"bonus switched off", {false, 2, 250, 0}, 1000, {k1000, k1000, k1000}},
      {"bonus for a player not in the battle", {true, 9, 250, 0}, 1000, {k1000, k1000, k1000}},
      {"saturating sum, capped",
       {true, 0, 10, 0},
       std::numeric_limits<std::uint64_t>::max() - 1,
       {kFxMaxRaw, kFxMaxRaw, kFxMaxRaw}},
  };
  for (const Case& c : cases) {
    setup.rules.start_metal = c.start_metal;
    const auto starts = player_starts(setup, side, palette, c.bonus, std::nullopt);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      EXPECT_EQ(starts[i].metal.raw(), c.metal_raw[i]) << c.what << " " << i;
    }
  }

  const ScenarioForces forces{1.5F, 2.0F, 1e30F, -3.0F};
  const auto scripted = player_starts(setup, side, palette, {true, 0, 250, 250}, forces);
  EXPECT_EQ(scripted[0].metal, Fx::from_raw(98304)) << "human seats: the player's forces, the bonus ignored";
  EXPECT_EQ(scripted[0].energy, Fx::from_int(2));
  EXPECT_EQ(scripted[1].metal.raw(), kFxMaxRaw) << "computer seats: the enemy's forces, saturated";
  EXPECT_EQ(scripted[1].energy, Fx::from_int(-3));

  const auto unpainted = player_starts(setup, side, {}, {}, std::nullopt);
  EXPECT_EQ(unpainted[0].colour, (Rgb{0, 0, 0})) << "no palette, no crash";
}

TEST(BattleSetup, ComputerPlayers) {
  auto battle = testing::tiny_battle(4, 0);
  records::GameSetup setup;
  setup.seed = 7;
  setup.slots = {seat(0, 0),
                 seat(1, 1, records::Slot::Ai{2, "Turtle"}),
                 seat(2, 0, records::Slot::Ai{0, ""}),
                 seat(3, 1, records::Slot::Ai{1, "air"}),
                 seat(4, 1, records::Slot::Ai{3, "rush"}),
                 seat(5, 1, records::Slot::Ai{1, "chess"})};
  const auto ais = computer_players(setup, battle.game.sim, {});
  ASSERT_EQ(ais.size(), 3U) << "the human, the unknown level and the unknown persona get none";
  EXPECT_EQ(ais[0].player, 1);
  EXPECT_EQ(ais[0].difficulty, zarn_ai::Difficulty::Hard);
  EXPECT_EQ(ais[0].persona, zarn_ai::Persona::Turtle);
  EXPECT_EQ(ais[1].player, 2);
  EXPECT_EQ(ais[1].difficulty, zarn_ai::Difficulty::Easy);
  EXPECT_EQ(ais[1].persona, zarn_ai::Persona::Balanced) << "no persona plays balanced";
  EXPECT_EQ(ais[2].player, 3);

  const auto active = computer_players(setup, battle.game.sim, [](std::uint8_t player) { return player == 2; });
  ASSERT_EQ(active.size(), 2U);
  EXPECT_EQ(active[1].player, 3) << "the passive computer gets no AI";
}

struct Spot {
  std::string name;
};

TEST(BattleSetup, PlacedUnitsAndVeterans) {
  std::vector<std::string> tried;
  const auto place = [&](const Spot& spot) -> std::expected<UnitId, std::string> {
    tried.push_back(spot.name);
    if (spot.name == "bad") return std::unexpected("no room at " + spot.name);
    return UnitId{static_cast<std::uint32_t>(tried.size()), 1};
  };
  const std::vector<Spot> list = {{"a"}, {"b"}};
  const std::vector<Spot> last = {{"c"}};
  const auto all = place_units<Spot>(Spot{"first"}, list, last, place);
  EXPECT_EQ(tried, (std::vector<std::string>{"first", "a", "b", "c"}));
  EXPECT_EQ(all.units, (std::vector<UnitId>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  EXPECT_FALSE(all.error);

  tried.clear();
  const std::vector<Spot> broken = {{"a"}, {"bad"}, {"b"}};
  const auto stopped = place_units<Spot>(std::nullopt, broken, last, place);
  EXPECT_EQ(tried, (std::vector<std::string>{"a", "bad"})) << "nothing is placed after a failure";
  EXPECT_EQ(stopped.units, (std::vector<UnitId>{{1, 1}}));
  EXPECT_EQ(stopped.error, "no room at bad");

  const std::vector<std::string> names = {"ARMSTUMP", "ARMSTUMP", "CORAK"};
  const auto veterans = veterans_named(names);
  ASSERT_EQ(veterans.size(), 3U);
  EXPECT_EQ(veterans[2].unit_type, "CORAK");
  EXPECT_EQ(veterans[1].experience, 0);
}

}  // namespace
}  // namespace zarn_solvane::game
