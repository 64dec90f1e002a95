// A constructor's unit of work (`Task`), the turn's construction plan (`Plan`) and the turn's five
// economy flags (`Ledger`). Plain values, dropped at the end of the turn (tasks are copied by value).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zarn_ai/info.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_ai {

namespace tasks {

using zarn_sim::fixed::FxVec3;
using zarn_sim::unit::UnitId;

struct Build {
  std::uint64_t type = 0;
  FxVec3 site;
  friend bool operator==(const Build&, const Build&) = default;
};
// Reclaim the feature that blocks the site, then build there.
struct ReclaimBuild {
  std::uint64_t feature = 0;
  std::uint64_t type = 0;
  FxVec3 site;
  friend bool operator==(const ReclaimBuild&, const ReclaimBuild&) = default;
};
struct Repair {
  UnitId target;
  friend bool operator==(const Repair&, const Repair&) = default;
};
struct Guard {
  UnitId target;
  friend bool operator==(const Guard&, const Guard&) = default;
};
struct Move {
  FxVec3 point;
  friend bool operator==(const Move&, const Move&) = default;
};
// Replace the extractor on a deposit by a better type.
struct Upgrade {
  std::uint64_t deposit = 0;
  UnitId structure;
  std::uint64_t type = 0;
  friend bool operator==(const Upgrade&, const Upgrade&) = default;
};
struct Reclaim {
  std::uint64_t feature = 0;
  friend bool operator==(const Reclaim&, const Reclaim&) = default;
};

}  // namespace tasks

// One constructor's work; seven variants in this order.
struct Task : std::variant<tasks::Build, tasks::ReclaimBuild, tasks::Repair, tasks::Guard, tasks::Move, tasks::Upgrade,
                           tasks::Reclaim> {
  using Variant = std::variant<tasks::Build, tasks::ReclaimBuild, tasks::Repair, tasks::Guard, tasks::Move,
                               tasks::Upgrade, tasks::Reclaim>;
  using Variant::Variant;
  using Build = tasks::Build;
  using ReclaimBuild = tasks::ReclaimBuild;
  using Repair = tasks::Repair;
  using Guard = tasks::Guard;
  using Move = tasks::Move;
  using Upgrade = tasks::Upgrade;
  using Reclaim = tasks::Reclaim;

  friend bool operator==(const Task&, const Task&) = default;
};

// The variant's name and its fields in parentheses, comma separated: "Build(4, (100, 0, 200))",
// "Repair(UnitId(3, 1))".
std::string debug_text(const Task& task);

// A claimed building site and its clearance radius (whole units as `Fx`).
struct ClaimedSite {
  zarn_sim::fixed::FxVec3 site;
  zarn_sim::fixed::Fx radius;
  friend bool operator==(const ClaimedSite&, const ClaimedSite&) = default;
};

// A job of the duty officer's constructor: reclaim a feature, or repair a unit.
struct DutyJob {
  zarn_sim::unit::UnitId constructor;
  std::variant<std::uint64_t, zarn_sim::unit::UnitId> job;  // feature index (Reclaim) or target (Repair)
  friend bool operator==(const DutyJob&, const DutyJob&) = default;
};

// The turn's construction plan: what is queued, ordered and claimed so far this turn.
struct Plan {
  std::vector<ClaimedSite> claimed_sites;
  std::vector<DutyJob> duty_jobs;
  std::vector<zarn_sim::unit::UnitId> helped_targets;
  std::vector<zarn_sim::fixed::FxVec3> aa_sites;
  std::array<std::uint64_t, info::kRoles> ordered_by_role{};
  std::uint64_t ordered_strategic_silos = 0;
  std::uint64_t ordered_tactical_silos = 0;
  std::uint64_t ordered_missile_covers = 0;
  std::uint64_t ordered_shields = 0;
  bool tech_factory_mark = false;
  bool big_project_mark = false;
  bool experimental_mark = false;
  std::uint8_t next_tier_floor = 0;
  std::vector<zarn_sim::unit::UnitId> commanded_builders;

  std::uint64_t ordered(info::Role role) const noexcept { return ordered_by_role[static_cast<std::size_t>(role)]; }
  friend bool operator==(const Plan&, const Plan&) = default;
};

// The turn's economy flags.
struct Ledger {
  bool wants_energy = false;
  bool energy_stalled = false;
  bool energy_overflowing = false;
  bool metal_short = false;
  bool energy_plenty = false;
  friend bool operator==(const Ledger&, const Ledger&) = default;
};

}  // namespace zarn_ai
