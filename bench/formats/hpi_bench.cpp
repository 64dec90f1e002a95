// Decoding speed of archive members: stored, LZ77 and zlib, and zlib members against raw zlib
// inflate of the very same chunk streams (the ratio shows the reader's own overhead).
#include <chrono>
#include <random>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "zarn_formats/hpi.hpp"
#include "zarn_formats/testing/hpi_writer.hpp"

namespace {

using zarn_base::Bytes;
using zarn_formats::hpi::Backing;
using zarn_formats::hpi::HpiArchive;

constexpr std::size_t kMemberBytes = 8 << 20;
constexpr std::size_t kChunkBytes = 65536;

// Text-like content, compressible about as well as the classic game's definitions and scripts.
const Bytes& sample() {
  static const Bytes bytes = [] {
    std::mt19937 random(7);
    static constexpr std::string_view kWords[] = {"[UNITINFO]\r\n", "{\r\n", "}\r\n", "\tName=", "Commander;",
                                                  "\tBuildCostEnergy=", "\tMaxDamage=", "armcom", "corgant",
                                                  "weapon1=ARM_LASER;", "\tSide=ARM;\r\n"};
    Bytes out;
    while (out.size() < kMemberBytes) {
      for (char c : kWords[random() % std::size(kWords)]) out.push_back(static_cast<std::byte>(c));
      const auto number = std::to_string(random() % 5000);
      for (char c : number) out.push_back(static_cast<std::byte>(c));
    }
    out.resize(kMemberBytes);
    return out;
  }();
  return bytes;
}

const HpiArchive& archive() {
  static const HpiArchive opened = [] {
    zarn_formats::testing::HpiWriter writer;
    writer.add("stored.bin", sample(), 0);
    writer.add("lz77.bin", sample(), 1);
    writer.add("zlib.bin", sample(), 2);
    return HpiArchive::from_backing("bench.hpi", Backing(writer.build())).value();
  }();
  return opened;
}

void read_member(benchmark::State& state, std::size_t index) {
  const auto& file = archive().files().at(index);
  for (auto _ : state) {
    auto bytes = archive().read(file);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
}

void BM_ReadStored(benchmark::State& state) { read_member(state, 0); }
void BM_ReadLz77(benchmark::State& state) { read_member(state, 1); }
void BM_ReadZlib(benchmark::State& state) { read_member(state, 2); }

// Times the archive's zlib member against plain zlib inflate of the same chunk streams, in the same
// run, and reports the ratio (archive time / raw time).
void BM_ZlibMemberAgainstRawInflate(benchmark::State& state) {
  std::vector<Bytes> streams;
  const Bytes& data = sample();
  for (std::size_t at = 0; at < data.size(); at += kChunkBytes) {
    const std::size_t length = std::min(kChunkBytes, data.size() - at);
    streams.push_back(zarn_formats::testing::zlib_compress(zarn_base::ByteView(data).subspan(at, length)));
  }
  const auto& file = archive().files().at(2);
  using Clock = std::chrono::steady_clock;
  Clock::duration archive_time{};
  Clock::duration raw_time{};
  for (auto _ : state) {
    const auto start = Clock::now();
    auto bytes = archive().read(file);
    benchmark::DoNotOptimize(bytes);
    const auto middle = Clock::now();
    Bytes out(data.size());
    std::size_t position = 0;
    for (const auto& stream : streams) {
      uLongf room = static_cast<uLongf>(out.size() - position);
      uncompress(reinterpret_cast<Bytef*>(out.data() + position), &room,
                 reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size()));
      position += room;
    }
    benchmark::DoNotOptimize(out);
    archive_time += middle - start;
    raw_time += Clock::now() - middle;
  }
  const double seconds_archive = std::chrono::duration<double>(archive_time).count();
  const double seconds_raw = std::chrono::duration<double>(raw_time).count();
  const double total_mb = static_cast<double>(state.iterations() * data.size()) / 1e6;
  state.counters["archive_MBps"] = total_mb / seconds_archive;
  state.counters["raw_zlib_MBps"] = total_mb / seconds_raw;
  state.counters["ratio"] = seconds_archive / seconds_raw;
}

BENCHMARK(BM_ReadStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLz77)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibMemberAgainstRawInflate)->Unit(benchmark::kMillisecond);

}  // namespace
