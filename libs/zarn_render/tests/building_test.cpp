// Background building: timed steps, the end-of-build summary, the watch thread, ZARN_CRASH_IN and
// side-by-side pipeline building.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_render/building.hpp"

namespace zarn_render {
namespace {

using namespace std::chrono_literals;
using zarn_base::testing::LogCapture;

// A clock that moves only when a step's work says so.
struct ScriptedClock {
  std::shared_ptr<BuildClock::time_point> now = std::make_shared<BuildClock::time_point>(BuildClock::now());
  BuildingOptions options() const {
    BuildingOptions options;
    options.clock = [now = now] { return *now; };
    options.watch = false;
    return options;
  }
  void advance(BuildClock::duration by) const { *now += by; }
};

TEST(Building, StepsAreTimedAndSummarised) {
  const ScriptedClock clock;
  LogCapture log;
  Building building(clock.options());
  const int result = building.step("the sky's pipelines", [&] {
    clock.advance(1500ms);
    return 42;
  });
  EXPECT_EQ(result, 42);
  {
    const std::lock_guard lock(BUILDING.mutex);
    ASSERT_TRUE(BUILDING.step);
    EXPECT_EQ(BUILDING.step->label, "the sky's pipelines") << "the last label stays until the next step";
  }
  building.step("a", [&] { clock.advance(250ms); });
  building.step("b", [&] { clock.advance(250ms); });
  building.step("c", [&] { clock.advance(3s); });
  building.step("d", [&] { clock.advance(100ms); });
  clock.advance(1s);
  std::move(building).done("renderer");
  {
    const std::lock_guard lock(BUILDING.mutex);
    EXPECT_FALSE(BUILDING.step);
  }
  EXPECT_EQ(log.texts("zarn_render", spdlog::level::info),
            (std::vector<std::string>{
                "renderer built in 6.10 s (the slowest: c 3.00 s, the sky's pipelines 1.50 s, a 0.25 s, b 0.25 s)"}));
}

TEST(Building, ABuildWithoutStepsListsNothing) {
  LogCapture log;
  Building building(ScriptedClock{}.options());
  std::move(building).done("the units' pipelines");
  EXPECT_EQ(log.texts("zarn_render", spdlog::level::info),
            (std::vector<std::string>{"the units' pipelines built in 0.00 s (the slowest: )"}));
}

TEST(Building, SlowStepsWarnFromFiveSeconds) {
  const ScriptedClock clock;
  LogCapture log;
  Building building(clock.options());
  building.step("quick", [&] { clock.advance(4990ms); });
  building.step("slow", [&] { clock.advance(5s); });
  EXPECT_EQ(log.texts("zarn_render", spdlog::level::warn),
            (std::vector<std::string>{"renderer: slow took 5.0 s (the graphics driver compiling their shaders)"}));
}

TEST(Building, WatchWarnsAtEachThresholdAndStopsWithTheBuild) {
  LogCapture log;
  BuildingOptions options;
  options.watch_period = 5ms;
  options.watch_thresholds = {30ms, 60ms, 90ms};
  {
    Building building(options);
    building.step("long step", [] { std::this_thread::sleep_for(250ms); });
    building.step("short step", [] {});
    std::move(building).done("renderer");
  }
  std::this_thread::sleep_for(50ms);
  const auto warnings = log.texts("zarn_render", spdlog::level::warn);
  ASSERT_EQ(warnings.size(), 3U) << "three warnings for the long step, none for the short one";
  for (const std::string& line : warnings) {
    EXPECT_EQ(line, "renderer: still building long step after 0 s (the graphics driver compiling their shaders)");
  }
}

TEST(BuildingDeathTest, CrashInEndsTheProcessInTheMatchingStep) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto build = [] {
    setenv("ZARN_CRASH_IN", "sky", 1);
    BuildingOptions options;
    options.watch = false;
    Building building(options);
    building.step("the terrain's pipelines", [] { std::fputs("terrain built\n", stderr); });
    building.step("the sky's pipelines", [] { std::fputs("sky built\n", stderr); });
  };
  EXPECT_EXIT(build(), ::testing::ExitedWithCode(kCrashInExitStatus),
              "terrain built(.|\n)*ZARN_CRASH_IN: crashing in the sky's pipelines on purpose");
}

TEST(Building, CrashInThatMatchesNothingNeverTriggers) {
  setenv("ZARN_CRASH_IN", "no such step", 1);
  Building building(ScriptedClock{}.options());
  EXPECT_EQ(building.step("the sky's pipelines", [] { return 1; }), 1);
  setenv("ZARN_CRASH_IN", "", 1);
  EXPECT_EQ(building.step("the sky's pipelines", [] { return 2; }), 2);
  setenv("ZARN_CRASH_IN", "sky\xff", 1);
  EXPECT_EQ(building.step("the sky\xff pipelines", [] { return 3; }), 3) << "not valid text: ignored";
  unsetenv("ZARN_CRASH_IN");
  std::move(building).done("renderer");
}

TEST(SideBySide, GivesResultsInTaskOrderEitherWay) {
  for (const bool fxc : {false, true}) {
    util::FXC.store(fxc);
    EXPECT_EQ(util::parallel_building(), fxc);
    const std::thread::id caller = std::this_thread::get_id();
    const auto [a, b, c, d] = util::side_by_side([&] { return std::this_thread::get_id() == caller; },
                                                 [] { return std::string("b"); }, [] { return 3; }, [] { return 4.0; });
    EXPECT_EQ(a, !fxc) << "on the calling thread only when building one by one";
    EXPECT_EQ(b, "b");
    EXPECT_EQ(c, 3);
    EXPECT_EQ(d, 4.0);
  }
  setenv("ZARN_PIPELINES_ONE_BY_ONE", "", 1);
  EXPECT_FALSE(util::parallel_building()) << "set, even empty, turns parallel building off";
  unsetenv("ZARN_PIPELINES_ONE_BY_ONE");
  util::FXC.store(false);
}

TEST(SideBySide, AFailureReachesTheCaller) {
  util::FXC.store(true);
  EXPECT_THROW(util::side_by_side([] { return 1; }, []() -> int { throw std::runtime_error("driver crashed"); },
                                  [] { return 3; }, [] { return 4; }),
               std::runtime_error);
  util::FXC.store(false);
}

}  // namespace
}  // namespace zarn_render
