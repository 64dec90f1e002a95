#include <gtest/gtest.h>

#include <memory>
#include <string>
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
using zarn_sim::sim::Sim;
using zarn_sim::unit::UnitId;

Sim battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; footprintx=1; footprintz=1;");
  zarn_data::feature::FeatureDef wreck;
  wreck.name = "Wreck";
  data.data().feature_ids.emplace("wreck", data.data().features.size());
  data.data().features.push_back(wreck);
  return zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(8, 8), 2);
}

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

TEST(SimUnitsTest, SetHealthStaysBetweenOneAndTheMaximum) {
  Sim sim = battle();
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, point(8, 8));
  const UnitId id = tank.id();
  struct Case {
    Fx value, expected;
  };
  for (const Case& c : {Case{Fx(), Fx::from_int(1)}, Case{Fx::from_int(-5), Fx::from_int(1)},
                        Case{Fx::from_int(20), Fx::from_int(20)}, Case{Fx::from_int(90), Fx::from_int(50)}}) {
    sim.set_health(id, c.value);
    EXPECT_EQ(sim.unit(id)->health, c.expected) << c.value.raw();
  }
  sim.unit(id)->boost.emplace();
  sim.unit(id)->boost->max_health = Fx::from_int(80);
  sim.set_health(id, Fx::from_int(90));
  EXPECT_EQ(sim.unit(id)->health, Fx::from_int(80));  // a boost raises the maximum

  sim.release_slot(id.slot);
  sim.set_health(id, Fx::from_int(5));  // stale: nothing, no crash
}

TEST(SimUnitsTest, SwitchingOffStartsDeactivateOnce) {
  Sim sim = battle();
  zarn_sim::testing::CobAssembler assembler;
  namespace op = zarn_sim::testing::op;
  assembler.function("Create").emit(op::kReturn).function("Deactivate").emit(op::kReturn);
  auto program = std::make_shared<const zarn_sim::cob::CobProgram>(assembler.script(), std::vector<std::string>{});
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, point(8, 8));
  tank.script.emplace(program);
  tank.active = true;
  const UnitId id = tank.id();
  sim.set_active(id);
  EXPECT_FALSE(sim.unit(id)->active);
  ASSERT_EQ(sim.unit(id)->script->threads.size(), 1u);
  sim.set_active(id);  // already off: no second start
  EXPECT_EQ(sim.unit(id)->script->threads.size(), 1u);
}

TEST(SimUnitsTest, WreckTypeOfPresentWrecksOnly) {
  Sim sim = battle();
  ASSERT_EQ(sim.place_feature("wreck", point(40, 40), 0), 0u);
  EXPECT_EQ(sim.wreck_type(0), std::nullopt);  // no unit leaves this kind yet
  sim.wreck_units[0] = 0;
  EXPECT_EQ(sim.wreck_type(0), 0u);
  EXPECT_EQ(sim.wreck_type(1), std::nullopt);
  sim.take_off_map(0);
  EXPECT_EQ(sim.wreck_type(0), std::nullopt);
}

}  // namespace
