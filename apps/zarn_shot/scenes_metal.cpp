// The painted metal look: a page backdrop with its panels and lighting, a halo under a riveted plate,
// slabs of every style at rest, hovered and pressed with their lettering, the arrow slab, a well, a
// bezel with rivets and a row of lamps from dark to lit and faded.
#include <string>

#include "scene.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/grime.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/theme.hpp"

namespace {

using namespace zarn_gui;
namespace metal = zarn_ui::metal;

std::expected<zarn_render::Picture, std::string> render_ui_metal(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  const auto body = [&](Context& ctx) {
    Painter p = ctx.layer_painter({Order::Background, 1});
    p.add(metal::backdrop(ctx, ctx.screen_rect(), {34, 33, 29, 255}));
    const Rect panel{{20, 20}, {300, 200}};
    metal::halo(p, panel, 8.0F, 2.2F);
    p.add(metal::riveted_plate(ctx, panel, {52, 50, 44, 255}, 0.0F));
    const metal::Slab styles[] = {metal::Slab::Plain, metal::Slab::Primary, metal::Slab::Danger, metal::Slab::Sunken};
    const char* names[] = {"Plain", "Primary", "Danger", "Sunken"};
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 3; ++col) {
        const Rect r = Rect::from_min_size({36.0F + 86.0F * static_cast<float>(col), 36.0F + 38.0F * static_cast<float>(row)},
                                           {78, 28});
        const bool pressed = col == 2;
        const float hover = col == 1 ? 1.0F : 0.0F;
        p.add(metal::slab(ctx, r, styles[row], pressed, hover));
        TextFormat format;
        format.size = 13.0F;
        const auto galley = ctx.fonts().layout_no_wrap(names[row], format);
        metal::slab_text(p, galley, styles[row] != metal::Slab::Primary,
                         metal::slab_text_colour(styles[row], hover), pressed, r.center());
      }
    }
    p.add(metal::arrow_slab({{330, 30}, {440, 60}}, 1, false, 0.0F));
    p.add(metal::arrow_slab({{330, 70}, {440, 100}}, 0, true, 0.0F));
    p.add(metal::well({{330, 115}, {460, 200}}, {13, 14, 9, 255}));
    const Rect picture{{40, 240}, {160, 320}};
    p.rect_filled(picture, {}, {70, 96, 120, 255});
    p.add(metal::bezel(picture, true, 6.0F));
    const float lits[] = {0.0F, 0.3F, 1.0F, 1.0F};
    const float fades[] = {1.0F, 1.0F, 1.0F, 0.4F};
    for (int n = 0; n < 4; ++n) {
      p.add(metal::faded_lamp({120, 214, 92, 255}, {220.0F + 40.0F * static_cast<float>(n), 280.0F}, 7.0F, lits[n],
                              fades[n]));
    }
  };
  harness->run(body);
  return harness->render(zarn_render::testing::headless_gpu(), Color32::black());
}

const zarn_shot::Register kUiMetal{"ui-metal",
                                   "the painted metal look: backdrop, halo, riveted plate, slabs of each style at "
                                   "rest, hovered and pressed, arrow slabs, a well, a riveted bezel and lamps",
                                   &render_ui_metal};

}  // namespace
