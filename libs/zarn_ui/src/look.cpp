#include "zarn_ui/look.hpp"

#include <algorithm>
#include <list>
#include <memory>

#include "zarn_ui/fonts.hpp"

namespace zarn_ui::theme {

thread_local uint8_t LOOK = 0;
thread_local uint8_t HUD_FONT = 0;
thread_local Palette BATTLE_PALETTE = Palette::MODERN;

namespace {

struct Styled {
  zarn_gui::SharedStyle style;
  bool classic = false;
  Palette palette;
  bool hud = false;
  std::optional<zarn_gui::SharedStyle> value;
};

// Most recently used first.
thread_local std::list<Styled> STYLED;

}  // namespace

std::optional<zarn_gui::SharedStyle> styled(const zarn_gui::SharedStyle& style, bool classic, const Palette& palette,
                                            bool hud) {
  const auto hit = std::ranges::find_if(STYLED, [&](const Styled& entry) {
    return entry.style == style && entry.classic == classic && entry.hud == hud && entry.palette == palette;
  });
  if (hit != STYLED.end()) {
    STYLED.splice(STYLED.begin(), STYLED, hit);
    return STYLED.front().value;
  }
  std::optional<zarn_gui::SharedStyle> value;
  if (auto copy = restyled(*style, palette, hud)) value = std::make_shared<const zarn_gui::Style>(std::move(*copy));
  STYLED.push_front(Styled{style, classic, palette, hud, value});
  while (STYLED.size() > kStyledEntries) STYLED.pop_back();
  return value;
}

size_t styled_entries() { return STYLED.size(); }

namespace detail {

Palette look_palette(bool classic) { return classic ? BATTLE_PALETTE : Palette::MODERN; }

RegionStyle::RegionStyle(zarn_gui::Region& region, bool classic) : region_(region) {
  auto restyled_style = styled(region.shared_style(), classic, look_palette(classic), HUD_FONT != 0);
  if (restyled_style) {
    kept_ = region.shared_style();
    region.set_style(std::move(*restyled_style));
  }
}

RegionStyle::~RegionStyle() {
  if (kept_) region_.set_style(std::move(*kept_));
}

}  // namespace detail

InLook InLook::enter(zarn_gui::Context& ctx, bool classic) {
  const uint8_t look = LOOK;
  LOOK = classic ? 1 : 0;
  const bool hud = classic && has_battle_font(ctx);
  const uint8_t hud_font = HUD_FONT;
  HUD_FONT = hud ? 1 : 0;
  zarn_gui::SharedStyle style = ctx.style();
  std::optional<zarn_gui::SharedStyle> replaced;
  if (auto restyled_style = styled(style, classic, detail::look_palette(classic), hud)) {
    ctx.set_style(std::move(*restyled_style));
    replaced = std::move(style);
  }
  return InLook(ctx, std::move(replaced), look, hud_font);
}

InLook::InLook(InLook&& other) noexcept
    : ctx_(std::exchange(other.ctx_, nullptr)),
      replaced_(std::exchange(other.replaced_, std::nullopt)),
      look_(other.look_),
      hud_font_(other.hud_font_) {}

InLook::~InLook() {
  if (ctx_ == nullptr) return;
  LOOK = look_;
  HUD_FONT = hud_font_;
  if (replaced_) ctx_->set_style(std::move(*replaced_));
}

}  // namespace zarn_ui::theme
