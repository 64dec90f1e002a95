// The weapon update of every armed unit, as the combat pass runs it each tick: two armies of
// 1,000 or 2,500 tanks a side facing each other in blocks 32.0 apart on a 256 x 256 map, each
// army's front line within range of the other's. One iteration is 8 ticks, so that every unit
// searches once (fire at will, staggered by slot) and fires, aims or counts down on the others.
// The grid query is a bucket grid of 128-unit cells built once, as the tick's unit grid would be;
// projectiles and events are emptied after each tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "zarn_base/log.hpp"
#include "zarn_sim/combat.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::fixed::FxVec3;
using zarn_sim::sim::Sim;

constexpr std::int64_t kCell = 128;

// Answers the slots filed in the cells a square around the centre overlaps.
class GridSeam : public zarn_sim::testing::RecordingSeam {
 public:
  std::int64_t cols = 1;
  std::vector<std::vector<std::uint32_t>> cells;

  void file(const Sim& sim) {
    cols = sim.world.width() * 16 / kCell + 1;
    cells.assign(static_cast<std::size_t>(cols * cols), {});
    for (std::uint32_t slot = 0; slot < sim.slots.units.size(); ++slot) {
      const auto& unit = sim.slots.units[slot];
      if (unit) cells[index(unit->position.x.floor() / kCell, unit->position.z.floor() / kCell)].push_back(slot);
    }
  }
  void query_units(const Sim&, const FxVec3& centre, Fx radius, std::vector<std::uint32_t>& out) override {
    out.clear();
    const auto cell = [&](Fx v) { return std::clamp<std::int64_t>(v.floor() / kCell, 0, cols - 1); };
    for (std::int64_t z = cell(centre.z - radius); z <= cell(centre.z + radius); ++z) {
      for (std::int64_t x = cell(centre.x - radius); x <= cell(centre.x + radius); ++x) {
        const auto& found = cells[index(x, z)];
        out.insert(out.end(), found.begin(), found.end());
      }
    }
  }

 private:
  std::size_t index(std::int64_t x, std::int64_t z) const { return static_cast<std::size_t>(z * cols + x); }
};

void BM_UpdateWeapons(benchmark::State& state) {
  zarn_base::log::set_level(spdlog::level::err);
  const auto per_side = static_cast<std::int64_t>(state.range(0));
  zarn_sim::testing::UnitData data;
  data.weapons("[GUN]{range=250;weaponvelocity=300;reloadtime=1;burst=2;burstrate=0.1;accuracy=400;}");
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=100; weapon1=gun;");
  Sim sim = zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(256, 256), 2);
  auto seam = std::make_shared<GridSeam>();
  seam->record = false;
  sim.seam = seam;
  sim.fog = false;
  sim.slots.units.reserve(static_cast<std::size_t>(2 * per_side));
  constexpr std::int64_t kPerRow = 100;
  for (std::int64_t i = 0; i < per_side; ++i) {
    const std::int64_t x = 400 + (i % kPerRow) * 32;
    const std::int64_t row = i / kPerRow;
    zarn_sim::testing::place_unit(sim, 0, 0, {Fx::from_int(x), Fx::from_int(40), Fx::from_int(1900 - row * 32)});
    zarn_sim::testing::place_unit(sim, 0, 1, {Fx::from_int(x), Fx::from_int(40), Fx::from_int(2100 + row * 32)});
  }
  seam->file(sim);
  for (auto _ : state) {
    for (int tick = 0; tick < 8; ++tick) {
      sim.frame += 1;
      for (const auto& unit : sim.slots.units) {
        if (unit) zarn_sim::combat::update_weapons(sim, unit->id());
      }
      sim.projectiles.clear();
      sim.events.clear();
    }
  }
  state.counters["units"] = static_cast<double>(2 * per_side);
  state.counters["unit_ticks/s"] =
      benchmark::Counter(static_cast<double>(2 * per_side * 8), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_UpdateWeapons)->Arg(1000)->Arg(2500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
