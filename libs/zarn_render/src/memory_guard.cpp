#include "zarn_render/memory_guard.hpp"

#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "zarn_base/log.hpp"

namespace zarn_render::gpu {

std::atomic<uint32_t> OUT_OF_MEMORY{0};
std::atomic<bool> DEVICE_LOST{false};
thread_local uint32_t SHORT_GUARD = 0;

namespace {

constexpr uint64_t kProbeBytes = 256;
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kLargePieceMiB = 64;
constexpr float kRepeatWindowSeconds = 1.0F;

auto logger() { return zarn_base::log::logger("zarn_render"); }

// The last error text report_uncaptured logged, when, and how many identical ones came since.
struct LastError {
  std::mutex mutex;
  std::optional<std::string> text;
  std::chrono::steady_clock::time_point logged_at;
  uint32_t repeats = 0;
};

LastError& last_error() {
  static LastError last;
  return last;
}

std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

GuardDevice::GuardDevice(Instance instance, Device device, Queue queue)
    : instance_(std::move(instance)), device_(std::move(device)), queue_(std::move(queue)) {}

void GuardDevice::push_error_scope(WGPUErrorFilter filter) { wgpuDevicePushErrorScope(device_.get(), filter); }

std::optional<DeviceError> GuardDevice::pop_error_scope() { return gpu::pop_error_scope(instance_, device_); }

Buffer GuardDevice::create_buffer(std::string_view label, uint64_t size, WGPUBufferUsage usage, bool mapped) {
  WGPUBufferDescriptor descriptor{};
  descriptor.label = view_of(label);
  descriptor.usage = usage;
  descriptor.size = size;
  descriptor.mappedAtCreation = mapped ? 1U : 0U;
  return Buffer::adopt(wgpuDeviceCreateBuffer(device_.get(), &descriptor));
}

std::expected<std::span<std::byte>, std::string> GuardDevice::mapped_range(const Buffer& buffer, uint64_t size) {
  void* range = wgpuBufferGetMappedRange(buffer.get(), 0, static_cast<size_t>(size));
  if (range == nullptr) {
    return std::unexpected(std::string("the buffer's memory could not be mapped"));
  }
  return std::span<std::byte>(static_cast<std::byte*>(range), static_cast<size_t>(size));
}

void GuardDevice::unmap(const Buffer& buffer) { wgpuBufferUnmap(buffer.get()); }

CommandEncoder GuardDevice::create_encoder(std::string_view label) {
  WGPUCommandEncoderDescriptor descriptor{};
  descriptor.label = view_of(label);
  return CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(device_.get(), &descriptor));
}

void GuardDevice::clear_buffer(const CommandEncoder& encoder, const Buffer& buffer) {
  wgpuCommandEncoderClearBuffer(encoder.get(), buffer.get(), 0, WGPU_WHOLE_SIZE);
}

void GuardDevice::submit(const CommandEncoder& encoder) {
  const CommandBuffer commands = CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr));
  const WGPUCommandBuffer raw = commands.get();
  wgpuQueueSubmit(queue_.get(), 1, &raw);
}

bool can_allocate(GuardDevice& device) {
  device.push_error_scope(WGPUErrorFilter_OutOfMemory);
  device.push_error_scope(WGPUErrorFilter_Validation);
  device.push_error_scope(WGPUErrorFilter_Internal);
  Buffer probe = device.create_buffer("memory probe", kProbeBytes, WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
                                      true);
  std::optional<std::string> mapping_error;
  if (auto range = device.mapped_range(probe, kProbeBytes); !range) {
    mapping_error = range.error();
  }
  // Every scope is popped, innermost first; the first that caught something is the answer.
  std::optional<DeviceError> scope_error;
  for (int scope = 0; scope < 3; ++scope) {
    auto caught = device.pop_error_scope();
    if (caught && !scope_error) {
      scope_error = std::move(caught);
    }
  }
  if (!scope_error && !mapping_error) {
    device.unmap(probe);
    return true;
  }
  logger()->warn("graphics memory: the card has none left ({})",
                 scope_error ? scope_error->description : *mapping_error);
  return false;
}

std::vector<Buffer> take_ballast(GuardDevice& device, uint64_t mib) {
  const CommandEncoder encoder = device.create_encoder("ballast");
  std::vector<Buffer> taken;
  uint64_t remaining = mib;
  // Takes one piece; false when the card refused it.
  auto take = [&](uint64_t piece_mib) {
    device.push_error_scope(WGPUErrorFilter_OutOfMemory);
    Buffer piece = device.create_buffer("ballast", piece_mib * kMiB,
                                        WGPUBufferUsage_Storage | WGPUBufferUsage_CopyDst, false);
    if (device.pop_error_scope()) {
      return false;
    }
    // Clearing it makes the card really commit the memory.
    device.clear_buffer(encoder, piece);
    taken.push_back(std::move(piece));
    remaining -= piece_mib;
    return true;
  };
  while (remaining >= kLargePieceMiB) {
    if (!take(kLargePieceMiB)) {
      break;
    }
  }
  while (remaining > 0) {
    if (!take(1)) {
      break;
    }
  }
  device.submit(encoder);
  return taken;
}

void report_uncaptured(const DeviceError& error) { report_uncaptured_at(error, std::chrono::steady_clock::now()); }

void report_uncaptured_at(const DeviceError& error, std::chrono::steady_clock::time_point now) {
  std::string text;
  if (error.kind == ErrorKind::OutOfMemory) {
    text = "Out of Memory";
    OUT_OF_MEMORY.fetch_add(1);
  } else {
    text = error.description;
  }
  for (const std::string& cause : error.causes) {
    text += "\n  caused by: ";
    text += cause;
  }

  LastError& last = last_error();
  const std::lock_guard lock(last.mutex);
  if (last.text && *last.text == text) {
    const bool clock_went_back = now < last.logged_at;
    const float elapsed = std::chrono::duration<float>(now - last.logged_at).count();
    if (clock_went_back || elapsed < kRepeatWindowSeconds) {
      ++last.repeats;
      return;
    }
  }
  if (last.text && last.repeats > 0) {
    logger()->error("{}: the last error again {} more times: {}", kLayerName, last.repeats, first_line(*last.text));
  }
  logger()->error("{}: {}", kLayerName, text);
  last.text = std::move(text);
  last.logged_at = now;
  last.repeats = 0;
}

void reset_uncaptured_for_tests() {
  LastError& last = last_error();
  const std::lock_guard lock(last.mutex);
  last.text.reset();
  last.repeats = 0;
}

Buffer create_buffer_checked(GuardDevice& device, const CheckedBufferInit& init) {
  const std::string_view gpu_label = init.label ? std::string_view(*init.label) : std::string_view();
  if (init.contents.empty()) {
    return device.create_buffer(gpu_label, 0, init.usage, false);
  }
  constexpr uint64_t kAlignBytes = 4;
  const uint64_t size = (init.contents.size() + kAlignBytes - 1) / kAlignBytes * kAlignBytes;
  Buffer buffer = device.create_buffer(gpu_label, size, init.usage, true);
  auto range = device.mapped_range(buffer, size);
  if (!range) {
    const std::string_view label = init.label ? gpu_label : std::string_view("a buffer");
    logger()->error("graphics memory: {} ({} bytes) was not made: {}", label, size, range.error());
    return buffer;
  }
  std::memcpy(range->data(), init.contents.data(), init.contents.size());
  device.unmap(buffer);
  return buffer;
}

}  // namespace zarn_render::gpu
