#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/testing/kit.hpp"

namespace {

using zarn_ai::Difficulty;
using zarn_ai::Persona;
using zarn_ai::Phase;
using zarn_ai::SkirmishAi;
using zarn_ai::testing::add_unit;
using zarn_sim::signal::SignalKind;
namespace kind = zarn_ai::testing::kind;

// `players` players, each with a Commander, and the AI of player `player`.
struct Battle {
  zarn_sim::sim::Sim sim;
  SkirmishAi ai;
};

Battle battle(std::size_t players, std::uint8_t player = 0) {
  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(players);
  for (std::size_t p = 0; p < players; ++p) {
    add_unit(sim, kind::kCommander, static_cast<std::uint8_t>(p), 100 + 50 * static_cast<std::int64_t>(p), 100);
  }
  SkirmishAi ai = SkirmishAi::with_persona(player, sim, Difficulty::Hard, Persona::Balanced);
  return {std::move(sim), std::move(ai)};
}

std::vector<Phase> trace_at(SkirmishAi& ai, zarn_sim::sim::Sim& sim, std::uint64_t tick) {
  sim.frame = tick;
  std::vector<Phase> trace;
  ai.think(sim, trace);
  return trace;
}

TEST(TurnTest, GateStaggersThePlayersOverFifteenTicks) {
  struct Case {
    std::size_t players;
    std::uint8_t player;
    std::uint64_t first_tick;  // the AI's first acting tick; it acts every 15 from there
  };
  const Case cases[] = {{1, 0, 0}, {4, 0, 0}, {4, 1, 12}, {4, 2, 8}, {4, 3, 4},
                        {16, 0, 0}, {16, 1, 0}, {16, 2, 14}, {16, 15, 1}};
  for (const Case& c : cases) {
    Battle b = battle(c.players, c.player);
    for (std::uint64_t tick = 0; tick < 45; ++tick) {
      const bool acts = !trace_at(b.ai, b.sim, tick).empty();
      EXPECT_EQ(acts, tick % 15 == c.first_tick) << c.players << " players, P" << int{c.player} << ", tick " << tick;
    }
  }
}

TEST(TurnTest, RefusedTurnsLeaveTheRecordAlone) {
  // Each case has an ally's metal request waiting, which an acting turn would answer.
  const auto waiting = [](std::size_t players, std::uint8_t player) {
    Battle b = battle(players, player);
    zarn_ai::testing::set_teams(b.sim, {0, 0, 0});
    zarn_ai::testing::add_signal(b.sim, SignalKind::NeedMetal, 1, 10, 10, 0);
    b.sim.players[1].economy.metal = zarn_sim::fixed::Fx();
    return b;
  };
  {
    Battle b = waiting(2, 0);
    b.sim.players[0].out = true;  // defeated
    const SkirmishAi before = b.ai;
    EXPECT_TRUE(trace_at(b.ai, b.sim, 0).empty());
    EXPECT_EQ(b.ai, before);
  }
  {
    Battle b = waiting(2, 0);
    b.ai.player = 2;  // not a player of the battle
    const SkirmishAi before = b.ai;
    for (std::uint64_t tick = 0; tick < 30; ++tick) EXPECT_TRUE(b.ai.think(b.sim).empty());
    EXPECT_EQ(b.ai, before);
  }
  {
    // Every unit gone but not yet defeated: the survey finds nothing and the turn ends there.
    Battle b = waiting(2, 0);
    b.sim.release_slot(0);
    const SkirmishAi before = b.ai;
    EXPECT_EQ(trace_at(b.ai, b.sim, 0), std::vector<Phase>{Phase::Survey});
    EXPECT_EQ(b.ai, before);
  }
  {
    // The same request is answered once the AI has a unit again.
    Battle b = waiting(2, 0);
    const auto commands = b.ai.think(b.sim);
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const zarn_ai::Command& c) { return std::holds_alternative<zarn_ai::Command::Share>(c); }),
              1);
    EXPECT_EQ(b.ai.answers.size(), 1u);
  }
}

TEST(TurnTest, PhasesRunInOrderOnTheirPeriods) {
  {
    // Tick 0: every period fires; no shipyard planning in minute 0, no tech site, no strike, no sweep
    // before 1800 ticks, and fleet steps on the first staggered turn.
    Battle b = battle(1);
    EXPECT_EQ(trace_at(b.ai, b.sim, 0),
              (std::vector<Phase>{Phase::Survey,          Phase::Memory,           Phase::AlliedSignals,
                                  Phase::GatheringPoints, Phase::FarDeposits,      Phase::AirCover,
                                  Phase::EnergySwitches,  Phase::CommanderSafety,  Phase::BlockedWays,
                                  Phase::BlockedWaySearch, Phase::KeepClear,       Phase::TechSite,
                                  Phase::Clutter,         Phase::ClutterSearch,    Phase::Constructors,
                                  Phase::Upgrades,        Phase::Enhancements,     Phase::Toggles,
                                  Phase::Factories,       Phase::MobileProducers,  Phase::BaseScouting,
                                  Phase::Army,            Phase::BlockedWaysFire,  Phase::Transports,
                                  Phase::Fleet,           Phase::FleetEngage,      Phase::FleetReview,
                                  Phase::FleetGathering,  Phase::AirStrikes,       Phase::Missiles,
                                  Phase::LongGuns}));
  }
  {
    // Tick 1800 with every condition met: all 31 phases in order (the sweep waits for the strike).
    Battle b = battle(1);
    b.ai.tech_site = zarn_ai::TechSite{};
    b.ai.air_strike = zarn_ai::army::AirStrike{};
    b.ai.no_land_route = true;
    std::vector<Phase> all;
    for (int phase = 1; phase <= 31; ++phase) {
      if (phase == static_cast<int>(Phase::TechSite) || phase == static_cast<int>(Phase::Sweep)) continue;
      all.push_back(static_cast<Phase>(phase));
    }
    std::vector<Phase> phases;
    for (Phase phase : trace_at(b.ai, b.sim, 1800)) {
      if (phase < Phase::FleetEngage) phases.push_back(phase);
    }
    EXPECT_EQ(phases, all);
    b.ai.air_strike.reset();
    b.ai.tech_site.reset();
    const auto later = trace_at(b.ai, b.sim, 1800);
    EXPECT_NE(std::find(later.begin(), later.end(), Phase::Sweep), later.end());
    EXPECT_NE(std::find(later.begin(), later.end(), Phase::TechSite), later.end());
  }
  {
    // Between the periods, in the peace time, without a Commander or the way-clearing flag.
    Battle b = battle(1);
    b.sim.mutators.no_rush_minutes = 5;
    b.ai.tuning.clear_way = false;
    add_unit(b.sim, kind::kTank, 0, 300, 300);
    b.sim.release_slot(0);
    EXPECT_EQ(trace_at(b.ai, b.sim, 1815 + 15),
              (std::vector<Phase>{Phase::Survey, Phase::Memory, Phase::AlliedSignals, Phase::AirCover,
                                  Phase::EnergySwitches, Phase::ShipyardPlanning, Phase::KeepClear, Phase::Clutter,
                                  Phase::Constructors, Phase::Upgrades, Phase::Factories, Phase::BaseScouting,
                                  Phase::Army, Phase::Transports, Phase::Fleet, Phase::Sweep}));
  }
}

TEST(TurnTest, PeaceEndsWith1350TicksLeft) {
  Battle b = battle(1);
  b.sim.mutators.no_rush_minutes = 1;  // until tick 1800
  for (const auto& [tick, peace] : {std::pair<std::uint64_t, bool>{0, true}, {435, true}, {450, false}, {1800, false}}) {
    b.sim.frame = tick;
    EXPECT_EQ(b.ai.survey(b.sim).peace, peace) << tick;
  }
}

TEST(TurnTest, FleetStepsOnStaggeredTurns) {
  struct Case {
    std::uint8_t player;
    std::uint64_t tick;
    bool engage, review, gather;
  };
  // (tick / 15) XOR p: the rest when mod 4 is 0, the review mod 8, the gathering mod 16.
  const Case cases[] = {{0, 0, true, true, true},     {0, 15, false, false, false}, {0, 60, true, false, false},
                        {0, 120, true, true, false},  {0, 240, true, true, true},   {1, 15, true, true, true},
                        {1, 75, true, false, false},  {1, 0, false, false, false}};
  for (const Case& c : cases) {
    // With 16 players, players 0 and 1 both act on multiples of 15.
    Battle b = battle(2, c.player);
    b.sim.players.resize(16);
    const auto trace = trace_at(b.ai, b.sim, c.tick);
    const auto has = [&trace](Phase phase) { return std::find(trace.begin(), trace.end(), phase) != trace.end(); };
    ASSERT_TRUE(has(Phase::Fleet)) << c.tick;
    EXPECT_EQ(has(Phase::FleetEngage), c.engage) << int{c.player} << " " << c.tick;
    EXPECT_EQ(has(Phase::FleetReview), c.review) << int{c.player} << " " << c.tick;
    EXPECT_EQ(has(Phase::FleetGathering), c.gather) << int{c.player} << " " << c.tick;
  }
}

TEST(TurnTest, CopiedRecordDecidesAsTheOriginal) {
  zarn_sim::sim::Sim sim = zarn_ai::testing::ai_battle(3);
  zarn_ai::testing::set_teams(sim, {0, 0, 1});
  add_unit(sim, kind::kCommander, 0, 100, 100);
  add_unit(sim, kind::kCommander, 1, 300, 100);
  sim.players[0].economy.metal_storage = sim.players[0].economy.energy_storage = zarn_sim::fixed::Fx::from_int(9000);
  sim.players[0].economy.metal = sim.players[0].economy.energy = zarn_sim::fixed::Fx::from_int(9000);
  sim.players[1].economy.metal = sim.players[1].economy.energy = zarn_sim::fixed::Fx();
  SkirmishAi ai = SkirmishAi::with_persona(0, sim, Difficulty::Hard, Persona::Random);
  std::optional<SkirmishAi> copy;
  std::size_t shares = 0;
  for (std::uint64_t tick = 0; tick < 900; ++tick) {
    sim.frame = tick;
    if (tick % 40 == 7) {
      const auto kind = static_cast<SignalKind>(tick / 40 % 6);
      zarn_ai::testing::add_signal(sim, kind, static_cast<std::uint8_t>(1 + tick / 40 % 2), 50, 50, tick);
    }
    if (tick == 300) copy = ai;
    const auto commands = ai.think(sim);
    shares += commands.size();
    if (copy) {
      EXPECT_EQ(copy->think(sim), commands) << tick;
      EXPECT_EQ(*copy, ai) << tick;
    }
  }
  EXPECT_GT(shares, 2u);  // the run did share
}

}  // namespace
