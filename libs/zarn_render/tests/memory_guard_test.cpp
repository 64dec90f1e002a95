// The graphics memory guard against scripted refusals, on the real (software) device.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_render/testing/scene.hpp"

namespace zarn_render::gpu {
namespace {

using zarn_base::testing::LogCapture;
constexpr uint64_t kMiB = 1024 * 1024;

// Forwards to the card, but answers error scopes from a script and can refuse buffers by size. Big
// buffers are made small on the card: only their requested sizes matter here.
class ScriptedDevice final : public GuardDevice {
 public:
  ScriptedDevice()
      : GuardDevice(testing::headless_gpu().instance(), testing::headless_gpu().device(),
                    testing::headless_gpu().queue()) {}

  std::deque<std::optional<DeviceError>> scope_answers;
  std::function<bool(uint64_t)> refuse_size = [](uint64_t) { return false; };
  std::optional<std::string> mapping_error;
  std::vector<uint64_t> sizes_asked;
  int submits = 0;

  std::optional<DeviceError> pop_error_scope() override {
    auto real = GuardDevice::pop_error_scope();
    if (scope_answers.empty()) {
      return real;
    }
    auto scripted = std::move(scope_answers.front());
    scope_answers.pop_front();
    return scripted;
  }
  Buffer create_buffer(std::string_view label, uint64_t size, WGPUBufferUsage usage, bool mapped) override {
    sizes_asked.push_back(size);
    if (refuse_size(size)) {
      scope_answers.push_back(DeviceError{ErrorKind::OutOfMemory, "Out of memory", {}});
    } else if (size >= kMiB) {
      scope_answers.push_back(std::nullopt);
    }
    return GuardDevice::create_buffer(label, size >= kMiB ? 256 : size, usage, mapped);
  }
  std::expected<std::span<std::byte>, std::string> mapped_range(const Buffer& buffer, uint64_t size) override {
    if (mapping_error) {
      return std::unexpected(*mapping_error);
    }
    return GuardDevice::mapped_range(buffer, size);
  }
  void submit(const CommandEncoder& encoder) override {
    ++submits;
    GuardDevice::submit(encoder);
  }
};

TEST(MemoryGuard, BallastTakesLargePiecesThenSmallOnes) {
  ScriptedDevice device;
  EXPECT_EQ(take_ballast(device, 130).size(), 4U);
  EXPECT_EQ(device.sizes_asked, (std::vector<uint64_t>{64 * kMiB, 64 * kMiB, kMiB, kMiB}));
  EXPECT_EQ(device.submits, 1);
}

TEST(MemoryGuard, RefusedLargePieceFallsBackToSmallOnesUntilOneIsRefused) {
  ScriptedDevice device;
  int small_taken = 0;
  device.refuse_size = [&](uint64_t size) { return size == 64 * kMiB || ++small_taken > 3; };
  EXPECT_EQ(take_ballast(device, 130).size(), 3U);
  EXPECT_EQ(device.sizes_asked, (std::vector<uint64_t>{64 * kMiB, kMiB, kMiB, kMiB, kMiB}));
  EXPECT_EQ(device.submits, 1);
}

TEST(MemoryGuard, EmptyBallastStillSubmits) {
  ScriptedDevice device;
  EXPECT_TRUE(take_ballast(device, 0).empty());
  EXPECT_TRUE(device.sizes_asked.empty());
  EXPECT_EQ(device.submits, 1);
}

TEST(MemoryGuard, CanAllocateAsksWithATinyBuffer) {
  {
    ScriptedDevice device;
    EXPECT_TRUE(can_allocate(device));
    EXPECT_EQ(device.sizes_asked, (std::vector<uint64_t>{256}));
  }
  {
    // The innermost (internal) scope is clean, the validation scope caught something, and the
    // out-of-memory scope's answer is never looked at.
    ScriptedDevice device;
    LogCapture log;
    device.scope_answers = {std::nullopt, DeviceError{ErrorKind::Validation, "no room for it", {}},
                            DeviceError{ErrorKind::OutOfMemory, "not this one", {}}};
    EXPECT_FALSE(can_allocate(device));
    EXPECT_EQ(log.texts("zarn_render", spdlog::level::warn),
              (std::vector<std::string>{"graphics memory: the card has none left (no room for it)"}));
  }
  {
    ScriptedDevice device;
    LogCapture log;
    device.mapping_error = "mapping refused";
    EXPECT_FALSE(can_allocate(device));
    EXPECT_TRUE(log.contains("zarn_render", spdlog::level::warn, "the card has none left (mapping refused)"));
  }
}

TEST(MemoryGuard, RepeatedErrorsReachTheLogAtMostOnceASecond) {
  using namespace std::chrono_literals;
  reset_uncaptured_for_tests();
  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  const DeviceError repeated{ErrorKind::Validation, "bad bind group\nsecond line", {}};
  for (int i = 0; i < 50; ++i) {
    report_uncaptured_at(repeated, start + i * 10ms);
  }
  report_uncaptured_at(DeviceError{ErrorKind::Internal, "other", {"the driver", "the disk"}}, start + 600ms);
  EXPECT_EQ(log.texts("zarn_render", spdlog::level::err),
            (std::vector<std::string>{"webgpu: bad bind group\nsecond line",
                                      "webgpu: the last error again 49 more times: bad bind group",
                                      "webgpu: other\n  caused by: the driver\n  caused by: the disk"}));
}

TEST(MemoryGuard, SlowRepeatsAreAllLoggedAndOutOfMemoryIsCounted) {
  using namespace std::chrono_literals;
  reset_uncaptured_for_tests();
  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  const uint32_t before = OUT_OF_MEMORY.load();
  for (int i = 0; i < 3; ++i) {
    report_uncaptured_at(DeviceError{ErrorKind::OutOfMemory, "ignored text", {}}, start + i * 2s);
  }
  // A clock reading earlier than the last log counts as within the second.
  report_uncaptured_at(DeviceError{ErrorKind::OutOfMemory, "", {}}, start);
  EXPECT_EQ(OUT_OF_MEMORY.load() - before, 4U);
  EXPECT_EQ(log.texts("zarn_render", spdlog::level::err),
            (std::vector<std::string>{"webgpu: Out of Memory", "webgpu: Out of Memory", "webgpu: Out of Memory"}));
}

TEST(MemoryGuard, CheckedBuffersAreRoundedToFourBytes) {
  ScriptedDevice device;
  const std::byte five[5] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}, std::byte{5}};
  const Buffer filled = create_buffer_checked(device, {std::string("five"), five, WGPUBufferUsage_Vertex});
  EXPECT_EQ(wgpuBufferGetSize(filled.get()), 8U);
  const Buffer empty = create_buffer_checked(device, {std::nullopt, {}, WGPUBufferUsage_Vertex});
  EXPECT_EQ(wgpuBufferGetSize(empty.get()), 0U);

  LogCapture log;
  device.mapping_error = "out of card memory";
  const Buffer failed = create_buffer_checked(device, {std::nullopt, five, WGPUBufferUsage_Vertex});
  EXPECT_TRUE(failed);
  EXPECT_EQ(log.texts("zarn_render", spdlog::level::err),
            (std::vector<std::string>{"graphics memory: a buffer (8 bytes) was not made: out of card memory"}));
}

TEST(MemoryGuard, GuardedWorkTurnsAFailureIntoNothing) {
  const uint32_t before = OUT_OF_MEMORY.load();
  const uint32_t depth = SHORT_GUARD;
  const auto value = unless_short_of_memory([] { return SHORT_GUARD; });
  EXPECT_EQ(value, depth + 1) << "the guard is up while the work runs";
  const auto failed = unless_short_of_memory([]() -> int { throw std::runtime_error("allocation refused"); });
  EXPECT_FALSE(failed);
  EXPECT_EQ(OUT_OF_MEMORY.load() - before, 1U);
  EXPECT_EQ(SHORT_GUARD, depth);
}

}  // namespace
}  // namespace zarn_render::gpu
