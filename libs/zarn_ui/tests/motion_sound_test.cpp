#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/loading/said.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/sound.hpp"

namespace {

using zarn_gui::Context;
using zarn_gui::Id;
using namespace std::chrono_literals;

void set_flag(Context& ctx, std::string_view key, bool on) { ctx.memory().insert(Id::of(key), on); }

TEST(Sound, OnlyTheLastSoundOfAnEnabledFrameIsQueued) {
  auto harness = zarn_gui::testing::small_harness();
  Context& ctx = harness.context();
  const Id queued = Id::of(zarn_ui::sound::kQueuedKey);
  // A context whose program never enabled sounds (the launcher's) stays silent.
  zarn_ui::sound::play(ctx, zarn_ui::sound::kHeroButton);
  EXPECT_FALSE(ctx.memory().get<zarn_ui::sound::Sound>(queued).has_value());
  set_flag(ctx, zarn_ui::sound::kEnabledKey, false);
  zarn_ui::sound::play(ctx, zarn_ui::sound::kHeroButton);
  EXPECT_FALSE(ctx.memory().get<zarn_ui::sound::Sound>(queued).has_value());

  set_flag(ctx, zarn_ui::sound::kEnabledKey, true);
  zarn_ui::sound::play(ctx, zarn_ui::sound::kActionButton);
  zarn_ui::sound::play(ctx, zarn_ui::sound::kBack);
  EXPECT_EQ(ctx.memory().take<zarn_ui::sound::Sound>(queued), zarn_ui::sound::kBack);
  EXPECT_EQ(zarn_ui::sound::kNames[zarn_ui::sound::kBack], "PREVIOUS");
  EXPECT_EQ(zarn_ui::sound::kNames[14], "ENDGAMESTATBAR");
}

TEST(Motion, NextFrameAddsThePredictedIntervalAndStopsUnderReducedMotionOrStillness) {
  auto harness = zarn_gui::testing::small_harness();
  struct Case {
    const char* name;
    std::chrono::nanoseconds delay;
    bool reduced;
    bool still;
    bool repaints;
    bool adds_interval;
  };
  const Case cases[] = {
      {"zero delay: at once", 0ms, false, false, true, false},
      {"16 ms plus the interval", 16ms, false, false, true, true},
      {"reduced motion", 0ms, true, false, false, false},
      {"still loading host", 40ms, false, true, false, false},
  };
  for (const Case& c : cases) {
    double interval = 0.0;
    const auto& out = harness.run([&](Context& ctx) {
      set_flag(ctx, zarn_ui::motion::kReducedKey, c.reduced);
      set_flag(ctx, zarn_ui::motion::kStillKey, c.still);
      interval = ctx.predicted_interval();
      zarn_ui::motion::next_frame(ctx, c.delay);
    });
    ASSERT_EQ(out.repaint_after.has_value(), c.repaints) << c.name;
    if (!c.repaints) continue;
    const double expected = std::chrono::duration<double>(c.delay).count() + (c.adds_interval ? interval : 0.0);
    EXPECT_NEAR(*out.repaint_after, expected, 1e-6) << c.name;
  }
}

// Frames of a quarter second: the glide's progress moves by 0.25 a frame over one second.
struct GlideRun {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness(0.25);
  bool reduced = false;
  std::optional<double> repaint;

  float frame(float target, float duration = 1.0F) {
    float value = 0.0F;
    repaint = harness.run([&](Context& ctx) {
                       set_flag(ctx, zarn_ui::motion::kReducedKey, reduced);
                       value = zarn_ui::motion::glide(ctx, Id::of("gauge"), target, duration);
                     }).repaint_after;
    return value;
  }
};

TEST(Motion, GlideEasesFromWhereItWasAndKeepsAskingForFrames) {
  GlideRun run;
  EXPECT_EQ(run.frame(0.0F), 0.0F);  // shown for the first time: no animation
  EXPECT_FALSE(run.repaint.has_value());
  EXPECT_EQ(run.frame(1.0F), 0.0F);  // the target moved: the glide starts here
  EXPECT_EQ(run.repaint, 0.0);
  EXPECT_FLOAT_EQ(run.frame(1.0F), 0.0625F);  // p = 0.25: 4 p³
  EXPECT_FLOAT_EQ(run.frame(1.0F), 0.5F);
  EXPECT_FLOAT_EQ(run.frame(1.00005F), 0.9375F);  // a change of 0.00005 keeps the running glide
  // The glide rests at its target; a later target starts from there.
  EXPECT_FLOAT_EQ(run.frame(1.0F), 1.0F);
  EXPECT_FALSE(run.repaint.has_value());
  EXPECT_FLOAT_EQ(run.frame(0.0F), 1.0F);
  EXPECT_FLOAT_EQ(run.frame(0.0F), 1.0F - 0.0625F);
}

TEST(Motion, GlideJumpsUnderReducedMotionOrWithoutDuration) {
  GlideRun reduced;
  reduced.reduced = true;
  reduced.frame(0.0F);
  EXPECT_EQ(reduced.frame(1.0F), 1.0F);
  EXPECT_FALSE(reduced.repaint.has_value());

  GlideRun instant;
  instant.frame(0.0F, 0.0F);
  EXPECT_EQ(instant.frame(1.0F, 0.0F), 1.0F);
  EXPECT_FALSE(instant.repaint.has_value());
}

TEST(Motion, SaidStartsWithNoChange) {
  const zarn_ui::loading::said::Said said;
  EXPECT_FALSE(said.before.has_value());
  EXPECT_EQ(said.since, -std::numeric_limits<double>::infinity());
}

}  // namespace
