#include "zarn_game/notices.hpp"

#include <algorithm>
#include <utility>

namespace zarn_solvane::game {

void post_on(std::vector<Notice>& notices, history::History& history, std::uint64_t tick, std::string text,
             std::uint8_t kind, std::optional<Place> place, std::uint8_t tone, float life) {
  history.record(tick, text, kind, place, tone);
  const auto shown = std::find_if(notices.begin(), notices.end(), [&](const Notice& notice) { return notice.text == text; });
  if (shown != notices.end()) {
    shown->life = std::max(shown->life, life);
    if (place) shown->place = std::move(place);
    return;
  }
  if (notices.size() >= kMaxNotices) {
    const auto plain = std::find_if(notices.begin(), notices.end(), [](const Notice& notice) { return notice.kind != kAlarm; });
    notices.erase(plain != notices.end() ? plain : notices.begin());
  }
  notices.push_back({std::move(text), std::move(place), life, kind});
}

}  // namespace zarn_solvane::game
