#include "zarn_render/building.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"

namespace zarn_render {

// Trivially destructible members only, so the detached watch thread may still read it while the
// process ends.
BuildingSlot BUILDING;

namespace util {
std::atomic<bool> FXC{false};

bool parallel_building() { return FXC.load() && std::getenv("ZARN_PIPELINES_ONE_BY_ONE") == nullptr; }

namespace detail {
void name_this_thread(const char* name) {
  // Thread names hold at most 15 bytes.
  const std::string shortened = std::string(name).substr(0, 15);
  pthread_setname_np(pthread_self(), shortened.c_str());
}
}  // namespace detail
}  // namespace util

namespace {

constexpr size_t kSlowestListed = 4;

std::optional<StepInProgress> current_step() {
  const std::lock_guard lock(BUILDING.mutex);
  return BUILDING.step;
}

float seconds_between(BuildClock::time_point from, BuildClock::time_point to) {
  if (to < from) {
    return 0.0F;
  }
  return std::chrono::duration<float>(to - from).count();
}

// The watch reads the real clock: it outlives the build by up to one period, so it keeps nothing of it
// but the shared flag.
void watch(std::shared_ptr<std::atomic<bool>> done_flag, std::chrono::milliseconds period,
           std::array<std::chrono::milliseconds, 3> thresholds, std::shared_ptr<spdlog::logger> log) {
  util::detail::name_this_thread("renderer-watch");
  std::string watched;
  size_t warnings = 0;
  while (!done_flag->load()) {
    std::this_thread::sleep_for(period);
    const auto step = current_step();
    if (!step || step->label.empty()) {
      continue;
    }
    if (step->label == watched) {
      if (warnings >= thresholds.size()) {
        continue;
      }
    } else {
      watched = std::string(step->label);
      warnings = 0;
    }
    const auto threshold = thresholds[warnings];
    if (BuildClock::now() - step->started >= threshold) {
      log->warn("renderer: still building {} after {} s (the graphics driver compiling their shaders)", step->label,
                std::chrono::duration_cast<std::chrono::seconds>(threshold).count());
      ++warnings;
    }
  }
}

}  // namespace

Building::Building(BuildingOptions options)
    : options_(std::move(options)), start_(options_.clock()), done_flag_(std::make_shared<std::atomic<bool>>(false)) {
  if (!options_.watch) {
    return;
  }
  try {
    std::thread(watch, done_flag_, options_.watch_period, options_.watch_thresholds, zarn_base::log::logger("zarn_render")).detach();
  } catch (const std::system_error&) {
    // Unwatched, silently.
  }
}

Building::~Building() { release(); }

void Building::release() {
  if (done_flag_) {
    done_flag_->store(true);
    done_flag_.reset();
  }
}

void Building::begin_step(std::string_view label) {
  {
    const std::lock_guard lock(BUILDING.mutex);
    BUILDING.step = StepInProgress{label, options_.clock()};
  }
  const char* crash_in = std::getenv("ZARN_CRASH_IN");
  // An empty value, or one that is not valid text, does nothing.
  if (crash_in != nullptr && *crash_in != '\0' && zarn_base::is_utf8(crash_in) &&
      label.find(crash_in) != std::string_view::npos) {
    auto log = zarn_base::log::logger("zarn_render");
    log->warn("ZARN_CRASH_IN: crashing in {} on purpose", label);
    log->flush();
    // As a crashing graphics driver would: no unwinding, no crash hook.
    std::_Exit(kCrashInExitStatus);
  }
}

void Building::end_step(std::string_view label, BuildClock::time_point started) {
  const float seconds = seconds_between(started, options_.clock());
  if (seconds >= kSlowStepSeconds) {
    zarn_base::log::logger("zarn_render")
        ->warn("renderer: {} took {:.1f} s (the graphics driver compiling their shaders)", label, seconds);
  }
  finished_.emplace_back(label, seconds);
}

std::string slowest_steps(const std::vector<std::pair<std::string_view, float>>& finished) {
  std::vector<std::pair<std::string_view, float>> sorted = finished;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string joined;
  for (size_t i = 0; i < std::min(sorted.size(), kSlowestListed); ++i) {
    if (i > 0) {
      joined += ", ";
    }
    joined += fmt::format("{} {:.2f} s", sorted[i].first, sorted[i].second);
  }
  return joined;
}

void Building::done(std::string_view name) && {
  {
    const std::lock_guard lock(BUILDING.mutex);
    BUILDING.step.reset();
  }
  if (done_flag_) {
    done_flag_->store(true);
  }
  auto log = zarn_base::log::logger("zarn_render");
  if (log->should_log(spdlog::level::info)) {
    const float total = seconds_between(start_, options_.clock());
    log->info("{} built in {:.2f} s (the slowest: {})", name, total, slowest_steps(finished_));
  }
  finished_.clear();
  release();
}

}  // namespace zarn_render
