// The loading worker and what the main thread keeps while it runs: the worker's result `Loaded`,
// the shortage error, the two channels (progress, one result), the worker thread
// "battlefield-loader" with its graphics-memory bookkeeping, and the rule that decides when a
// finished load may leave the loading screen. The worker runs on its own thread; the rest on the
// main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "zarn_config/config.hpp"
#include "zarn_game/app_rules.hpp"
#include "zarn_game/env.hpp"
#include "zarn_game/error.hpp"
#include "zarn_render/gpu.hpp"

namespace zarn_solvane::app {

inline constexpr std::string_view kShortAtStart =
    "Not enough graphics memory to start Zarn Solvane. Close other programs that use the graphics card, then try "
    "again.";
inline constexpr std::string_view kShortForBattle =
    "Not enough graphics memory for this battlefield. Close other programs that use the graphics card, or choose a "
    "lower GRAPHICS LEVEL in Options, then try again.";
inline constexpr std::string_view kWorkerStopped = "The battlefield loading worker stopped unexpectedly";

// The card ran out of memory during a load: one fixed English message.
struct ShortOfGraphicsMemory {
  std::string_view message;
  // The message translated.
  std::string text() const;
  // "ShortOfGraphicsMemory(<message>)".
  std::string debug() const;
  friend bool operator==(const ShortOfGraphicsMemory&, const ShortOfGraphicsMemory&) = default;
};

// What a load fails with: the program's error, or the shortage that completion recognises.
using LoadFailure = std::variant<Error, ShortOfGraphicsMemory>;
// The failure as one line of text.
std::string failure_text(const LoadFailure& failure);

// What the first load prepares for the live state: the renderer's GPU context and the settings.
struct PreparedStartup {
  zarn_render::gpu::Gpu renderer;
  zarn_config::Config config;
};

// The worker's result.
namespace loaded {
struct Started {
  PreparedStartup prepared;
};
struct Battle {
  zarn_render::gpu::Gpu renderer;
};
struct Failed {
  zarn_render::gpu::Gpu renderer;
  LoadFailure error;
};
struct BenchmarkPass {
  PassKind kind = PassKind::Reference;
  std::uint8_t argument = 0;
};
}  // namespace loaded
using Loaded = std::variant<loaded::Started, loaded::Battle, loaded::Failed, loaded::BenchmarkPass>;
using LoadResult = std::expected<Loaded, LoadFailure>;

// The shortage rule with the counter's reading given: unchanged unless the card refused allocations
// since `noted`; then a first load (or an error) becomes the start message, a battle (or failed
// battle) a Failed with the battlefield message, and a benchmark pass stays.
LoadResult short_of_graphics_memory(LoadResult result, std::uint32_t noted, std::uint32_t now);
// The same with the renderer's out-of-memory counter read now.
LoadResult short_of_graphics_memory(LoadResult result, std::uint32_t noted);

// ---- The channels between the worker and the main thread ----

struct Progress {
  std::string stage;   // a fixed English text such as "Preparing graphics"
  std::string detail;  // often empty
};

// What both ends share; the main thread polls it and never blocks on the worker.
class LoadLink {
 public:
  void send_progress(Progress progress);
  // Sends the one result and closes the sending end.
  void send_result(LoadResult result);
  // The sending end is gone (with or without a result).
  void close();

  // Every waiting progress message, oldest first.
  std::deque<Progress> take_progress();
  // The result once it arrived; the error kWorkerStopped when the worker went without sending one;
  // none while it runs.
  std::optional<LoadResult> poll_result();

 private:
  std::mutex mutex_;
  std::deque<Progress> progress_;
  std::optional<LoadResult> result_;
  bool closed_ = false;
  bool taken_ = false;
};

// The worker's end: sends progress; closes the link when dropped, sent or not.
class ProgressSender {
 public:
  explicit ProgressSender(std::shared_ptr<LoadLink> link) : link_(std::move(link)) {}
  void send(std::string stage, std::string detail = {}) const;

 private:
  std::shared_ptr<LoadLink> link_;
};
class ResultSender {
 public:
  explicit ResultSender(std::shared_ptr<LoadLink> link) : link_(std::move(link)) {}
  ResultSender(ResultSender&&) noexcept = default;
  ResultSender& operator=(ResultSender&&) = delete;
  ResultSender(const ResultSender&) = delete;
  ResultSender& operator=(const ResultSender&) = delete;
  ~ResultSender();
  void send(LoadResult result);

 private:
  std::shared_ptr<LoadLink> link_;
};

// ---- The worker ----

using Job = std::function<LoadResult(const ProgressSender&)>;

// The GPU handles the worker's ballast uses (shared with the main thread).
struct WorkerGpu {
  zarn_render::gpu::Instance instance;
  zarn_render::gpu::Device device;
  zarn_render::gpu::Queue queue;
};

inline constexpr std::string_view kWorkerName = "battlefield-loader";
inline constexpr std::size_t kWorkerStackBytes = 16 * 1024 * 1024;

// Workers started and not yet ended, process-wide.
std::uint32_t workers_running();

// Starts the detached worker: notes the out-of-memory count, takes the fill ballast (forced when a
// live state existed: `battle_load`), runs the job (an exception becomes its error), applies the
// shortage rule and sends the result. Errors: the system's, when the thread cannot be started.
std::expected<std::shared_ptr<LoadLink>, Error> start_worker(Job job, std::optional<WorkerGpu> gpu, bool battle_load,
                                                             env::Env env);

// ---- Leaving the loading screen ----

// A finished load stays up at least this long after it started, and then this much longer (unless the
// hold is skipped: reduced motion or a benchmark).
inline constexpr double kMinLoadingSeconds = 0.65;
inline constexpr double kReadyHoldSeconds = 0.2;

struct CompletionStep {
  bool complete = false;
  // Set on the first redraw that may complete: the elapsed seconds to keep as `ready at`.
  std::optional<double> ready_at;
  friend bool operator==(const CompletionStep&, const CompletionStep&) = default;
};
// One redraw's completion check, `elapsed` seconds after the load started.
CompletionStep completion_step(bool result_arrived, bool shown, double elapsed, std::optional<double> ready_at,
                               bool skip_hold);

}  // namespace zarn_solvane::app
