// Teleporting of units and enhancements: the number pairs of "TeleportEnergy" and "TeleportTime"
// and the rule that makes a teleport record. Used by the unit and enhancement readers. Any thread.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "zarn_formats/tdf.hpp"

namespace zarn_data::teleport {

// A fixed amount and, when not 0, how the amount grows with the distance travelled.
using Pair = std::pair<double, double>;

// What teleporting costs: the energy and the time, each a pair.
struct Teleport {
  Pair energy{0.0, 0.0};
  Pair time{1.0, 0.0};

  friend bool operator==(const Teleport&, const Teleport&) = default;
};

// The two numbers of the key's value (split at blanks, tabs and commas): a missing, unreadable,
// infinite or negative number gives 0, further parts are ignored. Nothing when the key is absent.
std::optional<Pair> pair(const zarn_formats::tdf::TdfSection& section, std::string_view key);

// The teleport of a unit's or an enhancement's section: present only when "CanTeleport" is on;
// "TeleportEnergy" defaults to (0, 0) and "TeleportTime" to (1, 0).
std::optional<Teleport> of(const zarn_formats::tdf::TdfSection& section);

}  // namespace zarn_data::teleport
