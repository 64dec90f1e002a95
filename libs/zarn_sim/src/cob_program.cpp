#include <algorithm>

#include "cob_internal.hpp"
#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_sim/cob.hpp"

namespace zarn_sim::cob {

CobProgram::CobProgram(zarn_formats::cob::CobScript script, std::span<const std::string> model_pieces)
    : functions(std::move(script.functions)),
      pieces(std::move(script.pieces)),
      code(std::move(script.code)),
      sounds(std::move(script.sounds)),
      static_count(script.static_count) {
  for (std::size_t i = 0; i < functions.size(); ++i) {
    names.insert_or_assign(zarn_base::ascii_lower(functions[i].name), i);  // the last duplicate wins
  }
  piece_map.reserve(pieces.size());
  for (const std::string& piece : pieces) {
    const auto found = std::find_if(model_pieces.begin(), model_pieces.end(),
                                    [&](const std::string& model_piece) { return zarn_base::ascii_iequals(piece, model_piece); });
    piece_map.push_back(found == model_pieces.end() ? std::nullopt
                                                    : std::optional<std::uint64_t>(found - model_pieces.begin()));
  }
  warnings_ = std::make_unique<detail::WarningCounts>(functions.size());
}

CobProgram::~CobProgram() = default;
CobProgram::CobProgram(CobProgram&&) noexcept = default;
CobProgram& CobProgram::operator=(CobProgram&&) noexcept = default;

std::optional<std::uint64_t> CobProgram::function(std::string_view name) const {
  const auto found = names.find(zarn_base::ascii_lower(name));
  if (found == names.end()) return std::nullopt;
  return found->second;
}

namespace detail {

void warn_limited(const CobProgram& program, Warning warning, std::uint64_t function, std::string_view text) {
  const std::uint64_t count = program.warning_counts().bump(warning, function);
  if (count == 1) {
    zarn_base::log::logger("zarn_sim::cob")->warn("{}", text);
  } else if (count % kWarningPeriod == 0) {
    zarn_base::log::logger("zarn_sim::cob")->warn("{} ({} times so far)", text, count);
  }
}

}  // namespace detail

CobInstance::CobInstance(std::shared_ptr<const CobProgram> shared_program)
    : statics(shared_program->static_count, 0),
      pieces(shared_program->pieces.size()),
      program(std::move(shared_program)) {}

std::optional<std::uint32_t> CobInstance::spawn(std::uint64_t function, std::vector<std::int32_t> arguments,
                                                std::uint32_t signal_mask, std::uint16_t tag_kind,
                                                std::uint16_t tag_value) {
  if (threads.size() >= kMaxThreads || arguments.size() > kMaxSpawnArguments) return std::nullopt;
  // Callers validate the index; one that does not gets a refusal rather than a thread at a bad pc.
  if (function >= program->functions.size()) return std::nullopt;
  const std::uint32_t id = next_thread_id;
  next_thread_id = next_thread_id + 1;  // unsigned: wraps
  Thread thread;
  const std::uint64_t count = arguments.size();
  thread.stack = std::move(arguments);
  thread.frames.push_back(
      CallFrame{.function = function, .return_pc = UINT64_MAX, .base = 0, .params = count, .pending = count});
  thread.pc = program->functions[function].entry;
  thread.tag = ThreadTag{.kind = tag_kind, .value = tag_value};
  thread.id = id;
  thread.signal_mask = signal_mask;
  threads.push_back(std::move(thread));
  return id;
}

std::optional<std::uint32_t> CobInstance::start(std::string_view name, std::vector<std::int32_t> arguments,
                                                std::uint16_t tag_kind, std::uint16_t tag_value) {
  const auto function = program->function(name);
  if (!function) return std::nullopt;
  return spawn(*function, std::move(arguments), 0, tag_kind, tag_value);
}

std::optional<CallResult> CobInstance::call(CobHost& host, std::string_view name, std::vector<std::int32_t> arguments) {
  const auto function = program->function(name);
  if (!function) return std::nullopt;
  const std::size_t results_before = results.size();
  const std::uint64_t argument_count = arguments.size();
  const auto id = spawn(*function, std::move(arguments), 0, ThreadTag::Plain, 0);
  if (!id) return std::nullopt;
  // The budget runs out together with the slice, so a long call stops without a warning.
  std::uint32_t budget = kCallBudget;
  run_thread(threads.size() - 1, host, budget);

  const auto found = std::find_if(threads.begin(), threads.end(), [&](const Thread& t) { return t.id == *id; });
  if (found != threads.end() && !found->dead) {
    // Still running: it continues in later runs; answer its parameters as they are now.
    const std::uint64_t base = found->frames.empty() ? 0 : found->frames.front().base;
    const std::uint64_t end = std::min<std::uint64_t>(base + argument_count, found->stack.size());
    CallResult partial;
    if (base < end) partial.values.assign(found->stack.begin() + base, found->stack.begin() + end);
    return partial;
  }
  remove_dead_threads();
  for (std::size_t i = results.size(); i > results_before; --i) {
    if (results[i - 1].first.kind == ThreadTag::Plain) {
      CallResult result = std::move(results[i - 1].second);
      results.erase(results.begin() + static_cast<std::ptrdiff_t>(i - 1));
      return result;
    }
  }
  return std::nullopt;
}

bool CobInstance::is_ready(const Thread& thread, std::int64_t now_ms) const {
  return std::visit(
      [&](const auto& wait) {
        using Wait = std::decay_t<decltype(wait)>;
        if constexpr (std::is_same_v<Wait, Ready>) {
          return true;
        } else if constexpr (std::is_same_v<Wait, Asleep>) {
          return now_ms >= wait.until;
        } else if constexpr (std::is_same_v<Wait, AwaitTurn>) {
          return wait.piece >= pieces.size() || std::holds_alternative<Idle>(pieces[wait.piece].turn[wait.axis]);
        } else {
          return wait.piece >= pieces.size() || std::holds_alternative<Idle>(pieces[wait.piece].move[wait.axis]);
        }
      },
      thread.wait);
}

void CobInstance::run(CobHost& host) {
  const std::int64_t now = host.now_ms();
  std::uint32_t budget = kRunBudget;
  // The count is read again after every thread: threads started during this run run in it too,
  // after the older ones.
  for (std::size_t i = 0; i < threads.size() && budget != 0; ++i) {
    if (threads[i].dead || !is_ready(threads[i], now)) continue;
    threads[i].wait = Ready{};
    run_thread(i, host, budget);
  }
  remove_dead_threads();
  if (results.size() > kKeptResults) {
    results.erase(results.begin(), results.end() - static_cast<std::ptrdiff_t>(kKeptResults));
  }
}

bool CobInstance::any_ready(std::int64_t now_ms) const {
  return std::any_of(threads.begin(), threads.end(),
                     [&](const Thread& thread) { return !thread.dead && is_ready(thread, now_ms); });
}

void CobInstance::remove_dead_threads() {
  std::erase_if(threads, [](const Thread& thread) { return thread.dead; });
}

std::optional<CallResult> CobInstance::take_result(std::uint16_t tag_kind, std::uint16_t tag_value) {
  for (std::size_t i = results.size(); i > 0; --i) {
    if (!results[i - 1].first.matches(tag_kind, tag_value)) continue;
    CallResult newest = std::move(results[i - 1].second);
    std::erase_if(results, [&](const auto& entry) { return entry.first.matches(tag_kind, tag_value); });
    return newest;
  }
  return std::nullopt;
}

void CobInstance::supersede_aims(std::uint16_t weapon) {
  const ThreadTag aim{.kind = ThreadTag::Aim, .value = weapon};
  for (Thread& thread : threads) {
    if (thread.tag == aim) thread.tag.kind = ThreadTag::SupersededAim;
  }
  std::erase_if(results, [&](const auto& entry) { return entry.first == aim; });
}

bool CobInstance::waiting_for_turn(std::uint16_t tag_kind, std::uint16_t tag_value) const {
  return std::any_of(threads.begin(), threads.end(), [&](const Thread& thread) {
    return !thread.dead && thread.tag.matches(tag_kind, tag_value) && std::holds_alternative<AwaitTurn>(thread.wait);
  });
}

CobInstance CobInstance::trial() const {
  CobInstance copy(program);
  copy.statics = statics;
  copy.pieces = pieces;
  return copy;
}

}  // namespace zarn_sim::cob
