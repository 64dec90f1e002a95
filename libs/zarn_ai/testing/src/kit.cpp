#include "zarn_ai/testing/kit.hpp"


#include <utility>

#include "zarn_base/text.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"

namespace zarn_ai::testing {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;

zarn_sim::testing::UnitData ai_unit_data() {
  zarn_sim::testing::UnitData data;
  data.weapons(
      "[GUN]{range=200;[DAMAGE]{default=10;}}"
      "[FLAK]{range=300;toairweapon=1;[DAMAGE]{default=10;}}");
  // In `kind` order.
  data.unit("unitname=comm; commander=1; builder=1; canreclamate=1; workertime=300; canmove=1; maxvelocity=1; maxdamage=3000; "
            "weapon1=gun; footprintx=2; footprintz=2; buildcostmetal=2500; buildcostenergy=25000;",
            {"builder", "plant", "mex", "solar", "tower"});
  data.unit("unitname=builder; builder=1; canreclamate=1; workertime=100; canmove=1; maxvelocity=1; maxdamage=300; footprintx=2; "
            "footprintz=2; buildcostmetal=120; buildcostenergy=1200;",
            {"plant", "mex", "solar", "tower"});
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=600; weapon1=gun; footprintx=2; footprintz=2; "
            "buildcostmetal=150; buildcostenergy=1500;");
  data.unit("unitname=plant; builder=1; workertime=100; maxdamage=2000; footprintx=4; footprintz=4; "
            "buildcostmetal=600; buildcostenergy=1000;",
            {"builder", "tank"});
  data.unit("unitname=mex; maxdamage=200; extractsmetal=0.001; footprintx=2; footprintz=2; buildcostmetal=50;");
  data.unit("unitname=solar; maxdamage=300; energymake=20; footprintx=4; footprintz=4; buildcostmetal=140;");
  data.unit("unitname=tower; maxdamage=1200; weapon1=gun; footprintx=2; footprintz=2; buildcostmetal=100;");
  data.unit("unitname=ship; canmove=1; floater=1; maxvelocity=2; maxdamage=900; weapon1=gun; footprintx=3; "
            "footprintz=3; minwaterdepth=10; buildcostmetal=300;");
  data.unit("unitname=plane; canmove=1; canfly=1; maxvelocity=5; maxdamage=200; weapon1=flak; footprintx=2; "
            "footprintz=2; buildcostmetal=100;");
  // Map features: a tree and a rock with metal to reclaim.
  auto& game = data.data();
  for (const auto& [name, metal] : {std::pair<const char*, double>{"Tree", 0}, {"Rock", 30}}) {
    zarn_data::feature::FeatureDef def;
    def.name = name;
    def.footprint_x = def.footprint_z = 1;
    def.damage = 20;
    def.metal = metal;
    def.reclaimable = true;
    game.feature_ids.emplace(zarn_base::ascii_lower(def.name), game.features.size());
    game.features.push_back(def);
  }
  return data;
}

zarn_formats::tnt::TntMap ai_map() {
  zarn_formats::tnt::TntMap map = zarn_sim::testing::flat_map(kWorldSquares, kWorldSquares);
  for (std::uint32_t z = 0; z < kWorldSquares; ++z) {
    for (std::uint32_t x = 0; x < kWorldSquares; ++x) {
      std::uint8_t height = zarn_sim::testing::kAsciiDeep;
      if (x < 40) height = zarn_sim::testing::kAsciiGround;
      else if (x < 44) height = zarn_sim::testing::kAsciiShallow;
      if (x >= 50 && x < 58 && z >= 8 && z < 16) height = zarn_sim::testing::kAsciiGround;
      map.heights[std::size_t{z} * kWorldSquares + x] = height;
    }
  }
  return map;
}

namespace {

const zarn_sim::testing::UnitData& kit_types() {
  static const zarn_sim::testing::UnitData data = ai_unit_data();
  return data;
}

}  // namespace

zarn_sim::sim::Sim ai_battle(std::size_t players, std::uint64_t seed) {
  static const zarn_formats::tnt::TntMap map = ai_map();
  return zarn_sim::testing::small_battle(kit_types(), map, players, seed);
}

HomeBattle::HomeBattle(Difficulty difficulty, Persona persona)
    : HomeBattle(kit_types(), 260, 200, difficulty, persona) {}

HomeBattle::HomeBattle(const zarn_sim::testing::UnitData& data, std::int64_t builder_x, std::int64_t builder_z,
                       Difficulty difficulty, Persona persona)
    : sim(zarn_sim::testing::small_battle(data, ai_map(), 2)) {
  sim.fog = false;
  commander = add_unit(sim, kind::kCommander, 0, 200, 200).id();
  builder = add_unit(sim, kind::kBuilder, 0, builder_x, builder_z).id();
  add_unit(sim, kind::kCommander, 1, 600, 900);
  ai = SkirmishAi::with_persona(0, sim, difficulty, persona);
}

TurnBattle::TurnBattle(Difficulty difficulty, Persona persona)
    : HomeBattle(difficulty, persona), survey(ai.survey(sim)) {}

TurnBattle::TurnBattle(const zarn_sim::testing::UnitData& data, std::int64_t builder_x, std::int64_t builder_z,
                       Difficulty difficulty, Persona persona)
    : HomeBattle(data, builder_x, builder_z, difficulty, persona), survey(ai.survey(sim)) {}

FxVec3 at(std::int64_t x, std::int64_t z) { return {Fx::from_int(x), Fx(), Fx::from_int(z)}; }

zarn_sim::unit::Unit& add_unit(zarn_sim::sim::Sim& sim, std::uint64_t type, std::uint8_t owner, std::int64_t x,
                               std::int64_t z) {
  FxVec3 position = at(x, z);
  position.y = sim.world.height_at(position.x, position.z);  // on the ground, as spawned units stand
  return zarn_sim::testing::place_unit(sim, type, owner, position);
}

void add_signal(zarn_sim::sim::Sim& sim, zarn_sim::signal::SignalKind kind, std::uint8_t player, std::int64_t x,
                std::int64_t z, std::uint64_t time) {
  sim.signals.push_back(zarn_sim::sim::SignalMark{kind, at(x, z), player, time});
}

std::size_t add_feature(zarn_sim::sim::Sim& sim, std::string_view name, std::int64_t x, std::int64_t z) {
  return sim.place_feature(name, at(x, z), 0).value();
}

void set_teams(zarn_sim::sim::Sim& sim, std::initializer_list<std::uint8_t> teams) {
  std::size_t i = 0;
  for (const std::uint8_t team : teams) {
    if (i < sim.players.size()) sim.players[i].team = team;
    ++i;
  }
}

}  // namespace zarn_ai::testing
