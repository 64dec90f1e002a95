// Test helper: a small synthetic Kalmurra install that the game program's real start-up reads:
// kalmur1.hpi with the sides ARM and CORE (commander, builder, factory, tank and plant each, all
// sharing one hand-made 3DO model and one assembled unit script), weapons, a rock and a wreck, the
// side data, movement classes and the palette; kalmur2.hpi with a 64 x 64 map "Duel" (TNT and OTA,
// two start positions) and anims/cursors.gaf.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarn_solvane::testing {

// The unit names of the install, ARM's first.
inline const std::vector<std::string> kUnitNames = {"ARMCOM", "ARMCK",   "ARMLAB",   "ARMSTUMP", "ARMSOLAR",
                                                    "CORCOM", "CORCK",   "CORLAB",   "CORRAID",  "CORSOLAR"};
inline constexpr std::string_view kMapName = "Duel";

// Writes the install into `folder` (made when missing). Throws std::runtime_error on a write failure.
void write_install(const std::filesystem::path& folder);

}  // namespace zarn_solvane::testing
