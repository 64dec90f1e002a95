#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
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
using zarn_sim::sim::Pcg32;
using zarn_sim::sim::Sim;
using zarn_sim::testing::RecordingSeam;
using zarn_sim::testing::UnitData;
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;

FxVec3 point(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

// A tank that moves and shoots, and a wall that does neither.
UnitData battle_data() {
  UnitData data;
  data.weapons("[GUN]{range=200;damage{default=10;}}");
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=100; weapon1=gun; footprintx=1; footprintz=1;");
  data.unit("unitname=wall; maxdamage=50; footprintx=1; footprintz=1;");
  return data;
}

Sim battle(std::size_t players = 2) {
  return zarn_sim::testing::small_battle(battle_data(), zarn_sim::testing::flat_map(32, 32), players, 77);
}

TEST(SimStateTest, GeneratorEqualsTheIndependentReference) {
  std::ifstream reference(ZARN_SIM_PCG32_REFERENCE);
  ASSERT_TRUE(reference) << "missing " << ZARN_SIM_PCG32_REFERENCE;
  int lines = 0;
  for (std::string line; std::getline(reference, line); ++lines) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    Pcg32 rng;
    if (kind == "battle") {
      std::uint64_t seed = 0;
      in >> seed;
      rng = Pcg32::seeded(seed);
    } else {
      std::uint32_t slot = 0;
      std::uint32_t generation = 0;
      std::uint64_t extra = 0;
      in >> slot >> generation >> extra;
      rng = Unit::rng_for(slot, generation, extra);
    }
    std::uint64_t state = 0;
    std::uint64_t increment = 0;
    in >> state >> increment;
    EXPECT_EQ(rng.state, state) << line;
    EXPECT_EQ(rng.increment, increment) << line;
    for (std::uint64_t draw = 0; in >> draw;) EXPECT_EQ(rng.next_u32(), draw) << line;
  }
  EXPECT_EQ(lines, 11);
}

TEST(SimStateTest, SlotsHandOutIdsAndReuseTheLastFreedFirst) {
  Sim sim = battle();
  const auto place = [&sim] { return zarn_sim::testing::place_unit(sim, 0, 0, point(8, 8)).id(); };
  EXPECT_EQ(place(), (UnitId{0, 1}));  // the first unit of a fresh battle
  std::vector<UnitId> ids{UnitId{0, 1}};
  for (int i = 0; i < 5; ++i) ids.push_back(place());
  EXPECT_EQ(ids.back(), (UnitId{5, 1}));
  EXPECT_EQ(sim.players[0].unit_count, 6u);

  sim.release_slot(3);
  sim.release_slot(5);
  EXPECT_EQ(sim.players[0].unit_count, 4u);
  EXPECT_EQ(sim.unit(ids[3]), nullptr);
  EXPECT_EQ(place(), (UnitId{5, 2}));  // freed last, reused first, generation 2
  EXPECT_EQ(place(), (UnitId{3, 2}));
  EXPECT_EQ(sim.unit(ids[3]), nullptr);  // the old id stays dead after its slot is reused
  EXPECT_NE(sim.unit(UnitId{3, 2}), nullptr);
  EXPECT_EQ(place(), (UnitId{6, 1}));

  // Stale or impossible ids name nothing; releasing them changes nothing.
  for (const UnitId stale : {UnitId{3, 1}, UnitId{3, 3}, UnitId{99, 1}, UnitId{0, 0}}) {
    EXPECT_EQ(sim.unit(stale), nullptr) << stale.slot << "," << stale.generation;
  }
  const auto free_before = sim.slots.free;
  sim.release_slot(99);
  EXPECT_EQ(sim.slots.free, free_before);

  // A unit of an owner that is no player leaves without touching any count.
  const UnitId stray = zarn_sim::testing::place_unit(sim, 0, 2, point(1, 1)).id();
  const auto counts = std::vector{sim.players[0].unit_count, sim.players[1].unit_count};
  sim.release_slot(stray.slot);
  EXPECT_EQ((std::vector{sim.players[0].unit_count, sim.players[1].unit_count}), counts);
  EXPECT_EQ(sim.slots.generations.size(), sim.slots.units.size());
}

TEST(SimStateTest, GenerationWrapsAfterAllReuses) {
  Sim sim = battle();
  const UnitId first = zarn_sim::testing::place_unit(sim, 0, 0, point(8, 8)).id();
  sim.slots.generations[first.slot] = 0xFFFFFFFF;
  sim.release_slot(first.slot);
  EXPECT_EQ(zarn_sim::testing::place_unit(sim, 0, 0, point(8, 8)).id(), (UnitId{0, 0}));
}

TEST(SimStateTest, ConstructionValues) {
  const Sim sim = battle(0);
  EXPECT_EQ(sim.frame, 0u);
  EXPECT_EQ(sim.next_projectile_id, 1u);
  EXPECT_EQ(sim.next_formation_id, 1u);
  EXPECT_EQ(sim.path_budget, 60000u);
  EXPECT_EQ(sim.unit_limit, 4294967295u);
  EXPECT_EQ(sim.path_cache.limit(), 4096u);
  EXPECT_TRUE(sim.parallel);
  EXPECT_TRUE(sim.fog);
  EXPECT_FALSE(sim.avoid_units || sim.auto_formation || sim.commander_rule || sim.cheats_allowed);
  EXPECT_EQ(sim.mutators, zarn_sim::mutators::Mutators{});
  EXPECT_TRUE(sim.slots.units.empty() && sim.projectiles.empty() && sim.events.empty() && sim.formations.empty());
  EXPECT_TRUE(sim.vision.team_grids.empty());
  EXPECT_EQ(sim.move_specs.size(), 2u);
  EXPECT_EQ(sim.unit_grid.cols, 5u);
}

TEST(SimStateTest, TeamsAndAllies) {
  Sim sim = battle(3);
  sim.players[2].team = 0;
  EXPECT_TRUE(sim.allies(0, 2));
  EXPECT_FALSE(sim.allies(0, 1));
  EXPECT_TRUE(sim.allies(1, 1));
  EXPECT_EQ(sim.team_of(3), std::nullopt);  // a number equal to the player count is no player
  EXPECT_TRUE(sim.allies(3, 3));
  EXPECT_FALSE(sim.allies(3, 0));
}

// Two armies that walk at each other and shoot, so that units move, fire, die and free slots.
Sim skirmish() {
  Sim sim = battle();
  for (int i = 0; i < 6; ++i) {
    auto& blue = zarn_sim::testing::place_unit(sim, 0, 0, point(40 + 16 * i, 40));
    blue.orders.push_back(zarn_sim::unit::Order::Move{point(40 + 16 * i, 300)});
    auto& red = zarn_sim::testing::place_unit(sim, i % 2, 1, point(40 + 16 * i, 400));
    red.orders.push_back(zarn_sim::unit::Order::Move{point(40 + 16 * i, 100)});
  }
  return sim;
}

TEST(SimStateTest, CloneTakenMidRunStepsOnLikeTheOriginal) {
  Sim sim = skirmish();
  RecordingSeam seam;
  for (int tick = 0; tick < 30; ++tick) zarn_sim::testing::fake_tick(sim, seam);
  ASSERT_FALSE(sim.events.empty());  // a copy carries the events not yet taken

  Sim copy = sim.clone();
  EXPECT_EQ(zarn_sim::testing::state_words(copy), zarn_sim::testing::state_words(sim));
  EXPECT_EQ(copy.unit_types, sim.unit_types);  // definitions are shared, not copied
  EXPECT_EQ(copy.data, sim.data);

  RecordingSeam seam_of_copy;
  seam.calls.clear();
  std::size_t removed = 0;
  for (int tick = 0; tick < 120; ++tick) {
    zarn_sim::testing::fake_tick(sim, seam);
    zarn_sim::testing::fake_tick(copy, seam_of_copy);
    ASSERT_EQ(zarn_sim::testing::state_words(copy), zarn_sim::testing::state_words(sim)) << "tick " << tick;
    for (const auto& event : sim.events) removed += event.kind() == 2;
    sim.events.clear();
    copy.events.clear();
  }
  EXPECT_EQ(seam_of_copy.calls, seam.calls);
  EXPECT_GT(removed, 0u);                  // the run freed slots
  EXPECT_GT(sim.next_projectile_id, 20u);  // and drew from the generator
}

TEST(SimStateTest, CloneDoesNotShareTheUnitsOrTheGenerator) {
  Sim sim = skirmish();
  Sim copy = sim.clone();
  copy.slots.units[0]->position = point(1, 1);
  copy.draw();
  EXPECT_EQ(sim.slots.units[0]->position, point(40, 40));
  EXPECT_NE(copy.rng, sim.rng);
}

TEST(SimStateTest, CloneSharesTheCachedFlowFields) {
  Sim sim = skirmish();
  const zarn_sim::sim::FlowKey key{sim.move_specs[0], {5, 5}};
  sim.flow_cache.keep(key, std::make_shared<zarn_sim::path::FlowField>(zarn_sim::path::FlowField::build_within(
                               sim.world, key.spec, key.goal, 0, {0, 0, 31, 31})));
  const Sim copy = sim.clone();
  ASSERT_NE(sim.flow_cache.peek(key), nullptr);
  EXPECT_EQ(copy.flow_cache.peek(key), sim.flow_cache.peek(key));
  sim.flow_cache.erase(key);  // dropping it on one side leaves the other's
  EXPECT_TRUE(copy.flow_cache.contains(key));
}

TEST(SimStateTest, PooledAndPlainClonesStepOnAlike) {
  for (const std::size_t slots : {std::size_t{2047}, std::size_t{2048}}) {
    Sim sim = battle();
    for (std::size_t i = 0; i < slots; ++i) {
      auto& unit = zarn_sim::testing::place_unit(
          sim, i % 2, static_cast<std::uint8_t>(i % 2),
          point(static_cast<std::int64_t>(i % 500), static_cast<std::int64_t>(i / 500) * 100));
      if (i % 2 == 0) unit.orders.push_back(zarn_sim::unit::Order::Move{point(250, 250)});
    }
    for (std::size_t i = 0; i < slots; i += 7) sim.release_slot(static_cast<std::uint32_t>(i));
    Sim pooled = sim.clone();
    sim.parallel = false;
    Sim plain = sim.clone();
    sim.parallel = true;
    plain.parallel = true;
    EXPECT_EQ(pooled.slots.free, sim.slots.free);
    EXPECT_EQ(pooled.slots.generations, sim.slots.generations);
    RecordingSeam a;
    RecordingSeam b;
    RecordingSeam c;
    a.record = b.record = c.record = false;
    for (int tick = 0; tick < 3; ++tick) {
      zarn_sim::testing::fake_tick(sim, a);
      zarn_sim::testing::fake_tick(pooled, b);
      zarn_sim::testing::fake_tick(plain, c);
    }
    const auto words = zarn_sim::testing::state_words(sim);
    EXPECT_EQ(zarn_sim::testing::state_words(pooled), words) << slots << " slots";
    EXPECT_EQ(zarn_sim::testing::state_words(plain), words) << slots << " slots";
  }
}

TEST(SimStateTest, EventKindsKeepTheirNumbers) {
  using zarn_sim::events::SimEvent;
  EXPECT_EQ(SimEvent(SimEvent::UnitCreated{}).kind(), 0u);
  EXPECT_EQ(SimEvent(SimEvent::UnitRemoved{}).kind(), 2u);
  EXPECT_EQ(SimEvent(SimEvent::Blast{}).kind(), 8u);
  EXPECT_EQ(SimEvent(SimEvent::UnderAttack{}).kind(), 21u);
  EXPECT_EQ(SimEvent(SimEvent::Sound{}).kind(), 29u);
  EXPECT_EQ(SimEvent(SimEvent::Teleported{}).kind(), 32u);
  // A reason compares by its text, not by where the text lives.
  const std::string copy(zarn_sim::events::reasons::kUnreachable);
  EXPECT_EQ(SimEvent(SimEvent::CannotComply{{1, 1}, copy}),
            SimEvent(SimEvent::CannotComply{{1, 1}, zarn_sim::events::reasons::kUnreachable}));
}

}  // namespace
