#include "zarn_data/drones.hpp"

#include <cmath>

#include "zarn_base/log.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data::drones {
namespace {

constexpr std::string_view kLogTarget = "zarn_data::drones";

// A number kept only when it reads, is finite and is at least 0.
std::optional<double> non_negative(const zarn_formats::tdf::TdfSection& section, std::string_view key) {
  const auto value = read::number(section, key);
  if (!value || !std::isfinite(*value) || *value < 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<DroneDef> DroneDef::from_tdf(const zarn_formats::tdf::TdfSection& section) {
  auto unit = read::optional_upper_text(section, "unit");
  if (!unit) {
    return std::nullopt;
  }
  DroneDef drone;
  drone.unit = std::move(*unit);
  drone.count = read::count<std::uint32_t>(section, "Count", 1, 0, kMaxDroneCount);
  drone.rebuild_time = non_negative(section, "rebuildtime");
  drone.rebuild_cost_metal = non_negative(section, "rebuildcostmetal");
  drone.rebuild_cost_energy = non_negative(section, "rebuildcostenergy");
  drone.piece = read::text(section, "piece");
  drone.leash = non_negative(section, "leash");
  return drone;
}

std::vector<DroneDef> DroneDef::of(const zarn_formats::tdf::TdfSection& section) {
  const auto* drones = read::child(section, "drones");
  if (drones == nullptr) {
    return {};
  }
  std::vector<DroneDef> kinds;
  if (auto direct = from_tdf(*drones)) {
    kinds.push_back(std::move(*direct));
  }
  for (const auto& kind_section : drones->sections) {
    if (auto kind = from_tdf(kind_section)) {
      kinds.push_back(std::move(*kind));
    }
  }
  if (kinds.size() > kMaxDroneKinds) {
    const auto logger = zarn_base::log::logger(kLogTarget);
    if (logger->should_log(spdlog::level::warn)) {
      logger->warn("{}: more than {} kinds of drones; the rest are left out", read::unit_label(section),
                   kMaxDroneKinds);
    }
    kinds.resize(kMaxDroneKinds);
  }
  std::erase_if(kinds, [](const DroneDef& kind) { return kind.count == 0; });
  return kinds;
}

}  // namespace zarn_data::drones
