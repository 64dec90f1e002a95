// The battle controller's small list builders and tests: ground points, the farthest start point,
// numbers in a message text, expired timed entries, the owners of the tick's removed units, the
// record after a tick, piece placement, the features the effects mark, the units and feature
// instances in view, highlighted units and distinct player names. Pure functions: any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn_game/records.hpp"
#include "zarn_sim/events.hpp"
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

// The owner carried by each unit-removed event of the tick, by unit; a later event of a unit wins.
std::map<zarn_sim::unit::UnitId, std::uint8_t> removed_owners(std::span<const zarn_sim::events::SimEvent> events);

// The recorded ticks strictly after `tick`, in order.
std::vector<records::RecordedTick> history_after(std::span<const records::RecordedTick> history, std::uint64_t tick);

// Appends root × piece for every piece matrix (column-major); an all-zero piece stays all zero.
void place_pieces(std::span<const std::array<float, 16>> pieces, const std::array<float, 16>& root,
                  std::vector<std::array<float, 16>>& out);

// The feature indices the records name (`record.feature`, optional), in order; records naming none
// are skipped.
template <class Record>
std::vector<std::size_t> marked_features(std::span<const Record> records) {
  std::vector<std::size_t> out;
  for (const Record& record : records) {
    if (record.feature) out.push_back(*record.feature);
  }
  return out;
}

// The view's rectangle on the ground, in world units.
struct GroundRect {
  float min_x = 0.0F;
  float min_z = 0.0F;
  float max_x = 0.0F;
  float max_z = 0.0F;
};

// A unit as the scene holds it for drawing.
struct SceneUnit {
  zarn_sim::unit::UnitId unit;
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
  float radius = 0.0F;
};

// The units whose (x, z) lie within the rectangle widened by radius + 1.5 × max(y − reference, 0)
// + 32, each paired with its draw index; units without one are left out. Pointers into `units`.
std::vector<std::pair<const SceneUnit*, std::size_t>> units_in_view(
    std::span<const SceneUnit> units, const GroundRect& view, float reference_height,
    const std::map<zarn_sim::unit::UnitId, std::size_t>& draw_index);

// A feature model to draw: where it stands, its size and its placement.
struct FeatureInstance {
  std::size_t feature = 0;
  std::array<float, 3> position{};
  float size = 0.0F;
  std::uint32_t model = 0;
  std::array<float, 16> matrix{};
  friend bool operator==(const FeatureInstance&, const FeatureInstance&) = default;
};

// The instances whose position lies within the rectangle widened by their size + 60, in order.
std::vector<FeatureInstance> features_in_view(std::span<const FeatureInstance> instances, const GroundRect& view);

// The unit is in the highlighted set or is the extra unit.
bool highlighted(std::span<const zarn_sim::unit::UnitId> set, std::optional<zarn_sim::unit::UnitId> extra,
                 zarn_sim::unit::UnitId unit);

// Each name as it is when it occurs once; a repeated one as "{name} {n}" with n its position from 1.
std::vector<std::string> distinct_names(const std::vector<std::string>& names);

}  // namespace zarn_solvane::game
