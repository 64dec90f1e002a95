// Missions and scenarios as the battle controller holds them: the campaign mission, the running
// scenario with its timed messages, and the briefing's coloured lines. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn_solvane::missions {

struct Mission {
  std::string name;
  std::string briefing;
};

// A scenario message shown at its time.
struct TimedMessage {
  float at_seconds = 0.0F;
  std::string sender;
  std::string text;
};

struct ScenarioRun {
  std::string id;
  std::vector<TimedMessage> messages;
  std::size_t next_message = 0;
};

enum class BriefColor : std::uint8_t { Plain, Goal, Warning };

}  // namespace zarn_solvane::missions
