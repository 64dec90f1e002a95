// The loading screen and the seasonal dress. "ui-loading": the screen without picture at 2.5 s in the
// Christmas season (snow in the side strips, trims, the hat on the emblem, holly on the notes plate),
// the emblem nearly built. "ui-season-<kind>" for christmas, newyear and halloween: a dark page with the
// season's weather in two strips, trims along two edges (on the edge and hanging), a plate with its
// ornaments and the logo dress over the emblem. Best seen at 1280x720.
#include <string>

#include "scene.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/glyphs.hpp"
#include "zarn_ui/loading.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/seasonal.hpp"

namespace {

using namespace zarn_gui;
namespace seasonal = zarn_ui::seasonal;

zarn_config::Launcher dressed(zarn_config::SeasonalTheme theme) {
  zarn_config::Launcher l;
  l.seasonal_theme = theme;
  return l;
}

std::expected<zarn_render::Picture, std::string> render_loading(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  zarn_ui::theme::install_fonts(harness->context());
  zarn_ui::loading::LoadingScreen screen;
  screen.season = dressed(zarn_config::SeasonalTheme::Christmas);
  for (int frame = 0; frame < 40; ++frame) {
    const double clock = 0.9 + 0.04 * frame;
    harness->run([&](Context& ctx) {
      screen.show_leaving(ctx, "Loading units", "Reading the unit scripts (412 of 960)", clock, 0.0F);
    });
  }
  return harness->render(zarn_render::testing::headless_gpu(), Color32::black());
}

template <zarn_config::SeasonalTheme kTheme>
std::expected<zarn_render::Picture, std::string> render_season(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  const float w = options.screen_size.x;
  const float h = options.screen_size.y;
  const auto body = [&](Context& ctx) {
    seasonal::begin(ctx, dressed(kTheme), false);
    Painter p = ctx.layer_painter({Order::Middle, 1});
    p.rect_filled(ctx.screen_rect(), {}, {22, 21, 18, 255});
    seasonal::background(ctx, p, {{0, 0}, {w * 0.3F, h}});
    seasonal::background(ctx, p, {{w * 0.7F, 0}, {w, h}});
    const float x0 = w * 0.32F;
    const float x1 = w * 0.68F;
    p.add(zarn_ui::metal::pipe(x0, 60, x1, 60, 6));
    seasonal::trim(ctx, p, x0, x1, 57, 6, 3);
    p.add(zarn_ui::metal::pipe(x0, 140, x1, 140, 6));
    seasonal::trim(ctx, p, x0, x1, 137, 6, 12);
    const Rect logo{{w * 0.5F - 60, 190}, {w * 0.5F + 60, 310}};
    zarn_ui::widgets::paint_emblem(p, ctx, logo);
    seasonal::logo(ctx, p, logo);
    const Rect plate{{x0 + 20, h - 200}, {x1 - 20, h - 80}};
    p.add(zarn_ui::metal::riveted_plate(ctx, plate, {31, 30, 26, 255}, 0.6F));
    seasonal::plate(ctx, p, plate.min.x, plate.min.y, plate.max.x, 1.0F);
  };
  for (int frame = 0; frame < 90; ++frame) harness->run(body);
  return harness->render(zarn_render::testing::headless_gpu(), Color32::black());
}

const zarn_shot::Register kUiLoading{"ui-loading", "the loading screen in the Christmas season, the emblem nearly built",
                                     &render_loading};
const zarn_shot::Register kChristmas{"ui-season-christmas", "Christmas: snowfall, snow caps, icicles, lights, hat",
                                     &render_season<zarn_config::SeasonalTheme::Christmas>};
const zarn_shot::Register kNewYear{"ui-season-newyear", "New Year: fireworks, confetti, stripes, streamers, balloons",
                                   &render_season<zarn_config::SeasonalTheme::NewYear>};
const zarn_shot::Register kHalloween{"ui-season-halloween", "Halloween: mist, embers, bats, pumpkins, witch's hat",
                                     &render_season<zarn_config::SeasonalTheme::Halloween>};

}  // namespace
