#include "zarn_sim/host.hpp"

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

using zarn_sim::cob::CobInstance;
using zarn_sim::cob::CobProgram;
using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::host::HostRequest;
using zarn_sim::host::OtherLookup;
using zarn_sim::host::OtherUnit;
using zarn_sim::host::UnitHost;
using zarn_sim::sim::Sim;
namespace events = zarn_sim::events;

// A battle of two players with one tank (slot 0) and a script whose piece "turret" maps to the
// model's first piece and whose piece "ghost" maps to nothing.
struct HostFixture {
  Sim sim;
  CobInstance script;
  std::vector<HostRequest> requests;
  std::vector<events::SimEvent> events;
  OtherLookup others;

  HostFixture() : sim(make_battle()), script(make_program()) {
    zarn_sim::testing::place_unit(sim, 0, 0, {Fx::from_int(40), Fx(), Fx::from_int(56)});
    others = [](std::int32_t number) -> std::optional<OtherUnit> {
      if (number != 5) return std::nullopt;
      return OtherUnit{true, Fx::from_int(300), Fx::from_int(2), Fx::from_int(-1), Fx::from_int(9), 40, 1};
    };
  }
  static Sim make_battle() {
    zarn_sim::testing::UnitData data;
    data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=200; footprintx=1; footprintz=1;");
    return zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(8, 8), 2);
  }
  static std::shared_ptr<const CobProgram> make_program() {
    zarn_sim::testing::CobAssembler assembler;
    assembler.pieces({"turret", "ghost"}).function("Create").emit(zarn_sim::testing::op::kReturn);
    return std::make_shared<const CobProgram>(assembler.script(), std::vector<std::string>{"turret"});
  }
  zarn_sim::unit::Unit& tank() { return *sim.slots.units[0]; }
  UnitHost host() {
    return UnitHost(tank(), requests, sim.unit_types->types[0], sim.world, events, others, 100, 0b01,
                    static_cast<std::uint32_t>(sim.slots.units.size()));
  }
  std::int32_t get(std::int32_t number, std::int32_t a1 = 0, std::int32_t a2 = 0) {
    return host().get_value(script, number, {a1, a2, 0, 0});
  }
};

TEST(UnitHostTest, RandomDrawsOnlyForARealRangeAndTrialsDrawFromACopy) {
  HostFixture f;
  const auto before = f.tank().rng;
  EXPECT_EQ(f.host().random(5, 5), 5);
  EXPECT_EQ(f.tank().rng, before);  // no draw

  auto expected = before;
  expected.next_u32();
  const std::int32_t drawn = f.host().random(1, 6);
  EXPECT_GE(drawn, 1);
  EXPECT_LE(drawn, 6);
  EXPECT_EQ(f.tank().rng, expected);  // exactly one draw

  zarn_sim::host::TrialHost trial(f.tank(), f.sim.unit_types->types[0], f.sim.world, f.others, 100, 1, 4);
  auto copy = f.tank().rng;
  EXPECT_EQ(trial.random(-1000, 1000), zarn_sim::host::draw_between(copy, -1000, 1000));
  EXPECT_EQ(f.tank().rng, expected);  // the unit's generator did not move
  // The full 32-bit range: low plus the whole output, without overflow.
  auto twin = copy;
  EXPECT_EQ(zarn_sim::host::draw_between(copy, INT32_MIN, INT32_MAX),
            static_cast<std::int32_t>(0x80000000u + twin.next_u32()));
}

TEST(UnitHostTest, SetValuesClampAndRecordOnlyRealChanges) {
  HostFixture f;
  f.tank().active = true;
  auto host = f.host();
  host.set_value(1, 7);  // already on
  EXPECT_TRUE(f.requests.empty());
  host.set_value(1, 0);
  host.set_value(18, 1);
  host.set_value(18, 5);  // already open
  const auto id = f.tank().id();
  EXPECT_EQ(f.requests, (std::vector<HostRequest>{HostRequest::Activation{false, id}, HostRequest::Yard{true, id}}));
  EXPECT_FALSE(f.tank().active);
  EXPECT_TRUE(f.tank().yard_open);

  struct Case {
    std::int32_t number, value, read;
  };
  for (const Case& c : {Case{2, -3, 0}, Case{2, 9, 2}, Case{3, 1, 1}, Case{5, 4, 1}, Case{6, 1, 1}, Case{20, 1, 1},
                        Case{111, 1, 1}, Case{200, 3, 1}, Case{19, 5, 0}, Case{21, 5, 0}}) {
    host.set_value(c.number, c.value);
    EXPECT_EQ(f.get(c.number), c.read) << c.number << " = " << c.value;
  }
  EXPECT_TRUE(f.tank().hold_still);
  EXPECT_EQ(f.requests.size(), 2u);
}

TEST(UnitHostTest, ReadsHealthBuildStateAndOtherUnits) {
  HostFixture f;
  auto& tank = f.tank();
  struct HealthCase {
    Fx health, most;
    std::int32_t percent;
  };
  for (const HealthCase& c : {HealthCase{Fx::from_int(50), Fx::from_int(200), 25},
                              HealthCase{Fx::from_int(50), Fx(), 100}, HealthCase{Fx::from_int(-5), Fx::from_int(200), 0},
                              HealthCase{Fx::from_int(500), Fx::from_int(200), 100}}) {
    tank.health = c.health;
    tank.boost.emplace();
    tank.boost->max_health = c.most;
    EXPECT_EQ(f.get(4), c.percent) << c.health.debug() << " of " << c.most.debug();
  }
  tank.build_progress = Fx::from_raw(65536 / 4);  // a quarter built
  EXPECT_EQ(f.get(17), 75);
  EXPECT_EQ(f.get(73), 75);
  EXPECT_EQ(f.get(73, 5), 40);

  // Own-or-other: 0 and the own number are the unit itself; a number with nothing answers 0.
  const std::int32_t own = (40 << 16) | 56;
  EXPECT_EQ(f.get(9), own);
  EXPECT_EQ(f.get(9, 1), own);
  EXPECT_EQ(f.get(9, 5), (300 << 16) | (0xFFFF));
  EXPECT_EQ(f.get(9, 3), 0);
  EXPECT_EQ(f.get(75, 3), 0);
  EXPECT_EQ(f.get(75, 5), 1);
  EXPECT_EQ(f.get(11, 5), Fx::from_int(9).raw());
  EXPECT_EQ(f.get(72, 5), 1);
  EXPECT_EQ(f.get(74), 1);     // own owner 0 is in the mask
  EXPECT_EQ(f.get(74, 5), 0);  // owner 1 is not
  EXPECT_EQ(f.get(71), 1);
  EXPECT_EQ(f.get(69), 1);
  EXPECT_EQ(f.get(999), 0);

  tank.kills = 3'000'000'000ULL;
  EXPECT_EQ(f.get(32), INT32_MAX);
}

TEST(UnitHostTest, GeometryValues) {
  HostFixture f;
  EXPECT_EQ(f.get(15, 3 * 65536, 4 * 65536), 5 * 65536);
  EXPECT_EQ(f.get(15, INT32_MIN, INT32_MIN), INT32_MAX);
  EXPECT_EQ(f.get(13, (3 << 16) | 4), 5 * 65536);
  EXPECT_EQ(f.get(13, static_cast<std::int32_t>((0xFFFDu << 16) | 0xFFFC)), 5 * 65536);  // (-3, -4)
  EXPECT_EQ(f.get(14, 65536, 0), 16384);  // a quarter turn
  f.tank().heading = 16384;
  // The offset (0, -1) lies straight ahead of heading 0, so a quarter turn back from this unit.
  EXPECT_EQ(f.get(12, static_cast<std::int32_t>(0x0000FFFF)) , (0 - 16384) & 0xFFFF);
  EXPECT_EQ(f.get(16, (40 << 16) | 56), f.sim.world.height_at(Fx::from_int(40), Fx::from_int(56)).raw());
}

TEST(UnitHostTest, WeaponTargetsAndPieces) {
  HostFixture f;
  auto& tank = f.tank();
  tank.weapons[0].target = zarn_sim::unit::Target::Unit{{6, 2}};
  tank.weapons[1].target = zarn_sim::unit::Target::Ground{};
  tank.weapons[2].target = zarn_sim::unit::Target::Projectile{4};
  struct Case {
    std::int32_t a1, read;
  };
  for (const Case& c : {Case{0, -4}, Case{9, -4}, Case{1, 7}, Case{2, -2}, Case{3, -3}, Case{4, -1}}) {
    EXPECT_EQ(f.get(83, c.a1), c.read) << c.a1;
  }

  auto host = f.host();
  host.explode(f.script, 1, 3);  // "ghost" has no model piece
  host.explode(f.script, 7, 3);  // past the script's pieces
  host.emit_sfx(f.script, 1, 2);
  EXPECT_TRUE(f.events.empty());
  EXPECT_EQ(f.get(7, 1), 0);
  EXPECT_EQ(f.get(8, -1), 0);

  host.explode(f.script, 0, 3);
  host.emit_sfx(f.script, 0, 2);
  host.play_sound(4);
  host.attach_unit(3, 0);
  host.drop_unit(3);
  ASSERT_EQ(f.events.size(), 3u);
  const auto* blast = std::get_if<events::SimEvent::PieceExplosion>(&f.events[0]);
  ASSERT_NE(blast, nullptr);
  EXPECT_EQ(blast->flags, 3);
  EXPECT_EQ(blast->piece, 0u);
  EXPECT_EQ(f.get(7, 0), (blast->point.x.floor() << 16) | blast->point.z.floor());
  EXPECT_TRUE(std::holds_alternative<events::SimEvent::Effect>(f.events[1]));
  EXPECT_EQ(f.events[2], events::SimEvent(events::SimEvent::Sound{4, tank.id()}));
  EXPECT_EQ(f.requests, (std::vector<HostRequest>{HostRequest::Attach{3, 0, tank.id()},
                                                  HostRequest::Drop{3, tank.id()}}));
}

}  // namespace
