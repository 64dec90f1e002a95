#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/glyphs.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/nav.hpp"
#include "zarn_ui/progress.hpp"
#include "zarn_ui/small_widgets.hpp"
#include "zarn_ui/sound.hpp"
#include "zarn_ui/text_widgets.hpp"

namespace {

using zarn_gui::Color32;
using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::Rect;
using zarn_gui::Region;
using zarn_gui::Response;
using zarn_gui::Shape;
namespace widgets = zarn_ui::widgets;

constexpr zarn_gui::LayerId kLayer{zarn_gui::Order::Middle, 1};

Region region_over(Context& ctx, zarn_gui::PaintList& list, zarn_gui::Layout layout = {}) {
  return Region(ctx, kLayer, Id::of("r"), ctx.screen_rect(), zarn_gui::Painter(list, Rect::everything()), layout);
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

TEST(SmallWidgets, FiguresPadAndOverhangTheirField) {
  struct Case {
    uint64_t value;
    bool zero_pad;
    std::string text;
  };
  for (const Case& c : {Case{7, true, "07"}, Case{7, false, "7"}, Case{123, true, "123"}, Case{0, true, "00"}}) {
    EXPECT_EQ(widgets::figures_text(c.value, 2, c.zero_pad), c.text) << c.value;
  }
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    const zarn_gui::FontId font{30.0F, "proportional"};
    const float cell = widgets::figure_width(region.painter(), ctx, font);
    const Response r = widgets::figures(region, 123, 2, true, font, Color32::white());
    EXPECT_FLOAT_EQ(r.rect.width(), 2 * cell);
    // The three digits end at the field's right edge and start one cell left of it.
    float left = 1e9F;
    for (const Shape& s : painted(list)) {
      if (const auto* t = std::get_if<zarn_gui::TextShape>(&s.kind)) left = std::min(left, t->pos.x);
    }
    EXPECT_NEAR(left, r.rect.min.x - cell, cell * 0.5F);
  });
}

TEST(SmallWidgets, TagWrapsOnlyInAWrappingLayoutWiderThan24) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    const std::string text = "OTHER VERSION OF THE GAME";
    for (const bool wrap : {false, true}) {
      for (const float width : {80.0F, 20.0F}) {
        zarn_gui::PaintList list;
        Region outer = region_over(ctx, list);
        Region region = outer.child(Rect::from_min_size({0, 0}, {width, 400}),
                                    zarn_gui::Layout::left_to_right().with_wrap(wrap));
        const Response r = widgets::tag(region, text, {224, 94, 74, 255});
        const bool wrapped = r.rect.height() > 24.0F;
        EXPECT_EQ(wrapped, wrap && width > 24.0F) << wrap << " " << width;
      }
    }
  });
}

TEST(SmallWidgets, DisabledChipIsDimHalfLitAndCannotBeClicked) {
  EXPECT_EQ(widgets::chip_lamp(true, true), 1.0F);
  EXPECT_EQ(widgets::chip_lamp(true, false), 0.5F);
  EXPECT_EQ(widgets::chip_lamp(false, true), 0.0F);
  EXPECT_EQ(widgets::chip_lamp(false, false), 0.0F);
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  bool clicked = false;
  bool dim_text = false;
  zarn_gui::testing::click(harness, {20, 10}, [&](Context& ctx) {
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    region.set_enabled(false);
    const Response r = widgets::chip(region, "FOLLOW", true);
    clicked = clicked || r.clicked || r.has_focus;
    for (const Shape& s : painted(list)) {
      if (const auto* t = std::get_if<zarn_gui::TextShape>(&s.kind);
          t && t->override_color == Color32{124, 119, 106, 255}) {
        dim_text = true;
      }
    }
  });
  EXPECT_FALSE(clicked);
  EXPECT_TRUE(dim_text);
}

TEST(SmallWidgets, CheckBoxTicksInTheFrameOfTheClick) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  bool ticked = false;
  bool tick_in_click_frame = false;
  bool changed = false;
  zarn_gui::testing::click(harness, {10, 10}, [&](Context& ctx) {
    ctx.memory().insert(Id::of(zarn_ui::sound::kEnabledKey), true);
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    const Response r = widgets::check_box_named(region, ticked, "Cast");
    if (r.clicked) {
      changed = r.changed;
      EXPECT_EQ(ctx.memory().get<zarn_ui::sound::Sound>(Id::of(zarn_ui::sound::kQueuedKey)), zarn_ui::sound::kToggle);
      for (const Shape& s : painted(list)) {
        if (const auto* p = std::get_if<zarn_gui::PathShape>(&s.kind); p && p->points.size() == 3) {
          tick_in_click_frame = true;
        }
      }
    }
  });
  EXPECT_TRUE(ticked);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(tick_in_click_frame);
}

TEST(SmallWidgets, ComboAndValueBoxWidthsWithTheDefaultStyle) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    const std::vector<int> options{1, 22, 333};
    const auto label = [](int v) { return "Option " + std::to_string(v); };
    const float widest = widgets::galley(region, {.text = label(333),
                                                  .family = region.style().font(zarn_gui::TextStyle::Button).family,
                                                  .size = region.style().font(zarn_gui::TextStyle::Button).size})
                             ->size()
                             .x;
    EXPECT_EQ(widgets::combo_width(region, std::span<const int>(options), label, 0.0F), std::ceil(widest + 26.0F));
    EXPECT_EQ(widgets::combo_width(region, std::span<const int>(options), label, 500.0F), 500.0F);
    EXPECT_EQ(widgets::combo_width(region, std::span<const int>(), label, 10.0F), 26.0F);
    EXPECT_EQ(widgets::value_box_width(region, {}), 40.0F);
    const std::vector<std::string> values{"1280 × 720", "4096 × 4096"};
    EXPECT_GE(widgets::value_box_width(region, values), 40.0F);
  });
}

TEST(SmallWidgets, SoftGlowGridColoursAndMesh) {
  struct Case {
    float r0, r1;
    uint32_t rings, segments;
  };
  for (const Case& c : {Case{0, 10, 6, 24}, Case{0, 1000, 32, 96}, Case{0, 100, 7, 60}, Case{40, 41, 6, 24}}) {
    const widgets::GlowGrid g = widgets::glow_grid(c.r0, c.r1);
    EXPECT_EQ(g.rings, c.rings) << c.r1;
    EXPECT_EQ(g.segments, c.segments) << c.r1;
  }
  const zarn_gui::Mesh m = widgets::soft_glow_mesh({100, 50, 0, 128}, 10, 20, 0, 100);
  ASSERT_EQ(m.vertices.size(), 1U + 8U * 60U);
  EXPECT_EQ(m.indices.size(), 3U * 60U + 6U * 60U * 7U);
  for (const uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
  // Unpremultiplied (199, 100, 0), premultiplied again at 128.
  EXPECT_EQ(m.vertices[0].color, (Color32{100, 50, 0, 128}));
  EXPECT_EQ(m.vertices[1].color, (Color32{100, 50, 0, 128}));
  EXPECT_EQ(m.vertices.back().color, Color32::transparent());
  EXPECT_FLOAT_EQ(m.vertices.back().pos.y, 20.0F + 100.0F * std::sin(59.0F / 60.0F * 2.0F * 3.14159265F));
  for (const auto& v : widgets::soft_glow_mesh({200, 0, 0, 0}, 0, 0, 0, 50).vertices) {
    ASSERT_EQ(v.color, Color32::transparent());
  }
}


TEST(Glyphs, UnitKeysAndEmblemSides) {
  EXPECT_EQ(widgets::glyph_unit(26.0F), 1.0F);
  EXPECT_EQ(widgets::glyph_unit(10.0F), 0.5F);
  EXPECT_EQ(widgets::glyph_unit(52.0F), 2.0F);
  using Keys = std::vector<std::string>;
  EXPECT_EQ(widgets::chord_keys("Ctrl + Shift + S"), (Keys{"CTRL", "SHIFT", "S"}));
  EXPECT_EQ(widgets::chord_keys("Ctrl++"), (Keys{"CTRL"}));
  EXPECT_EQ(widgets::chord_keys(""), Keys{});
  EXPECT_EQ(widgets::chord_keys(" f5 "), (Keys{"F5"}));
  EXPECT_EQ(widgets::emblem_side({{0, 0}, {64, 64}}, 2.0F), 128U);
  EXPECT_EQ(widgets::emblem_side({{0, 0}, {4, 4}}, 2.0F), 16U);
  EXPECT_EQ(widgets::emblem_side({{0, 0}, {900, 10}}, 2.0F), 1024U);
}

TEST(Glyphs, EveryGlyphPaintsFiniteShapesThatScaleWithTheUnit) {
  zarn_gui::PaintList list;
  zarn_gui::Painter painter(list, Rect::everything());
  for (size_t g = 0; g < widgets::kGlyphNames.size(); ++g) {
    list.clear();
    widgets::paint_glyph(painter, static_cast<widgets::Glyph>(g), Color32::white(), {100, 100}, 2.0F);
    ASSERT_FALSE(list.empty()) << g;
    for (const Shape& s : painted(list)) {
      if (const auto* p = std::get_if<zarn_gui::PathShape>(&s.kind)) {
        for (const auto v : p->points) {
          // Every point lies within 7.5 units of the centre (the volume glyph's outer arc).
          EXPECT_LE(std::abs(v.x - 100.0F), 15.01F) << g;
          EXPECT_LE(std::abs(v.y - 100.0F), 15.01F) << g;
        }
      }
    }
  }
}

TEST(Glyphs, EmblemTextureIsMadeOncePerSize) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  std::vector<zarn_gui::TextureId> seen;
  for (int frame = 0; frame < 2; ++frame) {
    harness.run([&](Context& ctx) {
      zarn_gui::PaintList list;
      zarn_gui::Painter painter(list, Rect::everything());
      widgets::paint_emblem(painter, ctx, {{0, 0}, {64, 64}});
      const std::vector<Shape> shapes = painted(list);
      ASSERT_EQ(shapes.size(), 1U);
      const auto* image = std::get_if<zarn_gui::ImageShape>(&shapes[0].kind);
      ASSERT_NE(image, nullptr);
      seen.push_back(image->texture);
      const uint32_t n = widgets::emblem_side({{0, 0}, {64, 64}}, ctx.pixels_per_point());
      EXPECT_TRUE(ctx.memory().get<zarn_gui::TextureId>(Id::of("zarn_ui::emblem").with(uint64_t{n})).has_value());
    });
  }
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST(Glyphs, DisabledGlyphButtonIsVeiledAndSilent) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  bool veil = false;
  bool clicked = false;
  zarn_gui::testing::click(harness, {10, 10}, [&](Context& ctx) {
    ctx.memory().insert(Id::of(zarn_ui::sound::kEnabledKey), true);
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    clicked = clicked || widgets::glyph_button(region, widgets::Glyph::Close, 1, false, 26, 26).clicked;
    for (const Shape& s : painted(list)) {
      if (const auto* r = std::get_if<zarn_gui::RectShape>(&s.kind); r && r->fill == Color32{0, 0, 0, 110}) veil = true;
    }
    EXPECT_FALSE(ctx.memory().get<zarn_ui::sound::Sound>(Id::of(zarn_ui::sound::kQueuedKey)).has_value());
  });
  EXPECT_TRUE(veil);
  EXPECT_FALSE(clicked);
}


TEST(Nav, LabelKeepsShrinksThenCuts) {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    zarn_gui::PaintList list;
    Region region = region_over(ctx, list);
    const std::string text = "ACCESSIBILITY";
    const auto fits = widgets::nav_label(region, text, Color32::white(), 1000.0F);
    EXPECT_EQ(fits.size, 15.0F);
    EXPECT_FALSE(fits.cut);
    const float natural = fits.galley->size().x;
    const auto tight = widgets::nav_label(region, text, Color32::white(), natural / 1.25F);
    EXPECT_EQ(tight.size, 12.0F);
    EXPECT_LE(tight.galley->size().x, natural / 1.25F + 0.5F);
    const auto cut = widgets::nav_label(region, text, Color32::white(), natural / 2.0F);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.size, 12.0F);
    ASSERT_FALSE(cut.galley->rows.empty());
    EXPECT_EQ(cut.galley->rows[0].glyphs.back().chr, U'\u2026');
  });
}

TEST(Nav, SoundOnlyForAnItemNotYetSelected) {
  for (const bool selected : {false, true}) {
    zarn_gui::Harness harness = zarn_gui::testing::small_harness();
    bool clicked = false;
    std::optional<zarn_ui::sound::Sound> sound;
    zarn_gui::testing::click(harness, {40, 10}, [&](Context& ctx) {
      ctx.memory().insert(Id::of(zarn_ui::sound::kEnabledKey), true);
      zarn_gui::PaintList list;
      Region region = region_over(ctx, list);
      const Response r = widgets::nav_item_hinted(region, widgets::NavIcon::Gauge, "GRAPHICS",
                                                  widgets::NavHint{"NEW", {120, 214, 92, 255}}, selected, {}, 40);
      if (r.clicked) {
        clicked = true;
        sound = ctx.memory().get<zarn_ui::sound::Sound>(Id::of(zarn_ui::sound::kQueuedKey));
      }
    });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(sound.has_value(), !selected) << selected;
  }
}

TEST(Nav, ReducedMotionMakesTheMarkerJump) {
  for (const bool reduced : {false, true}) {
    zarn_gui::Harness harness = zarn_gui::testing::small_harness();
    std::vector<float> centres;
    for (const float y : {0.0F, 200.0F}) {
      harness.run([&](Context& ctx) {
        ctx.memory().insert(Id::of(zarn_ui::motion::kReducedKey), reduced);
        zarn_gui::PaintList list;
        Region region = region_over(ctx, list);
        centres.push_back(widgets::nav_marker(region, "categories", {{0, y}, {200, y + 40}}));
      });
    }
    EXPECT_EQ(centres[0], 20.0F);
    if (reduced) {
      EXPECT_EQ(centres[1], 220.0F);
    } else {
      EXPECT_LT(centres[1], 220.0F);
    }
  }
}

TEST(Rail, GeometryByHeight) {
  struct Case {
    float height, working, cell;
    bool tall;
  };
  for (const Case& c : {Case{10, 8, 15.2F, true}, Case{8, 6, 11.4F, false}, Case{30, 25, 28, true}}) {
    const float inset = c.height >= 12.0F ? 2.5F : 1.0F;
    const zarn_ui::progress::Rail rail = zarn_ui::progress::Rail::of(Rect{{0, 0}, {200, c.height}}.expand(-inset));
    EXPECT_FLOAT_EQ(rail.rect.height(), c.working) << c.height;
    EXPECT_NEAR(rail.cell, c.cell, 1e-4F) << c.height;
    EXPECT_EQ(rail.tall, c.tall) << c.height;
  }
  // The hash, worked by hand from its steps.
  const auto hash = [](uint32_t x) {
    uint32_t y = x ^ 0x85EBCA6BU;
    y ^= y >> 15;
    y = static_cast<uint32_t>(uint64_t{y} * 0x2C1B3C6DU);
    y ^= y >> 12;
    return static_cast<float>(y % 65536U) / 65535.0F;
  };
  for (const uint32_t x : {0U, 1U, 0xDAA66D2BU, 0xFFFFFFFFU}) EXPECT_EQ(zarn_ui::progress::h16(x), hash(x));
}

TEST(Rail, FramesAreAskedOnlyWhileTheRailMoves) {
  struct Case {
    bool given, animated, reduced;
    float fraction;
    bool moves;
  };
  const Case cases[] = {{true, true, false, 1.0F, false},  {true, true, false, 0.0F, true},
                        {true, false, false, 0.5F, false}, {false, true, false, 0.0F, true},
                        {false, true, true, 0.0F, false},  {true, true, false, NAN, true}};
  for (const Case& c : cases) {
    zarn_gui::Harness harness = zarn_gui::testing::small_harness();
    harness.run([&](Context& ctx) {
      ctx.memory().insert(Id::of(zarn_ui::motion::kReducedKey), c.reduced);
      zarn_gui::PaintList list;
      zarn_gui::Painter painter(list, Rect::everything());
      EXPECT_EQ(zarn_ui::progress::paint_at(ctx, painter, {{0, 0}, {200, 16}}, c.given, c.animated, c.fraction, 12.3),
                c.moves)
          << c.given << c.animated << c.reduced << c.fraction;
      EXPECT_FALSE(list.empty());
      // A complete rail draws no beam (its only closed triangle with three points).
      if (c.given && c.fraction == 1.0F) {
        for (const Shape& s : painted(list)) {
          const auto* path = std::get_if<zarn_gui::PathShape>(&s.kind);
          EXPECT_FALSE(path && path->points.size() == 3);
        }
      }
    });
  }
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  harness.run([&](Context& ctx) {
    zarn_gui::PaintList list;
    zarn_gui::Painter painter(list, Rect::everything());
    EXPECT_FALSE(zarn_ui::progress::paint_at(ctx, painter, {{0, 0}, {0, 16}}, true, true, 0.5F, 1.0));
    EXPECT_FALSE(zarn_ui::progress::paint_at(ctx, painter, {{0, 0}, {NAN, 16}}, true, true, 0.5F, 1.0));
    EXPECT_TRUE(list.empty());
  });
}

}  // namespace
