#include "zarn_data/toggle.hpp"

#include "zarn_base/log.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data::toggle {
namespace {

constexpr std::string_view kLogTarget = "zarn_data::toggle";
// A slot written this way (any case) holds no weapon while the toggle is on.
constexpr std::string_view kNoWeapon = "NONE";

}  // namespace

std::optional<ToggleDef> ToggleDef::of_unit(const zarn_formats::tdf::TdfSection& section) {
  const auto* toggle_section = read::child(section, "toggle");
  if (toggle_section == nullptr) {
    return std::nullopt;
  }
  ToggleDef toggle;
  bool changes_a_slot = false;
  for (int slot = 1; slot <= kToggleSlots; ++slot) {
    if (!toggle_section->get(read::slot_key("Weapon", slot))) {
      continue;
    }
    std::string weapon = read::upper_text(*toggle_section, read::slot_key("Weapon", slot));
    if (weapon == kNoWeapon) {
      weapon.clear();
    }
    toggle.weapons[static_cast<std::size_t>(slot - 1)] = std::move(weapon);
    changes_a_slot = true;
  }
  if (!changes_a_slot) {
    const auto logger = zarn_base::log::logger(kLogTarget);
    if (logger->should_log(spdlog::level::warn)) {
      logger->warn("{}: its [TOGGLE] changes no weapon slot; left out", read::unit_label(section));
    }
    return std::nullopt;
  }
  if (auto name = read::optional_text(*toggle_section, "Name")) {
    toggle.name = std::move(*name);
  }
  toggle.description = read::text(*toggle_section, "Description");
  return toggle;
}

}  // namespace zarn_data::toggle
