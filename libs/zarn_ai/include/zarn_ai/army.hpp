// The AI's army and its air strikes. The army's turn (`SkirmishAi::run_army`) is declared with the
// record. Plain values.
#pragma once

namespace zarn_ai::army {

// An air strike under way; its fields come with the air strikes.
struct AirStrike {
  friend bool operator==(const AirStrike&, const AirStrike&) = default;
};

}  // namespace zarn_ai::army
