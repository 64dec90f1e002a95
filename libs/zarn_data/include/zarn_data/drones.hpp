// The kinds of drones a carrier unit (or an enhancement) keeps, from its "drones" sub-section.
// Warnings go to the target "zarn_data::drones". Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::drones {

inline constexpr std::size_t kMaxDroneKinds = 16;
inline constexpr std::uint32_t kMaxDroneCount = 64;

struct DroneDef {
  std::string unit;                                // "unit": trimmed, upper case
  std::uint32_t count = 1;                         // "Count": 0..64
  std::optional<double> rebuild_time;              // present when finite and at least 0
  std::optional<double> rebuild_cost_metal;
  std::optional<double> rebuild_cost_energy;
  std::string piece;                               // a piece of the carrier's model, as written
  std::optional<double> leash;

  // The drone kinds of a unit's or enhancement's section, at most 16, those with count 0 dropped.
  static std::vector<DroneDef> of(const zarn_formats::tdf::TdfSection& section);
  // One kind; none when "unit" is absent or blank.
  static std::optional<DroneDef> from_tdf(const zarn_formats::tdf::TdfSection& section);

  friend bool operator==(const DroneDef&, const DroneDef&) = default;
};

}  // namespace zarn_data::drones
