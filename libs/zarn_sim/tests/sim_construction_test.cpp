#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;
using zarn_sim::unit::Order;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;
namespace events = zarn_sim::events;
namespace sim = zarn_sim::sim;
namespace unit = zarn_sim::unit;

constexpr std::uint64_t kTank = 0;
constexpr std::uint64_t kTower = 1;  // 2 x 2, 200 metal, 900 health, 30 ticks of a maker
constexpr std::uint64_t kMaker = 2;  // worker time 30, reach 40
constexpr std::uint64_t kRover = 3;  // a mobile type the maker builds

// The real build power, completion and job end behind the recording seam.
class BuildSeam : public zarn_sim::testing::RecordingSeam {
 public:
  void apply_build_power(Sim& s, UnitId worker, Fx rate, bool builder, UnitId target) override {
    Seam::apply_build_power(s, worker, rate, builder, target);
  }
  void finish_build_job(Sim& s, UnitId id) override { Seam::finish_build_job(s, id); }
  void on_completed_inner(Sim& s, UnitId id, std::uint32_t argument) override {
    Seam::on_completed_inner(s, id, argument);
  }
};

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

struct Battle {
  Sim sim;
  std::shared_ptr<BuildSeam> seam = std::make_shared<BuildSeam>();

  Unit& put(std::uint64_t type, std::int64_t x, std::int64_t z, std::uint8_t owner = 0) {
    return zarn_sim::testing::place_unit(sim, type, owner, point(x, z));
  }
  const zarn_sim::defs::UnitType& type(std::uint64_t index) const { return sim.unit_types->types[index]; }
  void tick(UnitId id) {
    sim.frame += 1;
    sim.update_orders(id.slot, id.generation, type(sim.unit(id)->type_index));
  }
  std::size_t count(const events::SimEvent& event) const { return std::ranges::count(sim.events, event); }
  std::vector<UnitId> frames() const {
    std::vector<UnitId> found;
    for (const auto& entry : sim.slots.units) {
      if (entry && entry->build_progress < Fx::from_int(1)) found.push_back(entry->id());
    }
    return found;
  }
};

Battle battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50;")
      .unit("unitname=tower; maxdamage=900; buildtime=30; buildcostmetal=200; buildcostenergy=50; "
            "footprintx=2; footprintz=2;")
      .unit("unitname=maker; builder=1; canmove=1; maxvelocity=1; workertime=30; builddistance=32; maxdamage=90;",
            {"TOWER", "ROVER"})
      .unit("unitname=rover; canmove=1; maxvelocity=2; maxdamage=60; buildtime=300; buildcostmetal=90;");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(16, 16), 2)};
  b.sim.seam = b.seam;
  b.sim.frame = 100;
  b.sim.slots.units.reserve(64);
  for (unit::Player& player : b.sim.players) {
    player.economy.metal = Fx::from_int(1000);
    player.economy.energy = Fx::from_int(1000);
  }
  return b;
}

// A frame of `type` for player 0, spawned as a builder would.
UnitId frame_of(Battle& b, std::uint64_t type, std::int64_t x, std::int64_t z, std::uint8_t owner = 0) {
  FxVec3 at = point(x, z);
  return *b.sim.spawn_unit_inner(type, owner, at, 0, false, 0);
}

TEST(ApplyBuildPowerTest, AnySplitOfTheWorkCostsExactlyThePriceAndCompletesOnce) {
  for (const std::uint64_t seed : {1u, 2u, 3u}) {
    Battle b = battle();
    const Unit& maker = b.put(kMaker, 100, 100);
    const UnitId builder = maker.id();
    const UnitId frame = frame_of(b, kTower, 140, 100);
    const std::uint64_t total = b.type(kTower).build_cost;
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::uint64_t> step(1, total / 7);
    int calls = 0;
    while (b.sim.unit(frame)->build_progress < Fx::from_int(1)) {
      b.sim.apply_build_power(builder.slot, builder.generation, step(random), true, frame);
      ASSERT_LT(++calls, 10000);
    }
    const Unit& done = *b.sim.unit(frame);
    EXPECT_EQ(done.work_done, total);
    EXPECT_EQ(done.health, b.type(kTower).max_health) << seed;
    EXPECT_EQ(b.sim.players[0].economy.metal, Fx::from_int(800)) << seed;
    EXPECT_EQ(b.sim.players[0].economy.energy, Fx::from_int(950)) << seed;
    EXPECT_EQ(b.count(events::SimEvent::UnitCompleted{frame, kTower}), 1u);
    EXPECT_EQ(b.sim.players[0].units_built, 1u);
    // More power on the complete unit costs nothing and completes nothing again.
    b.sim.apply_build_power(builder.slot, builder.generation, total, true, frame);
    EXPECT_EQ(b.sim.players[0].economy.metal, Fx::from_int(800));
    EXPECT_EQ(b.count(events::SimEvent::UnitCompleted{frame, kTower}), 1u);
  }
}

TEST(ApplyBuildPowerTest, RateMutatorsStorageAndRefusals) {
  struct Case {
    const char* name;
    std::uint8_t build_speed;
    bool empty_storage;
    std::uint8_t target_owner;  // player 1 is an enemy unless `team_mate`
    bool team_mate;
    bool builder_flag;
    std::uint64_t expected;  // work done after one call of rate 30
  };
  const Case cases[] = {
      {"plain", 1, false, 0, false, true, 30},
      {"speed 0 counts as 1", 0, false, 0, false, true, 30},
      {"speed 3 triples", 3, false, 0, false, true, 90},
      {"empty storage pays nothing", 1, true, 0, false, true, 0},
      {"enemy frame", 1, false, 1, false, true, 0},
      {"team-mate's frame", 1, false, 1, true, true, 30},
      {"no builder flag", 1, false, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    b.sim.mutators.build_speed = c.build_speed;
    if (c.team_mate) b.sim.players[1].team = b.sim.players[0].team;
    else b.sim.players[1].team = static_cast<std::uint8_t>(b.sim.players[0].team + 1);
    if (c.empty_storage) b.sim.players[0].economy.metal = Fx();
    const UnitId builder = b.put(kMaker, 100, 100).id();
    const UnitId frame = frame_of(b, kTower, 140, 100, c.target_owner);
    b.sim.apply_build_power(builder.slot, builder.generation, 30, c.builder_flag, frame);
    EXPECT_EQ(b.sim.unit(frame)->work_done, c.expected) << c.name;
  }
}

TEST(BuildOrderTest, BuilderMakesTheFrameAndPowersItToCompletionInThirtyTicks) {
  Battle b = battle();
  Unit& maker = b.put(kMaker, 100, 100);
  const UnitId builder = maker.id();
  maker.orders.push_back(Order{Order::Build{kTower, point(139, 101)}});

  b.tick(builder);
  const std::vector<UnitId> made = b.frames();
  ASSERT_EQ(made.size(), 1u);
  const UnitId frame = made.front();
  const Unit& site = *b.sim.unit(frame);
  // Snapped to the grid: the 2 x 2 footprint's centre lies on a cell corner.
  EXPECT_EQ(site.position.x.raw() % Fx::from_int(16).raw(), 0);
  EXPECT_EQ(site.position.z.raw() % Fx::from_int(16).raw(), 0);
  EXPECT_EQ(b.sim.unit(builder)->work_target, frame);

  int powered = 0;
  for (int tick = 0; tick < 100 && !b.sim.unit(builder)->orders.empty(); ++tick) {
    const std::uint64_t before = b.sim.unit(frame)->work_done;
    b.tick(builder);
    if (b.sim.unit(frame)->work_done != before) ++powered;
  }
  EXPECT_EQ(powered, 30);
  EXPECT_TRUE(b.sim.unit(builder)->orders.empty());
  EXPECT_FALSE(b.sim.unit(builder)->work_target);
  EXPECT_EQ(b.sim.players[0].economy.metal, Fx::from_int(800));
  EXPECT_EQ(b.count(events::SimEvent::UnitCompleted{frame, kTower}), 1u);
}

TEST(BuildOrderTest, ResumesATeamMatesFrameInsteadOfStartingAnother) {
  for (const std::uint64_t type : {kTower, kRover}) {
    Battle b = battle();
    b.sim.players[1].team = b.sim.players[0].team;
    Unit& maker = b.put(kMaker, 100, 100);
    const UnitId builder = maker.id();
    const FxVec3 asked = point(139, 101);
    maker.orders.push_back(Order{Order::Build{type, asked}});
    const zarn_sim::defs::UnitType& kind = b.type(type);
    const FxVec3 site = b.sim.world.anchor_to_pos(
        zarn_sim::world::World::pos_to_anchor(asked, kind.footprint[0], kind.footprint[1]), kind.footprint[0],
        kind.footprint[1]);
    FxVec3 at = site;
    const UnitId frame = *b.sim.spawn_unit_inner(type, 1, at, 0, false, 0);
    b.sim.advance_frame(frame.slot, frame.generation, kind.build_cost * 3 / 10);
    if (type == kRover) b.sim.unit(frame)->build_site = site;

    b.tick(builder);
    EXPECT_EQ(b.frames(), std::vector<UnitId>{frame}) << type;
    EXPECT_EQ(b.sim.unit(builder)->work_target, frame) << type;
  }
}

TEST(BuildOrderTest, FailuresAndWaits) {
  enum class Setup { EnemyOnSite, BuildingInTheWay, Unreachable, UnitLimit };
  struct Case {
    const char* name;
    Setup setup;
    std::optional<std::string_view> message;  // none: the order waits in place
  };
  const Case cases[] = {
      {"enemy on the site", Setup::EnemyOnSite, events::reasons::kSiteBlocked},
      {"a finished building in the way", Setup::BuildingInTheWay, events::reasons::kSiteBlocked},
      {"arrived as near as it gets", Setup::Unreachable, events::reasons::kSiteUnreachable},
      {"unit limit", Setup::UnitLimit, std::nullopt},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    b.sim.players[1].team = static_cast<std::uint8_t>(b.sim.players[0].team + 1);
    Unit& maker = b.put(kMaker, 100, 100);
    const UnitId builder = maker.id();
    FxVec3 asked = point(139, 101);
    if (c.setup == Setup::Unreachable) {
      asked = point(239, 229);
      const zarn_sim::defs::UnitType& kind = b.type(kTower);
      b.sim.unit(builder)->route.destination = b.sim.world.anchor_to_pos(
          zarn_sim::world::World::pos_to_anchor(asked, kind.footprint[0], kind.footprint[1]), kind.footprint[0],
          kind.footprint[1]);
    }
    if (c.setup == Setup::UnitLimit) b.sim.unit_limit = b.sim.players[0].unit_count;
    b.sim.unit(builder)->orders.push_back(Order{Order::Build{kTower, asked}});
    if (c.setup == Setup::EnemyOnSite) b.put(kTank, 140, 100, 1);
    if (c.setup == Setup::BuildingInTheWay) {
      FxVec3 at = point(139, 101);
      ASSERT_TRUE(b.sim.spawn_unit_inner(kTower, 0, at, 0, true, 0)) << c.name;
    }

    b.tick(builder);
    EXPECT_TRUE(b.frames().empty()) << c.name;
    const Unit& after = *b.sim.unit(builder);
    if (c.message) {
      EXPECT_EQ(b.count(events::SimEvent::CannotComply{builder, *c.message}), 1u) << c.name;
      EXPECT_TRUE(after.orders.empty()) << c.name;
    } else {
      EXPECT_EQ(after.orders.size(), 1u) << c.name;
      b.sim.unit_limit = sim::kNoUnitLimit;
      b.tick(builder);
      EXPECT_EQ(b.frames().size(), 1u) << c.name;
    }
  }
}

TEST(BuildOrderTest, OwnUnitsOnTheSiteStepAsideAvoidingLaterSites) {
  Battle b = battle();
  Unit& maker = b.put(kMaker, 100, 100);
  const UnitId builder = maker.id();
  maker.orders.push_back(Order{Order::Build{kTower, point(139, 101)}});
  maker.orders.push_back(Order{Order::Build{kTower, point(171, 101)}});
  const UnitId tank = b.put(kTank, 140, 100).id();
  b.tick(builder);
  EXPECT_EQ(b.frames().size(), 1u);
  const std::string expected = "clear_spot(" + std::to_string(tank.slot) + ", " + std::to_string(tank.generation) +
                               ", 12, 1)";
  EXPECT_NE(std::ranges::find(b.seam->calls, expected), b.seam->calls.end());
}

TEST(BuildOrderTest, ImpossibleOrdersEndSilently) {
  for (const std::uint64_t type : {kTank, std::uint64_t{999}}) {
    Battle b = battle();
    Unit& maker = b.put(kMaker, 100, 100);
    const UnitId builder = maker.id();
    maker.orders.push_back(Order{Order::Build{type, point(139, 101)}});
    b.tick(builder);
    EXPECT_TRUE(b.sim.unit(builder)->orders.empty()) << type;
    EXPECT_TRUE(b.frames().empty()) << type;
    EXPECT_TRUE(std::ranges::none_of(b.sim.events, [](const events::SimEvent& e) {
      return std::holds_alternative<events::SimEvent::CannotComply>(e);
    }));
  }
}

TEST(OnCompletedInnerTest, RunsOnceAndSetsStandingStates) {
  Battle b = battle();
  const UnitId frame = frame_of(b, kRover, 140, 100);
  b.sim.on_completed_inner(frame.slot, frame.generation, false);
  b.sim.on_completed_inner(frame.slot, frame.generation, false);
  EXPECT_EQ(b.count(events::SimEvent::UnitCompleted{frame, kRover}), 1u);
  EXPECT_TRUE(b.sim.built_types.contains({0, kRover}));
}

}  // namespace
