// The battle controller's small list builders and tests: ground points, the farthest start point,
// numbers in a message text, expired timed entries, the record after a tick, piece placement,
// highlighted units and distinct player names. Pure functions: any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn_game/records.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit.hpp"

namespace zarn_solvane::game {

__extension__ using Square128 = unsigned __int128;

// (x, z) float pairs as fixed-point ground points (x, 0, z), each coordinate saturated; consumes the list.
std::vector<zarn_sim::fixed::FxVec3> ground_points(std::vector<std::pair<float, float>>&& points);

struct Farthest {
  zarn_sim::fixed::FxVec3 point;
  Square128 score = 0;  // the smallest squared horizontal distance to a reference, in raw units
};
// The candidate farthest from its nearest reference point (the later on ties); with no
// references every candidate scores the maximum and the last wins. None without candidates.
std::optional<Farthest> farthest_point(std::span<const zarn_sim::fixed::FxVec3> candidates,
                                       std::span<const zarn_sim::fixed::FxVec3> references);

// The space-separated pieces of a text that are decimal integers fitting 32 bits (an optional
// leading "+" or "-"), in order.
std::vector<std::int32_t> numbers_in(std::string_view text);

// Removes the entries whose remaining time (`entry.*time`) is not above 0, keeping the order.
template <class Entry>
void drop_expired(std::vector<Entry>& entries, float Entry::*time) {
  std::erase_if(entries, [&](const Entry& entry) { return !(entry.*time > 0.0F); });
}

// The recorded ticks strictly after `tick`, in order.
std::vector<records::RecordedTick> history_after(std::span<const records::RecordedTick> history, std::uint64_t tick);

// Appends root × piece for every piece matrix (column-major); an all-zero piece stays all zero.
void place_pieces(std::span<const std::array<float, 16>> pieces, const std::array<float, 16>& root,
                  std::vector<std::array<float, 16>>& out);

// The unit is in the highlighted set or is the extra unit.
bool highlighted(std::span<const zarn_sim::unit::UnitId> set, std::optional<zarn_sim::unit::UnitId> extra,
                 zarn_sim::unit::UnitId unit);

// Each name as it is when it occurs once; a repeated one as "{name} {n}" with n its position from 1.
std::vector<std::string> distinct_names(const std::vector<std::string>& names);

}  // namespace zarn_solvane::game
