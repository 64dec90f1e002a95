// The two memory measurements of the benchmark. Their buffers are mapped straight from the system,
// so a machine that cannot spare the memory gets a measurement of 0 ("not measurable") instead of
// an ended program.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "zarn_config/benchmark.hpp"

namespace zarn_config::benchmark {
namespace {

constexpr std::size_t kCopyBytes = 128ULL * 1024 * 1024;
constexpr unsigned kMaxCopyThreads = 16;
constexpr unsigned kFallbackCopyThreads = 4;
constexpr int kCopyRuns = 6;

constexpr std::size_t kLatencyCells = std::size_t{1} << 22;
constexpr std::size_t kCellBytes = 64;  // one cache line, so every read misses on its own
constexpr std::size_t kLatencySteps = std::size_t{1} << 21;
constexpr std::uint64_t kShuffleSeed = 0x9e3779b97f4a7c15ULL;

// Zero-filled memory from the system, unmapped when dropped; empty when the system refuses it.
class Mapping {
 public:
  explicit Mapping(std::size_t bytes) {
    void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data != MAP_FAILED) {
      data_ = static_cast<std::byte*>(data);
      size_ = bytes;
    }
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data_ != nullptr) {
      ::munmap(data_, size_);
    }
  }

  bool valid() const { return data_ != nullptr; }
  std::byte* data() const { return data_; }

 private:
  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the pointer chase from being optimised away.
volatile std::uint32_t chase_sink = 0;

double chase_ns(const std::byte* cells) {
  const auto start = std::chrono::steady_clock::now();
  std::uint32_t cell = 0;
  for (std::size_t step = 0; step < kLatencySteps; ++step) {
    std::memcpy(&cell, cells + static_cast<std::size_t>(cell) * kCellBytes, sizeof cell);
  }
  chase_sink = cell;
  return seconds_since(start) * 1e9 / static_cast<double>(kLatencySteps);
}

}  // namespace

float memory_bandwidth() {
  const unsigned reported = std::thread::hardware_concurrency();
  const unsigned threads = reported == 0 ? kFallbackCopyThreads : std::min(reported, kMaxCopyThreads);
  const std::size_t per_thread = kCopyBytes / threads;
  const std::size_t total = per_thread * threads;
  const Mapping source(total);
  const Mapping destination(total);
  if (!source.valid() || !destination.valid()) {
    return 0;
  }
  for (unsigned i = 0; i < threads; ++i) {
    std::memset(source.data() + i * per_thread, static_cast<int>((i | 1U) & 0xFFU), per_thread);
  }
  double best = 0;
  for (int run = 0; run < kCopyRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    try {
      std::vector<std::jthread> workers;
      workers.reserve(threads);
      for (unsigned i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
          std::memcpy(destination.data() + i * per_thread, source.data() + i * per_thread, per_thread);
        });
      }
    } catch (const std::system_error&) {
      // The threads started so far are joined above; without all of them the run says nothing.
      return static_cast<float>(best);
    }
    const double seconds = seconds_since(start);
    if (seconds > 0) {
      best = std::max(best, 2.0 * static_cast<double>(total) / seconds / 1e9);
    }
  }
  return static_cast<float>(best);
}

float memory_latency_ns() {
  const Mapping order_memory(kLatencyCells * sizeof(std::uint32_t));
  const Mapping cells(kLatencyCells * kCellBytes);
  if (!order_memory.valid() || !cells.valid()) {
    return 0;
  }
  const std::span order(reinterpret_cast<std::uint32_t*>(order_memory.data()), kLatencyCells);
  for (std::size_t i = 0; i < kLatencyCells; ++i) {
    order[i] = static_cast<std::uint32_t>(i);
  }
  std::uint64_t x = kShuffleSeed;
  for (std::size_t i = kLatencyCells - 1; i >= 1; --i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::swap(order[i], order[x % (i + 1)]);
  }
  // One cycle through every cell in the shuffled order.
  for (std::size_t i = 0; i < kLatencyCells; ++i) {
    const std::uint32_t next = order[(i + 1) % kLatencyCells];
    std::memcpy(cells.data() + static_cast<std::size_t>(order[i]) * kCellBytes, &next, sizeof next);
  }
  const double first = chase_ns(cells.data());
  const double second = chase_ns(cells.data());
  return static_cast<float>(std::min(first, second));
}

}  // namespace zarn_config::benchmark
