// The flight of every aircraft of a battle for one tick, in slot order as the orders pass runs it:
// 2,000 and 5,000 aircraft of two players on a 128 x 128 map of land and lakes with a row of air
// pads, a third flying to goals across the map, a third on patrol (a quarter of those damaged, so
// they leave for the pads), the rest idle (circling over water, landing on free ground or on a
// pad). The real air module is behind the seam, with the recording fakes' unit grid (every unit)
// replaced by a grid of 128-unit squares, and records off. Before timing, 60 ticks are run; the
// state fold is reported as the "checksum" counter (its low 32 bits).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/movement_seam.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;

constexpr std::uint32_t kMapCells = 128;

class AirSeam : public zarn_sim::testing::MovingSeam {
 public:
  void update_air(zarn_sim::sim::Sim& sim, zarn_sim::unit::UnitId id) override { Seam::update_air(sim, id); }
  std::optional<FxVec3> air_pad_point(const zarn_sim::sim::Sim& sim, std::uint8_t owner,
                                      const zarn_sim::unit::AirPad& pad) override {
    return Seam::air_pad_point(sim, owner, pad);
  }
};

zarn_sim::sim::Sim air_battle(std::size_t aircraft) {
  zarn_sim::testing::UnitData data;
  data.weapons("[GUN]{range=200;weaponvelocity=300;reloadtime=1;damage{default=10;}}");
  data.unit("unitname=plane; canfly=1; canmove=1; maxvelocity=5; acceleration=0.3; brakerate=0.3; turnrate=500; "
            "cruisealt=60; maxdamage=300; weapon1=gun;")
      .unit("unitname=scout; canfly=1; canmove=1; maxvelocity=4; acceleration=0.5; brakerate=0.5; turnrate=1500; "
            "cruisealt=50; maxdamage=300;")
      .unit("unitname=pad; isairbase=1; maxdamage=500; footprintx=2; footprintz=2;");
  zarn_sim::sim::Sim sim =
      zarn_sim::testing::small_battle(data, zarn_sim::testing::terrain_map(kMapCells, kMapCells, 11), 2);
  auto seam = std::make_shared<AirSeam>();
  seam->record = false;
  sim.seam = seam;
  for (std::int64_t i = 0; i < 16; ++i) {
    zarn_sim::testing::place_unit(sim, 2, static_cast<std::uint8_t>(i % 2),
                                  {Fx::from_int(64 + i * 120), Fx::from_int(40), Fx::from_int(1024)});
  }
  const std::int64_t size = kMapCells * 16;
  for (std::size_t i = 0; i < aircraft; ++i) {
    const auto k = static_cast<std::int64_t>(i);
    const FxVec3 where{Fx::from_int((k * 37) % size), Fx::from_int(120), Fx::from_int((k * 53) % size)};
    auto& flier = zarn_sim::testing::place_unit(sim, i % 2, static_cast<std::uint8_t>(i % 2), where);
    flier.heading = static_cast<std::int32_t>((k * 7919) % 65536) - 32768;
    flier.flight_state = 1;
    flier.active = true;
    switch (i % 3) {
      case 0:
        flier.route.end = FxVec3{Fx::from_int(size - where.x.floor()), Fx(), Fx::from_int(size - where.z.floor())};
        flier.route.destination = flier.route.end;
        flier.orders.push_back(zarn_sim::unit::Order{zarn_sim::unit::Order::Move{*flier.route.end}});
        break;
      case 1:
        flier.orders.push_back(zarn_sim::unit::Order{zarn_sim::unit::Order::Patrol{FxVec3{}}});
        if (i % 4 == 1) flier.health = Fx::from_int(100);
        break;
      default:
        flier.idle_ticks = 50;
        break;
    }
  }
  return sim;
}

void air_tick(zarn_sim::sim::Sim& sim) {
  sim.frame += 1;
  sim.seam->rebuild_unit_grid(sim);
  for (std::size_t slot = 0; slot < sim.slots.units.size(); ++slot) {
    const auto& held = sim.slots.units[slot];
    if (!held) continue;
    const auto& type = sim.unit_types->types[held->type_index];
    if (type.kind == zarn_sim::defs::move_kind::kAircraft) sim.update_air(held->slot, held->generation, type);
  }
}

std::uint64_t fold(const zarn_sim::sim::Sim& sim) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const std::uint64_t word : zarn_sim::testing::state_words(sim)) hash = (hash ^ word) * 0x100000001B3ull;
  return hash;
}

void BM_UpdateAir(benchmark::State& state) {
  const auto aircraft = static_cast<std::size_t>(state.range(0));
  zarn_sim::sim::Sim sim = air_battle(aircraft);
  for (int tick = 0; tick < 60; ++tick) air_tick(sim);
  state.counters["checksum"] = static_cast<double>(fold(sim) & 0xFFFFFFFFu);
  for (auto _ : state) air_tick(sim);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(aircraft));
}

}  // namespace

BENCHMARK(BM_UpdateAir)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);
