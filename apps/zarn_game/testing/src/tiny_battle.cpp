#include "zarn_game/testing/tiny_battle.hpp"

#include <string>
#include <utility>

#include "zarn_base/text.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace zarn_solvane::testing {
namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;

FxVec3 at(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

zarn_sim::testing::UnitData tiny_data() {
  zarn_sim::testing::UnitData data;
  data.weapons("[LASER]{range=300;}[BOMB]{range=60;dropped=1;}[MISSILE]{range=500;}");
  data.move_class({.name = "TANKSH2", .max_slope = 20.0});
  data.side("COMMANDER");
  const char* const units[] = {
      "unitname=COMMANDER; commander=1; builder=1; workertime=100; canmove=1; maxvelocity=1; maxdamage=3000; movementclass=TANKSH2;"
      " weapon1=laser; footprintx=2; footprintz=2; category=COMMANDER NOTAIR;",
      "unitname=CONSTRUCTOR; builder=1; workertime=100; canmove=1; maxvelocity=1.2; maxdamage=300; movementclass=TANKSH2;"
      " footprintx=2; footprintz=2; category=CONSTR NOTAIR;",
      "unitname=FACTORY; builder=1; workertime=100; maxdamage=2000; footprintx=4; footprintz=4; yardmap=oooooooooooooooo;"
      " category=PLANT NOTAIR;",
      "unitname=TANK; canmove=1; maxvelocity=2; maxdamage=500; movementclass=TANKSH2; weapon1=laser;"
      " footprintx=2; footprintz=2; category=TANK NOTAIR;",
      "unitname=BOMBER; canfly=1; canmove=1; maxvelocity=6; maxdamage=400; weapon1=bomb; footprintx=2;"
      " footprintz=2; category=VTOL;",
      "unitname=FIGHTER; canfly=1; canmove=1; maxvelocity=8; maxdamage=300; weapon1=missile; footprintx=2;"
      " footprintz=2; category=VTOL;",
      "unitname=TRANSPORT; canfly=1; canmove=1; maxvelocity=5; maxdamage=600; transportcapacity=1;"
      " footprintx=2; footprintz=2; category=VTOL;",
      "unitname=EXTRACTOR; extractsmetal=0.002; maxdamage=200; footprintx=2; footprintz=2; category=MEX NOTAIR;",
      "unitname=CLOAKER; canmove=1; maxvelocity=1.5; maxdamage=200; cloakcost=50; movementclass=TANKSH2;"
      " footprintx=2; footprintz=2; category=KBOT NOTAIR;",
      "unitname=PLANT; onoffable=1; activatewhenbuilt=1; energymake=20; maxdamage=400; footprintx=2;"
      " footprintz=2; category=ENERGY NOTAIR;",
      "unitname=RADAR; onoffable=1; maxdamage=100; footprintx=1; footprintz=1; upgradesto=RADARTOWER;"
      " category=RADAR NOTAIR;",
      "unitname=RADARTOWER; onoffable=1; maxdamage=300; footprintx=2; footprintz=2; category=RADAR NOTAIR;",
      "unitname=AIRPAD; isairbase=1; maxdamage=800; footprintx=3; footprintz=3; category=PAD NOTAIR;",
      "unitname=TWINEXTRACTOR; extractsmetal=0.002; maxdamage=200; footprintx=2; footprintz=2;"
      " category=MEX NOTAIR;",
      "unitname=TIDAL; tidalgenerator=20; minwaterdepth=10; maxwaterdepth=300; maxdamage=300; footprintx=1;"
      " footprintz=1; category=ENERGY NOTAIR;",
      "unitname=GEO; energymake=50; yardmap=g; maxslope=10; maxdamage=300; footprintx=1; footprintz=1;"
      " category=ENERGY NOTAIR;",
  };
  for (const char* unit : units) {
    data.unit(unit);
  }
  data.unit(units[kCommander], {"TWINEXTRACTOR", "EXTRACTOR"});
  data.unit(units[kConstructor], {"FACTORY", "EXTRACTOR", "PLANT", "RADAR"});
  data.unit(units[kFactory], {"TANK", "BOMBER", "FIGHTER", "TRANSPORT", "CONSTRUCTOR", "CLOAKER"});

  auto& game = data.data();
  const auto add_feature = [&game](zarn_data::feature::FeatureDef def) {
    game.feature_ids.emplace(zarn_base::ascii_lower(def.name), game.features.size());
    game.features.push_back(std::move(def));
  };
  zarn_data::feature::FeatureDef spot;
  spot.name = "MetalSpot";
  spot.category = "METAL";
  add_feature(spot);
  zarn_data::feature::FeatureDef rock;
  rock.name = "Rock";
  rock.metal = 30;
  rock.indestructible = true;
  add_feature(rock);
  zarn_data::feature::FeatureDef wreck;
  wreck.name = "TankWreck";
  wreck.metal = 60;
  add_feature(wreck);
  return data;
}

}  // namespace

TinyBattle tiny_battle(std::size_t players, std::optional<std::uint8_t> local, std::uint32_t map_cells) {
  const auto data = tiny_data();
  auto map = zarn_sim::testing::flat_map(map_cells, map_cells);
  auto sim = zarn_sim::testing::small_battle(data, map, players);
  for (std::size_t player = 0; player < sim.players.size(); ++player) {
    sim.players[player].team = static_cast<std::uint8_t>(player % 2);
  }

  std::vector<zarn_sim::unit::UnitId> units;
  for (std::uint64_t type = 0; type < kTinyTypes; ++type) {
    const auto column = static_cast<std::int64_t>(type % 6);
    const auto row = static_cast<std::int64_t>(type / 6);
    units.push_back(zarn_sim::testing::place_unit(sim, type, 0, at(96 + column * 96, 96 + row * 160)).id());
  }
  std::vector<zarn_sim::unit::UnitId> rivals;
  for (std::size_t player = 1; player < players; ++player) {
    const auto corner = static_cast<std::int64_t>(player);
    rivals.push_back(zarn_sim::testing::place_unit(sim, kCommander, static_cast<std::uint8_t>(player),
                                                   at(900, 200 + corner * 200))
                         .id());
  }
  const auto metal_spot = sim.place_feature("MetalSpot", at(480, 480), 0);
  const auto rock = sim.place_feature("Rock", at(560, 480), 0);
  const auto wreck = sim.place_feature("TankWreck", at(640, 480), 0);

  records::GameSetup setup;
  setup.map = "Tiny Flats";
  for (std::size_t player = 0; player < players; ++player) {
    records::Slot slot;
    slot.name = "Player " + std::to_string(player + 1);
    slot.colour = static_cast<std::uint8_t>(player);
    slot.team = static_cast<std::uint8_t>(player % 2);
    slot.start = static_cast<std::uint8_t>(player);
    slot.side = "COMMANDER";
    if (player != 0) slot.ai = records::Slot::Ai{1, ""};
    setup.slots.push_back(std::move(slot));
  }
  setup.local_player = local;
  setup.seed = 1;

  game::Game game(std::move(sim), std::move(map), std::move(setup), keys::Bindings::from_config({}));
  game.map_title = "Tiny Flats";
  return TinyBattle{std::move(game), std::move(units), std::move(rivals), metal_spot.value_or(0), rock.value_or(0),
                    wreck.value_or(0)};
}

void draw_all(game::Game& game) {
  game.scene.drawn.clear();
  for (const auto& unit : game.sim.slots.units) {
    game.scene.drawn.emplace_back();
    if (!unit) continue;
    const game::picking::Point3 at{game::fx_float(unit->position.x), game::fx_float(unit->position.y),
                                   game::fx_float(unit->position.z)};
    game.scene.drawn.back() = game::picking::DrawnState{unit->id(), at, at};
  }
}

}  // namespace zarn_solvane::testing
