#include "zarn_game/history.hpp"

#include <utility>

namespace zarn_solvane::history {
namespace {

// The text cut after `limit` characters (UTF-8 sequences, never split).
void keep_characters(std::string& text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool continuation = (byte & 0xC0U) == 0x80U && at > 0;
    if (continuation) continue;
    if (characters == limit) {
      text.resize(at);
      return;
    }
    ++characters;
  }
}

}  // namespace

void History::record(std::uint64_t tick, std::string text, std::uint8_t kind, std::optional<Place> place,
                     std::uint8_t tone) {
  ++revision_;
  keep_characters(text, kMaxTextCharacters);
  if (!entries_.empty()) {
    Entry& newest = entries_.back();
    if (newest.text == text && tick >= newest.tick && tick - newest.tick <= kRepeatTicks) {
      ++newest.count;
      newest.tick = tick;
      if (place) newest.place = std::move(place);
      return;
    }
  }
  entries_.push_back({tick, std::move(text), kind, std::move(place), tone, 1});
  if (entries_.size() > kMaxEntries) entries_.pop_front();
}

}  // namespace zarn_solvane::history
