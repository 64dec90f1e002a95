#include "zarn_game/record_mods.hpp"

#include <chrono>

#include "zarn_base/log.hpp"

namespace zarn_solvane::record_mods {
namespace {
constexpr std::string_view kTarget = "zarn_solvane::record_mods";
}

Digests digests(const Mods& mods) {
  const auto start = std::chrono::steady_clock::now();
  Digests out;
  out.reserve(mods.size());
  for (const auto& mod : mods) {
    auto each = zarn_vfs::mods::content_digests(mod);
    if (each) {
      out.push_back(*each);
    } else {
      zarn_base::log::logger(kTarget)->warn("mod {}: digests unknown: {}", mod.manifest.id, each.error().message());
      out.push_back({zarn_vfs::mods::kUnknownDigest, zarn_vfs::mods::kUnknownDigest});
    }
  }
  if (!mods.empty()) {
    const auto taken = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    zarn_base::log::logger(kTarget)->info("mods' digests in {:.0f} ms", taken);
  }
  return out;
}

InPlay::InPlay() : InPlay(Mods{}) {}

InPlay::InPlay(Mods mods, Compute compute) : state_(std::make_shared<State>()) {
  state_->mods = std::make_shared<const Mods>(std::move(mods));
  state_->compute = std::move(compute);
  if (!state_->mods->empty()) {
    state_->handle =
        crash::spawn("mod digests", [mods = state_->mods, compute = state_->compute] { return compute(*mods); });
  }
}

const Digests& InPlay::digests() const {
  State& state = *state_;
  return state.cell.get_or_make([&state] {
    std::optional<crash::Thread<Digests>> thread;
    {
      const std::lock_guard lock(state.handle_mutex);
      thread = std::move(state.handle);
      state.handle.reset();
      state.taken = thread.has_value();
    }
    if (thread) {
      if (auto result = thread->join()) {
        return std::move(*result);
      }
    }
    return state.compute(*state.mods);
  });
}

Paired InPlay::record() const {
  const auto& made = digests();
  const auto& mods = *state_->mods;
  Paired out;
  for (std::size_t i = 0; i < std::min(made.size(), mods.size()); ++i) {
    out.emplace_back(mods[i], made[i]);
  }
  return out;
}

std::pair<Mods, std::optional<Digests>> InPlay::known() const {
  State& state = *state_;
  if (const auto* made = state.cell.peek()) {
    return {*state.mods, *made};
  }
  {
    const std::lock_guard lock(state.handle_mutex);
    // Still running, or taken by a reader that waits for it now: answer without waiting.
    if ((state.handle && !state.handle->finished()) || (!state.handle && state.taken)) {
      return {*state.mods, std::nullopt};
    }
  }
  // The thread has ended (its result costs no wait) or there never was one.
  return {*state.mods, digests()};
}

}  // namespace zarn_solvane::record_mods
