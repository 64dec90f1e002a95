// The battle's scene as the battle controller holds it: unit poses for the renderer and the player
// the scene is drawn for. The posing of units from their scripts builds on it. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn_game/picking.hpp"

namespace zarn_solvane::scene {

// The piece matrices of one model in one pose, column-major 4 x 4 each.
struct Pose {
  std::vector<std::array<float, 16>> pieces;
};

struct Scene {
  // The player the scene is drawn for.
  std::uint8_t viewer = 0;
  // One pose per unit slot (empty where none was made yet).
  std::vector<Pose> poses;
  // Each drawn unit's positions before and after the latest tick, by slot (none where not drawn).
  std::vector<std::optional<game::picking::DrawnState>> drawn;
};

}  // namespace zarn_solvane::scene
