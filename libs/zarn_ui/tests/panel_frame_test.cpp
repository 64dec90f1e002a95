// Panels, modal dialogs, rows, wells, strips and bars.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "zarn_gui/region.hpp"
#include "zarn_gui/testing/script.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/panel.hpp"
#include "zarn_ui/sound.hpp"

namespace {

using zarn_gui::Color32;
using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::Key;
using zarn_gui::Rect;
using zarn_gui::Region;
using zarn_gui::Vec2;
namespace panel = zarn_ui::panel;
namespace sound = zarn_ui::sound;

// A region of its own over the screen, outside any area.
template <typename F>
void in_region(Context& ctx, F&& body) {
  zarn_gui::PaintList list;
  Region region(ctx, {zarn_gui::Order::Middle, 1}, Id::of("test"), ctx.screen_rect(),
                zarn_gui::Painter(list, Rect::everything()));
  body(region);
}

std::optional<sound::Sound> queued(zarn_gui::Harness& h) {
  return h.context().memory().take<sound::Sound>(Id::of(sound::kQueuedKey));
}

void enable_sounds(Context& ctx) { ctx.memory().insert(Id::of(sound::kEnabledKey), true); }

const std::vector<zarn_gui::Shape>& group_of(const zarn_gui::Shape& shape) {
  return std::get<zarn_gui::GroupShape>(shape.kind).shapes;
}

TEST(Panels, TitleShrinksToFitAndKeepsA31PointLine) {
  struct Case {
    float room;
    float laid;
    float size;
  };
  const Case cases[] = {{300.0F, 598.0F, 18.6F}, {300.0F, 398.0F, 23.0F}, {300.0F, 297.0F, 31.0F}, {300.0F, 299.0F, 30.647F}};
  for (const Case& c : cases) EXPECT_NEAR(panel::title_size(c.room, c.laid), c.size, 1e-4F) << c.laid;

  // A title too wide for the column is drawn smaller, on a line as high as a 31-point one.
  zarn_gui::Harness h = zarn_gui::testing::small_harness();
  h.run([&](Context& ctx) {
    std::vector<float> body_tops;
    for (const std::string_view title : {std::string_view("OK"), std::string_view("LONG TITLE HERE")}) {
      in_region(ctx, [&](Region& r) {
        const panel::Panel p{.title = title, .width = 200.0F};
        const auto shown = p.show_in(r, 0.0F, [&](Region& body) { body_tops.push_back(body.cursor().y); }, [](Region&) {});
        if (title == "OK") {
          EXPECT_FLOAT_EQ(shown.rect.width(), 200.0F + 56.0F);
        }
      });
    }
    ASSERT_EQ(body_tops.size(), 2U);
    EXPECT_NEAR(body_tops[0], body_tops[1], 1.0F / 16.0F) << "pads on the 1/32-point grid";
  });
}

TEST(Panels, EscapeGoesBackOnlyThroughBack) {
  struct Case {
    panel::PanelExit exit;
    bool pressed;
  };
  const Case cases[] = {{panel::PanelExit::Back, true},
                        {panel::PanelExit::Leave, false},
                        {panel::PanelExit::Close, false},
                        {panel::PanelExit::None, false}};
  for (const Case& c : cases) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness();
    h.input().keys = {zarn_gui::testing::key_press(Key::Escape)};
    bool pressed = false;
    int left = -1;
    h.run([&](Context& ctx) {
      enable_sounds(ctx);
      in_region(ctx, [&](Region& r) {
        const panel::Panel p{.title = "OPTIONS", .width = 300.0F, .exit = c.exit};
        pressed = p.show_in(r, 0.0F, [](Region&) {}, [](Region&) {}).exit_pressed;
      });
      left = ctx.count_pressed(Key::Escape);
    });
    const auto exit = static_cast<int>(c.exit);
    EXPECT_EQ(pressed, c.pressed) << exit;
    EXPECT_EQ(queued(h), c.pressed ? std::optional<sound::Sound>(sound::kBack) : std::nullopt) << exit;
    EXPECT_EQ(left, c.pressed ? 0 : 1) << exit << ": a press the panel does not take stays for others";
  }
}

// The footer's stated height reserves room under a capped, scrolling body.
TEST(Panels, FooterReserveUnderTheCap) {
  struct Case {
    const char* name;
    std::optional<float> cap;
    float stated;
    float body;
    float height;  // of the panel, or of the gap between body and footer without a cap
  };
  const Case cases[] = {
      {"footer of 40 under 600", 600.0F, 40.0F, 1000.0F, 600.0F},
      {"unstated footer under 600", 600.0F, 0.0F, 1000.0F, 647.0F},
      {"short body", 600.0F, 40.0F, 100.0F, 24.0F + 100.0F + 7.0F + 12.0F + 40.0F + 28.0F},
      {"no cap: the gap", std::nullopt, 40.0F, 100.0F, 19.0F},
  };
  for (const Case& c : cases) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness();
    h.input().screen_size = {800.0F, 900.0F};
    Rect frame;
    float body_bottom = 0.0F;
    float footer_top = 0.0F;
    std::string footer_said;
    const auto body = [&](Context& ctx) {
      zarn_gui::testing::still_area("panel", {0.0F, 0.0F}).show(ctx, [&](Region& r) {
        const panel::Panel p{.width = 300.0F, .max_height = c.cap};
        const auto shown = p.show_with_footer(
            r, c.stated,
            [&](Region& b) {
              b.allocate_space({100.0F, c.body});
              body_bottom = b.used_rect().max.y;
            },
            [&](Region& f) {
              footer_top = f.cursor().y;
              f.allocate_space({100.0F, 40.0F});
              return std::string("footer");
            });
        frame = shown.rect;
        footer_said = shown.inner.second;
      });
    };
    for (int i = 0; i < 3; ++i) h.run(body);
    EXPECT_EQ(footer_said, "footer") << c.name;
    if (c.cap) {
      EXPECT_NEAR(frame.height(), c.height, 0.01F) << c.name;
    } else {
      EXPECT_NEAR(footer_top - body_bottom, c.height, 0.01F) << c.name;
    }
  }
}

TEST(Panels, ClassicLookComesBackAfterAPanelEvenWhenAClosureThrows) {
  zarn_gui::Harness h = zarn_gui::testing::small_harness();
  zarn_ui::theme::LOOK = 1;
  for (const bool throws : {false, true}) {
    h.run([&](Context& ctx) {
      const zarn_gui::SharedStyle before = ctx.style();
      in_region(ctx, [&](Region& r) {
        const panel::Panel p{.title = "PAUSED", .width = 200.0F};
        const auto show = [&] {
          p.show_with_footer(
              r, 0.0F,
              [&](Region&) {
                EXPECT_EQ(zarn_ui::theme::LOOK, 0);
                if (throws) throw std::runtime_error("content failed");
              },
              [](Region&) {});
        };
        if (throws) {
          EXPECT_THROW(show(), std::runtime_error);
        } else {
          show();
        }
      });
      EXPECT_EQ(zarn_ui::theme::LOOK, 1) << throws;
      EXPECT_EQ(ctx.style(), before) << throws;
    });
  }
  zarn_ui::theme::LOOK = 0;
}

TEST(Art, CornersAndSidesShrinkEvenlyAndZeroSizesAreSafe) {
  const auto picture = [](uint64_t id, uint32_t w, uint32_t ht) { return panel::ArtPicture{{id}, {w, ht}}; };
  struct Case {
    zarn_gui::ImageSize corner;
    float corner_side;
    float side;  // thickness of the left side
  };
  // s = min(0.5, 100/128, 50/128) = 0.390625: corners of 25, sides of 0.390625 × 16.
  const Case cases[] = {{{64, 64}, 25.0F, 6.25F}, {{0, 0}, 0.0F, 8.0F}, {{0, 64}, 0.0F, 6.25F}};
  for (const Case& c : cases) {
    panel::PanelArt art{};
    art.bottom_left = picture(7, c.corner.width, c.corner.height);
    art.left = picture(4, 16, 64);
    art.bottom = picture(8, 64, 16);
    const auto pieces = group_of(panel::art_shapes(Rect::from_min_size({0, 0}, {100, 50}), art, 0.5F));
    ASSERT_EQ(pieces.size(), 9U);
    for (const zarn_gui::Shape& piece : pieces) {
      const Rect r = std::get<zarn_gui::ImageShape>(piece.kind).rect;
      EXPECT_TRUE(std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y));
    }
    const auto top_left = std::get<zarn_gui::ImageShape>(pieces[5].kind);
    EXPECT_EQ(top_left.texture.value, 7U);
    EXPECT_FLOAT_EQ(top_left.rect.width(), c.corner_side);
    EXPECT_EQ(top_left.uv, (Rect{{0, 1}, {1, 0}})) << "the top row is the bottom row mirrored";
    EXPECT_FLOAT_EQ(std::get<zarn_gui::ImageShape>(pieces[3].kind).rect.width(), c.side);
  }
}

// The reference: every output pixel as one two-dimensional sum over the canvas.
std::vector<float> gaussian_2d(const std::vector<float>& in, int w, int h, double sigma) {
  const int k = static_cast<int>(std::ceil(3.0 * sigma));
  double sum = 0.0;
  for (int i = -k; i <= k; ++i) sum += std::exp(-i * i / (2.0 * sigma * sigma));
  std::vector<float> out(in.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double acc = 0.0;
      for (int j = -k; j <= k; ++j) {
        for (int i = -k; i <= k; ++i) {
          if (x + i < 0 || x + i >= w || y + j < 0 || y + j >= h) continue;
          acc += std::exp(-(i * i + j * j) / (2.0 * sigma * sigma)) * in[static_cast<size_t>((y + j) * w + x + i)];
        }
      }
      out[static_cast<size_t>(y * w + x)] = static_cast<float>(acc / (sum * sum));
    }
  }
  return out;
}

TEST(Art, GlowMaskIsASeparableGaussianFadingAtTheEdges) {
  const int w = 31;
  const int h = 17;
  std::vector<float> canvas(static_cast<size_t>(w * h), 0.0F);
  canvas[8 * w + 15] = 1.0F;
  canvas[0] = 1.0F;  // a corner: half of its kernel falls outside
  for (int x = 3; x < 12; ++x) canvas[static_cast<size_t>(12 * w + x)] = 0.6F;
  const std::vector<float> expected = gaussian_2d(canvas, w, h, 2.3);
  panel::glow_mask(canvas, w, h, 2.3F);
  for (size_t i = 0; i < canvas.size(); ++i) ASSERT_NEAR(canvas[i], expected[i], 1.0F / 255.0F) << i;
  // A uniform canvas stays whole inside and fades to about a quarter in the corners.
  std::vector<float> uniform(static_cast<size_t>(w * h), 1.0F);
  panel::glow_mask(uniform, w, h, 2.3F);
  double half = 0.0;
  double sum = 0.0;
  for (int i = -7; i <= 7; ++i) {
    const double weight = std::exp(-i * i / (2.0 * 2.3 * 2.3));
    sum += weight;
    if (i >= 0) half += weight;
  }
  EXPECT_NEAR(uniform[8 * w + 15], 1.0F, 1e-5F);
  EXPECT_NEAR(uniform[0], (half / sum) * (half / sum), 1e-5);
}

TEST(Art, GlowCanvasIsCheckedBeforeItIsMade) {
  struct Case {
    Vec2 text;
    float ppp;
    uint64_t border;
    std::optional<zarn_gui::ImageSize> size;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {{100.5F, 20.0F}, 2.0F, 10, zarn_gui::ImageSize{221, 60}},
      {{0.0F, 0.0F}, 2.0F, 0, std::nullopt},
      {{3000.0F, 800.0F}, 2.0F, 0, std::nullopt},
      {{inf, 20.0F}, 1.0F, 2, std::nullopt},
      {{std::nanf(""), 20.0F}, 1.0F, 2, std::nullopt},
      {{70000.0F, 70000.0F}, 1.0F, 0, std::nullopt},  // 32-bit products would wrap
  };
  for (const Case& c : cases) EXPECT_EQ(panel::glow_canvas(c.text, c.ppp, c.border), c.size) << c.text.x;
}

// The glow is made from the glyphs' coverage in the font atlas, blurred with σ = 0.065 × size × ppp.
TEST(Art, GlowTitleIsBuiltFromAtlasCoverage) {
  zarn_gui::HarnessOptions options;
  options.screen_size = {320.0F, 120.0F};
  options.pixels_per_point = 2.0F;
  auto harness = zarn_gui::Harness::create(options);
  ASSERT_TRUE(harness) << harness.error();
  const float size = 24.0F;
  std::optional<zarn_gui::ImageShape> image;
  std::shared_ptr<const zarn_gui::Galley> text;
  for (int frame = 0; frame < 2; ++frame) {
    harness->run([&](Context& ctx) {
      zarn_gui::PaintList list;
      Region region(ctx, {zarn_gui::Order::Middle, 1}, Id::of("glow"), ctx.screen_rect(),
                    zarn_gui::Painter(list, Rect::everything()));
      panel::glow_title(region, "GLOW", {242, 210, 124, 255}, size);
      for (const auto& shape : list.shapes()) {
        if (const auto* i = std::get_if<zarn_gui::ImageShape>(&shape.shape.kind)) image = *i;
      }
      text = ctx.fonts().layout(zarn_gui::LayoutJob::simple(
          "GLOW", {.family = "zarn-display", .size = size, .letter_spacing = 0.08F * size}));
    });
  }
  ASSERT_TRUE(image);
  EXPECT_EQ(image->tint, (Color32{206, 179, 105, 217}));
  zarn_gui::Context& ctx = harness->context();
  const auto pixels = ctx.textures().pending_pixels(image->texture);
  const auto tex_size = ctx.textures().size(image->texture);
  ASSERT_TRUE(pixels && tex_size);
  const float p = 2.0F;
  const int border = static_cast<int>(std::ceil(std::ceil(3.0 * 0.065 * size) * p));
  const int w = static_cast<int>(std::ceil(text->size().x * p)) + 2 * border;
  const int h = static_cast<int>(std::ceil(text->size().y * p)) + 2 * border;
  ASSERT_EQ(tex_size->width, static_cast<uint32_t>(w));
  ASSERT_EQ(tex_size->height, static_cast<uint32_t>(h));
  EXPECT_NEAR(image->rect.width(), text->size().x + 2.0F * static_cast<float>(border) / p, 1e-3F);
  std::vector<float> canvas(static_cast<size_t>(w * h), 0.0F);
  auto& cache = ctx.fonts().glyph_cache();
  for (const auto& row : text->rows) {
    for (const auto& g : row.glyphs) {
      if (g.atlas.width() <= 0.0F) continue;
      const auto& cached = cache.glyph(g.key);
      const auto coverage = cache.coverage(g.key);
      const int gx = static_cast<int>(std::lround(g.ink.min.x * p)) + border;
      const int gy = static_cast<int>(std::lround(g.ink.min.y * p)) + border;
      for (uint32_t y = 0; y < cached.height; ++y) {
        for (uint32_t x = 0; x < cached.width; ++x) {
          float& v = canvas[static_cast<size_t>((gy + static_cast<int>(y)) * w + gx + static_cast<int>(x))];
          v = std::max(v, coverage[y * cached.width + x] / 255.0F);
        }
      }
    }
  }
  const std::vector<float> expected = gaussian_2d(canvas, w, h, 0.065 * size * p);
  float brightest = 0.0F;
  for (size_t i = 0; i < expected.size(); ++i) {
    const float got = (*pixels)[i * 4 + 3] / 255.0F;
    ASSERT_NEAR(got, expected[i], 1.0F / 255.0F + 1e-4F) << i;
    EXPECT_EQ((*pixels)[i * 4], (*pixels)[i * 4 + 3]) << "premultiplied white";
    brightest = std::max(brightest, got);
  }
  EXPECT_GT(brightest, 0.3F);
}

// ---- Modals ----

struct ModalRun {
  zarn_gui::Harness h = zarn_gui::testing::small_harness(0.05);
  bool closed = false;
  void show(Context& ctx, std::string_view name, bool closable) {
    const panel::Panel p{.title = "QUESTION", .width = 120.0F, .exit = panel::PanelExit::None};
    const auto shown = panel::modal(ctx, name, p, closable, [](Region& r) { r.allocate_space({100.0F, 40.0F}); });
    closed = closed || shown.exit_pressed;
  }
};

TEST(Modals, OpeningCueScrimAndEntrance) {
  ModalRun run;
  const auto frame = [&](Context& ctx) {
    enable_sounds(ctx);
    run.show(ctx, "m", true);
  };
  run.h.run(frame);
  EXPECT_EQ(queued(run.h), sound::kDialogOpens);
  // The first picture: 96 % about the centre, 14 points low.
  const Vec2 c{160.0F, 120.0F};
  bool seen = false;
  for (const auto& layer : run.h.output().layers) {
    if (layer.layer.order != zarn_gui::Order::Foreground) continue;
    seen = true;
    EXPECT_FLOAT_EQ(layer.transform.scaling, 0.96F);
    EXPECT_NEAR(layer.transform.translation.x, c.x * 0.04F, 1e-3F);
    EXPECT_NEAR(layer.transform.translation.y, c.y * 0.04F + 14.0F, 1e-3F);
  }
  EXPECT_TRUE(seen);
  run.h.run(frame);
  EXPECT_FALSE(queued(run.h)) << "once per opening";
  run.h.run([](Context&) {});
  run.h.run(frame);
  EXPECT_EQ(queued(run.h), sound::kDialogOpens) << "shown again after a gap";

  struct Scrim {
    float t;
    uint8_t strength;
    Color32 colour;
  };
  const Scrim scrims[] = {{1.0F, 178, {2, 4, 6, 178}}, {1.0F, 96, {2, 4, 6, 96}}, {0.0F, 178, {0, 0, 0, 0}},
                          {0.5F, 178, {1, 2, 3, 89}}, {0.25F, 255, {1, 1, 2, 64}}};
  for (const Scrim& s : scrims) EXPECT_EQ(panel::scrim_colour(s.t, s.strength), s.colour) << s.t;

  // Fully entered, the scrim covers the screen in the stored strength.
  for (int i = 0; i < 8; ++i) {
    run.h.run([&](Context& ctx) {
      ctx.memory().insert(Id::of(panel::kModalDimKey), uint8_t{96});
      run.show(ctx, "m", true);
    });
  }
  bool scrim = false;
  for (const auto& layer : run.h.output().layers) {
    for (const auto& shape : layer.shapes.shapes()) {
      const auto* rect = std::get_if<zarn_gui::RectShape>(&shape.shape.kind);
      if (rect && rect->rect == run.h.context().screen_rect()) scrim = scrim || rect->fill == Color32{2, 4, 6, 96};
    }
  }
  EXPECT_TRUE(scrim);
}

TEST(Modals, BackdropAndEscapeCloseOnlyAClosableModalOnTop) {
  using zarn_gui::Modifiers;
  enum class Act { Backdrop, Escape };
  struct Case {
    const char* name;
    bool closable;
    Act act;
    Modifiers modifiers;
    bool closes;
  };
  const Case cases[] = {
      {"backdrop", true, Act::Backdrop, {}, true},
      {"escape", true, Act::Escape, {}, true},
      {"shift escape", true, Act::Escape, {.shift = true}, true},
      {"ctrl escape", true, Act::Escape, {.ctrl = true}, false},
      {"command escape", true, Act::Escape, {.super = true}, false},
      {"backdrop, not closable", false, Act::Backdrop, {}, false},
      {"escape, not closable", false, Act::Escape, {}, false},
  };
  for (const Case& c : cases) {
    ModalRun run;
    int left = -1;
    const auto frame = [&](Context& ctx) {
      run.show(ctx, "m", c.closable);
      left = ctx.count_pressed(Key::Escape, c.modifiers);
    };
    for (int i = 0; i < 3; ++i) run.h.run(frame);
    ASSERT_FALSE(run.closed) << c.name;
    if (c.act == Act::Backdrop) {
      zarn_gui::testing::click(run.h, {4.0F, 4.0F}, frame);
    } else {
      run.h.input().keys = {zarn_gui::testing::key_press(Key::Escape, c.modifiers)};
      run.h.run(frame);
      run.h.input().keys.clear();
      EXPECT_EQ(left, c.closes ? 0 : 1) << c.name << ": a press the modal does not take stays";
    }
    EXPECT_EQ(run.closed, c.closes) << c.name;
  }

  // Two at once: only the upper one reacts.
  ModalRun lower;
  ModalRun upper;
  const auto both = [&](Context& ctx) {
    lower.show(ctx, "lower", true);
    upper.closed = false;
    const panel::Panel p{.title = "UPPER", .width = 80.0F};
    upper.closed = panel::modal(ctx, "upper", p, true, [](Region&) {}).exit_pressed;
  };
  for (int i = 0; i < 3; ++i) lower.h.run(both);
  lower.h.input().keys = {zarn_gui::testing::key_press(Key::Escape)};
  lower.h.run(both);
  EXPECT_TRUE(upper.closed);
  EXPECT_FALSE(lower.closed);
}

// A panel too tall for its target is scaled down about the target's centre; the scrim still covers
// the whole screen.
TEST(Modals, TallPanelIsFittedAndTheScrimStillCoversTheScreen) {
  zarn_gui::Harness h = zarn_gui::testing::small_harness(0.05);
  const auto frame = [&](Context& ctx) {
    const panel::Panel p{.title = "STATISTICS", .width = 160.0F};
    panel::modal(ctx, "stats", p, false, [](Region& r) { r.allocate_space({100.0F, 400.0F}); });
  };
  for (int i = 0; i < 10; ++i) h.run(frame);
  const Rect screen = h.context().screen_rect();
  bool seen = false;
  for (const auto& layer : h.output().layers) {
    if (layer.layer.order != zarn_gui::Order::Foreground) continue;
    EXPECT_LT(layer.transform.scaling, 0.6F);
    const Vec2 centre = layer.transform.apply(screen.center());
    EXPECT_NEAR(centre.x, screen.center().x, 0.01F);
    EXPECT_NEAR(centre.y, screen.center().y, 0.01F);
    for (const auto& shape : layer.shapes.shapes()) {
      const auto* rect = std::get_if<zarn_gui::RectShape>(&shape.shape.kind);
      if (!rect || rect->fill != Color32{2, 4, 6, 178}) continue;
      seen = true;
      const Rect covered = layer.transform.apply(rect->rect);
      EXPECT_NEAR(covered.min.x, screen.min.x, 0.01F);
      EXPECT_NEAR(covered.min.y, screen.min.y, 0.01F);
      EXPECT_NEAR(covered.max.x, screen.max.x, 0.01F);
      EXPECT_NEAR(covered.max.y, screen.max.y, 0.01F);
    }
  }
  EXPECT_TRUE(seen);
}

TEST(Modals, ScrimPlate) {
  const auto shape = panel::scrim({{100, 100}, {300, 200}});
  const auto& plate = std::get<zarn_gui::RectShape>(shape.kind);
  EXPECT_EQ(plate.rect, (Rect{{94, 94}, {306, 206}}));
  EXPECT_EQ(plate.radius, zarn_gui::CornerRadius::same(18.0F));
  EXPECT_EQ(plate.fill, (Color32{0, 0, 0, 150}));
  EXPECT_FLOAT_EQ(plate.blur_width, 32.0F);
  EXPECT_FALSE(plate.stroke.visible());
}

// ---- Rows ----

TEST(Rows, SwitchRowCaptionBlockAndFlip) {
  struct Case {
    float available;
    float caption;
  };
  for (const Case& c : {Case{200.0F, 120.0F}, Case{400.0F, 290.0F}, Case{100.0F, 120.0F}}) {
    EXPECT_FLOAT_EQ(panel::switch_caption_width(c.available), c.caption) << c.available;
  }
  zarn_gui::Harness h = zarn_gui::testing::small_harness();
  bool on = false;
  int flips = 0;
  const auto frame = [&](Context& ctx) {
    zarn_gui::testing::still_area("rows", {10, 10}).show(ctx, [&](Region& r) {
      r.set_width(260.0F);
      flips += panel::switch_row(r, "SHOW GRID", "Lines between tiles", on) ? 1 : 0;
    });
  };
  h.run(frame);
  h.run(frame);
  std::optional<Rect> toggle;
  for (const auto& node : h.output().access_nodes) {
    if (node.role == zarn_gui::Role::CheckBox) toggle = node.bounds;
  }
  ASSERT_TRUE(toggle);
  EXPECT_NEAR(toggle->max.x, 270.0F, 60.0F) << "the switch sits at the right edge";
  zarn_gui::testing::click(h, toggle->center(), frame);
  EXPECT_TRUE(on);
  EXPECT_EQ(flips, 1);
}

TEST(Rows, TableRowQueuesItsSoundOnlyWhenUnselected) {
  for (const bool selected : {false, true}) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness();
    zarn_gui::Response response;
    const auto frame = [&](Context& ctx) {
      enable_sounds(ctx);
      zarn_gui::testing::still_area("rows", {10, 10}).show(ctx, [&](Region& r) {
        r.set_width(200.0F);
        response = panel::row(r, selected, true, panel::RowIndex{7, 120}, {.text = "Ridge of Ash"},
                              panel::RowTag{"NEW", {120, 214, 92, 255}}, zarn_ui::widgets::RichText{.text = "4 players"});
      });
    };
    h.run(frame);
    h.run(frame);
    queued(h);
    EXPECT_FLOAT_EQ(response.rect.height(), 28.0F);
    bool clicked = false;
    zarn_gui::testing::click(h, response.rect.center(), [&](Context& ctx) {
      frame(ctx);
      clicked = clicked || response.clicked;
    });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(queued(h), selected ? std::nullopt : std::optional<sound::Sound>(sound::kToggle)) << selected;
  }
  EXPECT_FLOAT_EQ(panel::index_column(8.0F, 120), 34.0F);
  EXPECT_FLOAT_EQ(panel::index_column(8.0F, 0), 18.0F);
}

TEST(Rows, ListEntriesFollowOneAnother) {
  struct Case {
    uint64_t position;
    double now;
    bool reduced;
    float opacity;
  };
  // The page appeared at 1.0: entry n starts at 1.06 + 0.03 × min(n, 10) and takes 0.26 s.
  const Case cases[] = {
      {0, 1.06, false, 0.0F},  {0, 1.19, false, 0.875F}, {9, 1.33, false, 0.0F},
      {9, 1.46, false, 0.875F}, {10, 1.49, false, 0.875F}, {25, 1.49, false, 0.875F},
      {25, 1.0, true, 1.0F},   {3, 5.0, false, 1.0F},
  };
  for (const Case& c : cases) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness();
    h.input().time = c.now;
    h.run([&](Context& ctx) {
      ctx.memory().insert(Id::of(panel::kSinceKey), 1.0);
      ctx.memory().insert(Id::of(zarn_ui::motion::kReducedKey), c.reduced);
      in_region(ctx, [&](Region& r) {
        float seen = -1.0F;
        const zarn_gui::Response entry =
            panel::list_entry(r, c.position, [&](Region& inside) { seen = inside.painter().opacity(); });
        EXPECT_NEAR(seen, c.opacity, 1e-4F) << c.position << " at " << c.now;
        EXPECT_FLOAT_EQ(entry.rect.height(), 24.0F) << "an empty entry is its margins";
      });
    });
  }
  EXPECT_DOUBLE_EQ(panel::entry_start(std::nullopt, 0), 0.06);
}

TEST(Rows, HeroButtonRivetsAndSound) {
  struct Case {
    float height;
    std::optional<panel::Rivets> rivets;
  };
  const Case cases[] = {{38.0F, std::nullopt}, {40.0F, panel::Rivets{6.4F, 2.6F}}, {50.0F, panel::Rivets{8.0F, 3.25F}},
                        {80.0F, panel::Rivets{9.0F, 3.6F}}};
  for (const Case& c : cases) {
    const auto got = panel::hero_rivets(c.height);
    ASSERT_EQ(got.has_value(), c.rivets.has_value()) << c.height;
    if (!got) continue;
    EXPECT_NEAR(got->inset, c.rivets->inset, 1e-5F) << c.height;
    EXPECT_NEAR(got->radius, c.rivets->radius, 1e-5F) << c.height;
  }
  for (const bool enabled : {true, false}) {
    zarn_gui::Harness h = zarn_gui::testing::small_harness();
    zarn_gui::Response response;
    const auto frame = [&](Context& ctx) {
      enable_sounds(ctx);
      zarn_gui::testing::still_area("hero", {10, 10}).show(ctx, [&](Region& r) {
        response = panel::hero_button(r, "START", enabled, 180.0F, 48.0F);
      });
    };
    h.run(frame);
    h.run(frame);
    zarn_gui::testing::click(h, response.rect.center(), frame);
    EXPECT_EQ(queued(h), enabled ? std::optional<sound::Sound>(sound::kHeroButton) : std::nullopt) << enabled;
  }
}

// ---- Wells, strips and bars ----

TEST(Bars, ProgressShowsARoundedPercentBesideItsRail) {
  struct Case {
    float fraction;
    const char* text;
  };
  const Case cases[] = {{0.0F, "0%"},  {1.0F, "100%"}, {0.5F, "50%"},   {0.125F, "12%"}, {0.135F, "14%"},
                        {-0.2F, "0%"}, {1.7F, "100%"}, {std::nanf(""), "0%"}, {std::numeric_limits<float>::infinity(), "0%"}};
  for (const Case& c : cases) EXPECT_EQ(panel::percent_text(c.fraction), c.text) << c.fraction;
  struct Rail {
    float width;
    float rail_width;
  };
  for (const Rail& c : {Rail{300.0F, 252.0F}, Rail{48.0F, 0.0F}, Rail{20.0F, 0.0F}, Rail{1.0F, 0.0F}}) {
    const Rect rail = panel::progress_rail(Rect::from_min_size({10, 10}, {c.width, 22.0F}));
    EXPECT_FLOAT_EQ(rail.width(), c.rail_width) << c.width;
    EXPECT_FLOAT_EQ(rail.height(), 14.0F) << c.width;
  }
  zarn_gui::Harness h = zarn_gui::testing::small_harness();
  h.run([&](Context& ctx) {
    in_region(ctx, [&](Region& r) {
      EXPECT_EQ(panel::progress_bar(r, 0.3F, 0.0F).rect.size(), (Vec2{1.0F, 22.0F}));
      EXPECT_EQ(panel::progress_bar(r, 0.3F, 5000.0F).rect.width(), 320.0F) << "cut to the available width";
      EXPECT_EQ(panel::busy_bar(r).rect.size(), (Vec2{320.0F, 16.0F}));
    });
  });
}

TEST(Bars, StripLayersAndWells) {
  zarn_gui::Harness h = zarn_gui::testing::small_harness();
  h.run([&](Context& ctx) {
    const Rect r = Rect::from_min_size({20, 20}, {200, 40});
    EXPECT_EQ(group_of(panel::strip_shapes(ctx, r)).size(), 4U);
    panel::PANEL_ART = panel::PanelArt{};
    const auto with_art = group_of(panel::strip_shapes(ctx, r));
    panel::PANEL_ART.reset();
    ASSERT_EQ(with_art.size(), 2U);
    const auto& shadow = std::get<zarn_gui::RectShape>(with_art[0].kind);
    EXPECT_EQ(shadow.rect, r.translate({0.0F, 6.0F}));
    EXPECT_FLOAT_EQ(shadow.blur_width, 18.0F);
    EXPECT_EQ(std::get<zarn_gui::GroupShape>(with_art[1].kind).shapes.size(), 9U);
    in_region(ctx, [&](Region& region) {
      const int got = panel::well(region, [](Region&) { return 5; });
      EXPECT_EQ(got, 5);
      EXPECT_EQ(region.used_rect().size(), (Vec2{12.0F, 12.0F})) << "an empty well is its margins";
    });
  });
}

TEST(Bars, StripInEntersFromEightPointsAbove) {
  zarn_gui::Harness h = zarn_gui::testing::small_harness(0.065);
  const auto frame = [&](Context& ctx) {
    panel::strip_in(ctx, "report", Rect::from_min_size({0, 0}, {320, 100}), 160.0F,
                    [](Region& r) { r.allocate_space({80.0F, 20.0F}); });
  };
  const auto slide = [&] {
    float lowest = 0.0F;
    for (const auto& layer : h.output().layers) {
      if (layer.layer.order == zarn_gui::Order::Foreground) lowest = std::min(lowest, layer.transform.translation.y);
    }
    return lowest;
  };
  h.run(frame);
  EXPECT_NEAR(slide(), -8.0F, 1e-4F);
  h.run(frame);
  h.run(frame);  // 0.13 s: half way, eased to 0.875
  EXPECT_NEAR(slide(), -1.0F, 1e-3F);
  for (int i = 0; i < 3; ++i) h.run(frame);
  EXPECT_FLOAT_EQ(slide(), 0.0F);
}

}  // namespace
