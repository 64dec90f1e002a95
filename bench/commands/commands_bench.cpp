// Throughput of the binary form of commands, as the network session and the record reader and
// writer use it: a history of a few thousand ticks' commands (every kind of command, orders for
// groups of units) written, counted and read back whole.
#include <benchmark/benchmark.h>

#include <vector>

#include "zarn_sim/binary.hpp"
#include "zarn_sim/command.hpp"
#include "zarn_sim/testing/commands.hpp"

namespace {

using zarn_sim::sim::Command;

constexpr std::size_t kRounds = 100;
constexpr std::size_t kGroupUnits = 40;

// Every sample command kRounds times, plus a large group order per round.
std::vector<Command> history() {
  std::vector<Command> commands;
  const auto samples = zarn_sim::testing::sample_commands();
  for (std::uint32_t round = 0; round < kRounds; ++round) {
    for (const auto& sample : samples) commands.push_back(sample.command);
    Command::Order group{.player = 1, .order = zarn_sim::unit::Order::Stop{}};
    for (std::uint32_t i = 0; i < kGroupUnits; ++i) group.units.push_back({i, round});
    commands.push_back(group);
  }
  return commands;
}

void BM_EncodeCommands(benchmark::State& state) {
  const auto commands = history();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto encoded = zarn_sim::binary::encode(commands);
    bytes = encoded.size();
    benchmark::DoNotOptimize(encoded.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["commands"] = static_cast<double>(commands.size());
}
BENCHMARK(BM_EncodeCommands)->Unit(benchmark::kMicrosecond);

void BM_CountCommands(benchmark::State& state) {
  const auto commands = history();
  const auto bytes = zarn_sim::binary::encode(commands).size();
  for (auto _ : state) {
    auto size = zarn_sim::binary::encoded_size(commands);
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CountCommands)->Unit(benchmark::kMicrosecond);

void BM_DecodeCommands(benchmark::State& state) {
  const auto encoded = zarn_sim::binary::encode(history());
  for (auto _ : state) {
    auto commands = zarn_sim::binary::decode<std::vector<Command>>(encoded);
    if (!commands) state.SkipWithError("the history did not read back");
    benchmark::DoNotOptimize(commands);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_DecodeCommands)->Unit(benchmark::kMicrosecond);

}  // namespace
