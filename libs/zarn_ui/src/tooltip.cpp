#include "zarn_ui/tooltip.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "zarn_base/unicode.hpp"
#include "zarn_gui/shapes.hpp"
#include "zarn_ui/metal.hpp"

namespace zarn_ui::tooltip {
namespace {

using zarn_gui::Color32;
using zarn_gui::Rect;
using zarn_gui::Shape;

constexpr Color32 kTipText{216, 211, 196, 255};

zarn_gui::Tooltip set_up(zarn_gui::Context& ctx, zarn_gui::TipPlacement placement, float gap) {
  zarn_gui::Tooltip tip;
  tip.placement = placement;
  tip.gap = gap;
  const float screen = ctx.screen_rect().width();
  tip.max_width = std::max(std::min(ctx.style()->spacing.tooltip_width, screen - 24.0F), 1.0F);
  tip.frame = zarn_gui::Frame{};
  return tip;
}

void text_contents(zarn_gui::Region& region, std::string_view text) {
  plate(region, [&](zarn_gui::Region& inner) {
    const auto laid = inner.text_galley(text, zarn_gui::TextStyle::Body, kTipText, inner.available_size().x);
    const zarn_gui::Response r = inner.allocate(laid->size(), zarn_gui::Sense::hover());
    inner.painter().galley(r.rect.min, laid);
  });
}

}  // namespace

bool follow_focus(zarn_gui::Context& ctx) {
  return ctx.memory().get<bool>(zarn_gui::Id::of(kFollowFocusKey)).value_or(false);
}

zarn_gui::Id proxy_id(zarn_gui::Id control) { return control.with("zarn_ui::tooltip::stand_in"); }

std::optional<FocusHint> focus_hint(zarn_gui::Context& ctx) {
  const auto hint = ctx.memory().get<FocusHint>(zarn_gui::Id::of(kFocusedHintKey));
  const auto focused = ctx.focused();
  if (!hint || !focused || hint->widget != *focused || hint->pass + 1 < ctx.pass()) return std::nullopt;
  return hint;
}

std::string_view noted(zarn_gui::Context& ctx, const zarn_gui::Response& response, std::string_view text, Kind kind) {
  if (!follow_focus(ctx) || zarn_base::unicode_trim(text).empty()) return text;
  const auto focused = ctx.focused();
  if (!focused || (*focused != response.id && *focused != proxy_id(response.id))) return text;
  FocusHint& hint = ctx.memory().get_or_insert(zarn_gui::Id::of(kFocusedHintKey), FocusHint{});
  const bool moved = hint.widget != *focused;
  if (moved || hint.pass != ctx.pass()) {
    hint = FocusHint{.widget = *focused, .pass = ctx.pass()};
  }
  (kind == Kind::DisabledReason ? hint.disabled : hint.tip) = std::string(text);
  if (moved) ctx.request_repaint();
  return text;
}

zarn_gui::Tooltip tooltip(zarn_gui::Context& ctx) {
  const float clearance = ctx.memory().get<float>(zarn_gui::Id::of(kClearanceKey)).value_or(24.0F);
  return set_up(ctx, ctx.pointer() ? zarn_gui::TipPlacement::FollowPointer : zarn_gui::TipPlacement::Below,
                ctx.pointer() ? clearance : 4.0F);
}

zarn_gui::Tooltip side_tooltip(zarn_gui::Context& ctx) { return set_up(ctx, zarn_gui::TipPlacement::Beside, 8.0F); }

bool opens(const zarn_gui::Response& response, bool disabled) { return response.enabled != disabled; }

void plate(zarn_gui::Region& region, const std::function<void(zarn_gui::Region&)>& contents) {
  const zarn_gui::ShapeIdx slot = region.painter().add_placeholder();
  auto style = std::make_shared<zarn_gui::Style>(region.style());
  style->visuals.widgets.noninteractive.fg_stroke.color = kTipText;
  const Rect used = region.frame(zarn_gui::Frame{.inner_margin = {10.0F, 10.0F, 7.0F, 7.0F}},
                                  [&](zarn_gui::Region& inner) {
                                    inner.set_style(style);
                                    contents(inner);
                                    return inner.used_rect();
                                  });
  const Rect p{{used.min.x - 10.0F, used.min.y - 7.0F}, {used.max.x + 10.0F, used.max.y + 7.0F}};
  region.painter().set(
      slot, Shape{zarn_gui::GroupShape{
                {Shape{zarn_gui::RectShape{.rect = p.translate({0.0F, 5.0F}), .radius = zarn_gui::CornerRadius::same(2.0F),
                                           .fill = {0, 0, 0, 170}, .blur_width = 14.0F}},
                 metal::plate(region.ctx(), p, {44, 42, 36, 255}),
                 Shape{zarn_gui::RectShape{.rect = p, .radius = zarn_gui::CornerRadius::same(2.0F),
                                           .fill = Color32::transparent(), .stroke = {1.0F, metal::kEdgeDark},
                                           .stroke_kind = zarn_gui::StrokeKind::Inside}},
                 Shape{zarn_gui::SegmentShape{{p.min.x + 1.0F, p.min.y + 1.25F},
                                              {p.max.x - 1.0F, p.min.y + 1.25F},
                                              {1.5F, {142, 113, 48, 255}}}}}}});
}

const zarn_gui::Response& TooltipExt::hover_tip(std::string_view text) const {
  noted(*ctx_, response_, text, Kind::Tip);
  if (opens(response_, false)) tooltip(*ctx_).show(*ctx_, response_, [&](zarn_gui::Region& r) { text_contents(r, text); });
  return response_;
}

const zarn_gui::Response& TooltipExt::hover_tip_ui(const std::function<void(zarn_gui::Region&)>& contents) const {
  if (opens(response_, false)) tooltip(*ctx_).show(*ctx_, response_, [&](zarn_gui::Region& r) { plate(r, contents); });
  return response_;
}

const zarn_gui::Response& TooltipExt::disabled_tip(std::string_view text) const {
  if (!response_.enabled) noted(*ctx_, response_, text, Kind::DisabledReason);
  if (opens(response_, true)) tooltip(*ctx_).show(*ctx_, response_, [&](zarn_gui::Region& r) { text_contents(r, text); });
  return response_;
}

const zarn_gui::Response& TooltipExt::side_tip(std::string_view text) const {
  noted(*ctx_, response_, text, Kind::Tip);
  if (opens(response_, false)) {
    side_tooltip(*ctx_).show(*ctx_, response_, [&](zarn_gui::Region& r) { text_contents(r, text); });
  }
  return response_;
}

std::optional<zarn_gui::Response> stand_in(zarn_gui::Region& region, const zarn_gui::Response& control) {
  zarn_gui::Context& ctx = region.ctx();
  if (control.enabled || !follow_focus(ctx) || !region.visible() || ctx.is_sizing_pass() || ctx.will_discard()) {
    return std::nullopt;
  }
  zarn_gui::Region over = region.child(control.rect, region.layout());
  return over.interact(control.rect.intersect(region.clip_rect()), proxy_id(control.id), zarn_gui::Sense::focus_only());
}

}  // namespace zarn_ui::tooltip
