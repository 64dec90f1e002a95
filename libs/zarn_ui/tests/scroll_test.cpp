#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "zarn_gui/region.hpp"
#include "zarn_gui/scroll_area.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/scroll.hpp"

namespace {

using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::Key;
using zarn_gui::Rect;
using zarn_gui::Region;
using zarn_gui::Vec2;
namespace scroll = zarn_ui::scroll;

// A themed scroll area `height` high at (10, 10) in a harness of a 640 × 480 screen, its content given
// per frame; rows are 20 points high with 4-point gaps.
struct Rig {
  zarn_gui::Harness h = make();
  zarn_gui::ScrollOutput out;
  std::vector<zarn_gui::Response> rows;
  float height = 200.0F;
  scroll::ScrollBackdrop backdrop = scroll::ScrollBackdrop::metal();
  std::function<void(Context&)> before;
  // Rows that take clicks and focus (the keyboard tests leave them out so arrows cannot move the focus).
  bool clickable = true;

  static zarn_gui::Harness make() {
    zarn_gui::HarnessOptions options;
    options.screen_size = {640.0F, 480.0F};
    auto made = zarn_gui::Harness::create(options);
    if (!made) std::abort();
    return std::move(*made);
  }
  void frame(size_t count) {
    h.run([&](Context& ctx) {
      if (before) before(ctx);
      zarn_gui::testing::still_area("rig", {10, 10}).show(ctx, [&](Region& r) {
        zarn_gui::ScrollArea builder;
        builder.id_salt = "list";
        builder.max_height = height;
        builder.min_scrolled_height = height;
        builder.max_width = 200.0F;
        rows.clear();
        out = scroll::show(r, builder, backdrop, [&](Region& inner) {
          const Vec2 top = inner.max_rect().min;
          for (size_t i = 0; i < count; ++i) {
            const Rect row = Rect::from_min_size(top + Vec2{0.0F, 24.0F * static_cast<float>(i)}, {150.0F, 20.0F});
            inner.painter().rect_filled(row, {}, {120, 120, 120, 255});
            if (clickable) rows.push_back(inner.interact(row, Id::of("row").with(i), zarn_gui::Sense::clicks()));
            inner.advance_cursor_after_rect(row);
          }
        });
      });
    });
  }
  void scroll_to(float y) { zarn_gui::ScrollArea::store(h.context(), out.id, {{0.0F, y}, {}}); }
};

TEST(ScrollAreas, ACutRowEasesToTheNearerGap) {
  struct Case {
    float into_row;
    float moves;
  };
  for (const Case c : {Case{6.0F, -8.0F}, Case{15.0F, 7.0F}}) {
    Rig rig;
    for (int i = 0; i < 3; ++i) rig.frame(40);
    const float start = 24.0F * 5.0F + c.into_row;
    rig.scroll_to(start);
    rig.frame(40);
    ASSERT_FLOAT_EQ(rig.out.state.offset.y, start);
    const float target = start + c.moves;
    const float keep = std::exp(-(1.0F / 60.0F) / 0.05F);
    float distance = start - target;
    for (int i = 0; i < 30 && rig.out.state.offset.y != target; ++i) {
      rig.frame(40);
      if (i == 0) continue;  // the first still frame chooses the target and moves once
      const float now = rig.out.state.offset.y - target;
      if (std::abs(distance * keep) >= 0.5F) {
        EXPECT_NEAR(now, distance * keep, 1e-3F) << "frame " << i;
      }
      distance = now;
    }
    EXPECT_EQ(rig.out.state.offset.y, target) << c.into_row;
  }
}

TEST(ScrollAreas, PerColumnCutsWhenTheyHideMuchLess) {
  const Rect viewport{{0.0F, 0.0F}, {100.0F, 100.0F}};
  const Rect left{{0.0F, 90.0F}, {40.0F, 110.0F}};
  // 40 > 1.5 × 10 + 8: only the left column is hidden below its cut.
  const Rect right_above{{60.0F, 60.0F}, {100.0F, 95.0F}};
  const Rect both[] = {left, right_above};
  const auto per_column = scroll::blanks_at(both, viewport, 50.0F);
  ASSERT_EQ(per_column.size(), 2U);
  EXPECT_EQ(per_column[0].cut, 90.0F);
  EXPECT_EQ(per_column[1].cut, std::nullopt);
  EXPECT_FLOAT_EQ(per_column[0].right, 50.0F);
  // 30 ≤ 1.5 × 30 + 8: one cut across the width.
  const Rect right_crossing{{60.0F, 70.0F}, {100.0F, 105.0F}};
  const Rect crossing[] = {left, right_crossing};
  const auto across = scroll::blanks_at(crossing, viewport, 50.0F);
  ASSERT_EQ(across.size(), 1U);
  EXPECT_EQ(across[0].cut, 70.0F);
  // A row needs more than a point beyond the edge; the cut sits in the middle of the gap above.
  const std::vector<scroll::Span> rows = {{70.0F, 90.0F}, {94.0F, 101.0F}};
  EXPECT_EQ(scroll::cut_of(rows, 0.0F, 100.0F, 50.0F), std::nullopt);
  const std::vector<scroll::Span> over = {{70.0F, 90.0F}, {94.0F, 101.5F}};
  EXPECT_EQ(scroll::cut_of(over, 0.0F, 100.0F, 50.0F), 92.0F);
  // Rows overlapping by exactly a point stay two rows.
  EXPECT_EQ(scroll::merged({{0.0F, 20.0F}, {19.0F, 30.0F}}).size(), 2U);
  EXPECT_EQ(scroll::merged({{0.0F, 20.0F}, {18.5F, 30.0F}}).size(), 1U);
}

TEST(ScrollAreas, TheBlankRegionSwallowsClicks) {
  Rig rig;
  rig.backdrop = scroll::ScrollBackdrop::dark();
  for (int i = 0; i < 3; ++i) rig.frame(40);
  // Row 8 (192..212) crosses the bottom edge at 200 and is hidden from the gap at 190.
  const Vec2 hidden = rig.rows[8].rect.min + Vec2{20.0F, 5.0F};
  const Vec2 shown = rig.rows[0].rect.center();
  ASSERT_LT(hidden.y, rig.out.inner_rect.max.y);
  bool clicked = false;
  for (const auto& [at, row, expected] : {std::tuple{shown, 0, true}, std::tuple{hidden, 8, false}}) {
    rig.h.input().pointer = at;
    rig.frame(40);
    rig.h.input().buttons[0] = true;
    rig.frame(40);
    rig.h.input().buttons[0] = false;
    rig.frame(40);
    clicked = rig.rows[static_cast<size_t>(row)].clicked;
    EXPECT_EQ(clicked, expected) << "row " << row;
  }
}

TEST(ScrollAreas, ThumbIsProportionalButAtLeast28) {
  struct Case {
    float content;
    float length;
  };
  for (const Case c : {Case{3000.0F, 30.0F}, Case{6000.0F, 28.0F}, Case{300.0F, 300.0F}}) {
    const auto [s, e] = scroll::thumb(0.0F, 300.0F, 300.0F, c.content, 0.0F);
    EXPECT_FLOAT_EQ(e - s, c.length) << c.content;
    EXPECT_FLOAT_EQ(s, 0.0F);
  }
  const auto [s, e] = scroll::thumb(0.0F, 300.0F, 300.0F, 3000.0F, 2700.0F);
  EXPECT_FLOAT_EQ(e, 300.0F);
  EXPECT_FLOAT_EQ(s, 270.0F);
}

TEST(ScrollAreas, LanePinsAfterOneSwingAndReleasesOnResize) {
  const Id area = Id::of("a");
  scroll::Lane lane = scroll::entered_lane({}, 300.0F);
  const float widths[] = {300.0F, 288.0F, 300.0F};
  const bool pinned[] = {false, false, true};
  for (size_t i = 0; i < 3; ++i) {
    lane = scroll::entered_lane(lane, 300.0F);
    lane = scroll::next_lane(lane, lane.pinned == 1, area, widths[i], 500.0F);
    EXPECT_EQ(lane.pinned == 1, pinned[i]) << "frame " << i;
  }
  // Pinned: it stays while the height holds, goes when the height moves by more than a point.
  EXPECT_EQ(scroll::next_lane(scroll::entered_lane(lane, 300.0F), true, area, 288.0F, 500.5F).pinned, 1U);
  EXPECT_EQ(scroll::next_lane(scroll::entered_lane(lane, 300.0F), true, area, 288.0F, 502.0F).pinned, 0U);
  // A resize by more than half a point releases it at once.
  EXPECT_EQ(scroll::entered_lane(lane, 300.4F).pinned, 1U);
  EXPECT_EQ(scroll::entered_lane(lane, 301.0F).pinned, 0U);
}

TEST(ScrollAreas, TextWellKeepsItsTextWidthWhenTheBarAppears) {
  std::vector<float> widths;
  for (const int lines : {2, 40}) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness();
    float width = 0.0F;
    for (int f = 0; f < 4; ++f) {
      h.run([&](Context& ctx) {
        zarn_gui::testing::still_area("well", {10, 10}).show(ctx, [&](Region& r) {
          r.set_width(220.0F);
          zarn_gui::ScrollArea builder;
          builder.max_height = 150.0F;
          scroll::text_well(r, builder, {}, [&](Region& text) {
            width = text.available_rect().width();
            for (int i = 0; i < lines; ++i) text.allocate_space({10.0F, 14.0F});
          });
        });
      });
    }
    widths.push_back(width);
  }
  ASSERT_EQ(widths.size(), 2U);
  EXPECT_GT(widths[0], 100.0F);
  EXPECT_FLOAT_EQ(widths[0], widths[1]);
}

TEST(KeyboardScrolling, PageDownMovesMostOfAViewportOrAtLeast32) {
  struct Case {
    float height;
    float moves;
  };
  for (const Case c : {Case{300.0F, 255.0F}, Case{30.0F, 32.0F}}) {
    Rig rig;
    rig.height = c.height;
    rig.clickable = false;
    rig.backdrop = scroll::ScrollBackdrop::bare();
    for (int i = 0; i < 3; ++i) rig.frame(60);
    rig.h.context().request_focus(rig.out.id.with("keyboard"));
    rig.frame(60);
    rig.h.input().keys = {zarn_gui::testing::key_press(Key::PageDown)};
    rig.frame(60);
    rig.frame(60);
    EXPECT_FLOAT_EQ(rig.out.state.offset.y, c.moves) << c.height;
  }
}

TEST(KeyboardScrolling, OnlyTheFirstKeyActsAndAllItsPressesGo) {
  Rig rig;
  rig.backdrop = scroll::ScrollBackdrop::bare();
  rig.clickable = false;
  rig.height = 300.0F;
  int arrows_left = -1;
  int pages_left = -1;
  rig.before = nullptr;
  for (int i = 0; i < 3; ++i) rig.frame(60);
  rig.h.context().request_focus(rig.out.id.with("keyboard"));
  rig.frame(60);
  // Two Page Down presses move one page.
  rig.h.input().keys = {zarn_gui::testing::key_press(Key::PageDown), zarn_gui::testing::key_press(Key::PageDown)};
  rig.frame(60);
  rig.frame(60);
  EXPECT_FLOAT_EQ(rig.out.state.offset.y, 255.0F);
  // Page Up wins over Arrow Down, whose press stays for others; Ctrl + Arrow Down does nothing here.
  rig.h.input().keys = {zarn_gui::testing::key_press(Key::ArrowDown), zarn_gui::testing::key_press(Key::PageUp),
                        zarn_gui::testing::key_press(Key::ArrowDown, {.ctrl = true})};
  const auto count_after = [&](Context& ctx) {
    arrows_left = ctx.count_pressed(Key::ArrowDown) + ctx.count_pressed(Key::ArrowDown, {.ctrl = true});
    pages_left = ctx.count_pressed(Key::PageUp);
  };
  rig.h.run([&](Context& ctx) {
    zarn_gui::testing::still_area("rig", {10, 10}).show(ctx, [&](Region& r) {
      zarn_gui::ScrollArea builder;
      builder.id_salt = "list";
      builder.max_height = 300.0F;
      builder.min_scrolled_height = 300.0F;
      builder.max_width = 200.0F;
      rig.out = scroll::show(r, builder, rig.backdrop, [&](Region& inner) {
        for (int i = 0; i < 60; ++i) inner.advance_cursor_after_rect(Rect::from_min_size(inner.cursor(), {150.0F, 20.0F}));
      });
    });
    count_after(ctx);
  });
  EXPECT_EQ(pages_left, 0);
  EXPECT_EQ(arrows_left, 2);
  rig.frame(60);
  EXPECT_FLOAT_EQ(rig.out.state.offset.y, 0.0F);
}

TEST(KeyboardScrolling, RevealingARowThreePointsBelowScrollsTen) {
  Rig rig;
  rig.backdrop = scroll::ScrollBackdrop::bare();
  for (int i = 0; i < 3; ++i) rig.frame(40);
  rig.scroll_to(9.0F);
  rig.frame(40);
  ASSERT_FLOAT_EQ(rig.out.state.offset.y, 9.0F);
  ASSERT_FLOAT_EQ(rig.rows[8].rect.max.y - rig.out.inner_rect.max.y, 3.0F);
  rig.h.context().request_focus(rig.rows[8].id);
  rig.frame(40);
  rig.frame(40);
  EXPECT_FLOAT_EQ(rig.out.state.offset.y, 19.0F);
  // Already in view with room to spare: nothing moves.
  rig.h.context().request_focus(rig.rows[3].id);
  rig.frame(40);
  rig.frame(40);
  EXPECT_FLOAT_EQ(rig.out.state.offset.y, 19.0F);
}

}  // namespace

namespace {

// Content that throws leaves no kept-rows entry behind and the caller's bar style in place.
TEST(ScrollAreas, ContentThatThrowsLeavesStackAndStyleAsTheyWere) {
  zarn_gui::Harness h = zarn_gui::testing::small_harness();
  h.run([&](Context& ctx) {
    zarn_gui::PaintList list;
    Region region(ctx, {zarn_gui::Order::Middle, 1}, Id::of("r"), ctx.screen_rect(),
                  zarn_gui::Painter(list, Rect::everything()));
    const zarn_gui::SharedStyle before = region.shared_style();
    bool inside = false;
    try {
      scroll::show(region, zarn_gui::ScrollArea{}, scroll::ScrollBackdrop::metal(), [&](Region& inner) {
        inside = true;
        EXPECT_EQ(ctx.memory().get<scroll::KeptStack>(scroll::kept_id())->size(), 1U);
        EXPECT_EQ(inner.style().spacing.scroll, before->spacing.scroll);  // the content sees the caller's style
        throw std::runtime_error("content failed");
      });
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(inside);
    EXPECT_EQ(region.shared_style(), before);
    EXPECT_TRUE(ctx.memory().get<scroll::KeptStack>(scroll::kept_id()).value_or(scroll::KeptStack{{}}).empty());
  });
}

}  // namespace
