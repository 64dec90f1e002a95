#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "zarn_gui/harness.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/seasonal.hpp"

namespace {

using zarn_config::Launcher;
using zarn_config::SeasonalTheme;
using zarn_gui::Color32;
using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::Rect;
using zarn_gui::Shape;
namespace seasonal = zarn_ui::seasonal;
using seasonal::CivilDate;
using seasonal::SeasonalKind;

zarn_gui::Harness harness() {
  auto made = zarn_gui::Harness::create({.screen_size = {320.0F, 240.0F}});
  EXPECT_TRUE(made.has_value());
  return std::move(*made);
}

Launcher themed(SeasonalTheme theme, bool on = true) {
  Launcher l;
  l.seasonal_effects = on;
  l.seasonal_theme = theme;
  return l;
}

void flatten(const Shape& s, std::vector<Shape>& out) {
  if (const auto* g = std::get_if<zarn_gui::GroupShape>(&s.kind)) {
    for (const Shape& c : g->shapes) flatten(c, out);
  } else {
    out.push_back(s);
  }
}

std::vector<Shape> painted(const zarn_gui::PaintList& list) {
  std::vector<Shape> out;
  for (const auto& c : list.shapes()) flatten(c.shape, out);
  return out;
}

// Filled paths of `points` corners in colour `fill`.
size_t paths_of(const std::vector<Shape>& shapes, size_t points, Color32 fill) {
  size_t n = 0;
  for (const Shape& s : shapes) {
    const auto* p = std::get_if<zarn_gui::PathShape>(&s.kind);
    if (p && p->closed && p->points.size() == points && p->fill == fill) ++n;
  }
  return n;
}

std::chrono::system_clock::time_point at_utc(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
  const auto day = std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
  return day + std::chrono::hours{hour} + std::chrono::minutes{minute};
}

TEST(Seasonal, TheDateChoosesTheSeasonInUtc) {
  struct Case {
    uint8_t month, day;
    SeasonalKind kind;
  };
  const Case cases[] = {{10, 23, SeasonalKind::None},     {10, 24, SeasonalKind::Halloween},
                        {11, 1, SeasonalKind::Halloween}, {11, 2, SeasonalKind::None},
                        {12, 1, SeasonalKind::Christmas}, {12, 30, SeasonalKind::Christmas},
                        {12, 31, SeasonalKind::NewYear},  {1, 1, SeasonalKind::NewYear},
                        {1, 2, SeasonalKind::Christmas},  {1, 6, SeasonalKind::Christmas},
                        {1, 7, SeasonalKind::None},       {6, 15, SeasonalKind::None}};
  const Launcher automatic = themed(SeasonalTheme::Automatic);
  for (const Case& c : cases) {
    const CivilDate date = seasonal::date_at(at_utc(2026, c.month, c.day, 12));
    EXPECT_EQ(date, (CivilDate{2026, c.month, c.day}));
    EXPECT_EQ(seasonal::season_for(automatic, date), c.kind) << int{c.month} << "-" << int{c.day};
  }
  // 00:30 on 31 December in a zone one hour ahead of UTC is 23:30 on 30 December in UTC.
  EXPECT_EQ(seasonal::season_for(automatic, seasonal::date_at(at_utc(2026, 12, 30, 23, 30))), SeasonalKind::Christmas);
  EXPECT_EQ(seasonal::date_at(at_utc(1969, 7, 20)), (CivilDate{1970, 1, 1}));
  EXPECT_EQ(seasonal::date_at(at_utc(2000, 2, 29, 23, 59)), (CivilDate{2000, 2, 29}));
  EXPECT_EQ(seasonal::date_at(at_utc(2100, 3, 1)), (CivilDate{2100, 3, 1}));

  const CivilDate june{2026, 6, 15};
  EXPECT_EQ(seasonal::season_for(themed(SeasonalTheme::Halloween), june), SeasonalKind::Halloween);
  EXPECT_EQ(seasonal::season_for(themed(SeasonalTheme::NewYear), june), SeasonalKind::NewYear);
  EXPECT_EQ(seasonal::season_for(themed(SeasonalTheme::Christmas, false), june), SeasonalKind::None);
  EXPECT_EQ(seasonal::season_for(themed(SeasonalTheme::Automatic, false), CivilDate{2026, 12, 24}),
            SeasonalKind::None);
}

TEST(Seasonal, TheClocksAdvanceByTheFrameStepAtMostATenthOfASecond) {
  struct Step {
    double time;
    bool reduced, still, flashes;
    SeasonalTheme theme;
    double clock, flash_clock;
  };
  const auto xmas = SeasonalTheme::Christmas;
  // Each row is one frame, run in order on one context.
  const Step steps[] = {
      {10.0, false, false, false, xmas, 0.0, 0.0},                  // the first frame has no step
      {10.05, false, false, false, xmas, 0.05, 0.05},               //
      {15.05, false, false, false, xmas, 0.15, 0.15},               // a 5 s pause counts 0.1 s
      {15.0, false, false, false, xmas, 0.15, 0.15},                // a clock going back counts 0
      {15.1, true, false, false, xmas, 0.15, 0.15},                 // reduced motion freezes both
      {15.2, false, true, false, xmas, 0.15, 0.15},                 // so does stillness
      {15.25, false, false, true, xmas, 0.2, 0.2},                  // reduced flashes from now on
      {15.3, false, false, true, xmas, 0.25, 0.2},                  // the flash clock stops
      {15.35, false, false, false, SeasonalTheme::Halloween, 0.25, 0.2},  // a new season skips a frame
      {15.4, false, false, false, SeasonalTheme::Halloween, 0.3, 0.25},
  };
  zarn_gui::Harness h = harness();
  for (const Step& s : steps) {
    h.input().time = s.time;
    h.run([&](Context& ctx) {
      ctx.memory().insert(Id::of(zarn_ui::motion::kReducedKey), s.reduced);
      ctx.memory().insert(Id::of(zarn_ui::motion::kStillKey), s.still);
      seasonal::begin(ctx, themed(s.theme), s.flashes, CivilDate{2026, 6, 1});
      const auto f = seasonal::frame(ctx);
      ASSERT_TRUE(f.has_value());
      EXPECT_NEAR(f->clock, s.clock, 1e-9) << s.time;
      EXPECT_NEAR(f->flash_clock, s.flash_clock, 1e-9) << s.time;
      EXPECT_EQ(f->last_time, s.time);
      EXPECT_EQ(f->reduced_flashes, s.flashes);
    });
  }
}

// The shapes of one trim along 0..400 at y 20, thickness 5.
std::vector<Shape> trimmed(SeasonalTheme theme, float room, float left = 0.0F, float right = 400.0F) {
  zarn_gui::Harness h = harness();
  std::vector<Shape> out;
  h.run([&](Context& ctx) {
    seasonal::begin(ctx, themed(theme), false, CivilDate{2026, 6, 1});
    zarn_gui::PaintList list;
    zarn_gui::Painter painter(list, Rect::everything());
    seasonal::trim(ctx, painter, left, right, 20.0F, 5.0F, room);
    out = painted(list);
  });
  return out;
}

TEST(Seasonal, TrimsHangTheirOrnamentsOnlyWithRoomEnough) {
  constexpr Color32 kIcicle{173, 191, 199, 215};
  EXPECT_EQ(paths_of(trimmed(SeasonalTheme::Christmas, 3.9F), 3, kIcicle), 0U);
  EXPECT_GT(paths_of(trimmed(SeasonalTheme::Christmas, 4.0F), 3, kIcicle), 0U);

  // The socket of the first bulb (at x 17) sits 2.1 above the bulb's centre.
  const auto socket_top = [](const std::vector<Shape>& shapes) {
    for (const Shape& s : shapes) {
      const auto* r = std::get_if<zarn_gui::RectShape>(&s.kind);
      if (r && r->fill == Color32{60, 66, 58, 255}) return r->rect.min.y;
    }
    return NAN;
  };
  // On the edge: wire at 20 + 0.62 × 5; hanging: wire 25.6, sag 1.6, drop 1.6.
  EXPECT_NEAR(socket_top(trimmed(SeasonalTheme::Christmas, 4.9F)), 23.1F - 2.8F, 1e-4F);
  EXPECT_NEAR(socket_top(trimmed(SeasonalTheme::Christmas, 5.0F)), 25.6F + 1.6F + 1.6F - 2.8F, 1e-4F);

  // Pumpkins hang (their stem starts 0.8 r above the centre) and streamers appear at room 6.
  const auto first_stem = [](const std::vector<Shape>& shapes) {
    for (const Shape& s : shapes) {
      const auto* seg = std::get_if<zarn_gui::SegmentShape>(&s.kind);
      if (seg && seg->stroke.color == Color32{70, 92, 40, 255}) return seg->a.y;
    }
    return NAN;
  };
  // On the edge: p = 3.4 at 22.5; hanging at room 6: p = 2.2, wire 25.6, sag 0.6, hang 2.6.
  EXPECT_NEAR(first_stem(trimmed(SeasonalTheme::Halloween, 5.9F)), 22.5F - 0.8F * 3.4F, 1e-4F);
  EXPECT_NEAR(first_stem(trimmed(SeasonalTheme::Halloween, 6.0F)), 25.6F + 0.6F + 2.6F - 0.8F * 2.2F, 1e-4F);
  const auto knots = [](const std::vector<Shape>& shapes) {
    size_t n = 0;
    for (const Shape& s : shapes) {
      const auto* c = std::get_if<zarn_gui::CircleShape>(&s.kind);
      if (c && c->radius == 1.4F && c->fill == Color32{228, 197, 128, 255}) ++n;
    }
    return n;
  };
  EXPECT_EQ(knots(trimmed(SeasonalTheme::NewYear, 5.9F)), 0U);
  EXPECT_GT(knots(trimmed(SeasonalTheme::NewYear, 6.0F)), 0U);

  // No wire or bulbs without two multiples of 34 inside; nothing at all when right ≤ left.
  EXPECT_TRUE(std::ranges::none_of(trimmed(SeasonalTheme::Christmas, 8.0F, 35.0F, 67.0F), [](const Shape& s) {
    return std::holds_alternative<zarn_gui::CircleShape>(s.kind);
  }));
  EXPECT_TRUE(trimmed(SeasonalTheme::Halloween, 8.0F, 100.0F, 100.0F).empty());
}

// The shapes of `paint` after a `begin` of `theme` at a clock of 3 s (and whether it asked for a frame).
template <class Paint>
std::pair<std::vector<Shape>, bool> season_frame(std::optional<SeasonalTheme> theme, Paint paint,
                                                 bool flashes = false) {
  zarn_gui::Harness h = harness();
  std::vector<Shape> out;
  for (int i = 0; i <= 30; ++i) {
    h.input().time = 0.1 * i;
    out.clear();
    h.run([&](Context& ctx) {
      if (theme) seasonal::begin(ctx, themed(*theme), flashes, CivilDate{2026, 6, 1});
      zarn_gui::PaintList list;
      zarn_gui::Painter painter(list, Rect::everything());
      paint(ctx, painter);
      out = painted(list);
    });
  }
  return {out, h.output().repaint_after.has_value()};
}

TEST(Seasonal, BackdropWeatherGrowsWithTheStripAndKeepsItsPattern) {
  EXPECT_EQ(seasonal::weather_counts(100.0F, 100.0F), (seasonal::WeatherCounts{{13, 7, 3}, 6, 2, 2, 16}));
  EXPECT_EQ(seasonal::weather_counts(3840.0F, 2160.0F), (seasonal::WeatherCounts{{99, 54, 27}, 40, 9, 6, 110}));

  const auto strip = [](Rect r) { return [r](Context& ctx, zarn_gui::Painter& p) { seasonal::background(ctx, p, r); }; };
  for (const SeasonalTheme theme : {SeasonalTheme::Christmas, SeasonalTheme::NewYear, SeasonalTheme::Halloween}) {
    const auto [left, asked] = season_frame(theme, strip({{0, 0}, {100, 200}}));
    const auto [again, asked_again] = season_frame(theme, strip({{0, 0}, {100, 200}}));
    EXPECT_FALSE(left.empty());
    EXPECT_TRUE(asked);
    EXPECT_EQ(left, again);
  }
  // The loading screen's two strips (and any two places) get different patterns.
  EXPECT_NE(seasonal::strip_seed(0.0F, 0.0F), seasonal::strip_seed(220.0F, 0.0F));
  EXPECT_NE(seasonal::strip_seed(0.0F, 0.0F), seasonal::strip_seed(0.0F, 40.0F));
  // Nothing drawn and no frame asked: no record, no season, an empty strip.
  for (const auto& [theme, rect] : {std::pair{std::optional<SeasonalTheme>{}, Rect{{0, 0}, {100, 100}}},
                                    std::pair{std::optional{SeasonalTheme::Automatic}, Rect{{0, 0}, {100, 100}}},
                                    std::pair{std::optional{SeasonalTheme::Christmas}, Rect{{0, 0}, {0, 100}}}}) {
    const auto [shapes, asked] = season_frame(theme, strip(rect));
    EXPECT_TRUE(shapes.empty());
    EXPECT_FALSE(asked);
  }
}

TEST(Seasonal, NewYearWithReducedFlashesShowsStillStarsAndConfetti) {
  const auto strip = [](Context& ctx, zarn_gui::Painter& p) { seasonal::background(ctx, p, {{0, 0}, {100, 100}}); };
  const auto [shapes, asked] = season_frame(SeasonalTheme::NewYear, strip, true);
  size_t stars = 0;
  size_t sparks = 0;
  for (const Shape& s : shapes) {
    if (std::holds_alternative<zarn_gui::MeshShape>(s.kind)) ++stars;
    if (std::holds_alternative<zarn_gui::SegmentShape>(s.kind)) ++sparks;
  }
  EXPECT_EQ(stars, 8U);  // four double stars
  EXPECT_EQ(sparks, 0U);
  EXPECT_EQ(shapes.size() - stars, 16U);  // the confetti
  EXPECT_TRUE(asked);
}

TEST(Seasonal, OnlyTheNewYearLogoMovesAndAsksForFrames) {
  const auto dressed = [](Context& ctx, zarn_gui::Painter& p) { seasonal::logo(ctx, p, {{100, 100}, {148, 148}}); };
  for (const auto& [theme, moves] : {std::pair{SeasonalTheme::Christmas, false}, std::pair{SeasonalTheme::Halloween, false},
                                     std::pair{SeasonalTheme::NewYear, true}}) {
    const auto [shapes, asked] = season_frame(theme, dressed);
    EXPECT_FALSE(shapes.empty());
    EXPECT_EQ(asked, moves);
  }
  EXPECT_TRUE(season_frame(std::nullopt, dressed).first.empty());
}

}  // namespace
