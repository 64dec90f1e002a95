// The cheats a `Cheat` command carries (filling storage, damage, god mode, spawning, destroying,
// healing, promoting, unlocking, surrendering). Plain values: any thread.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "zarn_sim/binary.hpp"
#include "zarn_sim/fixed.hpp"
#include "zarn_sim/unit_id.hpp"

namespace zarn_sim::cheats {

namespace kinds {

struct FillStorage {
  friend bool operator==(const FillStorage&, const FillStorage&) = default;
  ZARN_BINARY_FIELDS()
};
// Below 0 half damage, 0 normal, above 0 double damage.
struct WeaponDamage {
  std::int8_t level = 0;
  friend bool operator==(const WeaponDamage&, const WeaponDamage&) = default;
  ZARN_BINARY_FIELDS(level)
};
struct GodMode {
  bool on = false;
  friend bool operator==(const GodMode&, const GodMode&) = default;
  ZARN_BINARY_FIELDS(on)
};
struct InstantBuild {
  bool on = false;
  friend bool operator==(const InstantBuild&, const InstantBuild&) = default;
  ZARN_BINARY_FIELDS(on)
};
struct UnlimitedResources {
  bool on = false;
  friend bool operator==(const UnlimitedResources&, const UnlimitedResources&) = default;
  ZARN_BINARY_FIELDS(on)
};
struct Spawn {
  std::uint64_t type_id = 0;
  std::uint8_t owner = 0;
  fixed::FxVec3 pos;
  std::uint16_t count = 0;
  friend bool operator==(const Spawn&, const Spawn&) = default;
  ZARN_BINARY_FIELDS(type_id, owner, pos, count)
};
// The unit lists hold at most `binary::kMaxListItems` ids when read.
struct Destroy {
  std::vector<unit::UnitId> units;
  friend bool operator==(const Destroy&, const Destroy&) = default;
  ZARN_BINARY_FIELDS(units)
};
struct Heal {
  std::vector<unit::UnitId> units;
  friend bool operator==(const Heal&, const Heal&) = default;
  ZARN_BINARY_FIELDS(units)
};
struct Promote {
  std::vector<unit::UnitId> units;
  friend bool operator==(const Promote&, const Promote&) = default;
  ZARN_BINARY_FIELDS(units)
};
struct UnlockAll {
  friend bool operator==(const UnlockAll&, const UnlockAll&) = default;
  ZARN_BINARY_FIELDS()
};
struct Surrender {
  friend bool operator==(const Surrender&, const Surrender&) = default;
  ZARN_BINARY_FIELDS()
};

using CheatVariant = std::variant<FillStorage, WeaponDamage, GodMode, InstantBuild, UnlimitedResources, Spawn,
                                  Destroy, Heal, Promote, UnlockAll, Surrender>;

}  // namespace kinds

// 11 variants in this order (the index is the binary tag).
struct Cheat : kinds::CheatVariant {
  using Variant = kinds::CheatVariant;
  using Variant::Variant;
  using FillStorage = kinds::FillStorage;
  using WeaponDamage = kinds::WeaponDamage;
  using GodMode = kinds::GodMode;
  using InstantBuild = kinds::InstantBuild;
  using UnlimitedResources = kinds::UnlimitedResources;
  using Spawn = kinds::Spawn;
  using Destroy = kinds::Destroy;
  using Heal = kinds::Heal;
  using Promote = kinds::Promote;
  using UnlockAll = kinds::UnlockAll;
  using Surrender = kinds::Surrender;

  friend bool operator==(const Cheat&, const Cheat&) = default;
};

}  // namespace zarn_sim::cheats
