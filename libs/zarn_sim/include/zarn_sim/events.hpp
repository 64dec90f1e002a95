// Events of a battle for the presentation side (sounds, effects, notices, counters, highlights):
// tagged records that the simulation appends to its `events` list in the order things happen and
// that the owner of the simulation takes after every step. An event carries ids and copies of the
// values the presentation needs, never references into the state, so consumers may keep it.
// Plain values: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "zarn_sim/fixed.hpp"
#include "zarn_sim/signal.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::events {

using fixed::Fx;
using fixed::FxVec3;
using unit::UnitId;

// Why a unit cannot do what it was told; `CannotComply` carries one of these texts.
namespace reasons {
inline constexpr std::string_view kCeasefireNearBase = "too near an enemy base in the ceasefire";
inline constexpr std::string_view kCannotSeeFar = "it cannot see from afar";
inline constexpr std::string_view kCannotCarry = "cannot carry that";
inline constexpr std::string_view kOutOfReach = "out of reach";
inline constexpr std::string_view kSiteBlocked = "build site blocked";
inline constexpr std::string_view kSiteUnreachable = "can't reach the build site";
inline constexpr std::string_view kNoRoomToUnload = "no room to unload";
inline constexpr std::string_view kNoCeasefireCaptures = "no captures in the ceasefire";
inline constexpr std::string_view kUnreachable = "unreachable";
inline constexpr std::string_view kNeedsEnhancement = "needs another enhancement first";
inline constexpr std::string_view kNoBuildPower = "it has no build power";
inline constexpr std::string_view kCannotUpgrade = "cannot upgrade into that";
inline constexpr std::string_view kNoRoomToUpgrade = "no room to upgrade into that";
inline constexpr std::string_view kCannotTeleport = "it cannot teleport";
inline constexpr std::string_view kNowhereToLand = "nowhere to land there";
}  // namespace reasons

namespace kinds {

struct UnitCreated {
  UnitId unit;
  std::uint64_t type_index = 0;
  friend bool operator==(const UnitCreated&, const UnitCreated&) = default;
};
struct UnitCompleted {
  UnitId unit;
  std::uint64_t type_index = 0;
  friend bool operator==(const UnitCompleted&, const UnitCompleted&) = default;
};
struct UnitRemoved {
  std::uint8_t owner = 0;
  std::uint8_t quiet = 0;     // it left without death effects
  std::uint8_t complete = 0;  // its build progress was at least 1.0
  std::uint32_t cause = 0;    // its death record
  std::uint32_t killer_slot = 0;
  std::uint32_t killer_generation = 0;
  UnitId unit;
  std::uint64_t type_index = 0;
  FxVec3 position;
  friend bool operator==(const UnitRemoved&, const UnitRemoved&) = default;
};
struct Effect {
  std::int32_t kind = 0;  // as the unit script passed it
  UnitId unit;
  FxVec3 point;
  friend bool operator==(const Effect&, const Effect&) = default;
};
struct PieceExplosion {
  std::uint32_t heading = 0;  // the unit's, a 16-bit angle
  std::int32_t flags = 0;     // as the script passed them
  UnitId unit;
  std::uint64_t type_index = 0;
  std::uint64_t piece = 0;  // model piece
  FxVec3 point;             // the piece's world position
  friend bool operator==(const PieceExplosion&, const PieceExplosion&) = default;
};
struct WorkStarted {
  UnitId worker;
  UnitId target;
  friend bool operator==(const WorkStarted&, const WorkStarted&) = default;
};
struct CannotComply {
  UnitId unit;
  std::string_view reason;  // one of `reasons`
  friend bool operator==(const CannotComply&, const CannotComply&) = default;
};
struct WeaponFired {
  std::uint8_t burst_start = 0;
  UnitId shooter;
  std::uint64_t weapon = 0;
  FxVec3 launch;
  FxVec3 aim;
  friend bool operator==(const WeaponFired&, const WeaponFired&) = default;
};
struct Blast {
  std::uint8_t impact = 0;   // the impact's water flag
  std::uint8_t shooter = 0;  // attributed to a shooter
  std::uint8_t owner = 0;
  std::uint64_t weapon = 0;
  FxVec3 point;
  Fx fraction;                              // of the tick, 0 ... 1.0
  std::optional<std::uint64_t> type_index;  // the dying unit's, for a death explosion
  friend bool operator==(const Blast&, const Blast&) = default;
};
struct PlainDeath {
  std::uint8_t large = 0;  // footprint width x depth above 8
  UnitId unit;
  FxVec3 position;
  std::uint64_t type_index = 0;
  friend bool operator==(const PlainDeath&, const PlainDeath&) = default;
};
struct FeatureAdded {
  std::optional<UnitId> wreck_of;
  std::uint64_t feature = 0;
  friend bool operator==(const FeatureAdded&, const FeatureAdded&) = default;
};
struct FeatureRemoved {
  std::uint64_t feature = 0;
  FxVec3 position;
  friend bool operator==(const FeatureRemoved&, const FeatureRemoved&) = default;
};
struct FeatureIgnited {
  std::uint64_t feature = 0;
  FxVec3 position;
  friend bool operator==(const FeatureIgnited&, const FeatureIgnited&) = default;
};
struct FeatureWorkStarted {
  UnitId worker;
  std::uint64_t feature = 0;
  friend bool operator==(const FeatureWorkStarted&, const FeatureWorkStarted&) = default;
};
struct UnitLoaded {
  UnitId transport;
  UnitId passenger;
  friend bool operator==(const UnitLoaded&, const UnitLoaded&) = default;
};
struct UnitUnloaded {
  UnitId transport;
  UnitId passenger;
  friend bool operator==(const UnitUnloaded&, const UnitUnloaded&) = default;
};
struct Interception {
  std::uint8_t interceptor_owner = 0;
  std::uint8_t target_owner = 0;
  FxVec3 point;
  friend bool operator==(const Interception&, const Interception&) = default;
};
struct UnitCaptured {
  std::uint8_t previous_owner = 0;
  std::uint8_t new_owner = 0;
  UnitId unit;
  friend bool operator==(const UnitCaptured&, const UnitCaptured&) = default;
};
struct UnitsGiven {
  std::uint8_t giver = 0;
  std::uint8_t receiver = 0;
  std::uint32_t count = 0;
  friend bool operator==(const UnitsGiven&, const UnitsGiven&) = default;
};
struct ResourcesSent {
  std::uint8_t giver = 0;
  std::uint8_t receiver = 0;
  Fx metal;
  Fx energy;
  friend bool operator==(const ResourcesSent&, const ResourcesSent&) = default;
};
struct CloakChanged {
  std::uint8_t cloaked = 0;
  UnitId unit;
  friend bool operator==(const CloakChanged&, const CloakChanged&) = default;
};
struct UnderAttack {
  std::uint8_t player = 0;
  UnitId unit;
  FxVec3 point;
  friend bool operator==(const UnderAttack&, const UnderAttack&) = default;
};
struct MissionEnded {
  std::uint8_t won = 0;
  friend bool operator==(const MissionEnded&, const MissionEnded&) = default;
};
struct PlayerDefeated {
  std::uint8_t player = 0;
  friend bool operator==(const PlayerDefeated&, const PlayerDefeated&) = default;
};
struct WaveArrived {
  std::uint8_t player = 0;
  std::uint32_t count = 0;
  FxVec3 point;
  friend bool operator==(const WaveArrived&, const WaveArrived&) = default;
};
struct Signal {
  std::uint8_t player = 0;
  signal::SignalKind kind = signal::SignalKind::Ping;
  FxVec3 point;  // y is 0
  friend bool operator==(const Signal&, const Signal&) = default;
};
struct UnitUpgraded {
  UnitId old_unit;
  UnitId new_unit;
  std::uint64_t type_index = 0;
  friend bool operator==(const UnitUpgraded&, const UnitUpgraded&) = default;
};
struct EnhancementChanged {
  std::uint8_t on = 0;
  std::uint16_t enhancement = 0;
  UnitId unit;
  friend bool operator==(const EnhancementChanged&, const EnhancementChanged&) = default;
};
struct Toggled {
  std::uint8_t on = 0;
  UnitId unit;
  friend bool operator==(const Toggled&, const Toggled&) = default;
};
struct Sound {
  std::int32_t sound = 0;  // into the unit's script program's sound list
  UnitId unit;
  friend bool operator==(const Sound&, const Sound&) = default;
};
struct ShieldHit {
  UnitId unit;
  FxVec3 point;
  Fx absorbed;
  friend bool operator==(const ShieldHit&, const ShieldHit&) = default;
};
struct Shield {
  std::uint8_t up = 0;
  std::uint8_t collapsed = 0;  // 1 only when a hit drained it
  UnitId unit;
  friend bool operator==(const Shield&, const Shield&) = default;
};
struct Teleported {
  UnitId unit;
  FxVec3 from;
  FxVec3 to;
  friend bool operator==(const Teleported&, const Teleported&) = default;
};

using EventVariant =
    std::variant<UnitCreated, UnitCompleted, UnitRemoved, Effect, PieceExplosion, WorkStarted, CannotComply,
                 WeaponFired, Blast, PlainDeath, FeatureAdded, FeatureRemoved, FeatureIgnited, FeatureWorkStarted,
                 UnitLoaded, UnitUnloaded, Interception, UnitCaptured, UnitsGiven, ResourcesSent, CloakChanged,
                 UnderAttack, MissionEnded, PlayerDefeated, WaveArrived, Signal, UnitUpgraded, EnhancementChanged,
                 Toggled, Sound, ShieldHit, Shield, Teleported>;

}  // namespace kinds

// One event, 33 kinds in this order (the index is the kind's number).
struct SimEvent : kinds::EventVariant {
  using Variant = kinds::EventVariant;
  using Variant::Variant;
  using UnitCreated = kinds::UnitCreated;
  using UnitCompleted = kinds::UnitCompleted;
  using UnitRemoved = kinds::UnitRemoved;
  using Effect = kinds::Effect;
  using PieceExplosion = kinds::PieceExplosion;
  using WorkStarted = kinds::WorkStarted;
  using CannotComply = kinds::CannotComply;
  using WeaponFired = kinds::WeaponFired;
  using Blast = kinds::Blast;
  using PlainDeath = kinds::PlainDeath;
  using FeatureAdded = kinds::FeatureAdded;
  using FeatureRemoved = kinds::FeatureRemoved;
  using FeatureIgnited = kinds::FeatureIgnited;
  using FeatureWorkStarted = kinds::FeatureWorkStarted;
  using UnitLoaded = kinds::UnitLoaded;
  using UnitUnloaded = kinds::UnitUnloaded;
  using Interception = kinds::Interception;
  using UnitCaptured = kinds::UnitCaptured;
  using UnitsGiven = kinds::UnitsGiven;
  using ResourcesSent = kinds::ResourcesSent;
  using CloakChanged = kinds::CloakChanged;
  using UnderAttack = kinds::UnderAttack;
  using MissionEnded = kinds::MissionEnded;
  using PlayerDefeated = kinds::PlayerDefeated;
  using WaveArrived = kinds::WaveArrived;
  using Signal = kinds::Signal;
  using UnitUpgraded = kinds::UnitUpgraded;
  using EnhancementChanged = kinds::EnhancementChanged;
  using Toggled = kinds::Toggled;
  using Sound = kinds::Sound;
  using ShieldHit = kinds::ShieldHit;
  using Shield = kinds::Shield;
  using Teleported = kinds::Teleported;

  // The kind's number, 0 ... 32.
  std::uint32_t kind() const noexcept { return static_cast<std::uint32_t>(index()); }

  friend bool operator==(const SimEvent&, const SimEvent&) = default;
};

inline constexpr std::uint32_t kEventKinds = 33;
static_assert(std::variant_size_v<kinds::EventVariant> == kEventKinds);

}  // namespace zarn_sim::events
