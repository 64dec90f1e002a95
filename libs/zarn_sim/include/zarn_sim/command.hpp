// `Command`: the only way a player (a person, the computer, the network on a peer's behalf, a record
// being played) changes a running battle. Commands travel unchanged between peers and are kept in
// battle records, both in the binary form of binary.hpp, so a command holds only slots, indices and
// fixed-point numbers. Plain values, copied deeply: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "zarn_sim/binary.hpp"
#include "zarn_sim/cheats.hpp"
#include "zarn_sim/direct_input.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/formation.hpp"
#include "zarn_sim/order.hpp"
#include "zarn_sim/signal.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::sim {

// Fire states: 0 hold fire, 1 return fire, 2 fire at will. Movement states: 0 hold position,
// 1 maneuver, 2 roam. Unit lists keep the order the issuer chose and hold at most
// `binary::kMaxListItems` ids when read.
namespace commands {

using fixed::Fx;
using fixed::FxVec3;
using unit::UnitId;

struct Order {
  std::uint8_t player = 0;
  std::vector<UnitId> units;
  unit::Order order;
  bool queue = false;  // true: append to each unit's queue; false: replace it
  friend bool operator==(const Order&, const Order&) = default;
  ZARN_BINARY_FIELDS(player, units, order, queue)
};
struct Produce {
  std::uint8_t player = 0;
  UnitId factory;
  std::uint64_t type_id = 0;
  std::int32_t count = 0;  // negative: take that many of the type out of the queue
  friend bool operator==(const Produce&, const Produce&) = default;
  ZARN_BINARY_FIELDS(player, factory, type_id, count)
};
struct SetRally {
  std::uint8_t player = 0;
  UnitId factory;
  FxVec3 pos;
  friend bool operator==(const SetRally&, const SetRally&) = default;
  ZARN_BINARY_FIELDS(player, factory, pos)
};
struct SetActive {
  std::uint8_t player = 0;
  std::vector<UnitId> units;
  bool on = false;
  friend bool operator==(const SetActive&, const SetActive&) = default;
  ZARN_BINARY_FIELDS(player, units, on)
};
struct SetCloak {
  std::uint8_t player = 0;
  std::vector<UnitId> units;
  bool on = false;
  friend bool operator==(const SetCloak&, const SetCloak&) = default;
  ZARN_BINARY_FIELDS(player, units, on)
};
// Absent states are left as they are.
struct SetStates {
  std::uint8_t player = 0;
  std::vector<UnitId> units;
  std::optional<std::uint8_t> fire;
  std::optional<std::uint8_t> movement;
  friend bool operator==(const SetStates&, const SetStates&) = default;
  ZARN_BINARY_FIELDS(player, units, fire, movement)
};
struct SelfDestruct {
  std::uint8_t player = 0;
  std::vector<UnitId> units;
  friend bool operator==(const SelfDestruct&, const SelfDestruct&) = default;
  ZARN_BINARY_FIELDS(player, units)
};
struct SetRepeat {
  std::uint8_t player = 0;
  std::vector<UnitId> factories;
  bool on = false;
  friend bool operator==(const SetRepeat&, const SetRepeat&) = default;
  ZARN_BINARY_FIELDS(player, factories, on)
};
struct Share {
  std::uint8_t player = 0;
  std::uint8_t to = 0;
  Fx metal;
  Fx energy;
  friend bool operator==(const Share&, const Share&) = default;
  ZARN_BINARY_FIELDS(player, to, metal, energy)
};
struct GiveUnits {
  std::uint8_t player = 0;
  std::vector<UnitId> units;
  std::uint8_t to = 0;
  friend bool operator==(const GiveUnits&, const GiveUnits&) = default;
  ZARN_BINARY_FIELDS(player, units, to)
};
struct HandOver {
  std::uint8_t player = 0;
  friend bool operator==(const HandOver&, const HandOver&) = default;
  ZARN_BINARY_FIELDS(player)
};
struct Resign {
  std::uint8_t player = 0;
  friend bool operator==(const Resign&, const Resign&) = default;
  ZARN_BINARY_FIELDS(player)
};
struct QueueFront {
  std::uint8_t player = 0;
  UnitId factory;
  std::uint32_t index = 0;  // 0 is the front
  friend bool operator==(const QueueFront&, const QueueFront&) = default;
  ZARN_BINARY_FIELDS(player, factory, index)
};
struct Cheat {
  std::uint8_t player = 0;
  cheats::Cheat cheat;
  friend bool operator==(const Cheat&, const Cheat&) = default;
  ZARN_BINARY_FIELDS(player, cheat)
};
struct SetSharing {
  std::uint8_t player = 0;
  unit::Sharing sharing;
  friend bool operator==(const SetSharing&, const SetSharing&) = default;
  ZARN_BINARY_FIELDS(player, sharing)
};
struct Formation {
  std::uint8_t player = 0;
  std::vector<UnitId> units;
  unit::Order order;
  bool queue = false;
  formation::Shape shape;
  friend bool operator==(const Formation&, const Formation&) = default;
  ZARN_BINARY_FIELDS(player, units, order, queue, shape)
};
struct Signal {
  std::uint8_t player = 0;
  signal::SignalKind kind = signal::SignalKind::Ping;
  FxVec3 at;
  friend bool operator==(const Signal&, const Signal&) = default;
  ZARN_BINARY_FIELDS(player, kind, at)
};
// With `pos` it edits the unit's order queue; without, the factory's production queue.
struct EditQueue {
  std::uint8_t player = 0;
  UnitId unit;
  std::uint32_t index = 0;
  std::uint64_t type_id = 0;
  std::optional<FxVec3> pos;
  bool to_front = false;  // move the found entry to the front instead of only taking it out
  friend bool operator==(const EditQueue&, const EditQueue&) = default;
  ZARN_BINARY_FIELDS(player, unit, index, type_id, pos, to_front)
};
struct SetShootAll {
  std::uint8_t player = 0;
  bool on = false;
  friend bool operator==(const SetShootAll&, const SetShootAll&) = default;
  ZARN_BINARY_FIELDS(player, on)
};
struct DropOrder {
  std::uint8_t player = 0;
  UnitId unit;
  std::uint32_t index = 0;
  unit::Order order;
  friend bool operator==(const DropOrder&, const DropOrder&) = default;
  ZARN_BINARY_FIELDS(player, unit, index, order)
};
// No input ends direct control. The input is written and read in the thread's layout
// (direct_input.hpp), the one field of the binary form that depends on it.
struct DirectControl {
  std::uint8_t player = 0;
  UnitId unit;
  std::optional<unit::DirectInput> input;
  friend bool operator==(const DirectControl&, const DirectControl&) = default;
};
void write(binary::Encoder& encoder, const DirectControl& command);
void read(binary::Decoder& decoder, DirectControl& command);

struct SetToggle {
  std::uint8_t player = 0;
  std::vector<UnitId> units;
  bool on = false;
  friend bool operator==(const SetToggle&, const SetToggle&) = default;
  ZARN_BINARY_FIELDS(player, units, on)
};

using CommandVariant =
    std::variant<Order, Produce, SetRally, SetActive, SetCloak, SetStates, SelfDestruct, SetRepeat, Share, GiveUnits,
                 HandOver, Resign, QueueFront, Cheat, SetSharing, Formation, Signal, EditQueue, SetShootAll, DropOrder,
                 DirectControl, SetToggle>;

}  // namespace commands

// 22 variants in this order (the index is the binary tag); every one starts with the issuing
// player's slot.
struct Command : commands::CommandVariant {
  using Variant = commands::CommandVariant;
  using Variant::Variant;
  using Order = commands::Order;
  using Produce = commands::Produce;
  using SetRally = commands::SetRally;
  using SetActive = commands::SetActive;
  using SetCloak = commands::SetCloak;
  using SetStates = commands::SetStates;
  using SelfDestruct = commands::SelfDestruct;
  using SetRepeat = commands::SetRepeat;
  using Share = commands::Share;
  using GiveUnits = commands::GiveUnits;
  using HandOver = commands::HandOver;
  using Resign = commands::Resign;
  using QueueFront = commands::QueueFront;
  using Cheat = commands::Cheat;
  using SetSharing = commands::SetSharing;
  using Formation = commands::Formation;
  using Signal = commands::Signal;
  using EditQueue = commands::EditQueue;
  using SetShootAll = commands::SetShootAll;
  using DropOrder = commands::DropOrder;
  using DirectControl = commands::DirectControl;
  using SetToggle = commands::SetToggle;

  // The slot of the player who issued the command.
  std::uint8_t player() const noexcept {
    return std::visit([](const auto& command) { return command.player; }, static_cast<const Variant&>(*this));
  }

  friend bool operator==(const Command&, const Command&) = default;
};

// The binary form: the u32 tag, then the variant's fields in order. Reading refuses a tag of 22 or
// more with "variant index 0 <= i < 22".
void write(binary::Encoder& encoder, const Command& command);
void read(binary::Decoder& decoder, Command& command);

}  // namespace zarn_sim::sim
