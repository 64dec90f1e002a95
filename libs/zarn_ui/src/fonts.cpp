#include "zarn_ui/fonts.hpp"

#include <string>

#include "zarn_ui/look.hpp"

namespace zarn_ui::theme {

zarn_gui::Id battle_font_id() { return zarn_gui::Id::of("zarn_ui::theme::battle_font"); }

bool has_battle_font(zarn_gui::Context& ctx) { return ctx.memory().get<BattleFont>(battle_font_id()).has_value(); }

zarn_gui::FontId strong(float size) {
  return {size, std::string(LOOK != 0 && HUD_FONT != 0 ? kHudStrong : kStrong)};
}

zarn_gui::FontId display(float size) {
  return {size, std::string(LOOK != 0 && HUD_FONT != 0 ? kHudDisplay : kDisplay)};
}

}  // namespace zarn_ui::theme
