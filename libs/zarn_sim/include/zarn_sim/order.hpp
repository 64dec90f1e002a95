// Unit orders and what they aim at, as commands carry them and unit order queues keep them. Plain
// values (slots, indices, fixed-point numbers) compared field by field; their binary form is the
// one of network messages and battle records. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "zarn_sim/binary.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::unit {

namespace targets {

struct Projectile {
  std::uint32_t id = 0;
  friend bool operator==(const Projectile&, const Projectile&) = default;
  ZARN_BINARY_FIELDS(id)
};
struct Unit {
  UnitId unit;
  friend bool operator==(const Unit&, const Unit&) = default;
  ZARN_BINARY_FIELDS(unit)
};
struct Ground {
  fixed::FxVec3 pos;
  friend bool operator==(const Ground&, const Ground&) = default;
  ZARN_BINARY_FIELDS(pos)
};

}  // namespace targets

// What an attack aims at: a projectile (interceptors), a unit or a point on the ground.
struct Target : std::variant<targets::Projectile, targets::Unit, targets::Ground> {
  using Variant = std::variant<targets::Projectile, targets::Unit, targets::Ground>;
  using Variant::Variant;
  using Projectile = targets::Projectile;
  using Unit = targets::Unit;
  using Ground = targets::Ground;

  friend bool operator==(const Target&, const Target&) = default;
};

namespace orders {

struct Move {
  fixed::FxVec3 pos;
  friend bool operator==(const Move&, const Move&) = default;
  ZARN_BINARY_FIELDS(pos)
};
struct Attack {
  Target target;
  friend bool operator==(const Attack&, const Attack&) = default;
  ZARN_BINARY_FIELDS(target)
};
struct Fight {
  fixed::FxVec3 pos;
  friend bool operator==(const Fight&, const Fight&) = default;
  ZARN_BINARY_FIELDS(pos)
};
struct Reclaim {
  std::uint64_t feature = 0;  // feature index
  friend bool operator==(const Reclaim&, const Reclaim&) = default;
  ZARN_BINARY_FIELDS(feature)
};
struct Resurrect {
  std::uint64_t feature = 0;  // feature index
  friend bool operator==(const Resurrect&, const Resurrect&) = default;
  ZARN_BINARY_FIELDS(feature)
};
struct ReclaimUnit {
  UnitId unit;
  friend bool operator==(const ReclaimUnit&, const ReclaimUnit&) = default;
  ZARN_BINARY_FIELDS(unit)
};
struct ManualFire {
  Target target;
  friend bool operator==(const ManualFire&, const ManualFire&) = default;
  ZARN_BINARY_FIELDS(target)
};
struct Build {
  std::uint64_t type_id = 0;
  fixed::FxVec3 pos;
  friend bool operator==(const Build&, const Build&) = default;
  ZARN_BINARY_FIELDS(type_id, pos)
};
struct Repair {
  UnitId unit;
  friend bool operator==(const Repair&, const Repair&) = default;
  ZARN_BINARY_FIELDS(unit)
};
struct Patrol {
  fixed::FxVec3 pos;
  friend bool operator==(const Patrol&, const Patrol&) = default;
  ZARN_BINARY_FIELDS(pos)
};
struct Guard {
  UnitId unit;
  friend bool operator==(const Guard&, const Guard&) = default;
  ZARN_BINARY_FIELDS(unit)
};
struct Capture {
  UnitId unit;
  friend bool operator==(const Capture&, const Capture&) = default;
  ZARN_BINARY_FIELDS(unit)
};
struct Wait {
  std::uint32_t ticks = 0;
  friend bool operator==(const Wait&, const Wait&) = default;
  ZARN_BINARY_FIELDS(ticks)
};
struct WaitAttacked {
  std::optional<UnitId> unit;
  friend bool operator==(const WaitAttacked&, const WaitAttacked&) = default;
  ZARN_BINARY_FIELDS(unit)
};
struct AttackType {
  std::uint64_t type_id = 0;
  friend bool operator==(const AttackType&, const AttackType&) = default;
  ZARN_BINARY_FIELDS(type_id)
};
// Two plain bytes here (not optional, unlike the `SetStates` command).
struct SetStates {
  std::uint8_t fire = 0;
  std::uint8_t movement = 0;
  friend bool operator==(const SetStates&, const SetStates&) = default;
  ZARN_BINARY_FIELDS(fire, movement)
};
struct Load {
  UnitId unit;
  friend bool operator==(const Load&, const Load&) = default;
  ZARN_BINARY_FIELDS(unit)
};
struct Unload {
  fixed::FxVec3 pos;
  friend bool operator==(const Unload&, const Unload&) = default;
  ZARN_BINARY_FIELDS(pos)
};
struct Stop {
  friend bool operator==(const Stop&, const Stop&) = default;
  ZARN_BINARY_FIELDS()
};
struct Upgrade {
  std::uint64_t type_id = 0;
  friend bool operator==(const Upgrade&, const Upgrade&) = default;
  ZARN_BINARY_FIELDS(type_id)
};
struct Enhance {
  std::uint16_t index = 0;
  bool remove = false;
  friend bool operator==(const Enhance&, const Enhance&) = default;
  ZARN_BINARY_FIELDS(index, remove)
};
struct RemoteView {
  fixed::FxVec3 pos;
  friend bool operator==(const RemoteView&, const RemoteView&) = default;
  ZARN_BINARY_FIELDS(pos)
};
struct Teleport {
  fixed::FxVec3 pos;
  friend bool operator==(const Teleport&, const Teleport&) = default;
  ZARN_BINARY_FIELDS(pos)
};

using OrderVariant =
    std::variant<Move, Attack, Fight, Reclaim, Resurrect, ReclaimUnit, ManualFire, Build, Repair, Patrol, Guard,
                 Capture, Wait, WaitAttacked, AttackType, SetStates, Load, Unload, Stop, Upgrade, Enhance, RemoteView,
                 Teleport>;

}  // namespace orders

// One order of a unit, 23 variants in this order (the index is the binary tag). Two orders are
// equal when they are the same variant with equal payloads, targets included; `DropOrder` and the
// computer players find queued orders by it.
struct Order : orders::OrderVariant {
  using Variant = orders::OrderVariant;
  using Variant::Variant;
  using Move = orders::Move;
  using Attack = orders::Attack;
  using Fight = orders::Fight;
  using Reclaim = orders::Reclaim;
  using Resurrect = orders::Resurrect;
  using ReclaimUnit = orders::ReclaimUnit;
  using ManualFire = orders::ManualFire;
  using Build = orders::Build;
  using Repair = orders::Repair;
  using Patrol = orders::Patrol;
  using Guard = orders::Guard;
  using Capture = orders::Capture;
  using Wait = orders::Wait;
  using WaitAttacked = orders::WaitAttacked;
  using AttackType = orders::AttackType;
  using SetStates = orders::SetStates;
  using Load = orders::Load;
  using Unload = orders::Unload;
  using Stop = orders::Stop;
  using Upgrade = orders::Upgrade;
  using Enhance = orders::Enhance;
  using RemoteView = orders::RemoteView;
  using Teleport = orders::Teleport;

  friend bool operator==(const Order&, const Order&) = default;
};

// A player's standing offer of resources to team-mates; a new player shares both, keeping nothing
// back beyond what storage holds.
struct Sharing {
  bool share_metal = true;
  bool share_energy = true;
  std::optional<fixed::Fx> keep_metal;   // absent: share only what storage cannot hold
  std::optional<fixed::Fx> keep_energy;  // present: share what lies above this amount
  friend bool operator==(const Sharing&, const Sharing&) = default;
  ZARN_BINARY_FIELDS(share_metal, share_energy, keep_metal, keep_energy)
};

}  // namespace zarn_sim::unit
