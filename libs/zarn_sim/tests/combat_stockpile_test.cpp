// Stockpile rounds paid bit by bit, and area stuns.
#include <gtest/gtest.h>

#include <memory>

#include "zarn_sim/combat.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"

namespace zarn_sim::combat {
namespace {

enum : std::uint64_t { kLauncher, kSwitched, kTank, kPlane, kShy, kImmune };

struct Range {
  sim::Sim sim;
  Range() : sim(make()) {
    sim.seam = std::make_shared<testing::RecordingSeam>();
    sim.frame = 100;
    for (auto& player : sim.players) {
      player.economy.metal_storage = Fx::from_int(100000);
      player.economy.energy_storage = Fx::from_int(100000);
      player.economy.metal = Fx::from_int(100000);
      player.economy.energy = Fx::from_int(100000);
    }
  }
  static sim::Sim make() {
    testing::UnitData data;
    data.weapons("[BOOM]{range=500; reloadtime=10; stockpile=1; metalpershot=7; energypershot=1001;"
                 " [DAMAGE]{default=1;}}"
                 "[ZAP]{range=100; paralyzetime=60; paralyzeradius=100; paralyzeexempt=SHY; [DAMAGE]{default=1;}}");
    data.unit("unitname=launcher; weapon1=boom;")
        .unit("unitname=switched; weapon1=boom; onoffable=1;")
        .unit("unitname=tank; canmove=1; maxvelocity=1; category=TANK;")
        .unit("unitname=plane; canfly=1; canmove=1; maxvelocity=1; category=PLANE;")
        .unit("unitname=shy; canmove=1; maxvelocity=1; category=SHY;")
        .unit("unitname=immune; canmove=1; maxvelocity=1; ImmuneToParalyzer=1;");
    return testing::small_battle(data, testing::flat_map(32, 32), 3);
  }
  // A unit standing on the ground at (x, z).
  unit::UnitId put(std::uint64_t type, std::int64_t x, std::int64_t z, std::uint8_t owner) {
    const Fx fx = Fx::from_int(x), fz = Fx::from_int(z);
    return testing::place_unit(sim, type, owner, FxVec3{fx, sim.world.height_at(fx, fz), fz}).id();
  }
  unit::Economy& economy(std::uint8_t player = 0) { return sim.players[player].economy; }
};

TEST(StockpileTest, ARoundTakesItsReloadTimeAndCostsExactlyItsPrice) {
  Range r;
  const unit::UnitId launcher = r.put(kLauncher, 100, 100, 0);
  for (int tick = 1; tick <= 300; ++tick) {
    update_stockpile(r.sim, launcher);
    ASSERT_EQ(r.sim.unit(launcher)->stockpile, tick == 300 ? 1u : 0u) << tick;
  }
  EXPECT_EQ(r.economy().metal, Fx::from_int(100000 - 7));
  EXPECT_EQ(r.economy().energy, Fx::from_int(100000 - 1001));
  EXPECT_EQ(r.economy().tick_metal_used, Fx::from_int(7));
  EXPECT_EQ(r.economy().metal_demand, Fx::from_int(7));
  EXPECT_EQ(r.sim.unit(launcher)->stockpile_progress, 0u);
}

TEST(StockpileTest, SupplyStoresStockAndSwitchLimitTheWork) {
  struct Case {
    const char* name;
    std::uint64_t type;
    Fx share;
    Fx metal;
    std::uint32_t stock;
    Fx bonus;           // build-metal adjacency bonus
    Fx work_after_ten;  // ticks of work after ten updates
    Fx metal_paid;
  };
  const Fx ten = Fx::from_int(10);
  // 7 metal over 300 ticks: ten ticks pay 7 x 10 / 300, truncated.
  const Fx ten_ticks_metal = Fx::from_raw(Fx::from_int(7).raw() * 10 / 300);
  const Case cases[] = {
      {"full supply", kLauncher, Fx::from_int(1), Fx::from_int(1000), 0, Fx(), ten, ten_ticks_metal},
      {"half supply", kLauncher, Fx::from_raw(32768), Fx::from_int(1000), 0, Fx(), Fx::from_int(5),
       Fx::from_raw(Fx::from_int(7).raw() * 5 / 300)},
      {"no metal", kLauncher, Fx::from_int(1), Fx(), 0, Fx(), Fx(), Fx()},
      {"ten rounds", kLauncher, Fx::from_int(1), Fx::from_int(1000), kMaxStockpile, Fx(), Fx(), Fx()},
      {"switched off", kSwitched, Fx::from_int(1), Fx::from_int(1000), 0, Fx(), Fx(), Fx()},
      {"half-price neighbours", kLauncher, Fx::from_int(1), Fx::from_int(1000), 0, Fx::from_raw(-32768), ten,
       Fx::from_raw(Fx::from_raw(Fx::from_int(7).raw() / 2).raw() * 10 / 300)},
      // A store short of one tick's metal: the step is cut to what it pays for.
      {"short store", kLauncher, Fx::from_int(1), Fx::from_raw(100), 0, Fx(), Fx(), Fx()},
  };
  for (const Case& c : cases) {
    Range r;
    const unit::UnitId id = r.put(c.type, 100, 100, 0);
    r.sim.unit(id)->stockpile = c.stock;
    if (c.bonus != Fx()) r.sim.unit(id)->adjacency = unit::Adjacency{.build_metal = c.bonus};
    r.economy().share = c.share;
    r.economy().metal = c.metal;
    const Fx before_demand = r.economy().metal_demand;
    for (int i = 0; i < 10; ++i) update_stockpile(r.sim, id);
    const unit::Unit& u = *r.sim.unit(id);
    if (std::string_view(c.name) == "short store") {
      // 100 raw metal buys about 100 x 300 / 7 raw of work (truncated payments may give a little more).
      EXPECT_GT(u.stockpile_progress, 0u);
      EXPECT_LE(u.stockpile_progress, 101u * 300 / 7 + 1);
      EXPECT_GE(r.economy().metal, Fx());
      continue;
    }
    EXPECT_EQ(Fx::from_raw(static_cast<std::int64_t>(u.stockpile_progress)), c.work_after_ten) << c.name;
    EXPECT_EQ(c.metal - r.economy().metal, c.metal_paid) << c.name;
    if (c.stock == kMaxStockpile) {
      EXPECT_EQ(r.economy().metal_demand, before_demand) << c.name;
    }
  }
}

TEST(StunTest, EnemiesInReachAreHeldForAtMostSixtySeconds) {
  Range r;
  r.sim.players[2].team = r.sim.players[0].team;  // player 2 is a team-mate of the shooter
  const unit::UnitId shooter = r.put(kTank, 50, 50, 0);
  const unit::UnitId enemy = r.put(kTank, 120, 100, 1);
  const unit::UnitId far = r.put(kTank, 300, 100, 1);
  const unit::UnitId own = r.put(kTank, 100, 110, 0);
  const unit::UnitId mate = r.put(kTank, 100, 90, 2);
  const unit::UnitId plane = r.put(kPlane, 100, 100, 1);
  const unit::UnitId shy = r.put(kShy, 90, 100, 1);
  const unit::UnitId immune = r.put(kImmune, 110, 100, 1);
  const defs::WeaponType& zap = *r.sim.weapon_types->by_name("ZAP");
  const FxVec3 centre{Fx::from_int(100), Fx(), Fx::from_int(100)};
  const std::uint64_t n = r.sim.frame;

  stun_round(r.sim, zap, centre, shooter, true, 0, std::nullopt);
  EXPECT_EQ(r.sim.unit(enemy)->start_frame, n + 1800);
  EXPECT_EQ(r.sim.unit(enemy)->last_attacker, shooter);
  for (const unit::UnitId spared : {far, own, mate, plane, shy, immune}) {
    EXPECT_EQ(r.sim.unit(spared)->start_frame, 0u) << spared.slot;
  }
  // Ten ticks later the stun is renewed from then; an unowned round does nothing.
  r.sim.frame += 10;
  stun_round(r.sim, zap, centre, shooter, false, 0, std::nullopt);
  EXPECT_EQ(r.sim.unit(enemy)->start_frame, n + 1800);
  stun_round(r.sim, zap, centre, shooter, true, 0, far);  // the direct target regardless of distance
  EXPECT_EQ(r.sim.unit(enemy)->start_frame, n + 1810);
  EXPECT_EQ(r.sim.unit(far)->start_frame, n + 1810);
  // A shorter stun never shortens a running one; the ceasefire stops it.
  r.sim.mutators.no_rush_minutes = 1;
  r.sim.frame = 20;
  const unit::UnitId fresh = r.put(kTank, 100, 120, 1);
  stun_round(r.sim, zap, centre, shooter, true, 0, std::nullopt);
  EXPECT_EQ(r.sim.unit(fresh)->start_frame, 0u);
}

}  // namespace
}  // namespace zarn_sim::combat
