// The interface fonts as a context set up by install_compact draws them: the body, strong and display
// families at their text-style sizes and larger, the monospace family, the built-in font's weight
// axis from 100 to 1000, and labels centred in boxes (the capitals' middle on the box's middle).
#include <string>

#include "scene.hpp"
#include "zarn_gui/harness.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_ui/fonts.hpp"

namespace {

using namespace zarn_gui;
namespace theme = zarn_ui::theme;

std::expected<zarn_render::Picture, std::string> render_ui_fonts(zarn_shot::Size size) {
  HarnessOptions options;
  options.screen_size = {static_cast<float>(size.width), static_cast<float>(size.height)};
  auto harness = Harness::create(options);
  if (!harness) return std::unexpected(harness.error());
  Context& ctx = harness->context();
  theme::install_compact(ctx);
  // The weight axis: one face per weight, over the definitions install_compact made.
  FontDefinitions definitions = ctx.fonts().definitions();
  const float weights[] = {100.0F, 250.0F, 400.0F, 550.0F, 700.0F, 850.0F, 1000.0F};
  for (const float weight : weights) {
    const std::string name = "weight-" + std::to_string(static_cast<int>(weight));
    definitions.font_data[name] = FontData{.bytes = theme::semi_condensed_bytes(), .variations = {{"wght", weight}}};
    definitions.families[name] = {name};
  }
  if (auto set = ctx.fonts().set_definitions(std::move(definitions)); !set) return std::unexpected(set.error());

  const auto body = [&](Context& c) {
    Painter p = c.layer_painter({Order::Background, 1});
    p.rect_filled(c.screen_rect(), {}, {24, 24, 22, 255});
    float y = 12.0F;
    const auto line = [&](const std::string& text, const std::string& family, float points, float x = 16.0F) {
      TextFormat format;
      format.family = family;
      format.size = points;
      format.color = {226, 220, 204, 255};
      const auto galley = c.fonts().layout_no_wrap(text, format);
      p.galley({x, y}, galley);
      return galley->size();
    };
    y += line("Body 13: The quick brown fox jumps over the lazy dog 0123456789", "proportional", 13.0F).y + 6.0F;
    y += line("Strong 12.5: Build Factory  Attack Move  Guard", std::string(theme::kStrong), 12.5F).y + 6.0F;
    y += line("DISPLAY 22: MISSION BRIEFING", std::string(theme::kDisplay), 22.0F).y + 6.0F;
    y += line("Display 40: Kalmurra", std::string(theme::kDisplay), 40.0F).y + 6.0F;
    y += line("Monospace 11.5: x=120 y=-48 hp=2500/2500", "monospace", 11.5F).y + 10.0F;
    for (const float weight : weights) {
      const std::string name = "weight-" + std::to_string(static_cast<int>(weight));
      line(std::to_string(static_cast<int>(weight)) + " Hamburgefonstiv", name, 16.0F);
      y += 21.0F;
    }
    y += 8.0F;
    float x = 16.0F;
    for (const char* label : {"OK", "Cancel", "Options", "HELLO"}) {
      TextFormat format;
      format.family = std::string(theme::kStrong);
      format.size = 14.0F;
      format.color = {240, 236, 222, 255};
      const auto galley = c.fonts().layout_no_wrap(label, format);
      const Rect box = Rect::from_min_size({x, y}, {galley->size().x + 24.0F, 28.0F});
      p.rect_filled(box, {}, {70, 66, 56, 255});
      p.line_segment({box.min.x, box.center().y}, {box.max.x, box.center().y}, Stroke{1.0F, {160, 48, 32, 160}});
      p.galley(box.center() - galley->size() * 0.5F, galley);
      x = box.max.x + 10.0F;
    }
  };
  harness->run(body);
  harness->run(body);
  return harness->render(zarn_render::testing::headless_gpu(), Color32::black());
}

const zarn_shot::Register kUiFonts{"ui-fonts",
                                   "the interface fonts after install_compact: body, strong, display and "
                                   "monospace text, the built-in font's weight axis and labels centred in boxes",
                                   &render_ui_fonts};

}  // namespace
