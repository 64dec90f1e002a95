// What the AI derives from each unit type, one `UnitInfo` per type in type order. Plain values.
#pragma once

namespace zarn_ai::info {

// The AI's record of one unit type; its fields come with unit classification.
struct UnitInfo {
  friend bool operator==(const UnitInfo&, const UnitInfo&) = default;
};

}  // namespace zarn_ai::info
