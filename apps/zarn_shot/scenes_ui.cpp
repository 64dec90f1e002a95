// Scenes of the shared interface layer: the modern and a themed palette, the toolkit style made from
// a palette with the language picker open, and the decoration point rows stroked as paths.
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "scene.hpp"
#include "zarn_gui/area.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/points.hpp"
#include "zarn_ui/theme.hpp"

namespace {

using namespace zarn_gui;
using zarn_ui::theme::Palette;

constexpr float kSwatch = 18.0F;
constexpr float kSwatchGap = 4.0F;

// The 32 colours of a palette as eight columns of four swatches, in field order.
void swatches(Painter& painter, const Palette& palette, Vec2 at) {
  const auto colours = std::bit_cast<std::array<Color32, 32>>(palette);
  for (int n = 0; n < 32; ++n) {
    const Vec2 min{at.x + static_cast<float>(n / 4) * (kSwatch + kSwatchGap),
                   at.y + static_cast<float>(n % 4) * (kSwatch + kSwatchGap)};
    painter.add(Shape{RectShape{.rect = {min, {min.x + kSwatch, min.y + kSwatch}}, .radius = CornerRadius::same(2),
                                .fill = colours[static_cast<size_t>(n)], .stroke = {1.0F, {16, 15, 13, 255}}}});
  }
}

void point_rows(Painter& painter, const Palette& palette, Rect area) {
  namespace pts = zarn_ui::points;
  const float left = area.min.x;
  const float right = area.max.x;
  const auto trim = [&](float period, float y, Color32 colour) {
    const auto first = static_cast<int64_t>(4.0F * std::ceil(left / period));
    const auto last = static_cast<int64_t>(4.0F * std::floor(right / period));
    painter.add(Shape{PathShape{.points = pts::trim_scallops(first, last, period, y, 6.0F), .stroke = {2.0F, colour}}});
  };
  trim(pts::kTrimPeriodFirst, area.min.y + 8.0F, palette.accent);
  trim(pts::kTrimPeriodSecond, area.min.y + 24.0F, palette.good);

  const Vec2 centre{left + 60.0F, area.min.y + 90.0F};
  painter.add(Shape{PathShape{.points = pts::arc_points(0, pts::kArcSteps, -std::numbers::pi_v<float> / 2.0F, 0.62F,
                                                        centre, 40.0F),
                              .stroke = {3.0F, palette.accent_bright}}});
  painter.add(Shape{PathShape{.points = pts::arc_points(0, pts::kArcSteps, std::numbers::pi_v<float> / 2.0F, 0.2F,
                                                        centre, 30.0F),
                              .stroke = {3.0F, palette.info}}});

  std::vector<float> angles;
  for (int n = 0; n < 10; ++n) angles.push_back(static_cast<float>(n) * std::numbers::pi_v<float> / 5.0F);
  painter.add(Shape{PathShape{.points = pts::ring_points(angles, {left + 170.0F, area.min.y + 90.0F}, 36.0F),
                              .closed = true, .fill = palette.raised, .stroke = {2.0F, palette.line_bright}}});

  const std::vector<Vec2> upper = {{0, 0}, {10, -8}, {20, 0}, {30, -8}, {40, 0}};
  const std::vector<Vec2> lower = {{0, 10}, {20, 16}, {40, 10}, {0, 0}};
  painter.add(Shape{PathShape{.points = pts::logo_outline(upper, lower, {left + 240.0F, area.min.y + 80.0F}, 2.0F),
                              .closed = true, .fill = palette.accent_deep, .stroke = {1.5F, palette.accent}}});
}

std::expected<zarn_render::Picture, std::string> render_ui_palette(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  const Palette themed = Palette::themed(Palette::MODERN, [](std::string_view key) -> std::optional<Color32> {
    if (key == "panel") return zarn_ui::theme::parse_colour("#1c2a33");
    if (key == "accent") return zarn_ui::theme::parse_colour("#4fc3c8");
    return std::nullopt;
  });
  const Palette& modern = Palette::MODERN;
  const auto styled = zarn_ui::theme::restyled(*harness->context().style(), modern, false);
  if (styled) harness->context().set_style(std::make_shared<const Style>(*styled));
  const std::vector<zarn_ui::i18n::Listed> languages = {{"en", "English"}, {"de", "Deutsch"}, {"fr", "Fran\u00E7ais"},
                                                        {"zh-hans", "Chinese"}};
  std::string language = "de";
  const auto body = [&](Context& ctx) {
    Painter back = ctx.layer_painter({Order::Background, 1});
    back.rect_filled(ctx.screen_rect(), {}, modern.deep);
    swatches(back, modern, {16.0F, 16.0F});
    swatches(back, themed, {16.0F, 120.0F});
    point_rows(back, modern, {{16.0F, 230.0F}, {options.screen_size.x - 16.0F, options.screen_size.y - 16.0F}});
    const Style& style = *ctx.style();
    const Frame panel{Margin::same(10), style.visuals.window_fill, style.visuals.window_stroke, CornerRadius::same(3)};
    Area form;
    form.id = Id::of("form");
    form.fixed_pos = Vec2{220.0F, 16.0F};
    form.fade_in = false;
    form.show(ctx, [&](Region& region) {
      region.frame(panel, [&](Region& inner) {
        inner.set_width(180);
        inner.label("Language", TextStyle::Heading);
        inner.button("Action");
        zarn_ui::i18n::picker(inner, "language", language, languages);
      });
    });
  };
  harness->run(body);
  harness->run(body);
  // Open the picker.
  for (const AccessNode& node : harness->output().access_nodes) {
    if (node.role == Role::ComboBox) harness->input().pointer = node.bounds.center();
  }
  harness->input().buttons[0] = true;
  harness->run(body);
  harness->input().buttons[0] = false;
  harness->run(body);
  harness->run(body);
  return harness->render(zarn_render::testing::headless_gpu(), modern.deep);
}

const zarn_shot::Register kUiPalette{"ui-palette",
                                     "the modern and a themed palette, the palette's toolkit style with the language "
                                     "picker open, and the decoration point rows",
                                     &render_ui_palette};

}  // namespace
