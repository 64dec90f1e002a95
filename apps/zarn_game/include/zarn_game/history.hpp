// The battle's notice history: every notice of the battle, newest last, with a revision number that
// rises with each record so the history window knows when to lay itself out again. The battle
// controller records each notice it posts; the history window lists them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>

#include "zarn_sim/unit_id.hpp"

namespace zarn_solvane::history {

// A point of the battle's world, in world units.
struct WorldPoint {
  float x = 0.0F;
  float y = 0.0F;
  float z = 0.0F;
  friend bool operator==(const WorldPoint&, const WorldPoint&) = default;
};

// Where something happened: a place on the map, or a unit (followed while it lives).
using Place = std::variant<WorldPoint, zarn_sim::unit::UnitId>;

inline constexpr std::size_t kMaxEntries = 200;
inline constexpr std::size_t kMaxTextCharacters = 1024;
// A repeat of the newest entry's text within this many ticks counts on that entry.
inline constexpr std::uint64_t kRepeatTicks = 60;

struct Entry {
  std::uint64_t tick = 0;
  std::string text;
  std::uint8_t kind = 0;
  std::optional<Place> place;
  std::uint8_t tone = 0;
  std::uint32_t count = 1;
  friend bool operator==(const Entry&, const Entry&) = default;
};

class History {
 public:
  // Raises the revision; keeps at most 1024 characters of the text. A repeat of the newest entry's
  // text at most 60 ticks after it counts on that entry (which takes the new tick, and the new place
  // when one is given); anything else is a new entry, the oldest dropped beyond 200.
  void record(std::uint64_t tick, std::string text, std::uint8_t kind, std::optional<Place> place, std::uint8_t tone);

  const std::deque<Entry>& entries() const { return entries_; }
  std::uint64_t revision() const { return revision_; }

 private:
  std::deque<Entry> entries_;
  std::uint64_t revision_ = 0;
};

}  // namespace zarn_solvane::history
