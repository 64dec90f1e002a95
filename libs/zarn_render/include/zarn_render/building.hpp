// Background building of the renderer: a long build (the renderer's construction on the loading
// worker, the rebuild of the unit models' pipelines) cut into named, timed steps; the step in
// progress is published for a watch thread that reports steps running long; a summary goes to the
// log at the end. Also the rule by which pipelines are built side by side on extra threads.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarn_render {

using BuildClock = std::chrono::steady_clock;

// The step of a build in progress: its label and when it started.
struct StepInProgress {
  std::string_view label;
  BuildClock::time_point started;
};

// The process-wide record of the step in progress; absent between builds. Any thread.
struct BuildingSlot {
  std::mutex mutex;
  std::optional<StepInProgress> step;
};
extern BuildingSlot BUILDING;

// How a build measures its steps and watches itself; the defaults are the game's, tests shorten them.
// The watch always reads the real clock: a build with a scripted clock switches it off.
struct BuildingOptions {
  std::function<BuildClock::time_point()> clock = [] { return BuildClock::now(); };
  bool watch = true;
  std::chrono::milliseconds watch_period{250};
  std::array<std::chrono::milliseconds, 3> watch_thresholds{std::chrono::seconds(10), std::chrono::seconds(60),
                                                            std::chrono::seconds(300)};
};

// A step of 5 seconds or more is worth a warning after it.
inline constexpr float kSlowStepSeconds = 5.0F;
// The exit status of a process ended on purpose by ZARN_CRASH_IN.
inline constexpr int kCrashInExitStatus = 3;

// The progress record of one build, owned by the code that builds. Main or loading thread.
class Building {
 public:
  // Starts the clock and the detached "renderer-watch" thread (the build goes on unwatched, silently,
  // when the thread cannot be started).
  explicit Building(BuildingOptions options = {});
  ~Building();
  Building(const Building&) = delete;
  Building& operator=(const Building&) = delete;
  Building(Building&&) = default;
  Building& operator=(Building&&) = default;

  // Runs one named step and gives what the work gave. The label is a static text: BUILDING keeps it
  // after the build. Ends the process inside the step when
  // ZARN_CRASH_IN holds a text that the label contains.
  template <typename Work>
  decltype(auto) step(std::string_view label, Work&& work) {
    begin_step(label);
    const BuildClock::time_point started = options_.clock();
    if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
      std::forward<Work>(work)();
      end_step(label, started);
    } else {
      auto result = std::forward<Work>(work)();
      end_step(label, started);
      return result;
    }
  }

  // Ends the build: clears BUILDING, stops the watch and logs "{name} built in {total} s (the
  // slowest: ...)" at info level.
  void done(std::string_view name) &&;

  // The finished steps with their seconds, in the order they ran.
  const std::vector<std::pair<std::string_view, float>>& finished() const { return finished_; }

 private:
  void begin_step(std::string_view label);
  void end_step(std::string_view label, BuildClock::time_point started);
  void release();

  BuildingOptions options_;
  std::vector<std::pair<std::string_view, float>> finished_;
  BuildClock::time_point start_;
  std::shared_ptr<std::atomic<bool>> done_flag_;
};

// The four slowest steps, "{label} {seconds:.2} s" joined with ", " (ties keep the order they ran).
std::string slowest_steps(const std::vector<std::pair<std::string_view, float>>& finished);

namespace util {

// Set once when the GPU context is made: true only when the back-end is Direct3D 12 compiling shaders
// with its older FXC compiler (never on this platform). Any thread.
extern std::atomic<bool> FXC;

// Whether pipelines are built side by side: FXC set and ZARN_PIPELINES_ONE_BY_ONE unset.
bool parallel_building();

namespace detail {
void name_this_thread(const char* name);

template <typename Task>
struct Launched {
  using Result = std::invoke_result_t<Task&>;
  Task task;
  std::optional<Result> result;
  std::exception_ptr failure;
  std::thread thread;

  explicit Launched(Task&& given) : task(std::move(given)) {
    try {
      thread = std::thread([this] {
        name_this_thread("pipeline builder");
        try {
          result.emplace(task());
        } catch (...) {
          failure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread: the task runs on the calling thread when its result is taken.
    }
  }
  ~Launched() {
    if (thread.joinable()) {
      thread.join();
    }
  }
  Result take() {
    if (thread.joinable()) {
      thread.join();
    } else if (!result && !failure) {
      return task();
    }
    if (failure) {
      std::rethrow_exception(failure);
    }
    return std::move(*result);
  }
};
}  // namespace detail

// Builds four pipelines and gives them in the order of the tasks: each on its own "pipeline
// builder" thread when parallel building is on, else one after another on the calling thread. A
// task's failure is passed on to the caller when its result is taken.
template <typename A, typename B, typename C, typename D>
auto side_by_side(A a, B b, C c, D d)
    -> std::tuple<std::invoke_result_t<A&>, std::invoke_result_t<B&>, std::invoke_result_t<C&>,
                  std::invoke_result_t<D&>> {
  if (!parallel_building()) {
    auto first = a();
    auto second = b();
    auto third = c();
    auto fourth = d();
    return {std::move(first), std::move(second), std::move(third), std::move(fourth)};
  }
  detail::Launched<A> la(std::move(a));
  detail::Launched<B> lb(std::move(b));
  detail::Launched<C> lc(std::move(c));
  detail::Launched<D> ld(std::move(d));
  auto first = la.take();
  auto second = lb.take();
  auto third = lc.take();
  auto fourth = ld.take();
  return {std::move(first), std::move(second), std::move(third), std::move(fourth)};
}

}  // namespace util
}  // namespace zarn_render
