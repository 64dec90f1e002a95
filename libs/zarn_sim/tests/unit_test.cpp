#include "zarn_sim/unit.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn_sim/player.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"

namespace {

using zarn_sim::cob::CobInstance;
using zarn_sim::cob::CobProgram;
using zarn_sim::cob::ThreadTag;
using zarn_sim::defs::ModelDef;
using zarn_sim::defs::PieceDef;
using zarn_sim::defs::UnitType;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::unit::Economy;
using zarn_sim::unit::Target;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
using zarn_sim::unit::Way;

constexpr std::int64_t kOne = 65536;

Fx fx(double value) { return Fx::from_real(value); }
FxVec3 point(double x, double y, double z) { return {fx(x), fx(y), fx(z)}; }

TEST(UnitTest, NewUnitDefaults) {
  const Unit unit(7, 3, 12, 2, point(1, 2, 3));
  EXPECT_EQ(unit.id(), (UnitId{7, 3}));
  EXPECT_EQ(unit.type_index, 12u);
  EXPECT_EQ(unit.owner, 2);
  EXPECT_EQ(unit.health, Fx::from_int(1));
  EXPECT_EQ(unit.build_progress, Fx::from_int(1));
  EXPECT_EQ(unit.fire_state, 2);
  EXPECT_EQ(unit.move_state, 1);
  EXPECT_TRUE(unit.powered);
  EXPECT_EQ(unit.occupancy_code, 255);
  EXPECT_EQ(unit.flight_state, 255);
  EXPECT_EQ(unit.route.best_remaining.raw(), (std::int64_t{1} << 61) - 1);
  EXPECT_EQ(unit.rng, Unit::rng_for(7, 3));
  EXPECT_NE(unit.rng, Unit::rng_for(7, 4));
}

TEST(UnitTest, RankFromExperience) {
  struct Case {
    Fx experience;
    std::uint8_t rank;
  };
  const std::vector<Case> cases = {
      {fx(1.0), 1},  // r = 16384 exactly
      {fx(0.99), 0},
      {fx(3.0), 2},  // r = 32768
      {fx(6.0), 3},  // 6 / 9 truncates to 43690, above 43689
      {fx(5.9), 2},
      {fx(-3.0), 0},  // d = 0
      {Fx(), 0},
      {Fx::from_raw(-3 * kOne + 1), 0},  // a tiny divisor of negative experience: far below 0
      {Fx::from_raw(INT64_MAX), 3},
  };
  for (const auto& c : cases) {
    Unit unit;
    unit.experience = c.experience;
    EXPECT_EQ(unit.rank(), c.rank) << c.experience.debug();
  }
}

// A script whose aim results for weapon 2 are pending.
Unit unit_with_pending_aim() {
  zarn_sim::testing::CobAssembler assembler;
  assembler.function("Create").emit(zarn_sim::testing::op::kReturn);
  auto program = std::make_shared<const CobProgram>(assembler.script(), std::vector<std::string>{});
  Unit unit(0, 1, 0, 0, {});
  unit.script.emplace(program);
  unit.script->results.push_back({ThreadTag{ThreadTag::Aim, 2}, {}});
  return unit;
}

TEST(UnitTest, RetargetClearsAimsOnlyForAChangedTarget) {
  const Target ground = Target::Ground{point(5, 0, 5)};
  struct Case {
    std::string name;
    std::optional<Target> before;
    std::optional<Target> after;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"same ground point", ground, ground, true},
      {"both none", std::nullopt, std::nullopt, true},
      {"another ground point", ground, Target::Ground{point(5, 0, 6)}, false},
      {"a unit with another generation", Target::Unit{{4, 1}}, Target::Unit{{4, 2}}, false},
      {"a projectile instead of a point", ground, Target::Projectile{1}, false},
      {"none", ground, std::nullopt, false},
  };
  for (const auto& c : cases) {
    Unit unit = unit_with_pending_aim();
    unit.weapons[2].target = c.before;
    unit.weapons[2].aimed = true;
    unit.weapons[2].aim_started = true;
    unit.retarget(2, c.after);
    EXPECT_EQ(unit.weapons[2].target, c.after) << c.name;
    EXPECT_EQ(unit.weapons[2].aimed, c.kept) << c.name;
    EXPECT_EQ(unit.weapons[2].aim_started, c.kept) << c.name;
    EXPECT_EQ(unit.script->results.size(), c.kept ? 1u : 0u) << c.name;
  }
}

TEST(UnitTest, ForgetAimsKeepsTargets) {
  Unit unit = unit_with_pending_aim();
  const Target ground = Target::Ground{point(1, 0, 1)};
  for (auto& weapon : unit.weapons) {
    weapon.target = ground;
    weapon.aimed = true;
    weapon.aim_started = true;
  }
  unit.forget_aims();
  for (const auto& weapon : unit.weapons) {
    EXPECT_EQ(weapon.target, ground);
    EXPECT_FALSE(weapon.aimed);
    EXPECT_FALSE(weapon.aim_started);
  }
  EXPECT_TRUE(unit.script->results.empty());
}

TEST(UnitTest, RetargetOfASlotPastTheEighthStops) {
  EXPECT_DEATH(
      {
        Unit unit;
        unit.retarget(8, std::nullopt);
      },
      "");
}

TEST(UnitTest, ArmedAndCloakCosts) {
  UnitType type;
  EXPECT_FALSE(Unit::armed(nullptr, type));
  type.weapons[5] = 3;
  EXPECT_TRUE(Unit::armed(nullptr, type));
  const zarn_sim::defs::WeaponSlots none{};
  EXPECT_FALSE(Unit::armed(&none, type));  // the boost's list replaces the type's

  Unit unit;
  EXPECT_EQ(unit.cloak_costs(type), std::nullopt);
  type.def.cloak_cost = 30.0;
  type.def.cloak_cost_moving = 60.5;
  type.def.min_cloak_distance = 12.0;
  EXPECT_EQ(unit.cloak_costs(type), (zarn_sim::defs::Cloak{fx(30), fx(60.5), fx(12)}));
  unit.boost.emplace();
  EXPECT_EQ(unit.cloak_costs(type), std::nullopt);  // a boost without cloak costs has none
  unit.boost->cloak = zarn_sim::defs::Cloak{fx(1), fx(2), fx(3)};
  EXPECT_EQ(unit.cloak_costs(type), (zarn_sim::defs::Cloak{fx(1), fx(2), fx(3)}));
}

TEST(UnitTest, SpendWork) {
  struct Case {
    std::string name;
    Fx metal;
    Fx energy;
    std::uint64_t done;
    std::uint64_t total;
    std::uint64_t wanted;
    Fx metal_cost;
    Fx energy_cost;
    Fx rate;
    std::uint64_t granted;
    Fx metal_after;
    Fx energy_after;
    Fx metal_demand;
  };
  const std::vector<Case> cases = {
      {"metal runs out halfway", fx(100), fx(0), 0, 100, 20, fx(1000), Fx(), fx(1), 10, Fx(), Fx(), fx(200)},
      {"no metal stored", Fx(), fx(5), 10, 100, 20, fx(1000), Fx(), fx(1), 0, Fx(), fx(5), fx(200)},
      {"energy limits", fx(50), fx(25), 0, 30, 10, Fx(), fx(300), fx(1), 2, fx(50), fx(5), Fx()},
      {"half rate", fx(50), fx(50), 0, 10, 5, fx(10), Fx(), fx(0.5), 2, fx(48), fx(50), fx(5)},
      {"a tiny rate still grants one", fx(50), fx(50), 0, 10, 5, fx(10), Fx(), Fx::from_raw(1), 1, fx(49), fx(50),
       fx(5)},
      {"rate zero", fx(50), fx(50), 0, 10, 5, fx(10), Fx(), Fx(), 0, fx(50), fx(50), fx(5)},
      {"rate above one counts as one", fx(50), fx(50), 0, 10, 5, fx(10), Fx(), fx(3), 5, fx(45), fx(50), fx(5)},
      {"no total: free", fx(1), fx(1), 0, 0, 7, fx(10), fx(10), fx(1), 7, fx(1), fx(1), Fx()},
      {"no total but a negative stock", Fx::from_raw(-1), fx(1), 0, 0, 7, Fx(), Fx(), fx(1), 0, Fx::from_raw(-1), fx(1),
       Fx()},
  };
  for (const auto& c : cases) {
    Economy economy;
    economy.metal = c.metal;
    economy.energy = c.energy;
    EXPECT_EQ(economy.spend_work(c.done, c.total, c.wanted, c.metal_cost, c.energy_cost, c.rate), c.granted) << c.name;
    EXPECT_EQ(economy.metal, c.metal_after) << c.name;
    EXPECT_EQ(economy.energy, c.energy_after) << c.name;
    EXPECT_EQ(economy.metal_demand, c.metal_demand) << c.name;
    EXPECT_EQ(economy.tick_metal_wanted, c.metal_demand) << c.name;
    EXPECT_EQ(economy.tick_metal_used, c.metal - c.metal_after) << c.name;
    EXPECT_EQ(economy.tick_energy_used, c.energy - c.energy_after) << c.name;
  }
}

TEST(UnitTest, SpendWorkPaysTheWholeCostExactly) {
  Economy economy;
  economy.metal = fx(100);
  std::vector<std::int64_t> payments;
  for (std::uint64_t done = 0; done < 3; ++done) {
    const Fx before = economy.metal;
    EXPECT_EQ(economy.spend_work(done, 3, 1, fx(10), Fx(), fx(1)), 1u);
    payments.push_back((before - economy.metal).raw());
  }
  EXPECT_EQ(payments, (std::vector<std::int64_t>{218453, 218453, 218454}));
  EXPECT_EQ(economy.metal, fx(90));
  EXPECT_EQ(economy.tick_metal_used, fx(10));
}

TEST(UnitTest, WayFloor) {
  const Way ramp{fx(0), fx(10), point(0, 5, 0), point(1, 0, 0)};
  const Way slanted{fx(0), fx(10), point(0, 5, 0), point(3, 0, 4)};
  const Way upright{fx(0), fx(10), point(0, 5, 0), point(0, 7, 0)};
  const Way flat{fx(4), fx(4), point(0, 5, 0), point(1, 0, 0)};
  struct Case {
    std::string name;
    Way way;
    FxVec3 at;
    std::optional<Fx> floor;
  };
  const std::vector<Case> cases = {
      {"before the start", ramp, point(-3, 0, 9), fx(5)},
      {"at the start", ramp, point(0, 0, 0), fx(5)},
      {"halfway", ramp, point(5, 0, 0), fx(10)},
      {"at the end", ramp, point(10, 0, 0), std::nullopt},
      {"a direction of length 5", slanted, point(3, 0, 4), fx(10)},
      {"no horizontal direction", upright, point(1, 0, 0), std::nullopt},
      {"start equals end", flat, point(4, 0, 0), fx(5)},
      {"past a zero-length ramp", flat, point(4.5, 0, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.way.floor(c.at, fx(15)), c.floor) << c.name;
  }
}

// A two-piece model, root at (10, 0, 0) and its child at (0, 0, 5) from it, both with script pieces.
struct TwoPieces {
  UnitType type;
  std::shared_ptr<const CobProgram> program;

  TwoPieces() {
    auto model = std::make_shared<ModelDef>();
    model->pieces = {PieceDef{std::nullopt, "root", {10 * kOne, 0, 0}, 0}, PieceDef{0, "child", {0, 0, 5 * kOne}, 0}};
    type.model = model;
    type.piece_scripts = {0, 1};
    zarn_sim::testing::CobAssembler assembler;
    assembler.pieces({"root", "child"}).function("Create").emit(zarn_sim::testing::op::kReturn);
    program = std::make_shared<const CobProgram>(assembler.script(), std::vector<std::string>{"root", "child"});
  }
};

TEST(UnitTest, PieceWorldPosition) {
  TwoPieces model;
  struct Case {
    std::string name;
    std::int32_t heading;
    std::int32_t root_turn_y;
    std::int32_t child_move_x;
    double waterline;
    bool with_script;
    FxVec3 want;
  };
  const std::vector<Case> cases = {
      {"offsets added up", 0, 0, 0, 0, true, point(110, 50, 205)},
      {"turned with the unit's heading", 16384, 0, 0, 0, true, point(105, 50, 190)},
      {"the root piece turned by its script", 0, 16384, 0, 0, true, point(115, 50, 200)},
      {"a move along x is subtracted", 0, 0, 2 * kOne, 0, true, point(108, 50, 205)},
      {"without a script the animation is ignored", 0, 16384, 2 * kOne, 0, false, point(110, 50, 205)},
      {"lowered by the waterline", 0, 0, 0, 3, true, point(110, 47, 205)},
  };
  for (const auto& c : cases) {
    Unit unit(0, 1, 0, 0, point(100, 50, 200));
    unit.heading = c.heading;
    CobInstance script(model.program);
    script.pieces[0].angle[1] = c.root_turn_y;
    script.pieces[1].position[0] = c.child_move_x;
    model.type.waterline = fx(c.waterline);
    EXPECT_EQ(zarn_sim::unit::piece_world_position(unit, model.type, c.with_script ? &script : nullptr, 1), c.want)
        << c.name;
  }
}

TEST(UnitTest, PieceWorldPositionFollowsAtMost256Ancestors) {
  UnitType type;
  auto model = std::make_shared<ModelDef>();
  for (std::uint64_t i = 0; i < 300; ++i) {
    model->pieces.push_back(
        PieceDef{i == 0 ? std::nullopt : std::optional<std::uint64_t>(i - 1), "p", {0, kOne, 0}, 0});
  }
  type.model = model;
  const Unit unit(0, 1, 0, 0, {});
  struct Case {
    std::uint64_t piece;
    double height;
  };
  for (const auto& c : std::vector<Case>{{0, 1}, {99, 100}, {255, 256}, {256, 256}, {299, 256}, {300, 0}}) {
    EXPECT_EQ(zarn_sim::unit::piece_world_position(unit, type, nullptr, c.piece), point(0, c.height, 0))
        << "piece " << c.piece;
  }
}

}  // namespace
