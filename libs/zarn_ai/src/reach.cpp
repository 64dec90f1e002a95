// Whether the AI's units can get to places: the memo of unit reaches and the builders' reach.
#include <algorithm>

#include "zarn_ai/checked.hpp"
#include "zarn_ai/lib.hpp"

namespace zarn_ai {

namespace {

constexpr std::size_t kMemoEntries = 65536;

}  // namespace

bool SkirmishAi::unit_reaches(const Sim& sim, const zarn_sim::unit::Unit& unit, const FxVec3& target) const {
  const auto& key = checked(info, unit.type_index, "unit info").move_key;
  if (!key) return true;
  const std::uint32_t region = map::region_at(sim, *key, unit.position);
  if (region == 0) return false;
  const auto centre = map::centre_square(*key, target);
  const ReachKey memo_key{key->footprint_x, key->footprint_z, key->max_slope, key->max_depth, key->min_depth,
                          key->hover,       region,           centre.x,       centre.z};
  if (const auto found = reach_memo.find(memo_key); found != reach_memo.end()) return found->second;
  const bool answer = sim.world.region_within(*key, region, centre, 6);
  if (reach_memo.size() >= kMemoEntries) reach_memo.clear();
  reach_memo.emplace(memo_key, answer);
  return answer;
}

bool SkirmishAi::builder_reaches(const Sim& sim, const zarn_sim::unit::Unit& builder, const FxVec3& site,
                                 std::uint64_t type) const {
  const auto& key = checked(info, builder.type_index, "unit info").move_key;
  if (!key) return true;
  const std::uint32_t region = map::region_at(sim, *key, builder.position);
  if (region == 0) return false;
  const auto& built = checked(sim.unit_types->types, type, "unit type");
  const auto& builder_type = checked(sim.unit_types->types, builder.type_index, "unit type");
  const std::int64_t distance = std::max<std::int64_t>(builder_type.build_range.raw() >> 16, 0);
  const std::int64_t reach =
      (std::int64_t{std::max(built.footprint[0], built.footprint[1])} + 1) / 2 + distance / 16 + 1;
  return sim.world.region_within(*key, region, map::centre_square(*key, site),
                                 static_cast<std::int32_t>(std::min<std::int64_t>(reach, 0x7fffffff)));
}

}  // namespace zarn_ai
