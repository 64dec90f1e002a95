// The lockstep network session as the battle controller holds it: the pace, the waiting list and
// this peer's role. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarn_solvane::net {

struct Session {
  std::uint32_t speed_hundredths = 100;
  bool paused = false;
  std::optional<std::string> paused_by;
  // 3: the host.
  std::uint8_t role = 0;
  std::vector<std::string> waiting_for;
};

}  // namespace zarn_solvane::net
