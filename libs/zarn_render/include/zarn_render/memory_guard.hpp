// The graphics memory guard: keeps the game running when the card runs short of memory and gives the
// application the signals to tell the player when it cannot go on. Used by the renderer, the loading
// worker, the interface painters and the program's panic hook.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zarn_render/handles.hpp"
#include "zarn_render/layer.hpp"

namespace zarn_render::gpu {

// Graphics allocations refused for want of memory. Only ever rises; readers compare it with a value
// they took earlier. Any thread.
extern std::atomic<uint32_t> OUT_OF_MEMORY;
// Set once the GPU device was lost. Any thread.
extern std::atomic<bool> DEVICE_LOST;
// How many unless_short_of_memory calls are running on this thread (read by the panic hook).
extern thread_local uint32_t SHORT_GUARD;

// The device operations the guard uses. This class forwards them to the GPU layer; tests derive from
// it to script refusals. Methods may be called from any thread that uses the device.
class GuardDevice {
 public:
  GuardDevice(Instance instance, Device device, Queue queue);
  virtual ~GuardDevice() = default;

  virtual void push_error_scope(WGPUErrorFilter filter);
  // Waits for the innermost scope's answer.
  virtual std::optional<DeviceError> pop_error_scope();
  virtual Buffer create_buffer(std::string_view label, uint64_t size, WGPUBufferUsage usage, bool mapped);
  // The writable mapped range of a buffer mapped at creation, or why it cannot be had.
  virtual std::expected<std::span<std::byte>, std::string> mapped_range(const Buffer& buffer, uint64_t size);
  virtual void unmap(const Buffer& buffer);
  virtual CommandEncoder create_encoder(std::string_view label);
  virtual void clear_buffer(const CommandEncoder& encoder, const Buffer& buffer);
  virtual void submit(const CommandEncoder& encoder);

  const Instance& instance() const { return instance_; }
  const Device& device() const { return device_; }
  const Queue& queue() const { return queue_; }

 private:
  Instance instance_;
  Device device_;
  Queue queue_;
};

// Whether the device can still make a small buffer. Warns "graphics memory: the card has none left
// (...)" when it cannot.
bool can_allocate(GuardDevice& device);

// Takes up to `mib` MiB of card memory: 64 MiB pieces while at least 64 MiB remain, then 1 MiB pieces;
// gives the buffers that hold it in the order made (possibly fewer than asked, possibly none).
std::vector<Buffer> take_ballast(GuardDevice& device, uint64_t mib);

// The uncaptured-error handler's body: logs the error (a stream of one and the same error at most
// once a second, preceded by how many were held back) and counts out-of-memory errors. Any thread.
void report_uncaptured(const DeviceError& error);
// The same with the clock reading given (for tests).
void report_uncaptured_at(const DeviceError& error, std::chrono::steady_clock::time_point now);
// Forgets the last logged error (for tests).
void reset_uncaptured_for_tests();

// Runs `work` under this thread's guard: a failure that unwinds out of it (how the GUI toolkit's GPU
// code reports a refused allocation) raises OUT_OF_MEMORY and gives none.
template <typename Work>
auto unless_short_of_memory(Work&& work) -> std::optional<std::invoke_result_t<Work>> {
  struct Depth {
    Depth() { ++SHORT_GUARD; }
    ~Depth() {
      if (SHORT_GUARD > 0) {
        --SHORT_GUARD;
      }
    }
  };
  try {
    const Depth depth;
    return std::forward<Work>(work)();
  } catch (...) {
    OUT_OF_MEMORY.fetch_add(1);
    return std::nullopt;
  }
}

struct CheckedBufferInit {
  std::optional<std::string> label;
  std::span<const std::byte> contents;
  WGPUBufferUsage usage = WGPUBufferUsage_None;
};

// A buffer holding `init.contents` (its size rounded up to a multiple of 4). When the card has no
// memory for it, logs "graphics memory: {label} ({size} bytes) was not made: {error}" and gives the
// unusable buffer all the same, which the GPU layer reports as invalid when used.
Buffer create_buffer_checked(GuardDevice& device, const CheckedBufferInit& init);

}  // namespace zarn_render::gpu
