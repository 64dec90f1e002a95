#include "zarn_ui/button.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "zarn_ui/cards.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/sound.hpp"
#include "zarn_ui/tooltip.hpp"

namespace zarn_ui::widgets {
namespace {

using zarn_gui::Color32;
using zarn_gui::Rect;
using zarn_gui::Vec2;

metal::Slab slab_of(ButtonTone tone) {
  switch (tone) {
    case ButtonTone::Primary: return metal::Slab::Primary;
    case ButtonTone::Danger: return metal::Slab::Danger;
    case ButtonTone::Plain: break;
  }
  return metal::Slab::Plain;
}

// The region painter without the region's disabled fade.
zarn_gui::Painter unfaded(zarn_gui::Region& region) {
  zarn_gui::Painter painter = region.painter();
  const float opacity = painter.opacity();
  const float quotient = opacity / std::max(region.style().disabled_fade, 0.05F);
  if (!std::isfinite(quotient) || opacity <= 0.0F) return painter;
  return painter.multiplied_opacity(std::clamp(quotient, 0.0F, 1.0F) / opacity);
}

}  // namespace

RichText ActionButton::rich_text() const {
  return RichText{.text = std::string(i18n::t(text)),
                  .family = theme::strong(13.5F).family,
                  .size = height >= 36.0F ? 15.0F : 13.5F,
                  .letter_spacing = i18n::CJK.load() ? 0.0F : 0.8F};
}

Vec2 ActionButton::size_for(float text_width) const {
  return {width.value_or(std::max(text_width + 30.0F, min_width)), height};
}

zarn_gui::Response ActionButton::ui(zarn_gui::Region& region) const {
  zarn_gui::Context& ctx = region.ctx();
  const RichText rich = rich_text();
  const Galley laid = galley(region, rich);
  const bool enabled = region.enabled();
  const zarn_gui::Sense sense =
      !enabled && tooltip::follow_focus(ctx) ? zarn_gui::Sense::hover() : zarn_gui::Sense::clicks();
  const zarn_gui::Response response = region.allocate(size_for(laid->size().x), sense);
  const Rect r = response.rect;
  const zarn_gui::Response proxy = tooltip::stand_in(region, response).value_or(response);
  ctx.add_access_node({proxy.id, zarn_gui::Role::Button, rich.text, {!enabled, proxy.has_focus, false}, proxy.rect});
  if (proxy.gained_focus) ctx.scroll_to_rect(proxy.rect.expand(7.0F));
  if (response.clicked) sound::play(ctx, sound::kActionButton);

  if (region.visible() && !ctx.will_discard() && r.intersect(region.clip_rect()).is_positive()) {
    const float hot = ctx.animate_bool(response.id.with("hot"), enabled && response.hovered, 0.1F);
    const float flash = press_light(region, response);
    zarn_gui::Painter painter = enabled ? region.painter() : unfaded(region);
    const metal::Slab style = enabled ? slab_of(tone) : metal::Slab::Plain;
    const bool active = enabled && response.pointer_down;
    painter.add(metal::slab(ctx, r, style, active, std::max(hot, 1.6F * flash)));
    if (enabled) {
      const Color32 colour = metal::slab_text_colour(style, std::max(hot, flash));
      metal::slab_text(painter, laid, style != metal::Slab::Primary, colour, active, r.center());
    } else {
      painter.rect_filled(r, zarn_gui::CornerRadius::same(2.0F), {0, 0, 0, 110});
      const Vec2 half = laid->size() * 0.5F;
      const Vec2 at{std::round(r.center().x - half.x), std::round(r.center().y - half.y)};
      painter.galley(at + Vec2{0.0F, 1.0F}, laid, Color32{0, 0, 0, 150});
      painter.galley(at, laid, Color32{124, 119, 106, 255});
    }
    if (ctx.window_focused() && ctx.focused() == proxy.id) paint_focus_ring(region.painter(), r);
  }
  if (enabled && response.hovered) ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  return response;
}

}  // namespace zarn_ui::widgets
