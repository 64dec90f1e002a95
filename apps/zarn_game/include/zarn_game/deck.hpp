// The radial command menu as the battle controller holds it while it is open.
#pragma once

#include <cstdint>
#include <optional>

namespace zarn_solvane::deck {

struct Radial {
  float centre_x = 0.0F;  // window pixels
  float centre_y = 0.0F;
  std::optional<std::uint8_t> highlighted;  // the highlighted slice
  std::uint8_t page = 0;
};

}  // namespace zarn_solvane::deck
