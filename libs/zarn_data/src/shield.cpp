#include "zarn_data/shield.hpp"

#include <array>
#include <cmath>

#include "zarn_data/read.hpp"

namespace zarn_data::shield {

std::optional<ShieldDef> ShieldDef::of(const zarn_formats::tdf::TdfSection& section) {
  ShieldDef shield;
  const std::array<std::pair<std::string_view, double*>, 7> fields = {{
      {"shieldhealth", &shield.health},
      {"shieldregen", &shield.regen},
      {"shieldregendelay", &shield.regen_delay},
      {"shieldrechargetime", &shield.recharge_time},
      {"ShieldRadius", &shield.radius},
      {"ShieldHeight", &shield.height},
      {"ShieldEnergyUse", &shield.energy_use},
  }};
  bool any_key = false;
  for (const auto& [key, field] : fields) {
    any_key = any_key || section.get(key).has_value();
    const auto value = read::number(section, key);
    if (value && std::isfinite(*value)) {
      *field = std::max(*value, 0.0);
    }
  }
  if (!any_key) {
    return std::nullopt;
  }
  return shield;
}

}  // namespace zarn_data::shield
