// The loading worker and its bookkeeping: the ballast request, the fill give-back, the shortage rule,
// the worker thread's name, stack and failures, and when a finished load leaves the loading screen.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "zarn_game/ballast.hpp"
#include "zarn_game/crash.hpp"
#include "zarn_game/loading.hpp"

namespace zarn_solvane::app {
namespace {

using Kind = BallastRequest::Kind;

TEST(Ballast, WantedReadsFixedAndFillRequests) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<BallastRequest> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"300", BallastRequest{Kind::Fixed, 300}},
      {"+300", BallastRequest{Kind::Fixed, 300}},
      {"0", BallastRequest{Kind::Fixed, 0}},
      {"-5", std::nullopt},
      {"12abc", std::nullopt},
      {"+", std::nullopt},
      {"++5", std::nullopt},
      {" 5", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"fill", BallastRequest{Kind::Fill, 128}},
      {"fill:", BallastRequest{Kind::Fill, 128}},
      {"fill:512", BallastRequest{Kind::Fill, 512}},
      {"fill512", BallastRequest{Kind::Fill, 512}},
      {"fill::+64", BallastRequest{Kind::Fill, 64}},
      {"fill-5", BallastRequest{Kind::Fill, 128}},
      {"fill:+", BallastRequest{Kind::Fill, 128}},
      {"fill:x", BallastRequest{Kind::Fill, 128}},
      {"fill:99999999999999999999", BallastRequest{Kind::Fill, 128}},
      {"FILL", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ballast_wanted(c.value), c.expected) << (c.value ? *c.value : "(unset)");
  }
  using Variables = std::map<std::string, std::string, std::less<>>;
  EXPECT_EQ(ballast_wanted(env::Env(Variables{{"ZARN_GPU_BALLAST_MB", "fill::+64"}})), (BallastRequest{Kind::Fill, 64}));
  EXPECT_EQ(ballast_wanted(env::Env(Variables{{"ZARN_GPU_BALLAST_MB", "\xff"}})), std::nullopt)
      << "a value that is not text";
}

TEST(Ballast, FillReleasesFromTheLastTakenUntilTheGiveBackIsReached) {
  const std::vector<std::uint64_t> sizes = {64, 64, 64, 1, 1, 1};
  EXPECT_EQ(fill_releases(sizes, 0), 0u);
  EXPECT_EQ(fill_releases(sizes, 2), 2u);
  EXPECT_EQ(fill_releases(sizes, 3), 3u);
  EXPECT_EQ(fill_releases(sizes, 4), 4u) << "one more 64 MiB piece passes 4";
  EXPECT_EQ(fill_releases(sizes, 128), 5u);
  EXPECT_EQ(fill_releases(sizes, 10'000), sizes.size()) << "everything when the card gave less";
  EXPECT_EQ(fill_releases({}, 128), 0u);
}

// A GPU context without a device, standing for the renderer a result carries.
zarn_render::gpu::Gpu renderer() { return zarn_render::gpu::Gpu::for_surface(nullptr, {}); }

std::string kind_of(const LoadResult& result) {
  if (!result) {
    if (const auto* short_of = std::get_if<ShortOfGraphicsMemory>(&result.error())) {
      return "error " + short_of->debug();
    }
    return "error " + failure_text(result.error());
  }
  return std::visit(
      [](const auto& loaded) -> std::string {
        using T = std::decay_t<decltype(loaded)>;
        if constexpr (std::is_same_v<T, loaded::Started>) {
          return "Started";
        } else if constexpr (std::is_same_v<T, loaded::Battle>) {
          return "Battle";
        } else if constexpr (std::is_same_v<T, loaded::Failed>) {
          const auto* short_of = std::get_if<ShortOfGraphicsMemory>(&loaded.error);
          return "Failed " + (short_of ? short_of->debug() : failure_text(loaded.error));
        } else {
          return "BenchmarkPass " + std::to_string(static_cast<int>(loaded.kind)) + " " +
                 std::to_string(loaded.argument);
        }
      },
      *result);
}

TEST(Shortage, RefusedAllocationsRewriteTheResult) {
  const std::string start = "ShortOfGraphicsMemory(" + std::string(kShortAtStart) + ")";
  const std::string battle = "ShortOfGraphicsMemory(" + std::string(kShortForBattle) + ")";
  struct Case {
    std::string name;
    std::function<LoadResult()> make;
    std::uint32_t now;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"start, none refused", [] { return LoadResult(loaded::Started{{renderer(), {}}}); }, 3, "Started"},
      {"start", [] { return LoadResult(loaded::Started{{renderer(), {}}}); }, 4, "error " + start},
      {"start error", [] { return LoadResult(std::unexpected(LoadFailure(Error("no map")))); }, 5, "error " + start},
      {"error, none refused", [] { return LoadResult(std::unexpected(LoadFailure(Error("no map")))); }, 3,
       "error no map"},
      {"battle", [] { return LoadResult(loaded::Battle{renderer()}); }, 4, "Failed " + battle},
      {"failed battle", [] { return LoadResult(loaded::Failed{renderer(), Error("bad set-up")}); }, 9,
       "Failed " + battle},
      {"benchmark pass unchanged", [] { return LoadResult(loaded::BenchmarkPass{PassKind::Effect, 3}); }, 9,
       "BenchmarkPass 1 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of(short_of_graphics_memory(c.make(), 3, c.now)), c.expected) << c.name;
  }
}

// Runs a job on the worker and waits (bounded) for its result.
LoadResult run_on_worker(Job job) {
  auto link = start_worker(std::move(job), std::nullopt, false, env::Env());
  EXPECT_TRUE(link.has_value());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto result = (*link)->poll_result()) {
      return std::move(*result);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "the worker sent nothing in time";
  return std::unexpected(LoadFailure(Error("timed out")));
}

TEST(Worker, RunsTheJobOnTheNamedThreadWithItsStackAndSendsProgress) {
  std::string name;
  std::size_t stack = 0;
  auto link = start_worker(
      [&](const ProgressSender& progress) -> LoadResult {
        name = crash::thread_name();
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
          pthread_attr_getstacksize(&attributes, &stack);
          pthread_attr_destroy(&attributes);
        }
        progress.send("Preparing graphics");
        progress.send("Preparing battlefield", "Coast to Coast");
        return loaded::BenchmarkPass{PassKind::Reference, 0};
      },
      std::nullopt, false, env::Env());
  ASSERT_TRUE(link);
  std::optional<LoadResult> result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!result && std::chrono::steady_clock::now() < deadline) {
    result = (*link)->poll_result();
  }
  ASSERT_TRUE(result);
  EXPECT_EQ(kind_of(*result), "BenchmarkPass 2 0");
  EXPECT_EQ(name, "battlefield-loader");
  EXPECT_EQ(stack, kWorkerStackBytes);
  const auto progress = (*link)->take_progress();
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0].stage, "Preparing graphics");
  EXPECT_EQ(progress[1].detail, "Coast to Coast");
  EXPECT_FALSE((*link)->poll_result().has_value()) << "the one result is taken once";
}

TEST(Worker, AThrowingJobGivesItsErrorAndASilentEndTheStoppedError) {
  const auto thrown = run_on_worker([](const ProgressSender&) -> LoadResult {
    throw std::runtime_error("the map is gone");
  });
  ASSERT_FALSE(thrown);
  EXPECT_NE(failure_text(thrown.error()).find("the map is gone"), std::string::npos) << failure_text(thrown.error());

  // A sending end dropped without a result: the worker went away.
  auto link = std::make_shared<LoadLink>();
  EXPECT_FALSE(link->poll_result().has_value()) << "still running";
  { const ResultSender sender(link); }
  const auto stopped = link->poll_result();
  ASSERT_TRUE(stopped);
  ASSERT_FALSE(*stopped);
  EXPECT_EQ(failure_text(stopped->error()), "The battlefield loading worker stopped unexpectedly");
}

// Loading frames every 33 ms on an injected clock; the elapsed seconds at which the load completes.
std::optional<double> completes_at(double result_at, double shown_at, bool skip_hold) {
  std::optional<double> ready_at;
  for (int frame = 0; frame < 200; ++frame) {
    const double elapsed = frame * 0.033;
    const auto step = completion_step(elapsed >= result_at, elapsed >= shown_at, elapsed, ready_at, skip_hold);
    if (step.ready_at) {
      EXPECT_FALSE(ready_at) << "ready at is set once";
      ready_at = step.ready_at;
    }
    if (step.complete) {
      return elapsed;
    }
  }
  return std::nullopt;
}

TEST(Completion, AFinishedLoadStaysUpItsMinimumAndHold) {
  struct Case {
    std::string name;
    double result_at;
    double shown_at;
    bool skip_hold;
    double earliest;
  };
  const Case cases[] = {
      {"done in 0.1 s", 0.1, 0.0, false, 0.65 + 0.2},
      {"reduced motion or benchmark: no hold", 0.1, 0.0, true, 0.65},
      {"a result before the screen was shown waits", 0.1, 1.0, false, 1.0 + 0.2},
      {"a slow worker", 2.0, 0.0, false, 2.0 + 0.2},
  };
  for (const auto& c : cases) {
    const auto at = completes_at(c.result_at, c.shown_at, c.skip_hold);
    ASSERT_TRUE(at) << c.name;
    EXPECT_GE(*at, c.earliest - 1e-9) << c.name;
    // Frames come every 33 ms: both the ready instant and the end of the hold wait for one.
    EXPECT_LT(*at, c.earliest + 2 * 0.033 + 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace zarn_solvane::app
