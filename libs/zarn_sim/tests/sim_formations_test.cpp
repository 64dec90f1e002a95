#include <gtest/gtest.h>

#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::formation::Formation;
using zarn_sim::formation::Member;
using zarn_sim::sim::Sim;
using zarn_sim::unit::UnitId;

constexpr std::uint64_t kFrame = 1000;
constexpr std::uint32_t kId = 7;

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

// Tanks of speed 1.0 a tick and no acceleration: a tank d away from its goal arrives in d + 33
// ticks (the way, the acceleration ramp of 1.0 / (2 x 1/64), and one).
Sim battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=1; acceleration=0; maxdamage=50;");
  Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(64, 64), 1);
  sim.frame = kFrame;
  return sim;
}

// A tank at (8, 8) on its way to `goal` (a move order there, a route ending there) as a member of
// formation kId standing in for its place `place`.
Member marcher(Sim& sim, const FxVec3& goal, const FxVec3& place = point(8, 8)) {
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, point(8, 8));
  tank.orders.push_back(zarn_sim::unit::Order::Move{goal});
  tank.route.destination = goal;
  tank.route.end = goal;
  tank.formation_places.push_back({kId, place});
  Member member;
  member.unit = tank.id();
  member.goal = goal;
  member.place = place;
  member.best_remaining = Fx::from_raw(zarn_sim::unit::kFarRaw);
  return member;
}

Formation formation(std::uint64_t state, std::uint64_t deadline, std::vector<Member> members) {
  Formation pending;
  pending.state = state;
  pending.deadline = deadline;
  pending.id = kId;
  pending.members = std::move(members);
  return pending;
}

TEST(FormationPaceTest, NoFormationsNoCaps) {
  Sim sim = battle();
  zarn_sim::testing::place_unit(sim, 0, 0, point(8, 8));
  sim.speed_caps = {Fx::from_int(1)};
  sim.pace_formations();
  EXPECT_TRUE(sim.speed_caps.empty());
}

TEST(FormationPaceTest, GatheringEndsWhenThreeInFourStand) {
  Sim sim = battle();
  ASSERT_EQ(sim.unit_types->types[0].max_speed, Fx::from_int(1));
  std::vector<Member> members;
  for (int i = 0; i < 4; ++i) {
    members.push_back(marcher(sim, point(500, 8), point(200 + i * 32, 8)));
    members.back().active = 1;
  }
  sim.formations.push_back(formation(2, kFrame + 50, members));
  const auto arrive = [&sim](const Member& member) { sim.unit(member.unit)->position = member.place; };
  arrive(members[0]);
  arrive(members[1]);
  sim.pace_formations();
  EXPECT_EQ(sim.formations[0].state, 2u);
  // The third stands beside its place, within 8.0.
  sim.unit(members[2].unit)->position = members[2].place + point(5, 6);
  sim.pace_formations();
  EXPECT_EQ(sim.formations[0].state, 0u);
  for (const Member& member : sim.formations[0].members) EXPECT_EQ(member.active, 0u);

  // Or at its deadline, whoever stands.
  sim.formations = {formation(2, kFrame, members)};
  sim.pace_formations();
  EXPECT_EQ(sim.formations[0].state, 0u);
}

TEST(FormationPaceTest, LateMembersMoveTheDeadlineOrAreLeftBehind) {
  struct Case {
    std::int64_t eta;           // ticks to arrive, the deadline 100 ticks away
    std::uint64_t deadline_in;  // where the deadline ends up
    bool capped;
  };
  const Case cases[] = {
      {115, 100, true},   // 15 late: the deadline stays
      {116, 121, true},   // 16 late: the deadline moves to 1.05 x its arrival
      {190, 199, true},   // 90 late: still moves it and is capped
      {191, 100, false},  // 91 late: stalled and left uncapped
  };
  for (const Case& c : cases) {
    Sim sim = battle();
    const Member member = marcher(sim, point(8 + c.eta - 33, 8));
    sim.formations.push_back(formation(1, kFrame + 100, {member}));
    sim.pace_formations();
    const Formation& after = sim.formations[0];
    EXPECT_EQ(after.deadline, kFrame + c.deadline_in) << c.eta;
    EXPECT_EQ(after.members[0].stalled, !c.capped) << c.eta;
    ASSERT_EQ(sim.speed_caps.size(), sim.slots.units.size()) << c.eta;
    if (!c.capped) {
      EXPECT_EQ(sim.speed_caps[member.unit.slot], std::nullopt) << c.eta;
      continue;
    }
    // The way left spread over the ticks left, at least a quarter of its speed, at most all of it.
    const Fx need = Fx::from_raw(Fx::from_int(c.eta - 33).raw() / static_cast<std::int64_t>(c.deadline_in));
    const Fx expected = std::min(std::max(need, Fx::from_raw(16384)), Fx::from_int(1));
    EXPECT_EQ(sim.speed_caps[member.unit.slot], expected) << c.eta;
  }
}

TEST(FormationPaceTest, MarchingSetsADeadlineAndStalledMembersStopHoldingItBack) {
  Sim sim = battle();
  const Member near = marcher(sim, point(48, 8));     // 40 away: eta 73
  const Member far = marcher(sim, point(108, 8));     // 100 away: eta 133
  const Member idle = marcher(sim, point(108, 8));
  sim.unit(idle.unit)->route.destination.reset();     // standing, weapons idle: no estimate
  sim.formations.push_back(formation(0, 0, {near, far, idle}));
  sim.pace_formations();
  EXPECT_EQ(sim.formations[0].state, 1u);
  EXPECT_EQ(sim.formations[0].deadline, kFrame + (133 * 72089 >> 16));  // 1.1 x the longest
  EXPECT_TRUE(sim.speed_caps[near.unit.slot].has_value());
  EXPECT_FALSE(sim.speed_caps[idle.unit.slot].has_value());
  EXPECT_FALSE(sim.formations[0].members[2].stalled);

  // The far tank gains nothing for 60 ticks: stalled, no estimate, no cap.
  for (int tick = 0; tick < 59; ++tick) sim.pace_formations();
  EXPECT_FALSE(sim.formations[0].members[1].stalled);
  sim.pace_formations();
  EXPECT_TRUE(sim.formations[0].members[1].stalled);
  EXPECT_FALSE(sim.speed_caps[far.unit.slot].has_value());
  // A full 1.0 closer: it counts again.
  sim.unit(far.unit)->position.x = sim.unit(far.unit)->position.x + Fx::from_int(1);
  sim.pace_formations();
  EXPECT_FALSE(sim.formations[0].members[1].stalled);
  EXPECT_TRUE(sim.speed_caps[far.unit.slot].has_value());

  // A fighting member that stands is busy; with the hold flag, a third busy sets no pace.
  Sim held = battle();
  const Member walking = marcher(held, point(48, 8));
  Member fighter = marcher(held, point(48, 8));
  held.unit(fighter.unit)->route.destination.reset();
  held.unit(fighter.unit)->weapons[3].target = zarn_sim::unit::Target::Ground{point(1, 1)};
  Formation holding = formation(0, 0, {walking, fighter});
  holding.hold = 1;
  held.formations.push_back(holding);
  held.pace_formations();
  EXPECT_EQ(held.formations[0].state, 0u);
  EXPECT_TRUE(held.formations[0].members[1].stalled);
  EXPECT_FALSE(held.speed_caps[walking.unit.slot].has_value());
}

TEST(FormationPaceTest, EveryThirtyTicksLeaversAndEmptyFormationsGo) {
  Sim sim = battle();
  const Member stays = marcher(sim, point(48, 8));
  const Member left = marcher(sim, point(48, 8));
  sim.unit(left.unit)->formation_places.clear();
  const Member gone = marcher(sim, point(48, 8));
  sim.formations.push_back(formation(0, 0, {stays, left}));
  sim.formations.push_back(formation(0, 0, {gone}));
  sim.formations.back().id = kId + 1;  // its unit lists only formation kId
  sim.frame = kFrame + 1;
  sim.pace_formations();
  EXPECT_EQ(sim.formations.size(), 2u);
  sim.frame = 1020;
  sim.pace_formations();
  ASSERT_EQ(sim.formations.size(), 1u);
  ASSERT_EQ(sim.formations[0].members.size(), 1u);
  EXPECT_EQ(sim.formations[0].members[0].unit, stays.unit);
}

}  // namespace
