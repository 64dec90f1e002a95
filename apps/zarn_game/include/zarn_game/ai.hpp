// The duty officer as the battle controller holds it: the automatic duties of the local player's
// constructors with their duty and status tables (the computer players are `zarn_ai::SkirmishAi`
// records). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::sim {
struct Sim;
}

namespace zarn_solvane::ai {

// A unit's duty status: a tag (0-8 idle reasons, 9 working, 10 getting away from enemies, ...) and
// its payload.
struct DutyStatus {
  std::uint64_t tag = 0;
  std::uint64_t payload = 0;
};

inline constexpr std::uint8_t kNoDuty = 4;

class DutyOfficer {
 public:
  explicit DutyOfficer(std::uint8_t player) : player_(player) {}
  std::uint8_t player() const { return player_; }

  // Duty 0 to 3 stores it; 4 removes the unit from every table.
  void set(zarn_sim::unit::UnitId unit, std::uint8_t duty) {
    if (duty >= kNoDuty) {
      duties_.erase(unit);
      statuses_.erase(unit);
      return;
    }
    duties_[unit] = duty;
  }

  // The unit's latest status as the officer's turn found it; only for units on duty.
  void report(zarn_sim::unit::UnitId unit, DutyStatus status) {
    if (duties_.contains(unit)) statuses_[unit] = status;
  }

  const std::map<zarn_sim::unit::UnitId, std::uint8_t>& duties() const { return duties_; }
  const std::map<zarn_sim::unit::UnitId, DutyStatus>& statuses() const { return statuses_; }

 private:
  std::uint8_t player_;
  std::map<zarn_sim::unit::UnitId, std::uint8_t> duties_;
  std::map<zarn_sim::unit::UnitId, DutyStatus> statuses_;
};

// Makes the duty officer of a player over the battle's simulation when the first duty is given;
// none while the battle has no way to run one.
using DutyMaker = std::function<std::optional<DutyOfficer>(const zarn_sim::sim::Sim& sim, std::uint8_t player)>;

}  // namespace zarn_solvane::ai
