// Compiling the weapon types of a battle from 1,000 weapon definitions (and the categories of 500
// unit definitions): part of every battle start.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "zarn_sim/defs.hpp"

namespace {

void BM_WeaponTypesCompile(benchmark::State& state) {
  std::vector<zarn_data::unit::UnitDef> units(500);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i].unit_name = "UNIT" + std::to_string(i);
    units[i].category = "SIDE" + std::to_string(i % 3) + " LEVEL1 WEAPON NOTAIR KIND" + std::to_string(i % 40);
  }
  std::vector<zarn_data::weapon::WeaponDef> weapons(1000);
  for (std::size_t i = 0; i < weapons.size(); ++i) {
    auto& w = weapons[i];
    w.name = "WEAPON" + std::to_string(i);
    w.range = 100.0 + static_cast<double>(i);
    w.weapon_velocity = 300.0 + static_cast<double>(i % 7);
    w.reload_time = 1.5;
    w.paralyze_time = i % 10 == 0 ? 5.0 : 0.0;
    w.paralyze_exempt = "SIDE1 KIND3";
    w.default_damage = 50;
    w.damage = {{"UNIT" + std::to_string(i % 500), 120.0}, {"unit" + std::to_string((i + 1) % 500), 80.0}};
  }
  for (auto _ : state) {
    auto types = zarn_sim::defs::WeaponTypes::compile(weapons, units);
    benchmark::DoNotOptimize(types);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * weapons.size()));
}
BENCHMARK(BM_WeaponTypesCompile)->Unit(benchmark::kMillisecond);

}  // namespace
