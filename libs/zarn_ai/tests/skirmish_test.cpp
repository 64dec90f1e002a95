// Two computer players against each other on the kit's map with the simulation's own movement,
// orders, construction and production: by minute 8 each side has extractors, generators, a plant
// and tanks, and the same battle played twice gives the same commands and the same states.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zarn_ai/lib.hpp"
#include "zarn_ai/testing/kit.hpp"
#include "zarn_formats/testing/model3do_writer.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_sim/testing/movement_seam.hpp"

namespace {

using zarn_ai::Difficulty;
using zarn_ai::Persona;
using zarn_ai::SkirmishAi;
using zarn_sim::sim::Command;
namespace kind = zarn_ai::testing::kind;

constexpr std::uint64_t kTicksPerMinute = 30 * 60;

// The simulation's own orders, construction, production and weapons over the movement seam.
class PlayingSeam : public zarn_sim::testing::MovingSeam {
 public:
  using Sim = zarn_sim::sim::Sim;
  using UnitId = zarn_sim::unit::UnitId;
  using FxVec3 = zarn_sim::fixed::FxVec3;
  void check_kamikaze(Sim& sim, UnitId unit) override { Seam::check_kamikaze(sim, unit); }
  void update_orders(Sim& sim, UnitId unit) override { Seam::update_orders(sim, unit); }
  void update_factory(Sim& sim, UnitId unit) override { Seam::update_factory(sim, unit); }
  void update_weapons(Sim& sim, UnitId unit) override { Seam::update_weapons(sim, unit); }
  void follow_build_pad(Sim& sim, UnitId unit, UnitId pad) override { Seam::follow_build_pad(sim, unit, pad); }
  std::optional<FxVec3> clear_spot(Sim& sim, UnitId unit, std::int32_t radius,
                                   std::span<const zarn_sim::sim::ReservedRect> reserved) override {
    return Seam::clear_spot(sim, unit, radius, reserved);
  }
  void finish_build_job(Sim& sim, UnitId unit) override { Seam::finish_build_job(sim, unit); }
  void on_completed_inner(Sim& sim, UnitId unit, std::uint32_t argument) override {
    Seam::on_completed_inner(sim, unit, argument);
  }
  void order_unit(Sim& sim, std::uint8_t player, UnitId unit, const zarn_sim::unit::Order& order,
                  bool queue) override {
    Seam::order_unit(sim, player, unit, order, queue);
  }
  std::uint32_t transfer_size(const Sim& sim, UnitId unit) override { return Seam::transfer_size(sim, unit); }
  void cancel_production(Sim& sim, UnitId factory) override { Seam::cancel_production(sim, factory); }
  void move_goal(Sim& sim, UnitId unit, const FxVec3& point, std::int32_t near) override {
    Seam::move_goal(sim, unit, point, near);
  }
  zarn_sim::world::Cell work_goal_cell(Sim& sim, UnitId unit, const zarn_sim::defs::UnitType& type,
                                       const FxVec3& point) override {
    return Seam::work_goal_cell(sim, unit, type, point);
  }
  void plan_work_way(Sim& sim, UnitId unit, const zarn_sim::defs::UnitType& type, const FxVec3& point,
                     std::int32_t near) override {
    Seam::plan_work_way(sim, unit, type, point, near);
  }
  void apply_build_power(Sim& sim, UnitId worker, zarn_sim::fixed::Fx rate, bool builder, UnitId target) override {
    Seam::apply_build_power(sim, worker, rate, builder, target);
  }
};

struct Played {
  std::vector<std::vector<Command>> commands;               // per tick, both players
  std::vector<std::vector<std::uint64_t>> states;           // every 300 ticks
  std::array<std::array<std::uint32_t, kind::kCount>, 2> finished{};  // per player and type
  std::array<std::uint32_t, 2> made{};  // builders and tanks begun, finished or not: only plants make them
};

// Metal ore in 2 x 2 patches around both homes, on land.
void seed_ore(zarn_sim::sim::Sim& sim) {
  auto& world = sim.world;
  const std::array<std::array<std::int64_t, 2>, 8> patches{{{8, 8}, {16, 4}, {4, 16}, {20, 20},
                                                             {24, 48}, {32, 44}, {20, 56}, {32, 56}}};
  for (const auto& [x0, z0] : patches) {
    for (std::int64_t z = z0; z < z0 + 2; ++z) {
      for (std::int64_t x = x0; x < x0 + 2; ++x) world.ore[world.index(x, z)] = 200;
    }
  }
}

// The kit's types with a model and a script for the plant, so that it opens and builds.
const zarn_sim::testing::UnitData& playing_types() {
  static const zarn_sim::testing::UnitData data = [] {
    zarn_sim::testing::UnitData d = zarn_ai::testing::ai_unit_data();
    // The kit's movers, able to speed up and turn at a usable rate (same names: replaced in place).
    d.unit("unitname=comm; commander=1; builder=1; canreclamate=1; workertime=300; canmove=1; maxvelocity=1; "
           "acceleration=0.2; brakerate=0.5; turnrate=800; maxdamage=3000; weapon1=gun; footprintx=2; footprintz=2; "
           "buildcostmetal=2500; buildcostenergy=25000;",
           {"builder", "plant", "mex", "solar", "tower"});
    d.unit("unitname=builder; builder=1; canreclamate=1; workertime=100; canmove=1; maxvelocity=1; acceleration=0.2; "
           "brakerate=0.5; turnrate=800; maxdamage=300; footprintx=2; footprintz=2; buildcostmetal=120; "
           "buildcostenergy=1200;",
           {"plant", "mex", "solar", "tower"});
    d.unit("unitname=mex; maxdamage=200; extractsmetal=0.01; footprintx=2; footprintz=2; buildcostmetal=50;");
    d.unit("unitname=tank; canmove=1; maxvelocity=2; acceleration=0.2; brakerate=0.5; turnrate=800; maxdamage=600; "
           "weapon1=gun; footprintx=2; footprintz=2; buildcostmetal=150; buildcostenergy=1500;");
    namespace op = zarn_sim::testing::op;
    zarn_sim::testing::CobAssembler a;
    a.pieces({"base", "pad"})
        .function("Create").emit(op::kReturn)
        .function("Activate").push(5).push(1).emit(op::kSet).emit(op::kReturn)
        .function("Deactivate").push(5).push(0).emit(op::kSet).emit(op::kReturn)
        .function("QueryBuildInfo").push(1).emit(op::kPopLocal, {0}).push(0).emit(op::kReturn)
        .function("StartBuilding").emit(op::kReturn)
        .function("StopBuilding").emit(op::kReturn);
    d.file("scripts/plant.cob", a.bytes());
    constexpr std::int32_t kUnit = 65536;
    d.file("objects3d/plant.3do", zarn_formats::testing::write_3do(
                                      {{.name = "base", .children = {{.name = "pad", .offset = {0, 0, 40 * kUnit}}}}}));
    return d;
  }();
  return data;
}

Played play(Persona persona, std::uint64_t ticks) {
  zarn_sim::sim::Sim sim = zarn_sim::testing::small_battle(playing_types(), zarn_ai::testing::ai_map(), 2, 7);
  sim.seam = std::make_shared<PlayingSeam>();
  seed_ore(sim);
  zarn_ai::testing::add_unit(sim, kind::kCommander, 0, 200, 200);
  zarn_ai::testing::add_unit(sim, kind::kCommander, 1, 480, 860);
  std::array<SkirmishAi, 2> ais{SkirmishAi::with_persona(0, sim, Difficulty::Hard, persona),
                                SkirmishAi::with_persona(1, sim, Difficulty::Hard, persona)};
  Played played;
  for (std::uint64_t tick = 0; tick < ticks; ++tick) {
    std::vector<Command> commands;
    for (auto& ai : ais) {
      auto own = ai.think(sim);
      commands.insert(commands.end(), own.begin(), own.end());
    }
    sim.step(commands);
    sim.events.clear();  // read by the battle's controller, not by the AI
    played.commands.push_back(std::move(commands));
    if (tick % 300 == 0) played.states.push_back(zarn_sim::testing::state_words(sim));
  }
  for (const auto& unit : sim.slots.units) {
    if (!unit || unit->dead || unit->build_progress < zarn_sim::fixed::Fx::from_int(1)) continue;
    if (unit->owner < 2 && unit->type_index < kind::kCount) ++played.finished[unit->owner][unit->type_index];
  }
  for (const auto& unit : sim.slots.units) {
    const bool mobile = unit && (unit->type_index == kind::kBuilder || unit->type_index == kind::kTank);
    if (mobile && unit->owner < 2) ++played.made[unit->owner];
  }
  return played;
}

TEST(SkirmishTest, EachPersonaBuildsAnEconomyAndAnArmy) {
  for (const Persona persona : {Persona::Balanced, Persona::Rush, Persona::Turtle, Persona::Tech, Persona::Air,
                                Persona::Naval}) {
    const Played played = play(persona, 8 * kTicksPerMinute);
    for (std::size_t player = 0; player < 2; ++player) {
      const auto& has = played.finished[player];
      SCOPED_TRACE(::testing::Message() << "persona " << static_cast<int>(persona) << ", player " << player);
      EXPECT_GE(has[kind::kExtractor], 1u);
      EXPECT_GE(has[kind::kSolar], 1u);
      EXPECT_GE(has[kind::kPlant], 1u);
      EXPECT_GE(has[kind::kTank], 1u);
    }
  }
}

TEST(SkirmishTest, TheSameBattleTwiceGivesTheSameCommandsAndStates) {
  const Played first = play(Persona::Random, 3 * kTicksPerMinute);
  const Played second = play(Persona::Random, 3 * kTicksPerMinute);
  ASSERT_EQ(first.commands.size(), second.commands.size());
  for (std::size_t tick = 0; tick < first.commands.size(); ++tick) {
    ASSERT_EQ(first.commands[tick], second.commands[tick]) << "tick " << tick;
  }
  EXPECT_EQ(first.states, second.states);
  // Both sides built something of their own, and player 1's plant made a unit.
  for (std::size_t player = 0; player < 2; ++player) {
    const auto& has = first.finished[player];
    EXPECT_GE(has[kind::kExtractor] + has[kind::kSolar] + has[kind::kPlant], 1u) << "player " << player;
  }
  EXPECT_GE(first.finished[1][kind::kPlant], 1u);
  EXPECT_GE(first.made[1], 1u);
}

}  // namespace
