#include "zarn_game/ballast.hpp"

#include <charconv>
#include <cstdlib>
#include <numeric>
#include <string>

#include "zarn_base/log.hpp"

namespace zarn_solvane::app {

std::mutex BALLAST_LOCK;
Ballast BALLAST;

namespace hold_ballast_state {
std::atomic<bool> TAKEN{false};
}  // namespace hold_ballast_state

namespace {

namespace gpu = zarn_render::gpu;

auto log() { return zarn_base::log::logger("zarn_solvane::app"); }

constexpr std::uint64_t kMib = 1024 * 1024;

// Digits with at most one leading "+", within 64 bits.
std::optional<std::uint64_t> amount(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::uint64_t size_mib(const gpu::Buffer& buffer) { return wgpuBufferGetSize(buffer.get()) / kMib; }

// Waits until the card has finished all work, so released memory is really free. A failure leaves
// the card in an unknown state: the program cannot go on.
void wait_until_idle(const gpu::GuardDevice& device) {
  struct Done {
    bool arrived = false;
  } done;
  WGPUQueueWorkDoneCallbackInfo info{};
  info.mode = WGPUCallbackMode_WaitAnyOnly;
  info.callback = [](WGPUQueueWorkDoneStatus, WGPUStringView, void* userdata, void*) {
    static_cast<Done*>(userdata)->arrived = true;
  };
  info.userdata1 = &done;
  const WGPUFuture future = wgpuQueueOnSubmittedWorkDone(device.queue().get(), info);
  if (gpu::wait_for(device.instance(), future) != WGPUWaitStatus_Success || !done.arrived) {
    log()->error("graphics memory: waiting for the card to finish failed");
    std::abort();
  }
}

std::uint64_t held_mib(const std::vector<gpu::Buffer>& buffers) {
  return std::accumulate(buffers.begin(), buffers.end(), std::uint64_t{0},
                         [](std::uint64_t sum, const gpu::Buffer& buffer) { return sum + size_mib(buffer); });
}

}  // namespace

std::optional<BallastRequest> ballast_wanted(std::optional<std::string_view> value) {
  if (!value || value->empty()) {
    return std::nullopt;
  }
  std::string_view text = *value;
  if (text.starts_with("fill")) {
    text.remove_prefix(4);
    while (text.starts_with(':')) {
      text.remove_prefix(1);
    }
    return BallastRequest{BallastRequest::Kind::Fill, amount(text).value_or(kDefaultFillGiveBackMib)};
  }
  if (const auto mib = amount(text)) {
    return BallastRequest{BallastRequest::Kind::Fixed, *mib};
  }
  return std::nullopt;
}

std::optional<BallastRequest> ballast_wanted(const env::Env& env) {
  const auto value = env.text("ZARN_GPU_BALLAST_MB");
  return value ? ballast_wanted(std::string_view(*value)) : std::nullopt;
}

std::size_t fill_releases(std::span<const std::uint64_t> sizes_mib, std::uint64_t give_back) {
  std::size_t count = 0;
  std::uint64_t released = 0;
  while (released < give_back && count < sizes_mib.size()) {
    released += sizes_mib[sizes_mib.size() - 1 - count];
    ++count;
  }
  return count;
}

void hold_ballast(const gpu::Instance& instance, const gpu::Device& device, const gpu::Queue& queue, bool forced,
                  bool fill, const env::Env& env) {
  const auto request = ballast_wanted(env);
  if (!request || (request->kind == BallastRequest::Kind::Fill) != fill) {
    return;
  }
  if (!forced && !env.on_switch("ZARN_GPU_BALLAST_START")) {
    return;
  }
  if (hold_ballast_state::TAKEN.exchange(true)) {
    return;
  }
  const std::scoped_lock lock(BALLAST_LOCK);
  BALLAST = Ballast{};
  BALLAST.device.emplace(instance, device, queue);
  BALLAST.fill = fill;
  if (!fill) {
    BALLAST.buffers = gpu::take_ballast(*BALLAST.device, request->mib);
  } else {
    BALLAST.buffers = gpu::take_ballast(*BALLAST.device, kFillTakeMib);
    std::vector<std::uint64_t> sizes;
    for (const auto& buffer : BALLAST.buffers) {
      sizes.push_back(size_mib(buffer));
    }
    const std::size_t released = fill_releases(sizes, request->mib);
    BALLAST.buffers.resize(BALLAST.buffers.size() - released);
    wait_until_idle(*BALLAST.device);
  }
  log()->warn("ZARN_GPU_BALLAST_MB: {} MB of graphics memory held", held_mib(BALLAST.buffers));
}

void give_back_fill_ballast() {
  const std::scoped_lock lock(BALLAST_LOCK);
  if (!BALLAST.fill || !BALLAST.device) {
    return;
  }
  Ballast held = std::move(BALLAST);
  BALLAST = Ballast{};
  held.buffers.clear();
  wait_until_idle(*held.device);
  log()->warn("ZARN_GPU_BALLAST_MB: given back");
}

}  // namespace zarn_solvane::app
