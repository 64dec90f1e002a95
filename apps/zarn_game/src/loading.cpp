#include "zarn_game/loading.hpp"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "zarn_base/log.hpp"
#include "zarn_base/overloaded.hpp"
#include "zarn_game/ballast.hpp"
#include "zarn_game/crash.hpp"
#include "zarn_render/memory_guard.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::app {

namespace {

auto log() { return zarn_base::log::logger("zarn_solvane::app"); }

std::atomic<std::uint32_t> g_workers_running{0};

// What the worker thread owns.
struct WorkerTask {
  Job job;
  std::optional<WorkerGpu> gpu;
  bool battle_load = false;
  env::Env env;
  std::shared_ptr<LoadLink> link;
};

// The job's result; an exception that leaves it becomes the result's error.
LoadResult run_job(const Job& job, const ProgressSender& progress) {
  try {
    return job(progress);
  } catch (...) {
    return std::unexpected(LoadFailure(Error("the loading worker failed: " + crash::describe_current_exception())));
  }
}

void* worker_main(void* raw) {
  std::unique_ptr<WorkerTask> task(static_cast<WorkerTask*>(raw));
  crash::set_thread_name(kWorkerName);
  crash::use_alternate_stack();
  {
    ResultSender result(task->link);
    const std::uint32_t noted = zarn_render::gpu::OUT_OF_MEMORY.load();
    if (task->gpu) {
      hold_ballast(task->gpu->instance, task->gpu->device, task->gpu->queue, task->battle_load, true, task->env);
    }
    LoadResult outcome = [&] {
      const ProgressSender progress(task->link);
      return run_job(task->job, progress);
    }();
    result.send(short_of_graphics_memory(std::move(outcome), noted));
  }
  task.reset();
  g_workers_running.fetch_sub(1);
  return nullptr;
}

}  // namespace

std::string ShortOfGraphicsMemory::text() const { return std::string(zarn_ui::i18n::t(message)); }

std::string ShortOfGraphicsMemory::debug() const { return "ShortOfGraphicsMemory(" + std::string(message) + ")"; }

std::string failure_text(const LoadFailure& failure) {
  return std::visit(zarn_base::Overloaded{[](const Error& error) { return error.text(); },
                                          [](const ShortOfGraphicsMemory& short_of) { return short_of.text(); }},
                    failure);
}

LoadResult short_of_graphics_memory(LoadResult result, std::uint32_t noted, std::uint32_t now) {
  if (now <= noted) {
    return result;
  }
  log()->error("graphics memory: the card refused {} allocations while loading", now - noted);
  if (!result) {
    return std::unexpected(LoadFailure(ShortOfGraphicsMemory{kShortAtStart}));
  }
  const ShortOfGraphicsMemory battle{kShortForBattle};
  return std::visit(
      zarn_base::Overloaded{
          [](loaded::Started&&) -> LoadResult { return std::unexpected(LoadFailure(ShortOfGraphicsMemory{kShortAtStart})); },
          [&](loaded::Battle&& done) -> LoadResult { return loaded::Failed{std::move(done.renderer), battle}; },
          [&](loaded::Failed&& failed) -> LoadResult { return loaded::Failed{std::move(failed.renderer), battle}; },
          [](loaded::BenchmarkPass&& pass) -> LoadResult { return pass; }},
      std::move(*result));
}

LoadResult short_of_graphics_memory(LoadResult result, std::uint32_t noted) {
  return short_of_graphics_memory(std::move(result), noted, zarn_render::gpu::OUT_OF_MEMORY.load());
}

// ---- Channels ----

void LoadLink::send_progress(Progress progress) {
  const std::scoped_lock lock(mutex_);
  progress_.push_back(std::move(progress));
}

void LoadLink::send_result(LoadResult result) {
  const std::scoped_lock lock(mutex_);
  if (!closed_) {
    result_ = std::move(result);
    closed_ = true;
  }
}

void LoadLink::close() {
  const std::scoped_lock lock(mutex_);
  closed_ = true;
}

std::deque<Progress> LoadLink::take_progress() {
  const std::scoped_lock lock(mutex_);
  return std::exchange(progress_, {});
}

std::optional<LoadResult> LoadLink::poll_result() {
  const std::scoped_lock lock(mutex_);
  if (taken_ || !closed_) {
    return std::nullopt;
  }
  taken_ = true;
  if (!result_) {
    return LoadResult(std::unexpected(LoadFailure(Error(std::string(zarn_ui::i18n::t(kWorkerStopped))))));
  }
  return std::move(*result_);
}

void ProgressSender::send(std::string stage, std::string detail) const {
  link_->send_progress({std::move(stage), std::move(detail)});
}

ResultSender::~ResultSender() {
  if (link_) {
    link_->close();
  }
}

void ResultSender::send(LoadResult result) {
  link_->send_result(std::move(result));
  link_.reset();
}

// ---- The worker ----

std::uint32_t workers_running() { return g_workers_running.load(); }

std::expected<std::shared_ptr<LoadLink>, Error> start_worker(Job job, std::optional<WorkerGpu> gpu, bool battle_load,
                                                             env::Env env) {
  auto link = std::make_shared<LoadLink>();
  auto task = std::make_unique<WorkerTask>(
      WorkerTask{std::move(job), std::move(gpu), battle_load, std::move(env), link});
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  g_workers_running.fetch_add(1);
  pthread_t thread{};
  const int failed = pthread_create(&thread, &attributes, &worker_main, task.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    g_workers_running.fetch_sub(1);
    return std::unexpected(Error(std::string("starting the loading worker: ") + std::strerror(failed)));
  }
  task.release();  // the thread owns it now
  return link;
}

// ---- Leaving the loading screen ----

CompletionStep completion_step(bool result_arrived, bool shown, double elapsed, std::optional<double> ready_at,
                               bool skip_hold) {
  if (!result_arrived || !shown || elapsed < kMinLoadingSeconds) {
    return {};
  }
  CompletionStep step;
  if (!ready_at) {
    step.ready_at = elapsed;
    ready_at = elapsed;
  }
  step.complete = elapsed - *ready_at >= (skip_hold ? 0.0 : kReadyHoldSeconds);
  return step;
}

}  // namespace zarn_solvane::app
