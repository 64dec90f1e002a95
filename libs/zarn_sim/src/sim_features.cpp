#include <algorithm>
#include <cmath>
#include <limits>

#include "sim_internal.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

using events::SimEvent;

namespace {

std::int32_t clamp32(std::int64_t value) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

using detail::feature_health;
using detail::side;

}  // namespace

world::Cell footprint_cell(Fx x, Fx z, std::uint32_t fx, std::uint32_t fz) noexcept {
  // An arithmetic shift right by 4 divides by 16 toward minus infinity.
  const std::int64_t column = (x - Fx::from_int(std::int64_t{fx} * 8)).round() >> 4;
  const std::int64_t row = (z - Fx::from_int(std::int64_t{fz} * 8)).round() >> 4;
  return {clamp32(column), clamp32(row)};
}

std::optional<std::size_t> Sim::place_feature(std::string_view name, const FxVec3& position, std::int32_t heading) {
  if (!data) return std::nullopt;
  const std::optional<std::size_t> kind = data->feature_id(name);
  if (!kind || *kind >= data->features.size()) return std::nullopt;
  const zarn_data::feature::FeatureDef& def = data->features[*kind];
  const std::size_t index = features.size();
  const world::Cell cell = footprint_cell(position.x, position.z, def.footprint_x, def.footprint_z);
  if (def.blocking) {
    world.occupy(world::OccupantKind::Feature, static_cast<std::uint32_t>(index), cell.x, cell.z,
                 side(def.footprint_x), side(def.footprint_z));
  }
  Feature feature;
  feature.kind = *kind;
  feature.cell = cell;
  feature.position = {position.x, world.height_at(position.x, position.z), position.z};
  feature.health = feature_health(def.damage);
  feature.heading = heading;
  features.push_back(feature);
  feature_grid.add(index, features);
  events.emplace_back(SimEvent::FeatureAdded{std::nullopt, index});
  return index;
}

void Sim::take_off_map(std::size_t index) {
  if (index >= features.size()) return;
  Feature& feature = features[index];
  feature.present = false;
  if (data && feature.kind < data->features.size()) {
    const zarn_data::feature::FeatureDef& def = data->features[feature.kind];
    world.release(world::OccupantKind::Feature, static_cast<std::uint32_t>(index), feature.cell.x, feature.cell.z,
                  side(def.footprint_x), side(def.footprint_z));
  }
  events.emplace_back(SimEvent::FeatureRemoved{index, feature.position});
}

void Sim::remove_feature(std::size_t index) {
  if (index >= features.size() || !features[index].present) return;
  take_off_map(index);
  if (!data || features[index].kind >= data->features.size()) return;
  const std::string& reclaimed = data->features[features[index].kind].feature_reclamate;
  if (reclaimed.empty()) return;
  const std::optional<std::size_t> kind = data->feature_id(reclaimed);
  if (!kind || *kind >= data->features.size()) return;
  const zarn_data::feature::FeatureDef& def = data->features[*kind];
  const Feature& old = features[index];
  Feature feature;
  feature.kind = *kind;
  feature.cell = old.cell;
  feature.position = old.position;
  feature.health = feature_health(def.damage);
  feature.heading = old.heading;
  const std::size_t added = features.size();
  features.push_back(feature);
  feature_grid.add(added, features);
  events.emplace_back(SimEvent::FeatureAdded{std::nullopt, added});
  if (def.blocking && !detail::marks_metal(def)) {
    world.occupy(world::OccupantKind::Feature, static_cast<std::uint32_t>(added), feature.cell.x, feature.cell.z,
                 side(def.footprint_x), side(def.footprint_z));
  }
}

}  // namespace zarn_sim::sim
