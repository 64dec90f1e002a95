#include "zarn_render/timing.hpp"

#include <cstring>

#include "zarn_render/layer.hpp"

namespace zarn_render::timing {
namespace {

constexpr uint32_t kQueryCount = 2 * kMaxSpans;
constexpr uint64_t kTickBytes = 8;
constexpr uint64_t kBufferBytes = kQueryCount * kTickBytes;
// This GPU layer resolves timestamps in nanoseconds already.
constexpr float kLayerPeriodNs = 1.0F;
constexpr float kMillisecondsPerNanosecond = 0.000001F;

float span_ms(const std::vector<uint64_t>& ticks, size_t start, size_t end, float period_ns) {
  const uint64_t begin_tick = ticks[start];
  const uint64_t end_tick = ticks[end];
  const uint64_t difference = end_tick >= begin_tick ? end_tick - begin_tick : 0;
  return period_ns * static_cast<float>(difference) * kMillisecondsPerNanosecond;
}

void store_state(const std::shared_ptr<std::atomic<uint8_t>>& state, SlotState value) {
  state->store(static_cast<uint8_t>(value), std::memory_order_release);
}

SlotState load_state(const Slot& slot) {
  return static_cast<SlotState>(slot.state->load(std::memory_order_acquire));
}

class LayerTimerDevice final : public TimerDevice {
 public:
  explicit LayerTimerDevice(const gpu::Gpu& gpu) : instance_(gpu.instance()) {
    WGPUQuerySetDescriptor queries{};
    queries.label = gpu::view_of("pass timestamps");
    queries.type = WGPUQueryType_Timestamp;
    queries.count = kQueryCount;
    query_set_ = gpu::QuerySet::adopt(wgpuDeviceCreateQuerySet(gpu.device().get(), &queries));
    resolve_buffer_ = make_buffer(gpu, "pass timestamps", WGPUBufferUsage_QueryResolve | WGPUBufferUsage_CopySrc);
    for (gpu::Buffer& buffer : slot_buffers_) {
      buffer = make_buffer(gpu, "pass timestamps readback", WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst);
    }
  }

  WGPUQuerySet query_set() const override { return query_set_.get(); }

  void poll() override { wgpuInstanceProcessEvents(instance_.get()); }

  void resolve(const gpu::CommandEncoder& encoder, uint32_t query_count, size_t slot) override {
    wgpuCommandEncoderResolveQuerySet(encoder.get(), query_set_.get(), 0, query_count, resolve_buffer_.get(), 0);
    wgpuCommandEncoderCopyBufferToBuffer(encoder.get(), resolve_buffer_.get(), 0, slot_buffers_[slot].get(), 0,
                                         kTickBytes * query_count);
  }

  void map(size_t slot, std::shared_ptr<std::atomic<uint8_t>> state) override {
    WGPUBufferMapCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    // The GPU layer calls back exactly once (also when the buffer goes first), so the reference
    // handed over here is always taken back.
    info.callback = [](WGPUMapAsyncStatus status, WGPUStringView, void* userdata, void*) {
      std::unique_ptr<std::shared_ptr<std::atomic<uint8_t>>> held(
          static_cast<std::shared_ptr<std::atomic<uint8_t>>*>(userdata));
      store_state(*held, status == WGPUMapAsyncStatus_Success ? SlotState::Ready : SlotState::Failed);
    };
    info.userdata1 = new std::shared_ptr<std::atomic<uint8_t>>(std::move(state));
    wgpuBufferMapAsync(slot_buffers_[slot].get(), WGPUMapMode_Read, 0, kBufferBytes, info);
  }

  std::optional<std::vector<uint64_t>> ticks(size_t slot, size_t count) override {
    const void* range = wgpuBufferGetConstMappedRange(slot_buffers_[slot].get(), 0, kBufferBytes);
    if (range == nullptr || count > kQueryCount) {
      return std::nullopt;
    }
    std::vector<uint64_t> read(count);
    std::memcpy(read.data(), range, count * kTickBytes);
    return read;
  }

  void unmap(size_t slot) override { wgpuBufferUnmap(slot_buffers_[slot].get()); }

 private:
  static gpu::Buffer make_buffer(const gpu::Gpu& gpu, std::string_view label, WGPUBufferUsage usage) {
    WGPUBufferDescriptor descriptor{};
    descriptor.label = gpu::view_of(label);
    descriptor.usage = usage;
    descriptor.size = kBufferBytes;
    return gpu::Buffer::adopt(wgpuDeviceCreateBuffer(gpu.device().get(), &descriptor));
  }

  gpu::Instance instance_;
  gpu::QuerySet query_set_;
  gpu::Buffer resolve_buffer_;
  std::array<gpu::Buffer, kSlotCount> slot_buffers_;
};

}  // namespace

WGPUPassTimestampWrites Span::writes() const {
  WGPUPassTimestampWrites writes{};
  writes.querySet = query_set;
  writes.beginningOfPassWriteIndex = begin_index;
  writes.endOfPassWriteIndex = end_index;
  return writes;
}

Results results_from_ticks(const std::vector<std::string_view>& labels, const std::vector<uint64_t>& ticks,
                           float period_ns) {
  Results results;
  const size_t n = labels.size();
  if (n == 0 || ticks.size() < 2 * n) {
    return results;
  }
  for (size_t i = 0; i < n; ++i) {
    results.emplace_back(labels[i], span_ms(ticks, 2 * i, 2 * i + 1, period_ns));
  }
  const size_t last = 2 * n - 1;
  size_t frame_end = last;
  for (size_t i = 0; i < n; ++i) {
    if (labels[i] == "bloom") {
      frame_end = 2 * i + 1;
      break;
    }
  }
  results.emplace_back("frame", span_ms(ticks, 0, frame_end, period_ns));
  results.emplace_back("full", span_ms(ticks, 0, last, period_ns));
  return results;
}

std::optional<GpuTimer> GpuTimer::create(const gpu::Gpu& gpu) {
  if (!gpu.device() || wgpuDeviceHasFeature(gpu.device().get(), WGPUFeatureName_TimestampQuery) == 0) {
    return std::nullopt;
  }
  return GpuTimer(std::make_unique<LayerTimerDevice>(gpu), kLayerPeriodNs);
}

GpuTimer::GpuTimer(std::unique_ptr<TimerDevice> device, float period_ns)
    : device_(std::move(device)), period_ns_(period_ns) {}

SlotState GpuTimer::slot_state(size_t slot) const { return load_state(slots_.at(slot)); }

void GpuTimer::begin_frame() {
  collect();
  labels_.clear();
  ++frames_begun_;
  if (load_state(slots_[next_slot_]) == SlotState::Idle) {
    pending_ = next_slot_;
  } else {
    pending_.reset();
  }
}

std::optional<Span> GpuTimer::span(std::string_view label) {
  if (!pending_ || labels_.size() >= kMaxSpans) {
    return std::nullopt;
  }
  labels_.push_back(label);
  const auto index = static_cast<uint32_t>(labels_.size() - 1);
  return Span{device_->query_set(), 2 * index, 2 * index + 1};
}

void GpuTimer::resolve(const gpu::CommandEncoder& encoder) {
  if (!pending_) {
    return;
  }
  if (labels_.empty()) {
    pending_.reset();
    return;
  }
  device_->resolve(encoder, static_cast<uint32_t>(2 * labels_.size()), *pending_);
  Slot& slot = slots_[*pending_];
  slot.labels = labels_;
  slot.serial = frames_begun_;
}

void GpuTimer::after_submit() {
  if (!pending_) {
    return;
  }
  const size_t index = *pending_;
  pending_.reset();
  store_state(slots_[index].state, SlotState::Mapping);
  device_->map(index, slots_[index].state);
  next_slot_ = (index + 1) % kSlotCount;
}

void GpuTimer::collect() {
  device_->poll();
  for (size_t index = 0; index < kSlotCount; ++index) {
    Slot& slot = slots_[index];
    switch (load_state(slot)) {
      case SlotState::Ready:
        if (slot.serial > collected_serial_) {
          if (auto ticks = device_->ticks(index, 2 * slot.labels.size())) {
            results_ = results_from_ticks(slot.labels, *ticks, period_ns_);
            collected_serial_ = slot.serial;
          }
        }
        device_->unmap(index);
        store_state(slot.state, SlotState::Idle);
        break;
      case SlotState::Failed:
        store_state(slot.state, SlotState::Idle);
        break;
      case SlotState::Idle:
      case SlotState::Mapping:
        break;
    }
  }
}

}  // namespace zarn_render::timing

