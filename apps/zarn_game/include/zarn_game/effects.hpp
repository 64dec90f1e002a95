// The battle's visual effects as the battle controller holds them: the viewer that decides what is
// seen, and the wind and weather they are drawn with. Main thread only.
#pragma once

#include <cstdint>

namespace zarn_solvane::effects {

struct Effects {
  std::uint8_t viewer = 0;
  float wind_heading = 0.0F;  // radians
  float rain = 0.0F;          // 0..1
  std::uint8_t weather = 0;
};

}  // namespace zarn_solvane::effects
