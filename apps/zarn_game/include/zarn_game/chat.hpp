// Chat as the battle controller holds it: the lines on screen and in the log, the computer rivals'
// chatter and the music wishes of chat commands. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarn_solvane::chat {

struct ChatLine {
  std::string sender;
  std::string text;
  std::uint8_t player = 0;
  bool allies_only = false;
  float life = 0.0F;  // seconds left on screen
  friend bool operator==(const ChatLine&, const ChatLine&) = default;
};

// The computer rivals' chatter: which rivals may speak and when they last did.
struct Chatter {
  std::vector<std::uint8_t> rivals;
  float last_spoke = 0.0F;  // battle seconds
};

// A music wish from a chat command: a track name, or none to skip to the next.
struct MusicRequest {
  std::string track;
};

}  // namespace zarn_solvane::chat
