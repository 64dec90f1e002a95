#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn_gui/harness.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/testing/fixtures.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/loading.hpp"
#include "zarn_ui/motion.hpp"

namespace {

using zarn_gui::Color32;
using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::Shape;
namespace loading = zarn_ui::loading;

zarn_gui::Harness harness(zarn_gui::Vec2 size = {1280.0F, 720.0F}) {
  auto made = zarn_gui::Harness::create({.screen_size = size});
  EXPECT_TRUE(made.has_value());
  zarn_ui::theme::install_fonts(made->context());
  return std::move(*made);
}

void flatten(const Shape& s, std::vector<Shape>& out) {
  if (const auto* g = std::get_if<zarn_gui::GroupShape>(&s.kind)) {
    for (const Shape& c : g->shapes) flatten(c, out);
  } else {
    out.push_back(s);
  }
}

std::vector<Shape> shapes_of(const zarn_gui::PassOutput& out) {
  std::vector<Shape> shapes;
  for (const auto& layer : out.layers) {
    for (const auto& c : layer.shapes.shapes()) flatten(c.shape, shapes);
  }
  return shapes;
}

// The opacity of the text shape whose text is `text`, or none.
std::optional<float> text_opacity(const std::vector<Shape>& shapes, std::string_view text) {
  for (const Shape& s : shapes) {
    const auto* t = std::get_if<zarn_gui::TextShape>(&s.kind);
    if (t && t->galley && t->galley->job.text == text) {
      return t->opacity * (t->override_color ? t->override_color->a / 255.0F : 1.0F) *
             (t->galley->job.sections.empty() ? 1.0F : t->galley->job.sections[0].format.color.a / 255.0F);
    }
  }
  return std::nullopt;
}

// The whole pass composited at `p` over black.
Color32 pixel(const zarn_gui::PassOutput& out, zarn_gui::Vec2 p) {
  Color32 c = Color32::black();
  for (const auto& list : out.draw_lists) c = zarn_gui::testing::composite_at(list, p, c);
  return c;
}

TEST(Loading, ScreenScaleFollowsTheSmallerRatioWithinBounds) {
  struct Case {
    float w, h, s;
  };
  for (const Case c : {Case{1280, 720, 1.0F}, Case{960, 720, 1.0F}, Case{1920, 720, 1.0F}, Case{480, 720, 0.5F},
                       Case{320, 200, 0.45F}, Case{3840, 2160, 1.3F}}) {
    EXPECT_FLOAT_EQ(loading::screen_scale(c.w, c.h), c.s) << c.w << "x" << c.h;
  }
}

TEST(Loading, FieldNotesTurnEveryEightSecondsAndAlternateWithTheSeason) {
  struct Case {
    uint8_t season;
    uint64_t offset;
    double t;
    std::string_view header;
    std::string_view starts;
  };
  const Case cases[] = {
      {3, 5, 0.0, "FIELD NOTES", "Anti-air"},        {3, 5, 8.0, "FIELD NOTES", "An advanced"},
      {3, 5, 16.0, "FIELD NOTES", "Metal makers"},   {3, 5, 31.9, "FIELD NOTES", "Keep your"},
      {2, 0, 0.0, "SPOOKY FIELD NOTES", "Trick"},    {2, 0, 8.0, "FIELD NOTES", "Keep your"},
      {2, 0, 16.0, "SPOOKY FIELD NOTES", "A self"},  {2, 0, 24.0, "FIELD NOTES", "Radar"},
      {0, 0, 16.0 * 9, "FESTIVE FIELD NOTES", "Santa"}, {1, 3, 0.0, "NEW YEAR FIELD NOTES", "Out with"},
  };
  for (const Case& c : cases) {
    const loading::FieldNote note = loading::field_note(c.season, c.offset, c.t);
    EXPECT_EQ(note.header, c.header) << c.t;
    EXPECT_TRUE(note.text.starts_with(c.starts)) << c.t << ": " << note.text;
  }
}

TEST(Loading, AStatusChangeCrossfadesOverThreeTenths) {
  zarn_gui::Harness h = harness();
  h.run([&](Context& ctx) {
    auto [before, x] = loading::crossfade(ctx, "Loading", "maps", 5.0);
    EXPECT_FALSE(before);
    EXPECT_EQ(x, 1.0F);  // the first status shows at once
    std::tie(before, x) = loading::crossfade(ctx, "Loading", "maps", 5.1);
    EXPECT_FALSE(before);
    std::tie(before, x) = loading::crossfade(ctx, "Loading", "units", 6.0);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->second, "maps");
    EXPECT_EQ(x, 0.0F);
    std::tie(before, x) = loading::crossfade(ctx, "Loading", "units", 6.15);
    EXPECT_NEAR(x, 0.5F, 1e-5F);
    std::tie(before, x) = loading::crossfade(ctx, "Loading", "units", 6.3);
    EXPECT_EQ(x, 1.0F);
    // A fresh screen's clock goes back: the fading pair is dropped.
    std::tie(before, x) = loading::crossfade(ctx, "Loading", "units", 0.5);
    EXPECT_FALSE(before);
    EXPECT_EQ(x, 1.0F);
  });
}

TEST(Loading, ArtTitlesAndPlateAppearInTurn) {
  struct Case {
    double clock;
    bool calm;
    bool titles, plate;  // fully shown
  };
  for (const Case c : {Case{0.0, false, false, false}, Case{0.3, false, false, false}, Case{0.48, false, true, false},
                       Case{0.64, false, true, true}, Case{0.0, true, true, true}}) {
    zarn_gui::Harness h = harness();
    loading::LoadingScreen screen;
    const auto& out = h.run([&](Context& ctx) {
      ctx.memory().insert(Id::of(zarn_ui::motion::kReducedKey), c.calm);
      screen.show_leaving(ctx, "Starting", "", c.clock, 0.0F);
    });
    const std::vector<Shape> shapes = shapes_of(out);
    EXPECT_EQ(text_opacity(shapes, "KALMURRA").value_or(-1.0F) == 1.0F, c.titles) << c.clock;
    EXPECT_EQ(text_opacity(shapes, "FIELD NOTES").value_or(-1.0F) == 1.0F, c.plate) << c.clock;
    // The status shows at once either way; a calm screen asks for no frames.
    EXPECT_EQ(text_opacity(shapes, "Starting"), 1.0F) << c.clock;
    EXPECT_EQ(out.repaint_after.has_value(), !c.calm) << c.clock;
    // The ring of the art reaches its full size and darkness at 0.42 s.
    const bool ring = std::ranges::any_of(shapes, [](const Shape& s) {
      const auto* circle = std::get_if<zarn_gui::CircleShape>(&s.kind);
      return circle && circle->stroke.width == 7.0F && circle->stroke.color == Color32{0, 0, 0, 120};
    });
    EXPECT_EQ(ring, c.calm || c.clock >= 0.42) << c.clock;
  }
  // Below 360 points there is no art and no titles.
  zarn_gui::Harness low = harness({640.0F, 359.0F});
  loading::LoadingScreen screen;
  const auto& out = low.run([&](Context& ctx) { screen.show_leaving(ctx, "Starting", "", 2.0, 0.0F); });
  EXPECT_FALSE(text_opacity(shapes_of(out), "KALMURRA"));
  EXPECT_TRUE(text_opacity(shapes_of(out), "Starting"));
}

TEST(Loading, TheStatusIsALiveRegionReadAsAWhole) {
  for (const auto& [detail, label] : {std::pair{"Reading maps", "Loading: Reading maps"}, std::pair{"", "Loading"}}) {
    zarn_gui::Harness h = harness();
    loading::LoadingScreen screen;
    const auto& out = h.run([&](Context& ctx) { screen.show_leaving(ctx, "Loading", detail, 1.0, 0.0F); });
    const auto node = std::ranges::find(out.access_nodes, Id::of(loading::kStatusKey), &zarn_gui::AccessNode::id);
    ASSERT_NE(node, out.access_nodes.end());
    EXPECT_EQ(node->label, label);
    EXPECT_EQ(node->role, zarn_gui::Role::Status);
    EXPECT_EQ(node->live, zarn_gui::Live::Polite);
    EXPECT_TRUE(node->states.atomic);
  }
}

TEST(Loading, LeavingLeavesOnlyTheBackdropAndFrameWhichTheCurtainRepeatsOnTop) {
  zarn_gui::Harness left = harness({320.0F, 240.0F});
  loading::LoadingScreen screen;
  screen.season = zarn_config::Launcher{};
  screen.season->seasonal_theme = zarn_config::SeasonalTheme::Halloween;
  const zarn_gui::PassOutput leaving =
      left.run([&](Context& ctx) { screen.show_leaving(ctx, "Loading", "maps", 3.0, 1.0F); });
  zarn_gui::Harness covered = harness({320.0F, 240.0F});
  const zarn_gui::PassOutput curtain = covered.run([&](Context& ctx) { loading::curtain(ctx, std::nullopt, 1.0F); });
  ASSERT_EQ(curtain.layers.size(), 1U);
  EXPECT_EQ(curtain.layers[0].layer,
            (zarn_gui::LayerId{zarn_gui::Order::Topmost, Id::of(loading::kCurtainKey).value}));
  for (float y = 4.0F; y < 240.0F; y += 23.0F) {
    for (float x = 3.0F; x < 320.0F; x += 29.0F) {
      EXPECT_EQ(pixel(leaving, {x, y}), pixel(curtain, {x, y})) << x << "," << y;
    }
  }
  // Nothing at all without coverage.
  zarn_gui::Harness none = harness({320.0F, 240.0F});
  EXPECT_TRUE(none.run([&](Context& ctx) { loading::curtain(ctx, std::nullopt, 0.0F); }).layers.empty());
}

}  // namespace
