#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
using zarn_sim::unit::Unit;
using zarn_sim::unit::UnitId;

constexpr std::uint64_t kPlant = 0;      // a 2 x 2 structure; each test sets its numbers
constexpr std::uint64_t kTransport = 1;  // a structure that carries (capacity 2)
constexpr Fx kOne = Fx::from_int(1);

struct Battle {
  Sim sim;
  std::shared_ptr<zarn_sim::defs::UnitTypes> types;
  zarn_sim::defs::UnitType& plant() { return types->types[kPlant]; }
  Unit& put(std::uint8_t owner = 0, std::uint64_t type = kPlant) {
    Unit& unit = zarn_sim::testing::place_unit(sim, type, owner, {Fx::from_int(64), Fx(), Fx::from_int(64)});
    unit.active = true;
    return unit;
  }
};

// `players` players, each its own team, with empty stocks and the base storage of 1000.
Battle battle(std::size_t players = 1) {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=plant; footprintx=2; footprintz=2; maxdamage=50;");
  data.unit("unitname=truck; footprintx=2; footprintz=2; maxdamage=50;");
  Battle b{zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(20, 20), players), nullptr};
  b.types = std::make_shared<zarn_sim::defs::UnitTypes>(*b.sim.unit_types);
  b.types->types[kTransport].capacity = 2;
  b.sim.unit_types = b.types;
  b.sim.seam = std::make_shared<zarn_sim::testing::RecordingSeam>();
  b.sim.frame = 10;
  for (auto& player : b.sim.players) {
    player.economy.metal = Fx();
    player.economy.energy = Fx();
  }
  return b;
}

zarn_sim::unit::Boost upkeep(Fx per_tick) {
  zarn_sim::unit::Boost boost;
  boost.energy_upkeep = per_tick;
  return boost;
}

TEST(EconomyTest, ProductionComesFirstThenUpkeepIsPaidGreedilyInSlotOrder) {
  Battle b = battle();
  b.put().boost = upkeep(Fx::from_int(10));  // slot 0: paid from what slot 1 makes this tick
  b.put().boost = upkeep(Fx());
  b.sim.slots.units[1]->boost->energy_make = Fx::from_int(12);
  b.put().boost = upkeep(Fx::from_int(5));  // 2 left: unpowered
  b.put().boost = upkeep(Fx::from_int(2));  // still paid from the same 2
  b.put().boost = upkeep(Fx());             // nothing to pay: always powered
  b.sim.run_economy();

  const auto powered = [&b](std::uint32_t slot) { return b.sim.slots.units[slot]->powered; };
  EXPECT_TRUE(powered(0));
  EXPECT_TRUE(powered(1));
  EXPECT_FALSE(powered(2));
  EXPECT_TRUE(powered(3));
  EXPECT_TRUE(powered(4));
  const auto& economy = b.sim.players[0].economy;
  EXPECT_EQ(economy.energy, Fx());
  EXPECT_EQ(economy.energy_income, Fx::from_int(12 * 30));
  EXPECT_EQ(economy.energy_expense, Fx::from_int(12 * 30));
  EXPECT_EQ(economy.energy_wanted, Fx::from_int(17 * 30)) << "the unpaid upkeep is still wanted";
  EXPECT_EQ(economy.tick_energy_made, Fx::from_int(12)) << "kept for the statistics";
  EXPECT_EQ(economy.tick_energy_used, Fx());
  EXPECT_EQ(economy.tick_energy_wanted, Fx());
  EXPECT_EQ(b.sim.players[0].energy_made, Fx::from_int(12));
  EXPECT_EQ(b.sim.players[0].energy_spent, Fx::from_int(12));
}

TEST(EconomyTest, WhatAUnitMakesDependsOnItsStateAndTheBattle) {
  struct Case {
    const char* name;
    void (*prepare)(Battle&, Unit&);
    Fx metal;   // made this tick
    Fx energy;  // made this tick
    bool powered;
  };
  const Case cases[] = {
      {"energy and metal of the type",
       [](Battle& b, Unit&) {
         b.plant().energy_make = Fx::from_int(3);
         b.plant().metal_make = Fx::from_int(2);
       },
       Fx::from_int(2), Fx::from_int(3), true},
      {"a negative upkeep makes energy while on",
       [](Battle& b, Unit&) { b.plant().energy_use = Fx::from_int(-4); }, Fx(), Fx::from_int(4), true},
      {"... but not while off",
       [](Battle& b, Unit& u) {
         b.plant().energy_use = Fx::from_int(-4);
         u.active = false;
       },
       Fx(), Fx(), true},
      {"wind 25.0 on a 20.0 generator",
       [](Battle& b, Unit&) {
         b.plant().wind_make = Fx::from_int(20);
         b.sim.wind_speed = Fx::from_int(25);
       },
       Fx(), Fx::from_raw(43690), true},
      {"tides", [](Battle& b, Unit&) {
         b.plant().tidal_make = Fx::from_int(15);
         b.sim.tidal_strength = Fx::from_int(2);
       },
       Fx(), Fx::from_int(1), true},
      {"the resources mutator 2 halves production, truncating",
       [](Battle& b, Unit&) {
         b.plant().energy_make = Fx::from_raw(3);
         b.plant().metal_make = Fx::from_int(4);
         b.sim.mutators.resources = 2;
       },
       Fx::from_int(2), Fx::from_raw(1), true},
      {"the resources mutator 8 doubles it",
       [](Battle& b, Unit&) {
         b.plant().metal_make = Fx::from_int(4);
         b.sim.mutators.resources = 8;
       },
       Fx::from_int(8), Fx(), true},
      {"adjacency bonuses",
       [](Battle& b, Unit& u) {
         b.plant().metal_make = Fx::from_int(4);
         b.plant().energy_make = Fx::from_int(4);
         u.adjacency = zarn_sim::unit::Adjacency{};
         u.adjacency->metal_make = Fx::from_raw(32768);
         u.adjacency->energy_make = Fx::from_int(-3);
       },
       Fx::from_int(6), Fx(), true},
      {"a boost replaces the type's production",
       [](Battle& b, Unit& u) {
         b.plant().metal_make = Fx::from_int(4);
         u.boost = upkeep(Fx());
         u.boost->metal_make = Fx::from_int(1);
       },
       Fx::from_int(1), Fx(), true},
      {"a metal maker needs its energy",
       [](Battle& b, Unit&) {
         b.plant().metal_maker = Fx::from_int(1);
         b.plant().energy_use = Fx::from_int(1);
       },
       Fx(), Fx(), false},
      {"a metal maker with its energy",
       [](Battle& b, Unit&) {
         b.plant().metal_maker = Fx::from_int(1);
         b.plant().energy_use = Fx::from_int(1);
         b.plant().energy_make = Fx::from_int(1);
       },
       Fx::from_int(1), Fx::from_int(1), true},
      {"before its start frame",
       [](Battle& b, Unit& u) {
         b.plant().metal_make = Fx::from_int(4);
         u.start_frame = 11;
       },
       Fx(), Fx(), false},
      {"carried by a transport",
       [](Battle& b, Unit&) {
         b.plant().metal_make = Fx::from_int(4);
         const UnitId truck = b.put(0, kTransport).id();  // puts may move the slots
         b.sim.slots.units[0]->carrier = truck;
       },
       Fx(), Fx(), false},
      {"riding a carrier that is no transport",
       [](Battle& b, Unit&) {
         b.plant().metal_make = Fx::from_int(4);
         const UnitId carrier = b.put(0, kPlant).id();
         b.sim.slots.units[0]->carrier = carrier;
       },
       Fx::from_int(8), Fx(), true},  // the carrier makes its own 4
      {"riding a carrier that is gone",
       [](Battle& b, Unit& u) {
         b.plant().metal_make = Fx::from_int(4);
         u.carrier = UnitId{40, 1};
       },
       Fx(), Fx(), false},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    Unit& unit = b.put();
    c.prepare(b, unit);
    b.sim.run_economy();
    const auto& economy = b.sim.players[0].economy;
    EXPECT_EQ(economy.tick_metal_made, c.metal) << c.name;
    EXPECT_EQ(economy.tick_energy_made, c.energy) << c.name;
    EXPECT_EQ(b.sim.slots.units[0]->powered, c.powered) << c.name;
  }
}

TEST(EconomyTest, ExtractorsSumTheMetalUnderTheirFootprintWhileRunning) {
  struct Case {
    const char* name;
    std::pair<std::int32_t, std::int32_t> placement;
    bool on_offable_and_off;
    Fx metal;
  };
  const Case cases[] = {
      {"on the patch", {3, 4}, false, Fx::from_int(2) + Fx::from_raw(65536 / 4)},  // (60 + 0) x 1.0 / 30 + 0.25
      {"half off the map", {-1, 4}, false, Fx::from_int(1) + Fx::from_raw(65536 / 4)},
      {"switched off: plain production only", {3, 4}, true, Fx::from_raw(65536 / 4)},
  };
  for (const Case& c : cases) {
    Battle b = battle();
    b.plant().extraction = kOne;
    b.plant().metal_make = Fx::from_raw(65536 / 4);
    b.plant().def.on_offable = true;
    b.sim.world.ore.assign(20 * 20, 0);
    b.sim.world.ore[4 * 20 + 3] = 10;
    b.sim.world.ore[4 * 20 + 4] = 20;
    b.sim.world.ore[5 * 20 + 0] = 30;
    b.sim.world.ore[5 * 20 + 4] = 30;
    b.sim.world.ore[6 * 20 + 4] = 99;  // outside the footprint
    Unit& extractor = b.put();
    extractor.placement = c.placement;
    extractor.active = !c.on_offable_and_off;
    b.sim.run_economy();
    EXPECT_EQ(b.sim.players[0].economy.tick_metal_made, c.metal) << c.name;
    EXPECT_TRUE(extractor.powered) << c.name;
  }
}

TEST(EconomyTest, OverflowGoesToTeamMatesInPlayerOrder) {
  struct Seat {
    std::uint8_t team = 0;
    bool out = false;
    Fx metal;
    bool share = true;
    std::optional<Fx> keep;
  };
  struct Case {
    const char* name;
    std::vector<Seat> seats;
    std::vector<Fx> metal_after;
  };
  const Fx k = Fx::from_int(1);
  const auto m = [&k](std::int64_t n) { return k * n; };
  const Case cases[] = {
      {"the first with room takes what it can, the next the rest, the remainder is cut",
       {{0, false, m(1200)}, {0, false, m(950)}, {0, false, m(900)}}, {m(1000), m(1000), m(1000)}},
      {"the remainder stays with the giver until the clamp",
       {{0, false, m(1200)}, {0, false, m(950)}, {1, false, m(0)}}, {m(1000), m(1000), m(0)}},
      {"a stock kept back", {{0, false, m(500), true, m(300)}, {0, false, m(0)}}, {m(300), m(200)}},
      {"a negative keep offers the whole stock", {{0, false, m(500), true, m(-5)}, {0, false, m(0)}}, {m(0), m(500)}},
      {"a keep above the cap keeps to the cap", {{0, false, m(1100), true, m(5000)}, {0, false, m(0)}},
       {m(1000), m(100)}},
      {"a player that is out receives nothing", {{0, false, m(1200)}, {0, true, m(0)}}, {m(1000), m(0)}},
      {"no sharing", {{0, false, m(1200), false}, {0, false, m(0)}}, {m(1000), m(0)}},
      {"what a player receives is not passed on the same tick",
       {{0, false, m(1200)}, {0, false, m(990), true, m(900)}, {0, false, m(0)}}, {m(1000), m(910), m(280)}},
      {"an enemy never receives", {{0, false, m(1200)}, {1, false, m(0)}}, {m(1000), m(0)}},
  };
  for (const Case& c : cases) {
    Battle b = battle(c.seats.size());
    for (std::size_t p = 0; p < c.seats.size(); ++p) {
      auto& player = b.sim.players[p];
      player.team = c.seats[p].team;
      player.out = c.seats[p].out;
      player.economy.metal = c.seats[p].metal;
      player.sharing.share_metal = c.seats[p].share;
      player.sharing.keep_metal = c.seats[p].keep;
    }
    b.sim.run_economy();
    for (std::size_t p = 0; p < c.seats.size(); ++p) {
      EXPECT_EQ(b.sim.players[p].economy.metal, c.metal_after[p]) << c.name << ", player " << p;
      EXPECT_EQ(b.sim.players[p].economy.energy, Fx()) << c.name << ", player " << p;
    }
  }
}

TEST(EconomyTest, StorageComesFromFinishedBuildingsOfTheOwner) {
  Battle b = battle(2);
  b.plant().metal_storage = Fx::from_int(500);
  b.plant().energy_storage = Fx::from_int(250);
  b.put(0);
  b.put(0).build_progress = Fx::from_raw(65535);  // unfinished: no storage
  b.put(1).dead = true;
  const UnitId truck = b.put(1, kTransport).id();
  b.put(0).carrier = truck;  // carried: still stores
  b.sim.players[0].economy.metal = Fx::from_int(5000);
  b.sim.players[0].economy.energy = Fx::from_int(-20);
  b.sim.players[1].cheat_switches.flags[2] = true;  // unlimited resources
  b.sim.run_economy();
  const auto& ours = b.sim.players[0].economy;
  EXPECT_EQ(ours.metal_storage, Fx::from_int(2000));
  EXPECT_EQ(ours.energy_storage, Fx::from_int(1500));
  EXPECT_EQ(ours.metal, Fx::from_int(2000));
  EXPECT_EQ(ours.energy, Fx());
  const auto& theirs = b.sim.players[1].economy;
  EXPECT_EQ(theirs.metal, Fx::from_int(1000));
  EXPECT_EQ(theirs.energy, Fx::from_int(1000));
}

TEST(EconomyTest, TargetingUpgradesCountWhilePoweredAndOn) {
  struct Case {
    const char* name;
    bool on_offable;
    bool active;
    Fx energy;
    bool upgraded;
  };
  const Case cases[] = {
      {"powered", false, false, Fx::from_int(5), true},
      {"unpowered", false, true, Fx(), false},
      {"switchable and off", true, false, Fx::from_int(5), false},
      {"switchable and on", true, true, Fx::from_int(5), true},
  };
  for (const Case& c : cases) {
    Battle b = battle(2);
    b.plant().def.is_targeting_upgrade = true;
    b.plant().def.on_offable = c.on_offable;
    b.plant().energy_use = Fx::from_int(1);
    b.sim.players[1].targeting_upgrade = true;
    b.sim.players[0].economy.energy = c.energy;
    b.put().active = c.active;
    b.sim.run_economy();
    EXPECT_EQ(b.sim.players[0].targeting_upgrade, c.upgraded) << c.name;
    EXPECT_FALSE(b.sim.players[1].targeting_upgrade) << c.name;
  }
}

// ---- Adjacency refresh ---------------------------------------------------------------------------

struct Block {
  Battle b = battle(2);
  Unit& building(std::int32_t column, std::int32_t row, std::uint8_t owner = 0) {
    Unit& unit = b.put(owner);
    unit.placement = {column, row};
    return unit;
  }
  Block() {
    b.plant().adjacency = {zarn_sim::defs::AdjacencyRule{zarn_sim::defs::TokenSet{}, Fx::from_raw(32768), 0,
                                                        zarn_data::adjacency::AdjacencyAffect::MetalMake}};
    b.types->any_adjacency = true;
  }
  std::optional<Fx> bonus(std::uint32_t slot) const {
    const auto& adjacency = b.sim.slots.units[slot]->adjacency;
    if (!adjacency) return std::nullopt;
    return adjacency->metal_make;
  }
};

TEST(AdjacencyRefreshTest, ChangedBuildingsAndTheirNeighboursAreRecomputed) {
  Block block;
  Sim& sim = block.b.sim;
  const Fx half = Fx::from_raw(32768);
  block.building(2, 2);             // 0
  block.building(4, 2);             // 1: touches 0 along x
  block.building(4, 4);             // 2: touches 1 along z, 0 only at a corner
  Unit& frame = block.building(0, 2);  // 3: unfinished, touching 0
  frame.build_progress = Fx::from_raw(100);
  sim.refresh_adjacency();
  EXPECT_EQ(block.bonus(0), half);
  EXPECT_EQ(block.bonus(1), half + half);
  EXPECT_EQ(block.bonus(2), half);
  EXPECT_EQ(block.bonus(3), std::nullopt);
  EXPECT_FALSE(sim.slots.units[3]->recorded_footprint);

  // Completion: the new building and its neighbour, in the same pass.
  sim.slots.units[3]->build_progress = kOne;
  sim.refresh_adjacency();
  EXPECT_EQ(block.bonus(3), half);
  EXPECT_EQ(block.bonus(0), half + half);

  // Capture: the building and everything touching it; other owners give nothing.
  sim.slots.units[1]->owner = 1;
  sim.refresh_adjacency();
  EXPECT_EQ(block.bonus(1), std::nullopt);
  EXPECT_EQ(block.bonus(0), half);
  EXPECT_EQ(block.bonus(2), std::nullopt);
  EXPECT_EQ(sim.slots.units[1]->recorded_footprint->owner, 1);

  // Death: no bonuses, and its neighbours lose what it gave.
  sim.slots.units[3]->dead = true;
  sim.refresh_adjacency();
  EXPECT_EQ(block.bonus(3), std::nullopt);
  EXPECT_EQ(block.bonus(0), std::nullopt);
  EXPECT_FALSE(sim.slots.units[3]->recorded_footprint);

  // Nothing changed: stored bonuses stay even when edited.
  sim.slots.units[2]->adjacency = zarn_sim::unit::Adjacency{};
  sim.refresh_adjacency();
  EXPECT_TRUE(sim.slots.units[2]->adjacency);
}

TEST(AdjacencyRefreshTest, WithoutAdjacencyTypesNothingIsRecorded) {
  Block block;
  block.b.types->any_adjacency = false;
  block.building(2, 2);
  block.building(4, 2);
  block.b.sim.refresh_adjacency();
  EXPECT_FALSE(block.b.sim.slots.units[0]->recorded_footprint);
  EXPECT_FALSE(block.b.sim.slots.units[1]->adjacency);
}

}  // namespace
