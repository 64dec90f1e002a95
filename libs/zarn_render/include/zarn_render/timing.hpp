// The GPU pass timer: measures how long the card spends on each pass of the battle frame with the
// card's own timestamps, read back frames later through a ring of four buffers without ever waiting
// for the card. Optional in the renderer; main thread only.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn_render/gpu.hpp"
#include "zarn_render/handles.hpp"

namespace zarn_render::timing {

enum class SlotState : uint8_t { Idle = 0, Mapping = 1, Ready = 2, Failed = 3 };

// What a timed pass is given: where it writes its start and end timestamps.
struct Span {
  WGPUQuerySet query_set = nullptr;
  uint32_t begin_index = 0;
  uint32_t end_index = 0;
  // The pass's timestamp writes; valid while the timer lives.
  WGPUPassTimestampWrites writes() const;
};

struct Slot {
  std::vector<std::string_view> labels;
  std::shared_ptr<std::atomic<uint8_t>> state = std::make_shared<std::atomic<uint8_t>>(0);
  uint64_t serial = 0;
};

inline constexpr size_t kSlotCount = 4;
inline constexpr size_t kMaxSpans = 12;

// The card's side of the timer: the query set, the resolve and the four readback buffers. This
// class drives the GPU layer; tests script one that completes mappings when they say so.
class TimerDevice {
 public:
  virtual ~TimerDevice() = default;
  virtual WGPUQuerySet query_set() const = 0;
  // Lets finished mappings run their callbacks; never waits.
  virtual void poll() = 0;
  // Resolves queries 0..query_count-1 and copies them into the slot's buffer.
  virtual void resolve(const gpu::CommandEncoder& encoder, uint32_t query_count, size_t slot) = 0;
  // Asks for the slot's buffer to be mapped for reading; the completion stores Ready or Failed
  // (release order) into `state`.
  virtual void map(size_t slot, std::shared_ptr<std::atomic<uint8_t>> state) = 0;
  // The first `count` ticks of the slot's mapped buffer, or none when the range cannot be had.
  virtual std::optional<std::vector<uint64_t>> ticks(size_t slot, size_t count) = 0;
  virtual void unmap(size_t slot) = 0;
};

using Results = std::vector<std::pair<std::string_view, float>>;

// Milliseconds per label from 2n ticks, then "frame" (first start to the end of "bloom", else to the
// last end) and "full" (first start to the last end). A pair running backwards gives 0.
Results results_from_ticks(const std::vector<std::string_view>& labels, const std::vector<uint64_t>& ticks,
                           float period_ns);

class GpuTimer {
 public:
  // None when the device was made without timestamp queries.
  static std::optional<GpuTimer> create(const gpu::Gpu& gpu);
  GpuTimer(std::unique_ptr<TimerDevice> device, float period_ns);

  // At the start of every battle frame, before anything is encoded: collects what has arrived and
  // takes the next slot when it is idle (else this frame goes untimed).
  void begin_frame();
  // A span for one pass, or none when the frame is untimed or already has 12 timed passes.
  std::optional<Span> span(std::string_view label);
  // After the last timed pass, before the encoder is finished.
  void resolve(const gpu::CommandEncoder& encoder);
  // Right after the frame's commands were submitted.
  void after_submit();
  // Reads every readback that has arrived (called by begin_frame).
  void collect();

  // The last collected frame's passes with their milliseconds, then "frame" and "full".
  const Results& results() const { return results_; }
  std::optional<size_t> pending() const { return pending_; }
  size_t next_slot() const { return next_slot_; }
  SlotState slot_state(size_t slot) const;

 private:
  std::unique_ptr<TimerDevice> device_;
  std::optional<size_t> pending_;
  std::array<Slot, kSlotCount> slots_;
  std::vector<std::string_view> labels_;
  Results results_;
  size_t next_slot_ = 0;
  uint64_t frames_begun_ = 0;
  uint64_t collected_serial_ = 0;
  float period_ns_ = 1.0F;
};

}  // namespace zarn_render::timing
