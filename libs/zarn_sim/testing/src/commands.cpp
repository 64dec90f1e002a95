#include "zarn_sim/testing/commands.hpp"

#include <cstdint>
#include <limits>
#include <utility>

namespace zarn_sim::testing {

namespace {

using fixed::Fx;
using fixed::FxVec3;
using sim::Command;
using unit::Order;
using unit::Target;
using unit::UnitId;

FxVec3 point(std::int64_t x, std::int64_t y, std::int64_t z) {
  return {Fx::from_int(x), Fx::from_int(y), Fx::from_int(z)};
}

// Each order with its own size in the binary form.
std::vector<std::pair<std::string, std::pair<Order, std::size_t>>> sample_orders() {
  const UnitId unit{.slot = 12, .generation = 0xFFFFFFFF};
  const FxVec3 pos{Fx::from_raw(-1), Fx::from_raw(std::numeric_limits<std::int64_t>::max()), Fx::from_int(-300)};
  return {
      {"Move", {Order::Move{pos}, 28}},
      {"AttackProjectile", {Order::Attack{Target::Projectile{77}}, 12}},
      {"AttackUnit", {Order::Attack{Target::Unit{unit}}, 16}},
      {"AttackGround", {Order::Attack{Target::Ground{pos}}, 32}},
      {"Fight", {Order::Fight{point(1, 2, 3)}, 28}},
      {"Reclaim", {Order::Reclaim{5}, 12}},
      {"Resurrect", {Order::Resurrect{std::numeric_limits<std::uint64_t>::max()}, 12}},
      {"ReclaimUnit", {Order::ReclaimUnit{unit}, 12}},
      {"ManualFireGround", {Order::ManualFire{Target::Ground{point(4, 0, 4)}}, 32}},
      {"ManualFireUnit", {Order::ManualFire{Target::Unit{unit}}, 16}},
      {"Build", {Order::Build{.type_id = 41, .pos = point(100, 20, 200)}, 36}},
      {"Repair", {Order::Repair{unit}, 12}},
      {"Patrol", {Order::Patrol{point(-5, 0, 5)}, 28}},
      {"Guard", {Order::Guard{unit}, 12}},
      {"Capture", {Order::Capture{unit}, 12}},
      {"Wait", {Order::Wait{0xFFFFFFFF}, 8}},
      {"WaitAttackedNone", {Order::WaitAttacked{}, 5}},
      {"WaitAttackedUnit", {Order::WaitAttacked{unit}, 13}},
      {"AttackType", {Order::AttackType{9}, 12}},
      {"SetStates", {Order::SetStates{.fire = 2, .movement = 7}, 6}},
      {"Load", {Order::Load{unit}, 12}},
      {"Unload", {Order::Unload{point(8, 8, 8)}, 28}},
      {"Stop", {Order::Stop{}, 4}},
      {"Upgrade", {Order::Upgrade{3}, 12}},
      {"Enhance", {Order::Enhance{.index = 0xBEEF, .remove = true}, 7}},
      {"RemoteView", {Order::RemoteView{point(0, 0, 0)}, 28}},
      {"Teleport", {Order::Teleport{point(9, 9, 9)}, 28}},
  };
}

}  // namespace

std::vector<SampleCommand> sample_commands() {
  const std::vector<UnitId> two{{1, 1}, {0x01020304, 0x05060708}};
  const std::vector<UnitId> three{{1, 1}, {2, 0}, {3, 9}};
  const UnitId factory{.slot = 300, .generation = 2};
  std::vector<SampleCommand> out;
  auto add = [&out](std::string name, Command command, std::size_t size) {
    out.push_back({.name = std::move(name), .command = std::move(command), .size = size, .older_size = size});
  };

  for (const auto& [name, order] : sample_orders()) {
    add("Order" + name, Command::Order{.player = 3, .units = two, .order = order.first, .queue = true},
        14 + 8 * two.size() + order.second);
  }
  add("OrderNoUnits", Command::Order{.player = 0, .units = {}, .order = Order::Stop{}, .queue = false}, 18);
  add("Produce", Command::Produce{.player = 1, .factory = factory, .type_id = 17, .count = -5}, 25);
  add("ProduceExtremes",
      Command::Produce{.player = 255,
                       .factory = factory,
                       .type_id = std::numeric_limits<std::uint64_t>::max(),
                       .count = std::numeric_limits<std::int32_t>::min()},
      25);
  add("SetRally", Command::SetRally{.player = 2, .factory = factory, .pos = point(64, 0, -64)}, 37);
  add("SetActive", Command::SetActive{.player = 1, .units = three, .on = true}, 14 + 24);
  add("SetCloakEmpty", Command::SetCloak{.player = 1, .units = {}, .on = false}, 14);
  add("SetStatesNeither", Command::SetStates{.player = 1, .units = {{4, 4}}}, 15 + 8);
  add("SetStatesFire", Command::SetStates{.player = 1, .units = {{4, 4}}, .fire = 0}, 16 + 8);
  add("SetStatesBoth", Command::SetStates{.player = 1, .units = {{4, 4}}, .fire = 2, .movement = 1}, 17 + 8);
  add("SelfDestruct", Command::SelfDestruct{.player = 5, .units = two}, 13 + 16);
  add("SetRepeat", Command::SetRepeat{.player = 5, .factories = {factory}, .on = true}, 14 + 8);
  add("Share", Command::Share{.player = 0, .to = 1, .metal = Fx::from_int(250), .energy = Fx::from_raw(-65536)}, 22);
  add("GiveUnits", Command::GiveUnits{.player = 0, .units = two, .to = 3}, 14 + 16);
  add("HandOver", Command::HandOver{.player = 7}, 5);
  add("Resign", Command::Resign{.player = 9}, 5);
  add("QueueFront", Command::QueueFront{.player = 2, .factory = factory, .index = 4}, 17);

  using cheats::Cheat;
  const std::vector<std::pair<std::string, std::pair<Cheat, std::size_t>>> cheats = {
      {"FillStorage", {Cheat::FillStorage{}, 4}},
      {"WeaponDamageHalf", {Cheat::WeaponDamage{-1}, 5}},
      {"WeaponDamageDouble", {Cheat::WeaponDamage{1}, 5}},
      {"GodMode", {Cheat::GodMode{true}, 5}},
      {"InstantBuild", {Cheat::InstantBuild{false}, 5}},
      {"UnlimitedResources", {Cheat::UnlimitedResources{true}, 5}},
      {"Spawn", {Cheat::Spawn{.type_id = 12, .owner = 3, .pos = point(1, 2, 3), .count = 100}, 39}},
      {"Destroy", {Cheat::Destroy{two}, 12 + 16}},
      {"Heal", {Cheat::Heal{{factory}}, 12 + 8}},
      {"PromoteNone", {Cheat::Promote{}, 12}},
      {"UnlockAll", {Cheat::UnlockAll{}, 4}},
      {"Surrender", {Cheat::Surrender{}, 4}},
  };
  for (const auto& [name, cheat] : cheats) {
    add("Cheat" + name, Command::Cheat{.player = 1, .cheat = cheat.first}, 5 + cheat.second);
  }

  add("SetSharingDefault", Command::SetSharing{.player = 1, .sharing = {}}, 9);
  add("SetSharingKeepMetal",
      Command::SetSharing{.player = 1, .sharing = {.share_metal = false, .keep_metal = Fx::from_int(500)}}, 17);
  add("SetSharingKeepBoth",
      Command::SetSharing{
          .player = 1,
          .sharing = {.share_energy = false, .keep_metal = Fx::from_int(1), .keep_energy = Fx::from_raw(-7)}},
      25);

  using formation::Shape;
  const Order move = Order::Move{point(10, 0, 10)};
  add("FormationRows", Command::Formation{.player = 2, .units = two, .order = move, .shape = Shape::Rows{}},
      14 + 16 + 28 + 5);
  add("FormationRowsFacing",
      Command::Formation{.player = 2, .units = two, .order = move, .queue = true, .shape = Shape::Rows{16384}},
      14 + 16 + 28 + 9);
  add("FormationKept", Command::Formation{.player = 2, .units = two, .order = move, .shape = Shape::Kept{}},
      14 + 16 + 28 + 4);
  add("FormationSpots",
      Command::Formation{.player = 2,
                         .units = three,
                         .order = Order::Fight{point(1, 1, 1)},
                         .shape = Shape::Spots{{point(1, 0, 1), point(2, 0, 2), point(-3, 0, -3)}}},
      14 + 24 + 28 + 12 + 72);

  add("SignalNeedEnergy",
      Command::Signal{.player = 4, .kind = signal::SignalKind::NeedEnergy, .at = point(16, 0, 32)}, 33);
  add("SignalPing", Command::Signal{.player = 4, .kind = signal::SignalKind::Ping, .at = point(0, 0, 0)}, 33);
  add("EditQueueFactory",
      Command::EditQueue{.player = 1, .unit = factory, .index = 2, .type_id = 5, .pos = {}, .to_front = true}, 27);
  add("EditQueueBuilder",
      Command::EditQueue{.player = 1, .unit = factory, .index = 0, .type_id = 5, .pos = point(48, 0, 16)}, 51);
  add("SetShootAll", Command::SetShootAll{.player = 2, .on = true}, 6);
  add("DropOrderStop", Command::DropOrder{.player = 1, .unit = factory, .index = 3, .order = Order::Stop{}}, 21);
  add("DropOrderBuild",
      Command::DropOrder{.player = 1, .unit = factory, .index = 0, .order = Order::Build{7, point(1, 0, 1)}}, 53);
  add("DirectControlEnd", Command::DirectControl{.player = 1, .unit = {7, 3}, .input = std::nullopt}, 14);
  out.push_back({.name = "DirectControlForward",
                 .command = Command::DirectControl{.player = 1,
                                                   .unit = {7, 3},
                                                   .input = unit::DirectInput{.throttle = 100,
                                                                              .steer = 1,
                                                                              .look = 16384,
                                                                              .pitch = -16384,
                                                                              .fire = false}},
                 .size = 26,
                 .older_size = 25});
  out.push_back({.name = "DirectControlBackFiring",
                 .command = Command::DirectControl{.player = 0,
                                                   .unit = {0, 0},
                                                   .input = unit::DirectInput{.throttle = -100,
                                                                              .steer = -1,
                                                                              .look = -32768,
                                                                              .pitch = 16384,
                                                                              .fire = true}},
                 .size = 26,
                 .older_size = 25});
  add("SetToggle", Command::SetToggle{.player = 6, .units = {factory}, .on = true}, 22);
  return out;
}

}  // namespace zarn_sim::testing
