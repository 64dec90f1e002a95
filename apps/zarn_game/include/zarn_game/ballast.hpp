// Graphics-memory ballast for testing the shortage paths on cards with plenty of memory: a fixed
// amount held for the whole run (ZARN_GPU_BALLAST_MB=N) or all the card gives less N MiB during one
// load (ZARN_GPU_BALLAST_MB=fill[:N]), taken at most once per run. Window creation, the memory gate
// of heavy transitions and the loading workers take it; the main thread gives the fill kind back.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn_game/env.hpp"
#include "zarn_render/handles.hpp"
#include "zarn_render/memory_guard.hpp"

namespace zarn_solvane::app {

struct BallastRequest {
  enum class Kind { Fixed, Fill };
  Kind kind = Kind::Fixed;
  // MiB held (fixed) or given back (fill).
  std::uint64_t mib = 0;
  friend bool operator==(const BallastRequest&, const BallastRequest&) = default;
};

// The fill ballast's give-back when its amount is missing or does not read.
inline constexpr std::uint64_t kDefaultFillGiveBackMib = 128;
// All the card will give, up to 64 GiB.
inline constexpr std::uint64_t kFillTakeMib = 65536;

// The request of ZARN_GPU_BALLAST_MB's value (none when unset): "fill" with any ":" after it and an
// optional amount, or a plain amount; an amount is digits with at most one leading "+".
std::optional<BallastRequest> ballast_wanted(std::optional<std::string_view> value);
std::optional<BallastRequest> ballast_wanted(const env::Env& env);

// How many of the last-taken buffers (sizes in MiB, in taking order) a fill ballast releases to give
// back `give_back` MiB: from the end until the released sum reaches it or none is left.
std::size_t fill_releases(std::span<const std::uint64_t> sizes_mib, std::uint64_t give_back);

// The process-wide holder of the ballast.
struct Ballast {
  std::optional<zarn_render::gpu::GuardDevice> device;
  std::vector<zarn_render::gpu::Buffer> buffers;
  bool fill = false;
};
extern std::mutex BALLAST_LOCK;
extern Ballast BALLAST;

namespace hold_ballast_state {
// Set by the first call that gets past its checks; never cleared.
extern std::atomic<bool> TAKEN;
}  // namespace hold_ballast_state

// May take the ballast on the device: `forced` skips the ZARN_GPU_BALLAST_START check; `fill` tells a
// loading worker (fill kind) from the other callers (fixed kind). Logs what it holds. Any thread.
void hold_ballast(const zarn_render::gpu::Instance& instance, const zarn_render::gpu::Device& device,
                  const zarn_render::gpu::Queue& queue, bool forced, bool fill, const env::Env& env);

// Gives a held fill ballast back once its load's result arrived. Main thread.
void give_back_fill_ballast();

}  // namespace zarn_solvane::app
