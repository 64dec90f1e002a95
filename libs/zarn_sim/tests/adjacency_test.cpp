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

// ---- Neighbours on the map ------------------------------------------------------------------------

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace zarn_sim::sim::adjacency {
namespace {

constexpr std::uint64_t kPad = 0;    // 2 x 2, gives metal-make 0.5 and build-metal 0.25
constexpr std::uint64_t kMex = 1;    // 2 x 2 receiver of metal-make, adjacency size 2
constexpr std::uint64_t kBig = 2;    // 4 x 4 giver of metal-make 0.125
constexpr std::uint64_t kPlain = 3;  // 2 x 2, takes nothing
constexpr std::uint64_t kWideMex = 4;  // 4 x 4 receiver of metal-make, adjacency size 2

struct Town {
  Sim sim;
  Town() : sim(make()) {}
  static Sim make() {
    testing::UnitData data;
    data.unit("unitname=pad; footprintx=2; footprintz=2; [adjacency]{"
              "[a]{affects=metalmake; add=0.5;}[b]{affects=buildmetal; add=0.25;}}")
        .unit("unitname=mex; footprintx=2; footprintz=2; extractsmetal=0.001; AdjacencySize=2;")
        .unit("unitname=big; footprintx=4; footprintz=4; [adjacency]{[a]{affects=metalmake; add=0.125;}}")
        .unit("unitname=plain; footprintx=2; footprintz=2;")
        .unit("unitname=widemex; footprintx=4; footprintz=4; extractsmetal=0.001; AdjacencySize=2;");
    return testing::small_battle(data, testing::flat_map(32, 32), 2);
  }
  // A complete building of `type` with its top-left cell at (x, z); answers its slot.
  std::uint32_t build(std::uint64_t type, std::int32_t x, std::int32_t z, std::uint8_t owner = 0) {
    const auto& t = sim.unit_types->types[type];
    fixed::FxVec3 at{Fx::from_int(x * 16 + 8 * std::int64_t{t.footprint[0]}), Fx(),
                     Fx::from_int(z * 16 + 8 * std::int64_t{t.footprint[1]})};
    const auto id = sim.spawn_unit_inner(type, owner, at, 0, true, 0);
    EXPECT_TRUE(id);
    sim.refresh_adjacency();  // without a seam: records the footprints only
    return id->slot;
  }
  const unit::Footprint& footprint(std::uint32_t slot) const { return *sim.slots.units[slot]->recorded_footprint; }
  std::optional<unit::Adjacency> taken(std::uint32_t slot) const {
    const unit::Unit& u = *sim.slots.units[slot];
    return adjacency_taken(sim, sim.unit_types->types[u.type_index], &u, u.owner, footprint(slot), slot);
  }
};

TEST(AdjacencyTouchingTest, EdgesCountCornersDoNot) {
  Town town;
  const std::uint32_t pad = town.build(kPad, 10, 10);
  const std::uint32_t right = town.build(kMex, 12, 10);   // full edge of 2
  const std::uint32_t corner = town.build(kMex, 12, 8);   // corner only
  const std::uint32_t above = town.build(kPlain, 9, 8);   // one cell of edge
  const std::uint32_t below = town.build(kMex, 11, 12, 1);  // another owner's, one cell of edge
  const std::uint32_t apart = town.build(kMex, 14, 10);   // touches `right`, not the pad
  ASSERT_TRUE(town.sim.slots.units[corner]);
  ASSERT_TRUE(town.sim.slots.units[apart]);
  EXPECT_EQ(touching(town.sim, town.footprint(pad), pad),
            (std::vector<Neighbour>{{right, 0, 2}, {above, 0, 1}, {below, 1, 1}}));
  // Without leaving itself out a footprint never names itself through its own cells.
  EXPECT_EQ(touching(town.sim, town.footprint(pad), std::nullopt).size(), 3u);

  // What the pad gives: only to its owner's qualifying neighbours.
  const auto right_takes = town.taken(right);
  ASSERT_TRUE(right_takes);
  EXPECT_EQ(right_takes->metal_make, Fx::from_real(0.5));
  EXPECT_EQ(right_takes->build_metal, Fx());  // not a builder
  EXPECT_EQ(right_takes->givers, (std::vector<unit::AdjacencyGiver>{{town.sim.slots.units[pad]->id(), 1u << 6}}));
  EXPECT_FALSE(town.taken(corner));
  EXPECT_FALSE(town.taken(above));  // makes no metal
  EXPECT_FALSE(town.taken(below));  // another owner
  EXPECT_EQ(adjacency_given(town.sim, town.sim.slots.units[pad]->id()), std::vector<unit::AdjacencyGiver>{});
  town.sim.slots.units[right]->adjacency = right_takes;
  EXPECT_EQ(adjacency_given(town.sim, town.sim.slots.units[pad]->id()),
            (std::vector<unit::AdjacencyGiver>{{town.sim.slots.units[right]->id(), 1u << 6}}));
}

TEST(AdjacencyTakenTest, AnAdjacencySizeKeepsTheLongestContactsThenLowerSlots) {
  Town town;
  const std::uint32_t mex = town.build(kMex, 10, 10);   // cells 10..11
  const std::uint32_t a = town.build(kPad, 10, 8);      // above, contact 2
  const std::uint32_t b = town.build(kPad, 10, 12);     // below, contact 2
  const std::uint32_t big = town.build(kBig, 12, 9);    // right, contact 2 of its 4 rows
  const std::uint32_t c = town.build(kPad, 8, 10);      // left, contact 2
  (void)c;
  // All contacts are 2: the two lowest slots win.
  auto taken = town.taken(mex);
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->givers.size(), 2u);
  EXPECT_EQ(taken->givers[0].unit.slot, a);
  EXPECT_EQ(taken->givers[1].unit.slot, b);
  EXPECT_EQ(taken->metal_make, Fx::from_int(1));
  ASSERT_TRUE(town.sim.slots.units[big]);

  // A wider receiver: a long edge outranks lower slots.
  Town wide;
  const std::uint32_t receiver = wide.build(kWideMex, 10, 10);  // cells 10..13
  const std::uint32_t p1 = wide.build(kPad, 10, 8);             // above, contact 2
  const std::uint32_t p2 = wide.build(kPad, 14, 10);            // right, contact 2
  const std::uint32_t long_edge = wide.build(kBig, 10, 14);     // below, contact 4
  ASSERT_TRUE(wide.sim.slots.units[p2]);
  auto kept = wide.taken(receiver);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->givers.size(), 2u);
  EXPECT_EQ(kept->givers[0].unit.slot, p1);
  EXPECT_EQ(kept->givers[1].unit.slot, long_edge);
  EXPECT_EQ(kept->metal_make, Fx::from_real(0.625));
}

TEST(AdjacencyPreviewTest, APlannedBuildingTakesAndGivesAsIfPlaced) {
  Town town;
  const std::uint32_t mex = town.build(kMex, 10, 10);
  const std::uint32_t pad = town.build(kPad, 8, 10);
  // A pad planned right of the mex (cells 12..13): gives the mex metal-make, takes nothing.
  const fixed::FxVec3 right{Fx::from_int(12 * 16 + 16), Fx(), Fx::from_int(10 * 16 + 16)};
  const auto planned = adjacency_preview(town.sim, kPad, right, 0);
  ASSERT_TRUE(planned);
  EXPECT_FALSE(planned->taken);
  EXPECT_EQ(planned->given, (std::vector<unit::AdjacencyGiver>{{town.sim.slots.units[mex]->id(), 1u << 6}}));
  // For another owner it touches nobody of its own.
  EXPECT_EQ(adjacency_preview(town.sim, kPad, right, 1)->given, std::vector<unit::AdjacencyGiver>{});
  // A mex planned below the pad takes from it.
  const fixed::FxVec3 below{Fx::from_int(8 * 16 + 16), Fx(), Fx::from_int(12 * 16 + 16)};
  const auto takes = adjacency_preview(town.sim, kMex, below, 0);
  ASSERT_TRUE(takes && takes->taken);
  EXPECT_EQ(takes->taken->givers.front().unit.slot, pad);
  // The planned footprint's corner rounds like a placed one.
  EXPECT_EQ(planned_footprint(town.sim.unit_types->types[kPad], right, 0), (unit::Footprint{12, 10, 0, 2, 2}));
}

}  // namespace
}  // namespace zarn_sim::sim::adjacency
