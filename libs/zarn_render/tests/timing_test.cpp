// The GPU pass timer: its slot ring against a scripted card, and a real frame on the software card.
#include <gtest/gtest.h>

#include <thread>

#include "zarn_render/layer.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/timing.hpp"

namespace zarn_render::timing {
namespace {

// A card whose mappings finish only when the test says so, holding the ticks the test wrote.
class ScriptedCard final : public TimerDevice {
 public:
  struct Shared {
    std::array<std::shared_ptr<std::atomic<uint8_t>>, kSlotCount> mapping;
    std::array<std::vector<uint64_t>, kSlotCount> ticks;
    std::array<uint32_t, kSlotCount> resolved_queries{};
    int unmaps = 0;
    bool range_fails = false;
  };
  explicit ScriptedCard(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  WGPUQuerySet query_set() const override { return nullptr; }
  void poll() override {}
  void resolve(const gpu::CommandEncoder&, uint32_t query_count, size_t slot) override {
    shared_->resolved_queries[slot] = query_count;
  }
  void map(size_t slot, std::shared_ptr<std::atomic<uint8_t>> state) override {
    shared_->mapping[slot] = std::move(state);
  }
  std::optional<std::vector<uint64_t>> ticks(size_t slot, size_t count) override {
    if (shared_->range_fails) {
      return std::nullopt;
    }
    std::vector<uint64_t> read = shared_->ticks[slot];
    read.resize(count);
    return read;
  }
  void unmap(size_t) override { ++shared_->unmaps; }

 private:
  std::shared_ptr<Shared> shared_;
};

struct Fixture {
  std::shared_ptr<ScriptedCard::Shared> card = std::make_shared<ScriptedCard::Shared>();
  GpuTimer timer{std::make_unique<ScriptedCard>(card), 2.0F};

  // One timed frame with the given passes; gives the slot it went to, if any.
  std::optional<size_t> frame(std::initializer_list<std::string_view> passes) {
    timer.begin_frame();
    const auto slot = timer.pending();
    for (const std::string_view pass : passes) {
      (void)timer.span(pass);
    }
    timer.resolve(gpu::CommandEncoder{});
    timer.after_submit();
    return slot;
  }
  void finish(size_t slot, bool ok, std::vector<uint64_t> ticks = {}) {
    card->ticks[slot] = std::move(ticks);
    card->mapping[slot]->store(static_cast<uint8_t>(ok ? SlotState::Ready : SlotState::Failed));
  }
};

TEST(GpuTimer, ResultsPerPassThenFrameAndFull) {
  // period 2 ns per tick: 1,000,000 ticks are 2 ms.
  const std::vector<std::string_view> labels = {"shadow", "scene", "bloom", "composite"};
  const std::vector<uint64_t> ticks = {0, 500000, 500000, 2000000, 2000000, 2500000, 2500000, 3000000};
  const Results results = results_from_ticks(labels, ticks, 2.0F);
  ASSERT_EQ(results.size(), 6U);
  const std::pair<std::string_view, float> expected[] = {{"shadow", 1.0F}, {"scene", 3.0F}, {"bloom", 1.0F},
                                                         {"composite", 1.0F}, {"frame", 5.0F}, {"full", 6.0F}};
  for (size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].first, expected[i].first);
    EXPECT_FLOAT_EQ(results[i].second, expected[i].second) << expected[i].first;
  }
  // Without "bloom" the frame runs to the last end; a pair running backwards is 0.
  const Results backwards = results_from_ticks({"scene"}, {900, 100}, 1.0F);
  EXPECT_EQ(backwards[0].second, 0.0F);
  EXPECT_EQ(backwards[1].first, "frame");
  EXPECT_EQ(backwards[1].second, 0.0F);
}

TEST(GpuTimer, AtMostTwelveSpansAFrame) {
  Fixture fixture;
  fixture.timer.begin_frame();
  for (uint32_t i = 0; i < kMaxSpans; ++i) {
    const auto span = fixture.timer.span("pass");
    ASSERT_TRUE(span);
    EXPECT_EQ(span->begin_index, 2 * i);
    EXPECT_EQ(span->end_index, 2 * i + 1);
  }
  EXPECT_FALSE(fixture.timer.span("thirteenth"));
  fixture.timer.resolve(gpu::CommandEncoder{});
  EXPECT_EQ(fixture.card->resolved_queries[0], 24U);
}

TEST(GpuTimer, FifthFrameWhileTheCardLagsIsNotTimed) {
  Fixture fixture;
  for (size_t i = 0; i < kSlotCount; ++i) {
    EXPECT_EQ(fixture.frame({"scene"}), i);
  }
  EXPECT_EQ(fixture.timer.next_slot(), 0U);
  EXPECT_EQ(fixture.frame({"scene"}), std::nullopt);
  EXPECT_EQ(fixture.timer.next_slot(), 0U) << "an untimed frame does not advance the ring";
  EXPECT_EQ(fixture.timer.slot_state(0), SlotState::Mapping);
  // Once slot 0 arrives the next frame takes it again.
  fixture.finish(0, true, {10, 20});
  EXPECT_EQ(fixture.frame({"scene"}), 0U);
  EXPECT_EQ(fixture.timer.results().size(), 3U);
}

TEST(GpuTimer, KeepsTheNewestFrameWhenReadbacksArriveOutOfOrder) {
  Fixture fixture;
  fixture.frame({"scene"});  // slot 0, frame 1
  fixture.frame({"scene"});  // slot 1, frame 2
  fixture.finish(1, true, {0, 2000000});
  fixture.timer.begin_frame();
  ASSERT_EQ(fixture.timer.results().size(), 3U);
  EXPECT_FLOAT_EQ(fixture.timer.results()[0].second, 4.0F);
  // The older frame arrives later: dropped unread, its slot freed.
  fixture.finish(0, true, {0, 1000000});
  fixture.timer.resolve(gpu::CommandEncoder{});
  fixture.timer.after_submit();
  fixture.timer.begin_frame();
  EXPECT_FLOAT_EQ(fixture.timer.results()[0].second, 4.0F);
  EXPECT_EQ(fixture.timer.slot_state(0), SlotState::Idle);
  EXPECT_EQ(fixture.card->unmaps, 2);
}

TEST(GpuTimer, FailedOrUnreadableReadbacksFreeTheSlotAndKeepOldResults) {
  Fixture fixture;
  fixture.frame({"scene"});
  fixture.finish(0, false);
  fixture.timer.begin_frame();
  EXPECT_EQ(fixture.timer.slot_state(0), SlotState::Idle);
  EXPECT_TRUE(fixture.timer.results().empty());
  EXPECT_EQ(fixture.card->unmaps, 0);

  fixture.timer.resolve(gpu::CommandEncoder{});
  fixture.timer.after_submit();  // no spans: nothing pending
  const auto slot = fixture.frame({"scene"});
  ASSERT_TRUE(slot);
  fixture.card->range_fails = true;
  fixture.finish(*slot, true, {0, 5});
  fixture.timer.begin_frame();
  EXPECT_TRUE(fixture.timer.results().empty());
  EXPECT_EQ(fixture.timer.slot_state(*slot), SlotState::Idle);
  EXPECT_EQ(fixture.card->unmaps, 1);
}

TEST(GpuTimer, FrameWithoutPassesLeavesItsSlotIdle) {
  Fixture fixture;
  EXPECT_EQ(fixture.frame({}), 0U);
  EXPECT_EQ(fixture.timer.slot_state(0), SlotState::Idle);
  EXPECT_EQ(fixture.timer.next_slot(), 0U);
  EXPECT_FALSE(fixture.card->mapping[0]);
}

// On the software card: two timed passes of a real frame come back as results, frames later.
TEST(GpuTimer, TimesRealPasses) {
  const gpu::Gpu& gpu = testing::headless_gpu();
  auto timer = GpuTimer::create(gpu);
  ASSERT_TRUE(timer) << "the software adapter offers timestamp queries";
  const testing::Target target = testing::make_target(gpu, 64, 64, WGPUTextureFormat_RGBA8Unorm);
  const testing::PatternScene scene(gpu, WGPUTextureFormat_RGBA8Unorm);
  for (int frame = 0; frame < 200 && timer->results().empty(); ++frame) {
    timer->begin_frame();
    const auto encoder = testing::make_encoder(gpu, "timed frame");
    for (const std::string_view label : {"scene", "bloom"}) {
      const auto span = timer->span(label);
      WGPUPassTimestampWrites writes{};
      if (span) {
        writes = span->writes();
      }
      WGPURenderPassColorAttachment color{};
      color.view = target.view.get();
      color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
      color.loadOp = WGPULoadOp_Clear;
      color.storeOp = WGPUStoreOp_Store;
      WGPURenderPassDescriptor descriptor{};
      descriptor.colorAttachmentCount = 1;
      descriptor.colorAttachments = &color;
      descriptor.timestampWrites = span ? &writes : nullptr;
      const auto pass = gpu::RenderPass::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
      wgpuRenderPassEncoderSetPipeline(pass.get(), scene.pipeline().get());
      wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
      wgpuRenderPassEncoderEnd(pass.get());
    }
    timer->resolve(encoder);
    wgpuDevicePushErrorScope(gpu.device().get(), WGPUErrorFilter_Validation);
    testing::submit(gpu, encoder);
    const auto problem = gpu::pop_error_scope(gpu.instance(), gpu.device());
    ASSERT_FALSE(problem) << problem->description;
    timer->after_submit();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Results& results = timer->results();
  ASSERT_EQ(results.size(), 4U);
  EXPECT_EQ(results[0].first, "scene");
  EXPECT_EQ(results[1].first, "bloom");
  EXPECT_EQ(results[2].first, "frame");
  EXPECT_EQ(results[3].first, "full");
  EXPECT_GE(results[3].second, results[0].second);
}

// The OpenGL ES fallback (Compatibility level) has no timestamp queries: no timer.
TEST(GpuTimer, NoTimerWithoutTimestampQueries) {
  testing::keep_graphics_drivers_loaded();
  setenv("ZARN_GPU_BACKEND", "gles", 1);
  setenv("EGL_PLATFORM", "surfaceless", 0);
  auto gles = gpu::Gpu::create_headless(false);
  unsetenv("ZARN_GPU_BACKEND");
  ASSERT_TRUE(gles) << gles.error();
  EXPECT_EQ(gles->adapter_facts().backend, WGPUBackendType_OpenGLES);
  EXPECT_EQ(gles->adapter_facts().level, WGPUFeatureLevel_Compatibility);
  EXPECT_FALSE(GpuTimer::create(*gles));
}

}  // namespace
}  // namespace zarn_render::timing
