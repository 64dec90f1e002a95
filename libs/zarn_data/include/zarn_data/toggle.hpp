// Unit toggles: a second set of weapons a player switches on and off, from the unit's "toggle"
// child section. Warnings go to the target "zarn_data::toggle". Any thread.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::toggle {

inline constexpr int kToggleSlots = 8;

struct ToggleDef {
  std::string name = "Weapons";  // "Name", trimmed
  std::string description;       // "Description", trimmed
  // Per weapon slot while the toggle is on: none keeps the slot's weapon, an empty text leaves the
  // slot without a weapon, any other text is the upper-case name of the weapon it holds.
  std::array<std::optional<std::string>, kToggleSlots> weapons;

  // The toggle of a unit's section: none without a "toggle" child or when it changes no slot.
  static std::optional<ToggleDef> of_unit(const zarn_formats::tdf::TdfSection& section);

  friend bool operator==(const ToggleDef&, const ToggleDef&) = default;
};

}  // namespace zarn_data::toggle
