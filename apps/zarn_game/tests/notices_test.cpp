#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zarn_game/history.hpp"
#include "zarn_game/notices.hpp"

namespace zarn_solvane::game {
namespace {

using history::History;
using history::WorldPoint;

std::vector<Notice> shown(std::initializer_list<std::pair<const char*, std::uint8_t>> notices) {
  std::vector<Notice> out;
  for (const auto& [text, kind] : notices) out.push_back({text, std::nullopt, 4.0F, kind});
  return out;
}

std::vector<std::string> texts(const std::vector<Notice>& notices) {
  std::vector<std::string> out;
  for (const Notice& notice : notices) out.push_back(notice.text);
  return out;
}

TEST(BattleNotices, MakingRoom) {
  struct Case {
    std::string_view name;
    std::vector<Notice> before;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"six plain: the oldest goes",
       shown({{"p1", kPlain}, {"p2", kGoodNews}, {"p3", kPlain}, {"p4", kPlain}, {"p5", kPlain}, {"p6", kPlain}}),
       {"p2", "p3", "p4", "p5", "p6", "new"}},
      {"five alarms and a plain one: the plain one goes, though the newest",
       shown({{"a1", kAlarm}, {"a2", kAlarm}, {"a3", kAlarm}, {"a4", kAlarm}, {"a5", kAlarm}, {"p", kPlain}}),
       {"a1", "a2", "a3", "a4", "a5", "new"}},
      {"six alarms: the oldest alarm goes",
       shown({{"a1", kAlarm}, {"a2", kAlarm}, {"a3", kAlarm}, {"a4", kAlarm}, {"a5", kAlarm}, {"a6", kAlarm}}),
       {"a2", "a3", "a4", "a5", "a6", "new"}},
      {"room left: nothing goes", shown({{"p1", kPlain}, {"a1", kAlarm}}), {"p1", "a1", "new"}},
  };
  for (const Case& each : cases) {
    std::vector<Notice> notices = each.before;
    History history;
    post_on(notices, history, 10, "new", kAlarm, std::nullopt, 0, 6.0F);
    EXPECT_EQ(texts(notices), each.after) << each.name;
    EXPECT_EQ(history.entries().size(), 1u) << each.name;
  }
}

TEST(BattleNotices, RepeatsMerge) {
  std::vector<Notice> notices;
  History history;
  post_on(notices, history, 100, "Game saved", kGoodNews, std::nullopt, 0, 3.0F);
  notices[0].life = 2.5F;
  post_on(notices, history, 120, "Game saved", kGoodNews, std::nullopt, 0, 3.0F);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].life, 3.0F);
  ASSERT_EQ(history.entries().size(), 1u);
  EXPECT_EQ(history.entries()[0].count, 2u);
  EXPECT_EQ(history.entries()[0].tick, 120u);
  EXPECT_EQ(history.revision(), 2u);

  // A shown notice with more life left keeps it.
  notices[0].life = 10.0F;
  post_on(notices, history, 130, "Game saved", kGoodNews, std::nullopt, 0, 3.0F);
  EXPECT_EQ(notices[0].life, 10.0F);
}

TEST(BattleNotices, RepeatedAlarmMovesItsPlaceOnly) {
  std::vector<Notice> notices = shown({{"Under attack", kAlarm}, {"Later", kPlain}});
  notices[0].place = Place{WorldPoint{1, 2, 3}};
  History history;
  post_on(notices, history, 5, "Under attack", kPlain, Place{WorldPoint{7, 8, 9}}, 2, 1.0F);
  EXPECT_EQ(texts(notices), (std::vector<std::string>{"Under attack", "Later"}));
  EXPECT_EQ(notices[0].kind, kAlarm);
  EXPECT_EQ(notices[0].life, 4.0F);
  EXPECT_EQ(notices[0].place, (Place{WorldPoint{7, 8, 9}}));
  // No place given: the shown place stays.
  post_on(notices, history, 6, "Under attack", kAlarm, std::nullopt, 2, 1.0F);
  EXPECT_EQ(notices[0].place, (Place{WorldPoint{7, 8, 9}}));
}

TEST(BattleHistory, RepeatsBoundsAndCuts) {
  History history;
  history.record(0, "Hello", 0, Place{WorldPoint{1, 1, 1}}, 1);
  history.record(60, "Hello", 0, std::nullopt, 1);  // 60 ticks later: still a repeat
  history.record(121, "Hello", 0, std::nullopt, 1);  // 61 ticks later: a new entry
  history.record(122, "Other", 2, zarn_sim::unit::UnitId{4, 2}, 3);
  history.record(123, "Hello", 0, std::nullopt, 1);  // not the newest text: new
  ASSERT_EQ(history.entries().size(), 4u);
  EXPECT_EQ(history.entries()[0].count, 2u);
  EXPECT_EQ(history.entries()[0].place, (Place{WorldPoint{1, 1, 1}}));
  EXPECT_EQ(history.entries()[1].count, 1u);
  EXPECT_EQ(history.entries()[2].place, (Place{zarn_sim::unit::UnitId{4, 2}}));
  EXPECT_EQ(history.revision(), 5u);

  for (int at = 0; at < 250; ++at) history.record(1000 + at, "n" + std::to_string(at), 0, std::nullopt, 0);
  ASSERT_EQ(history.entries().size(), history::kMaxEntries);
  EXPECT_EQ(history.entries().front().text, "n50");

  // 1024 characters kept, counted as characters, never splitting one.
  std::string long_text;
  for (int at = 0; at < 1100; ++at) long_text += "\xc3\xa9";  // é
  history.record(5000, long_text, 0, std::nullopt, 0);
  EXPECT_EQ(history.entries().back().text.size(), 2 * history::kMaxTextCharacters);
}

}  // namespace
}  // namespace zarn_solvane::game
