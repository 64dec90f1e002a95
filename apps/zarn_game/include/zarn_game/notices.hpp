// On-screen battle notices: confirmations, plain messages and alarms, each also recorded in the
// battle's history. Every part of the battle posts through `post_on` (usually by way of
// `Game::message`, `done` and `trouble`); the HUD draws the list. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn_game/history.hpp"

namespace zarn_solvane::game {

using history::Place;

enum NoticeKind : std::uint8_t { kPlain = 0, kGoodNews = 1, kAlarm = 2 };

inline constexpr std::size_t kMaxNotices = 6;

struct Notice {
  std::string text;  // already translated
  std::optional<Place> place;
  float life = 0.0F;  // seconds left on screen
  std::uint8_t kind = kPlain;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// Records the notice in the history, then shows it: a notice of the same text already shown takes
// the longer life (and the new place, when one is given) instead; otherwise, with the list full,
// the oldest notice that is not an alarm (or, with only alarms, the oldest) makes room, and the new
// notice is appended.
void post_on(std::vector<Notice>& notices, history::History& history, std::uint64_t tick, std::string text,
             std::uint8_t kind, std::optional<Place> place, std::uint8_t tone, float life);

}  // namespace zarn_solvane::game
