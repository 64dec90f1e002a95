// Which units a weapon can aim at, from its definition alone: shared by the weapon-type compile
// and the unit-type compile's check of bad-target sets.
#pragma once

#include "zarn_data/weapon.hpp"

namespace zarn_sim::defs {

// The weapon's projectiles fly straight toward the target or turn toward it.
bool is_guided(const zarn_data::weapon::WeaponDef& def);
// A torpedo: runs only under water.
bool is_underwater_only(const zarn_data::weapon::WeaponDef& def);
bool hits_air(const zarn_data::weapon::WeaponDef& def);
bool hits_surface(const zarn_data::weapon::WeaponDef& def);

}  // namespace zarn_sim::defs
