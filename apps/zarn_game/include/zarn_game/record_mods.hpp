// The mods in play of a run and their content digests, which saved games, replays and lobbies
// record. `InPlay` computes the digests on its own thread "mod digests" from start-up on; the
// first request takes that thread's result (waiting when needed), or computes them itself when the
// thread failed or never started.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "zarn_game/crash.hpp"
#include "zarn_game/once.hpp"
#include "zarn_vfs/mods.hpp"

namespace zarn_solvane::record_mods {

using Mods = std::vector<zarn_vfs::mods::ModInfo>;
using Digests = std::vector<zarn_vfs::mods::ContentDigests>;
using Paired = std::vector<std::pair<zarn_vfs::mods::ModInfo, zarn_vfs::mods::ContentDigests>>;

// Two digests per mod in the list's order (unknown digests, with a warning, for a mod that cannot
// be read); logs "mods' digests in {} ms" under "zarn_solvane::record_mods" for a non-empty list.
Digests digests(const Mods& mods);

class InPlay {
 public:
  using Compute = std::function<Digests(const Mods&)>;

  // No mods, no thread.
  InPlay();
  // Keeps the list and, when it is not empty, starts the thread "mod digests" running `compute`.
  explicit InPlay(Mods mods, Compute compute = record_mods::digests);

  const Mods& mods() const { return *state_->mods; }

  // The mods paired with their digests, as many pairs as the shorter list; may wait for the thread.
  Paired record() const;
  // The digests; may wait for the thread.
  const Digests& digests() const;
  // The mods with their digests when those are made or the thread has finished; else, at once,
  // the mods without digests.
  std::pair<Mods, std::optional<Digests>> known() const;

 private:
  struct State {
    std::shared_ptr<const Mods> mods;
    Compute compute;
    once::Lazy<Digests> cell;
    std::mutex handle_mutex;
    std::optional<crash::Thread<Digests>> handle;
    bool taken = false;  // a reader took the handle out
  };
  std::shared_ptr<State> state_;
};

}  // namespace zarn_solvane::record_mods
