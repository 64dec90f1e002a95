// The map's features and fog as the battle controller holds them: the drawn features (with the
// times new ones appeared) and the fog-of-war view handed to the renderer. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace zarn_solvane::features {

struct FeatureView {
  // Feature index to the battle time (seconds) at which it appeared.
  std::map<std::size_t, float> appeared;
};

}  // namespace zarn_solvane::features

namespace zarn_solvane::minimap {

// What the viewer sees of the map, one byte per cell (0 never seen, 1 seen before, 2 in sight).
struct FogView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> cells;
};

}  // namespace zarn_solvane::minimap
