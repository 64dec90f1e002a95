#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <variant>
#include <vector>

#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/faction.hpp"
#include "zarn_ui/icon.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/widgets.hpp"

namespace {

using zarn_gui::CircleShape;
using zarn_gui::Color32;
using zarn_gui::GroupShape;
using zarn_gui::PathShape;
using zarn_gui::Rect;
using zarn_gui::RectShape;
using zarn_gui::Shape;
using zarn_gui::Vec2;
namespace metal = zarn_ui::metal;

std::vector<Shape> parts(const Shape& s) { return std::get<GroupShape>(s.kind).shapes; }

// Every shape of a group tree, depth first.
void flatten(const Shape& s, std::vector<Shape>& out) {
  if (const auto* g = std::get_if<GroupShape>(&s.kind)) {
    for (const Shape& child : g->shapes) flatten(child, out);
  } else {
    out.push_back(s);
  }
}

// --- Program emblem --------------------------------------------------------------------------------

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }

// One output pixel of a Lanczos-3 resize written out independently: the 2-D sum of every source
// pixel weighted by the product of the two normalised axis weights.
std::vector<double> weights(uint32_t in, uint32_t out, uint32_t o) {
  const double ratio = static_cast<double>(in) / out;
  const double widen = std::max(ratio, 1.0);
  std::vector<double> w(in);
  double sum = 0;
  for (uint32_t i = 0; i < in; ++i) {
    const double x = (i + 0.5 - (o + 0.5) * ratio) / widen;
    w[i] = std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
    sum += w[i];
  }
  for (double& v : w) v /= sum;
  return w;
}

TEST(Emblem, BuiltInSidesAreUnchangedAndOtherSizesAreResampled) {
  for (const uint32_t side : zarn_ui::icon::kEmblemSides) {
    const auto pixels = zarn_ui::icon::emblem_rgba(side);
    ASSERT_EQ(pixels.size(), size_t{side} * side * 4) << side;
  }
  // Size 0 is one pixel, made as size 1 is.
  EXPECT_EQ(zarn_ui::icon::emblem_rgba(0).size(), 4U);
  EXPECT_EQ(zarn_ui::icon::emblem_rgba(0), zarn_ui::icon::emblem_rgba(1));
  // The middle of every built-in picture is the dark disc, opaque, and its corners are transparent.
  for (const uint32_t side : {16U, 64U, 512U}) {
    const auto p = zarn_ui::icon::emblem_rgba(side);
    EXPECT_EQ(p[3], 0) << side;
    EXPECT_EQ(p[(size_t{side} / 2 * side + side / 8) * 4 + 3], 255) << side;
  }
  // 17 comes from the 20-pixel picture, 1024 from the 512-pixel one.
  struct Case {
    uint32_t size, from;
    std::vector<std::pair<uint32_t, uint32_t>> probes;
  };
  for (const Case& c : {Case{17, 20, {{0, 0}, {8, 8}, {3, 12}, {16, 5}, {9, 2}}},
                        Case{1024, 512, {{0, 0}, {512, 512}, {40, 500}, {700, 233}, {1023, 1023}, {300, 128}}}}) {
    const auto got = zarn_ui::icon::emblem_rgba(c.size);
    ASSERT_EQ(got.size(), size_t{c.size} * c.size * 4);
    const auto src = zarn_ui::icon::emblem_rgba(c.from);
    for (const auto& [x, y] : c.probes) {
      const auto wx = weights(c.from, c.size, x);
      const auto wy = weights(c.from, c.size, y);
      for (int ch = 0; ch < 4; ++ch) {
        double v = 0;
        for (uint32_t sy = 0; sy < c.from; ++sy) {
          if (wy[sy] == 0) continue;
          for (uint32_t sx = 0; sx < c.from; ++sx) v += wy[sy] * wx[sx] * src[(size_t{sy} * c.from + sx) * 4 + ch];
        }
        const double want = std::clamp(std::round(v), 0.0, 255.0);
        EXPECT_NEAR(got[(size_t{y} * c.size + x) * 4 + ch], want, 2) << c.size << " at " << x << "," << y << " ch " << ch;
      }
    }
  }
}

// --- Side emblems ----------------------------------------------------------------------------------

std::vector<Shape> emblem(bool core, Rect rect) {
  zarn_gui::PaintList list;
  zarn_gui::Painter painter(list, Rect::everything());
  zarn_ui::faction::paint(painter, rect, core);
  std::vector<Shape> out;
  for (const auto& clipped : list.shapes()) out.push_back(clipped.shape);
  return out;
}

// Every point mirrored about x = cx appears among the shapes' points.
void expect_mirror_symmetric(const std::vector<Shape>& shapes, float cx) {
  std::vector<Vec2> points;
  for (const Shape& s : shapes) {
    for (const Vec2 p : std::get<PathShape>(s.kind).points) points.push_back(p);
  }
  for (const Vec2 p : points) {
    const Vec2 m{2 * cx - p.x, p.y};
    const bool found = std::any_of(points.begin(), points.end(),
                                   [&](Vec2 q) { return std::abs(q.x - m.x) < 1e-3F && std::abs(q.y - m.y) < 1e-3F; });
    EXPECT_TRUE(found) << p.x << "," << p.y;
  }
}

TEST(FactionEmblem, ShapesAreSymmetricInsideTheirSquareAndCollapseOnAnEmptyRect) {
  const Rect rect{{10, 20}, {150, 90}};  // unit 5, centre (80, 55)
  const auto core = emblem(true, rect);
  const auto arm = emblem(false, rect);
  ASSERT_EQ(core.size(), 7U);
  ASSERT_EQ(arm.size(), 5U);
  expect_mirror_symmetric(core, 80);
  expect_mirror_symmetric(arm, 80);
  for (const auto* shapes : {&core, &arm}) {
    for (const Shape& s : *shapes) {
      for (const Vec2 p : std::get<PathShape>(s.kind).points) {
        EXPECT_LE(std::abs(p.x - 80), 35.0F);
        EXPECT_LE(std::abs(p.y - 55), 35.0F);
      }
    }
  }
  EXPECT_EQ(std::get<PathShape>(core[6].kind).points[2], (Vec2{80, 55 + 2.6F * 5}));
  const auto& outline = std::get<PathShape>(arm[1].kind);
  EXPECT_EQ(outline.fill, Color32::transparent());
  EXPECT_FLOAT_EQ(outline.stroke.width, 1.05F * 5);
  EXPECT_EQ(std::get<PathShape>(arm[0].kind).fill, zarn_ui::faction::kEmblemColour);
  // A zero-height rectangle: Arm keeps only its collapsed diamond.
  const auto flat = emblem(false, {{0, 0}, {40, 0}});
  ASSERT_EQ(flat.size(), 1U);
  for (const Vec2 p : std::get<PathShape>(flat[0].kind).points) EXPECT_EQ(p, (Vec2{20, 0}));
}

// --- Plated joint, pipes, frames and rules ---------------------------------------------------------

TEST(PlatedJoint, BorderAndBoltFollowTheSize) {
  const auto joint = parts(metal::joint_plated({1, 2, 3, 255}, {4, 5, 6, 255}, 100, 50, 11));
  ASSERT_EQ(joint.size(), 7U);
  const auto& border = std::get<RectShape>(joint[0].kind);
  EXPECT_EQ(border.rect, (Rect{{93.5F, 43.5F}, {106.5F, 56.5F}}));
  EXPECT_EQ(border.fill, metal::kEdgeDark);
  const auto bolt = parts(joint[6]);
  ASSERT_EQ(bolt.size(), 4U);
  EXPECT_NEAR(std::get<CircleShape>(bolt[1].kind).radius, 2.86F, 1e-5F);
  EXPECT_EQ(std::get<CircleShape>(bolt[1].kind).center, (Vec2{100, 50}));
}

int collars_in(const Shape& frame) { return static_cast<int>(parts(frame).size()) - 8; }

TEST(PipeFrame, OneCollarPerThreeHundredPointsUpToSix) {
  // Thickness 3: f = 3.3, g = 4.8; a width of run + 9.6 gives that inner run across.
  struct Case {
    float run;
    int collars_per_side;
  };
  for (const Case c : {Case{299, 0}, Case{300, 1}, Case{899.5F, 2}, Case{2100, 6}, Case{5000, 6}}) {
    const Shape frame = metal::pipe_frame({{0, 0}, {c.run + 9.6F, 100}}, 3);
    EXPECT_EQ(collars_in(frame), 2 * c.collars_per_side) << c.run;
  }
  // 300 points: the collar sits in the middle of the top pipe.
  const auto one = parts(metal::pipe_frame({{0, 0}, {309.6F, 100}}, 3));
  const auto collar = parts(one[4]);
  const auto& band = std::get<RectShape>(collar[0].kind);
  EXPECT_NEAR(band.rect.center().x, 154.8F, 1e-3F);
  // Thin frames are drawn at thickness 2.
  EXPECT_EQ(metal::pipe_frame({{0, 0}, {100, 100}}, 0.5F), metal::pipe_frame({{0, 0}, {100, 100}}, 2));
}

TEST(Pipe, DirectionAndDegenerateEnds) {
  const auto across = parts(metal::pipe(10, 20, 110, 25, 4));
  EXPECT_EQ(std::get<RectShape>(across[0].kind).rect, (Rect{{9.2F, 17.2F}, {110.8F, 22.8F}}));
  const auto point = parts(metal::pipe(5, 5, 5, 5, 4));
  ASSERT_EQ(point.size(), 3U);
  EXPECT_EQ(std::get<RectShape>(point[0].kind).rect, (Rect{{2.2F, 4.2F}, {7.8F, 5.8F}}));
}

TEST(PipeRule, TintLightensAndDarkensTheJoints) {
  const auto plain = parts(metal::pipe_rule(std::nullopt, 0, 100, 10, 4));
  const auto tinted = parts(metal::pipe_rule(Color32{200, 100, 0, 255}, 0, 100, 10, 4));
  EXPECT_EQ(plain[1], metal::joint_plated(metal::kJointLight, metal::kJointDark, 2, 10, 9));
  EXPECT_EQ(tinted[2], metal::joint_plated({214, 139, 64, 255}, {110, 55, 0, 255}, 98, 10, 9));
  EXPECT_EQ(metal::darkened_tint({0, 0, 0, 0}), (Color32{0, 0, 0, 115}));
  EXPECT_EQ(metal::lightened({0, 0, 0, 0}, 0.25F).a, 64);
}

// --- Lettering --------------------------------------------------------------------------------------

struct Lettering : ::testing::Test {
  zarn_gui::Harness harness = zarn_gui::testing::small_harness();
  zarn_gui::Context& ctx = harness.context();

  std::shared_ptr<const zarn_gui::Galley> text(std::string_view s) {
    zarn_gui::TextFormat format;
    format.size = 20.0F;
    return ctx.fonts().layout_no_wrap(std::string(s), format);
  }
};

TEST_F(Lettering, ChromeSlicesFollowTheCapitalBand) {
  EXPECT_EQ(metal::chrome_slice_colour(1), (Color32{250, 250, 246, 255}));
  EXPECT_EQ(metal::chrome_slice_colour(12), (Color32{255, 255, 251, 255}));
  EXPECT_EQ(metal::chrome_slice_colour(13), (Color32{103, 103, 99, 255}));
  EXPECT_EQ(metal::chrome_slice_colour(24), (Color32{176, 176, 172, 255}));

  harness.run([&](zarn_gui::Context&) {});
  const auto word = text("Ab");
  const auto [top, bottom] = metal::cap_band(*word);
  EXPECT_GT(top, 0.0F);
  EXPECT_LT(bottom, word->size().y);
  EXPECT_GT(bottom - top, 5.0F);
  const auto dots = text("...");
  const auto band = metal::cap_band(*dots);
  EXPECT_FLOAT_EQ(band.first, 0.1F * dots->size().y);
  EXPECT_FLOAT_EQ(band.second, 0.7F * dots->size().y);

  // 9 shadow and outline copies and 24 slices; a clip over the first slices only keeps those.
  zarn_gui::PaintList list;
  zarn_gui::Painter painter(list, Rect::everything());
  metal::chrome(painter, word, 10, 10);
  EXPECT_EQ(list.shapes().size(), 9U + 24U);
  zarn_gui::PaintList narrow;
  zarn_gui::Painter clipped(narrow, {{0, 0}, {100, 10 + top}});
  metal::chrome(clipped, word, 10, 10);
  size_t faces = 0;
  for (const auto& s : narrow.shapes()) faces += std::get<zarn_gui::TextShape>(s.shape.kind).override_color->a == 255;
  EXPECT_EQ(faces, 1U);  // only the first slice (from y − 4) meets a clip that ends where the band begins
  zarn_gui::PaintList none;
  zarn_gui::Painter empty(none, Rect::everything());
  metal::embossed(empty, text(""), {255, 255, 255, 255}, 0, 0);
  EXPECT_TRUE(none.empty());
}

}  // namespace
