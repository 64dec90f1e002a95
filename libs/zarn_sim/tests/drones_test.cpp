// Carriers launching, trimming, leashing and rebuilding their drones, and air repair pads.
#include <gtest/gtest.h>

#include <memory>

#include "zarn_sim/drones.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"

namespace zarn_sim::sim::drones {
namespace {

using fixed::Fx;
using fixed::FxVec3;

enum : std::uint64_t { kBot, kWisp, kCarrier, kPad, kPlane, kSwitchedPad, kCrowd };

struct Hangar {
  Sim sim;
  Hangar() : sim(make()) {
    sim.seam = std::make_shared<testing::RecordingSeam>();
    for (auto& player : sim.players) {
      player.economy.metal = Fx::from_int(1000);
      player.economy.energy = Fx::from_int(1000);
    }
  }
  static Sim make() {
    testing::UnitData data;
    data.unit("unitname=bot; canmove=1; maxvelocity=1; maxdamage=100; builder=1; workertime=10;")
        .unit("unitname=wisp; canmove=1; maxvelocity=1; maxdamage=50;")
        .unit("unitname=carrier; canmove=1; maxvelocity=1; maxdamage=1000; [drones]{"
              "[a]{unit=bot; Count=2; rebuildtime=10; rebuildcostmetal=30; leash=100;}[b]{unit=wisp;}}"
              "[Enhancements]{[a]{name=Bay; slot=Body; [drones]{[d]{unit=bot; Count=2;}}}"
              "[b]{name=Hive; slot=Head; [drones]{[d]{unit=wisp; Count=70;}}}}")
        .unit("unitname=pad; IsAirBase=1; workertime=60; footprintx=2; footprintz=2;")
        .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=5; maxdamage=300;")
        .unit("unitname=switchedpad; IsAirBase=1; workertime=60; onoffable=1;")
        .unit("unitname=crowd; canmove=1; maxvelocity=1; [drones]{[a]{unit=wisp; Count=50;}[b]{unit=wisp; Count=50;}}");
    return testing::small_battle(data, testing::flat_map(64, 64), 2);
  }
  unit::UnitId put(std::uint64_t type, std::int64_t x, std::int64_t z, std::uint8_t owner = 0) {
    return testing::place_unit(sim, type, owner, FxVec3{Fx::from_int(x), Fx(), Fx::from_int(z)}).id();
  }
  std::vector<std::uint64_t> drone_types(unit::UnitId carrier) {
    std::vector<std::uint64_t> out;
    for (const unit::UnitId& id : sim.unit(carrier)->drones) {
      const unit::Unit* d = sim.unit(id);
      if (d != nullptr && !d->dead) out.push_back(d->type_index);
    }
    return out;
  }
};

TEST(DronesTest, KindsMergeByTypeAndCap) {
  Hangar h;
  const unit::UnitId carrier = h.put(kCarrier, 500, 500);
  h.sim.unit(carrier)->enhancements = {0, 1};
  const auto wanted = wanted_drones(h.sim, *h.sim.unit(carrier));
  ASSERT_EQ(wanted.size(), 2u);
  EXPECT_EQ(wanted[0].unit_type, kBot);
  EXPECT_EQ(wanted[0].count, 4u);
  EXPECT_EQ(wanted[0].leash, Fx::from_int(100));  // the first kind's values stay
  EXPECT_EQ(wanted[1].count, kMaxDrones);         // 1 + 70
  EXPECT_EQ(drone_entitlement(h.sim, *h.sim.unit(h.put(kCrowd, 100, 100))),
            (Entitlement{{kWisp, kMaxDrones}}));
  const unit::UnitId other = h.put(kCarrier, 600, 600);
  h.sim.unit(carrier)->drone_carrier = other;  // a drone wants none
  EXPECT_TRUE(wanted_drones(h.sim, *h.sim.unit(carrier)).empty());
}

TEST(DronesTest, LaunchFreeTrimSurplusAndLaunchWhatAnEnhancementAdds) {
  Hangar h;
  const unit::UnitId carrier = h.put(kCarrier, 500, 500);
  make_drones(h.sim, carrier, {});
  EXPECT_EQ(h.drone_types(carrier), (std::vector<std::uint64_t>{kBot, kBot, kWisp}));
  EXPECT_EQ(h.sim.players[0].economy.metal, Fx::from_int(1000));  // launched for free
  for (const unit::UnitId& id : h.sim.unit(carrier)->drones) {
    const unit::Unit& d = *h.sim.unit(id);
    EXPECT_EQ(d.drone_carrier, carrier);
    EXPECT_EQ(d.build_progress, Fx::from_int(1));
    ASSERT_EQ(d.orders.size(), 1u);
    EXPECT_EQ(d.orders.front(), unit::Order{unit::Order::Guard{carrier}});
  }
  // Installing the bay adds two bots at once.
  const Entitlement before = drone_entitlement(h.sim, *h.sim.unit(carrier));
  h.sim.unit(carrier)->enhancements = {0};
  make_drones(h.sim, carrier, before);
  EXPECT_EQ(h.drone_types(carrier), (std::vector<std::uint64_t>{kBot, kBot, kWisp, kBot, kBot}));
  const std::vector<unit::UnitId> all = h.sim.unit(carrier)->drones;
  // Removing it makes the two last-launched bots vanish.
  const Entitlement with_bay = drone_entitlement(h.sim, *h.sim.unit(carrier));
  h.sim.unit(carrier)->enhancements = {};
  make_drones(h.sim, carrier, with_bay);
  EXPECT_EQ(h.sim.unit(carrier)->drones, (std::vector<unit::UnitId>{all[0], all[1], all[2]}));
  EXPECT_TRUE(h.sim.unit(all[3])->dead && h.sim.unit(all[3])->quiet_removal);
  EXPECT_TRUE(h.sim.unit(all[4])->dead && h.sim.unit(all[4])->quiet_removal);
  // A lost drone is not launched again by a change: it is rebuilt.
  h.sim.unit(all[0])->dead = true;
  make_drones(h.sim, carrier, drone_entitlement(h.sim, *h.sim.unit(carrier)));
  EXPECT_EQ(h.drone_types(carrier), (std::vector<std::uint64_t>{kBot, kWisp}));
}

TEST(DronesTest, ALostDroneIsRebuiltInItsRebuildTimeForItsPrice) {
  Hangar h;
  const unit::UnitId carrier = h.put(kCarrier, 500, 500);
  make_drones(h.sim, carrier, {});
  const unit::UnitId lost = h.sim.unit(carrier)->drones[0];
  h.sim.unit(lost)->dead = true;
  for (int tick = 1; tick <= 300; ++tick) {
    h.sim.frame += 1;
    update_drones(h.sim);
    ASSERT_EQ(h.drone_types(carrier).size(), tick == 300 ? 3u : 2u) << tick;
  }
  EXPECT_FALSE(h.sim.unit(carrier)->drone_build);
  EXPECT_EQ(h.sim.players[0].economy.metal, Fx::from_int(1000 - 30));
  // With no metal at all the rebuild waits.
  h.sim.unit(h.sim.unit(carrier)->drones[0])->dead = true;
  h.sim.players[0].economy.metal = Fx();
  for (int tick = 0; tick < 400; ++tick) {
    h.sim.frame += 1;
    update_drones(h.sim);
  }
  EXPECT_EQ(h.drone_types(carrier).size(), 2u);
}

TEST(DronesTest, DronesFollowTheirCarriersFate) {
  struct Case {
    const char* name;
    void (*fate)(Sim&, unit::UnitId carrier);
    bool quiet;  // the drones vanish rather than die
    bool freed;  // the drones become ordinary units
  };
  const Case cases[] = {
      {"carrier vanished", [](Sim& s, unit::UnitId c) { s.unit(c)->dead = s.unit(c)->quiet_removal = true; }, true,
       false},
      {"carrier died", [](Sim& s, unit::UnitId c) { s.unit(c)->dead = true; }, false, false},
      {"carrier gone", [](Sim& s, unit::UnitId c) { static_cast<void>(s.slots.release(c.slot)); }, false, false},
      {"carrier captured", [](Sim& s, unit::UnitId c) { s.unit(c)->owner = 1; }, false, true},
  };
  for (const Case& c : cases) {
    Hangar h;
    const unit::UnitId carrier = h.put(kCarrier, 500, 500);
    make_drones(h.sim, carrier, {});
    const std::vector<unit::UnitId> launched = h.sim.unit(carrier)->drones;
    c.fate(h.sim, carrier);
    h.sim.frame = 1;
    update_drones(h.sim);
    for (const unit::UnitId& id : launched) {
      const unit::Unit& d = *h.sim.unit(id);
      EXPECT_EQ(d.dead, !c.freed) << c.name;
      EXPECT_EQ(d.quiet_removal, c.quiet) << c.name;
      EXPECT_EQ(d.drone_carrier.has_value(), !c.freed) << c.name;
    }
  }
}

TEST(DronesTest, StrayDronesAreCalledBackAndBuildersHelpRepair) {
  Hangar h;
  const unit::UnitId carrier = h.put(kCarrier, 500, 500);
  make_drones(h.sim, carrier, {});
  const unit::UnitId bot = h.sim.unit(carrier)->drones[0];
  const unit::UnitId wisp = h.sim.unit(carrier)->drones[2];
  // A bot 600 away on another errand is recalled on a tick divisible by 8, not before.
  h.sim.unit(bot)->position = FxVec3{Fx::from_int(1100), Fx(), Fx::from_int(500)};
  h.sim.unit(bot)->orders = {unit::Order::Move{}};
  h.sim.frame = 7;
  update_drones(h.sim);
  EXPECT_EQ(h.sim.unit(bot)->orders.front().index(), unit::Order{unit::Order::Move{}}.index());
  h.sim.frame = 8;
  update_drones(h.sim);
  EXPECT_EQ(h.sim.unit(bot)->orders, (std::deque<unit::Order>{unit::Order::Guard{carrier}}));
  // Back near the carrier while it repairs a damaged friend nearby: the bot helps, the wisp cannot.
  h.sim.unit(bot)->position = h.sim.unit(carrier)->position;
  const unit::UnitId hurt = h.put(kBot, 550, 500);
  h.sim.unit(hurt)->health = Fx::from_int(10);
  h.sim.unit(carrier)->work_target = hurt;
  h.sim.frame = 16;
  update_drones(h.sim);
  EXPECT_EQ(h.sim.unit(bot)->orders.front(), unit::Order{unit::Order::Repair{hurt}});
  EXPECT_EQ(h.sim.unit(wisp)->orders.size(), 1u);
}

TEST(AirBaseTest, LandedDamagedAircraftShareFiveTicksOfBuildPower) {
  struct Case {
    const char* name;
    std::uint64_t pad_type;
    bool switched_on;
    std::uint64_t frame;
    bool mended;
  };
  const Case cases[] = {
      {"on its tick", kPad, false, 5, true},
      {"another tick", kPad, false, 6, false},
      {"switched off", kSwitchedPad, false, 5, false},
      {"switched on", kSwitchedPad, true, 5, true},
  };
  for (const Case& c : cases) {
    Hangar h;
    const unit::UnitId pad = h.put(c.pad_type, 500, 500);
    ASSERT_EQ(pad.slot, 0u);
    h.sim.unit(pad)->active = c.switched_on;
    std::vector<unit::UnitId> planes;
    for (int i = 0; i < 4; ++i) {
      planes.push_back(h.put(kPlane, 500 + i, 500));
      unit::Unit& p = *h.sim.unit(planes.back());
      p.health = Fx::from_int(100);
      p.landed = i != 2;  // the third only flies over
      p.air_pad = unit::AirPad{i == 3 ? unit::UnitId{77, 1} : pad, std::nullopt};  // the fourth claimed another
    }
    h.sim.frame = c.frame;
    update_air_base(h.sim, pad);
    const Fx first = h.sim.unit(planes[0])->health;
    EXPECT_EQ(first > Fx::from_int(100), c.mended) << c.name;
    EXPECT_EQ(h.sim.unit(planes[1])->health, first) << c.name;
    EXPECT_EQ(h.sim.unit(planes[2])->health, Fx::from_int(100)) << c.name;
    EXPECT_EQ(h.sim.unit(planes[3])->health, Fx::from_int(100)) << c.name;
  }
}

}  // namespace
}  // namespace zarn_sim::sim::drones
