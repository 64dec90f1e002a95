#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zarn_sim/cob.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Pcg32;
using zarn_sim::sim::Sim;
using zarn_sim::unit::UnitId;
namespace move_kind = zarn_sim::defs::move_kind;

// A wind generator and a tank on dry ground beside water ('~', ground 10 under a sea at 20).
Sim battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=windgen; maxdamage=50; windgenerator=10; footprintx=1; footprintz=1;");
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=100; footprintx=1; footprintz=1;");
  return zarn_sim::testing::small_battle(data, zarn_sim::testing::ascii_map({"....~~~~", "....~~~~"}), 1, 5);
}

FxVec3 point(std::int64_t x, std::int64_t y, std::int64_t z) {
  return {Fx::from_int(x), Fx::from_int(y), Fx::from_int(z)};
}

TEST(SimWindTest, SpeedAndHeadingFromTwoDraws) {
  struct Case {
    Fx min, max;
    std::uint64_t seed;
  };
  for (const Case& c : {Case{Fx(), Fx::from_int(20), 1}, Case{Fx(), Fx::from_int(20), 99},
                        Case{Fx::from_int(7), Fx::from_int(7), 3}, Case{Fx::from_int(5), Fx::from_real(12.5), 8}}) {
    Sim sim = battle();
    sim.wind_min = c.min;
    sim.wind_max = c.max;
    sim.rng = Pcg32::seeded(c.seed);
    Pcg32 reference = Pcg32::seeded(c.seed);
    const std::uint32_t first = reference.next_u32();
    const std::uint32_t second = reference.next_u32();
    sim.change_wind();
    const std::int64_t span = c.max.raw() - c.min.raw();
    EXPECT_EQ(sim.wind_speed.raw(), c.min.raw() + ((span * (first >> 16)) >> 16)) << c.seed;
    EXPECT_EQ(sim.wind_heading, static_cast<std::int32_t>(second & 0xFFFF));
    EXPECT_EQ(sim.rng, reference);  // exactly two draws
    if (c.min == c.max) {
      EXPECT_EQ(sim.wind_speed, c.min);
    }
  }
}

TEST(SimWindTest, OnlyFinishedLiveGeneratorsAreTold) {
  Sim sim = battle();
  const UnitId told = zarn_sim::testing::place_unit(sim, 0, 0, point(8, 40, 8)).id();
  zarn_sim::testing::place_unit(sim, 1, 0, point(8, 40, 8));                        // no wind generator
  zarn_sim::testing::place_unit(sim, 0, 0, point(8, 40, 8)).build_progress = Fx::from_real(0.5);
  zarn_sim::testing::place_unit(sim, 0, 0, point(8, 40, 8)).dead = true;
  const UnitId also = zarn_sim::testing::place_unit(sim, 0, 0, point(8, 40, 8)).id();
  Pcg32 reference = sim.rng;
  reference.next_u32();
  reference.next_u32();
  EXPECT_EQ(sim.change_wind(), (std::vector<UnitId>{told, also}));
  EXPECT_EQ(sim.rng, reference);  // the number of generators does not change the draws
}

TEST(SimWindTest, ChangingTheWindTellsFinishedGeneratorsThroughTheirScripts) {
  Sim sim = battle();
  auto types = std::make_shared<zarn_sim::defs::UnitTypes>(*sim.unit_types);
  types->types[0].has_set_speed = true;
  types->types[0].has_set_direction = true;
  sim.unit_types = types;
  // Each function keeps its argument in a static of its own.
  namespace op = zarn_sim::testing::op;
  zarn_sim::testing::CobAssembler assembler;
  assembler.statics(2)
      .function("SetSpeed").emit(op::kPushLocal, {0}).emit(op::kPopStatic, {0}).emit(op::kReturn)
      .function("SetDirection").emit(op::kPushLocal, {0}).emit(op::kPopStatic, {1}).emit(op::kReturn);
  auto program = std::make_shared<const zarn_sim::cob::CobProgram>(assembler.script(), std::vector<std::string>{});
  auto& finished = zarn_sim::testing::place_unit(sim, 0, 0, point(8, 40, 8));
  finished.script.emplace(program);
  auto& unfinished = zarn_sim::testing::place_unit(sim, 0, 0, point(8, 40, 8));
  unfinished.script.emplace(program);
  unfinished.build_progress = Fx::from_real(0.5);
  sim.wind_min = Fx::from_int(10);
  sim.wind_max = Fx::from_int(10);
  sim.change_wind();
  EXPECT_EQ(sim.slots.units[0]->script->statics, (std::vector<std::int32_t>{30000, sim.wind_heading}));
  EXPECT_EQ(sim.slots.units[1]->script->statics, (std::vector<std::int32_t>{0, 0}));  // learns at the next change
}

TEST(SimWindTest, SetSpeedArgument) {
  struct Case {
    Fx speed;
    std::int32_t argument;
  };
  for (const Case& c : {Case{Fx::from_int(10), 30000}, Case{Fx::from_real(0.5), 1500}, Case{Fx::from_raw(1), 0},
                        Case{Fx::from_int(-1), 0}, Case{Fx::from_int(1'000'000), 0x7FFFFFFF}}) {
    EXPECT_EQ(zarn_sim::sim::wind_speed_argument(c.speed), c.argument) << c.speed.raw();
  }
}

TEST(SimWaterTest, SubmergedByMovementKind) {
  struct Case {
    std::uint8_t kind;
    bool submerged_flag;
    double waterline;
    double model_height;  // below 0: no model
    std::int64_t y;
    std::int64_t x;  // 8: dry ground 40 high; 104: ground 10 under the sea at 20
    bool expected;
  };
  const Case cases[] = {
      {move_kind::kGround, false, 0, -1, 11, 8, true},  // top below the sea even over dry ground
      {move_kind::kGround, false, 0, -1, 12, 104, false},
      {move_kind::kGround, false, 0, 30, -11, 8, true},
      {move_kind::kGround, false, 0, 30, -10, 104, false},
      {move_kind::kGround, false, 0, 2, 11, 8, true},  // a model lower than 8 counts as 8
      {move_kind::kStructure, false, 0, -1, 11, 8, true},
      {move_kind::kStructure, true, 0, -1, 20, 104, false},
      {move_kind::kStructure, true, 0, -1, 19, 104, true},
      {move_kind::kStructure, true, 0, -1, 19, 8, false},
      {move_kind::kNaval, false, 0, -1, -100, 104, false},  // no waterline: never
      {move_kind::kNaval, false, 5, -1, 24, 104, true},
      {move_kind::kNaval, false, 5, -1, 25, 104, false},
      {move_kind::kNaval, false, 5, -1, 24, 8, false},
      {move_kind::kHover, false, 0, -1, -100, 104, false},
      {move_kind::kAircraft, false, 0, -1, -100, 104, false},
  };
  Sim sim = battle();
  ASSERT_EQ(sim.world.sea_level(), Fx::from_int(20));
  for (const Case& c : cases) {
    auto types = std::make_shared<zarn_sim::defs::UnitTypes>(*sim.unit_types);
    auto& type = types->types[1];
    type.kind = c.kind;
    type.submerged = c.submerged_flag;
    type.waterline = Fx::from_real(c.waterline);
    type.model = nullptr;
    if (c.model_height >= 0) {
      auto model = std::make_shared<zarn_sim::defs::ModelDef>();
      model->height = Fx::from_real(c.model_height);
      type.model = model;
    }
    sim.unit_types = types;
    EXPECT_EQ(sim.submerged_at(1, point(c.x, c.y, 8)), c.expected)
        << int{c.kind} << " y " << c.y << " x " << c.x << " model " << c.model_height;
  }
  EXPECT_FALSE(sim.submerged_at(2, point(104, -100, 8)));  // no such type
}

}  // namespace
