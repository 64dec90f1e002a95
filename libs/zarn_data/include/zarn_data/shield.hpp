// The shield a unit or an installed enhancement carries. Read by the unit and enhancement readers;
// the simulation decides how it takes damage. Any thread.
#pragma once

#include <optional>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::shield {

struct ShieldDef {
  double health = 0;          // "shieldhealth": hit points
  double regen = 0;           // "shieldregen": hit points regained a second
  double regen_delay = 1;     // "shieldregendelay"
  double recharge_time = 10;  // "shieldrechargetime": seconds until a collapsed shield is back
  double radius = 0;          // "ShieldRadius"
  double height = 0;          // "ShieldHeight"
  double energy_use = 0;      // "ShieldEnergyUse": energy used a second

  // The shield of a section: none unless at least one of the seven keys is present. An absent,
  // unreadable or infinite value gives the default, a negative one 0.
  static std::optional<ShieldDef> of(const zarn_formats::tdf::TdfSection& section);

  friend bool operator==(const ShieldDef&, const ShieldDef&) = default;
};

}  // namespace zarn_data::shield
