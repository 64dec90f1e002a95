// What one giving type's adjacency bonuses give each kind of receiver.
#include <gtest/gtest.h>

#include "zarn_sim/adjacency.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace zarn_sim::sim::adjacency {
namespace {

using fixed::Fx;

TEST(AdjacencyBonusesTest, EachReceiverTakesTheKindsItQualifiesFor) {
  testing::UnitData data;
  data.weapons("[ZAP]{range=200; energypershot=10; [DAMAGE]{default=10;}}"
               "[SHELL]{range=200; [DAMAGE]{default=10;}}");
  data.unit("unitname=pad; footprintx=2; footprintz=2; [adjacency]{"
            "[a]{affects=buildmetal; add=0.1; category=LEVEL1;}"
            "[b]{affects=energymake; add=0.5;}[c]{affects=energymake; add=0.25;}"
            "[d]{affects=metalmake; add=0.25; Size=2;}"
            "[e]{affects=energypershot; add=-0.2;}[f]{affects=reloadtime; add=-0.1;}}");
  data.unit("unitname=fac; builder=1; workertime=100; category=LEVEL1;");        // 1
  data.unit("unitname=fac2; builder=1; workertime=100; category=LEVEL2;");       // 2
  data.unit("unitname=gen; energymake=20; category=LEVEL2;");                    // 3
  data.unit("unitname=mex; extractsmetal=0.001; AdjacencySize=2;");              // 4
  data.unit("unitname=mex1; extractsmetal=0.001; AdjacencySize=1;");             // 5
  data.unit("unitname=zapper; weapon1=zap;");                                    // 6
  data.unit("unitname=gun; weapon1=shell;");                                     // 7
  const defs::UnitTypes types = data.compile();
  const defs::WeaponTypes weapons = defs::WeaponTypes::compile(data.data());
  const auto& rules = types.types[0].adjacency;
  using A = Affect;
  const auto bit = [](A k) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(static_cast<A::Value>(k))); };
  struct Case {
    std::size_t receiver;
    std::uint8_t kinds;
    A kind;
    Fx sum;
  };
  const Case cases[] = {
      {1, bit(A::BuildMetal), A::BuildMetal, Fx::from_real(0.1)},            // builder with the category
      {2, 0, A::BuildMetal, Fx()},                                            // builder without it
      {3, bit(A::EnergyMake), A::EnergyMake, Fx::from_real(0.75)},            // two bonuses summed
      {4, bit(A::MetalMake), A::MetalMake, Fx::from_real(0.25)},              // size 2 matches
      {5, 0, A::MetalMake, Fx()},                                             // size 1 does not
      {6, static_cast<std::uint8_t>(bit(A::EnergyPerShot) | bit(A::ReloadTime)), A::EnergyPerShot,
       Fx::from_real(-0.2)},                                                  // negative adds lower
      {7, bit(A::ReloadTime), A::ReloadTime, Fx::from_real(-0.1)},            // no energy per shot
  };
  for (const Case& c : cases) {
    const Bonuses b = bonuses_for(weapons, rules, types.types[c.receiver], nullptr);
    EXPECT_EQ(b.kinds, c.kinds) << c.receiver;
    EXPECT_EQ(b.of(c.kind), c.sum) << c.receiver;
  }
}

}  // namespace
}  // namespace zarn_sim::sim::adjacency
