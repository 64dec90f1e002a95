#include "zarn_gui/popups.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace zarn_gui {
namespace {

const Id kLastTipKey = Id::of("zarn_gui::tooltip::last_shown");
const Id kClosePopupKey = Id::of("zarn_gui::popup::close");

}  // namespace

Rect Tooltip::place(Rect widget, std::optional<Vec2> pointer, Vec2 size, Rect screen) const {
  Vec2 pos;
  switch (placement) {
    case TipPlacement::FollowPointer:
      if (pointer) {
        pos = *pointer + Vec2{0.0F, gap};
        break;
      }
      [[fallthrough]];
    case TipPlacement::Below: pos = {widget.min.x, widget.max.y + gap}; break;
    case TipPlacement::Beside:
      if (widget.max.x + gap + size.x <= screen.max.x) {
        pos = {widget.max.x + gap, widget.min.y};
      } else if (widget.min.x - gap - size.x >= screen.min.x) {
        pos = {widget.min.x - gap - size.x, widget.min.y};
      } else {
        pos = {widget.min.x, widget.max.y + gap};
      }
      break;
  }
  return Rect::from_min_size(kept_within(pos, size, screen), size);
}

std::optional<Rect> Tooltip::show(Context& ctx, const Response& widget, const std::function<void(Region&)>& body) const {
  if (!widget.hovered || ctx.pointer_pressed()) return std::nullopt;
  const double now = ctx.time();
  const auto last = ctx.memory().get<double>(kLastTipKey);
  const bool in_grace = last && now - *last <= grace;
  const double waited = now - ctx.hovered_since();
  if (!in_grace && waited + 1e-6 < delay) {  // a clock summed from frame steps may fall short by a rounding
    ctx.request_repaint_after(delay - waited);
    return std::nullopt;
  }
  const Id tip = widget.id.with("zarn_gui::tooltip");
  const Id size_key = tip.with("size");
  const Vec2 size = ctx.memory().get<Vec2>(size_key).value_or(Vec2{});
  const Rect rect = place(widget.rect, ctx.pointer(), size, ctx.screen_rect());
  Area area;
  area.id = tip;
  area.order = Order::Tooltip;
  area.fixed_pos = rect.min;
  area.interactable = false;
  area.fade_in = false;
  const Style& style = *ctx.style();
  const float width = max_width > 0.0F ? max_width : style.spacing.tooltip_width;
  const AreaResponse shown = area.show(ctx, [&](Region& region) {
    region.set_max_width(width);
    region.frame(frame.value_or(popup_frame(style)), [&](Region& inner) {
      if (body) body(inner);
    });
  });
  ctx.memory().insert(size_key, shown.rect.size());
  ctx.memory().insert(kLastTipKey, now);
  ctx.add_access_node({tip, Role::Tooltip, {}, {}, shown.rect});
  return shown.rect;
}

Response selectable(Region& region, bool selected, std::string_view text) {
  const Style& style = region.style();
  auto galley = region.text_galley(text, TextStyle::Body, style.visuals.widgets.inactive.fg_stroke.color);
  const Vec2 size{std::max(galley->size().x + 2.0F * style.spacing.button_padding.x, region.available_size().x),
                  std::max(galley->size().y + 2.0F * style.spacing.button_padding.y, style.spacing.interact_size.y)};
  const Response response = region.allocate(size, Sense::clicks());
  if (selected || response.hovered || response.has_focus) {
    const Color32 fill = selected ? style.visuals.selection.bg_fill : style.visuals.widgets.hovered.bg_fill;
    region.painter().rect_filled(response.rect, CornerRadius::same(style.visuals.widgets.hovered.corner_radius), fill);
  }
  const Vec2 text_at{response.rect.min.x + style.spacing.button_padding.x, response.rect.center().y - galley->size().y * 0.5F};
  region.painter().galley(text_at, std::move(galley));
  region.ctx().add_access_node({response.id, Role::ListItem, std::string(text), {!response.enabled, response.has_focus, selected}, response.rect});
  if (response.clicked) region.ctx().memory().insert(kClosePopupKey, true);
  return response;
}

Response combo_box(Region& region, Id id, std::string_view selected, float width,
                   const std::function<void(Region&)>& body) {
  Context& ctx = region.ctx();
  const Style& style = region.style();
  if (width <= 0.0F) width = style.spacing.combo_width;
  const Id open_key = id.with("zarn_gui::open");
  bool open = ctx.memory().get<bool>(open_key).value_or(false);
  auto galley = region.text_galley(std::string(selected) + " \u25BE", TextStyle::Button, Color32::white());
  const Vec2 size{width, std::max(galley->size().y + 2.0F * style.spacing.button_padding.y, style.spacing.interact_size.y)};
  Response button = region.allocate_with_id(id, size, Sense::clicks());
  const WidgetVisuals& v = open ? style.visuals.widgets.open : region.widget_visuals(button);
  region.painter().add(Shape{RectShape{.rect = button.rect, .radius = CornerRadius::same(v.corner_radius),
                                       .fill = v.bg_fill, .stroke = v.bg_stroke}});
  const Vec2 text_at{button.rect.min.x + style.spacing.button_padding.x, button.rect.center().y - galley->size().y * 0.5F};
  region.painter().galley(text_at, std::move(galley), v.fg_stroke.color);
  ctx.add_access_node({id, Role::ComboBox, std::string(selected), {!button.enabled, button.has_focus, open}, button.rect});
  if (button.clicked) {
    open = !open;
    ctx.memory().remove(kClosePopupKey);
  }
  if (!open) {
    ctx.memory().insert(open_key, false);
    return button;
  }
  // An open list takes Escape before anything else sees it.
  ctx.popup_open();
  bool close = ctx.consume_key(Key::Escape) > 0;
  Area area;
  area.id = id.with("zarn_gui::popup");
  area.order = Order::Foreground;
  area.fixed_pos = Vec2{button.rect.min.x, button.rect.max.y + 2.0F};
  area.fade_in = false;
  const AreaResponse list = area.show(ctx, [&](Region& popup) {
    popup.set_width(width);
    popup.frame(popup_frame(style), [&](Region& inner) {
      if (body) body(inner);
    });
  });
  ctx.move_to_top(list.layer);
  close = close || ctx.memory().take<bool>(kClosePopupKey).value_or(false);
  // A press outside the list and its button closes it.
  if (ctx.pointer_pressed() && ctx.pointer() && !list.sizing_pass && !list.rect.contains(*ctx.pointer()) &&
      !button.rect.contains(*ctx.pointer())) {
    close = true;
  }
  ctx.memory().insert(open_key, !close);
  return button;
}

namespace {

int resize(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

}  // namespace

Response TextField::show(Region& region, std::string& text) const {
  Context& ctx = region.ctx();
  const Style& style = region.style();
  const Id field = id.value_or(region.next_auto_id());
  const float font_size = ctx.imgui() != nullptr ? ImGui::GetFontSize() : 14.0F;
  const float height = std::max({font_size + margin.top + margin.bottom, min_height, style.spacing.interact_size.y});
  const float field_width = width > 0.0F ? width : style.spacing.text_edit_width;
  const Rect rect = region.allocate_space({field_width, height});
  Response response = region.interact(rect, field, Sense::clicks());
  ctx.add_access_node({field, Role::TextInput, hint, {!response.enabled, response.has_focus, false}, rect});
  if (!region.in_window() || !region.visible()) return response;
  ImGui::SetCurrentContext(ctx.imgui());
  if (response.gained_focus) ImGui::SetKeyboardFocusHere();
  ImGui::SetCursorScreenPos({rect.min.x, rect.min.y});
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {margin.left, std::max((height - font_size) * 0.5F, 0.0F)});
  ImGui::SetNextItemWidth(field_width);
  ImGui::PushID(static_cast<int>(field.value ^ (field.value >> 32U)));
  if (!response.enabled) ImGui::BeginDisabled();
  text.reserve(std::max<size_t>(text.capacity(), 16));
  if (ImGui::InputTextWithHint("##field", hint.c_str(), text.data(), text.capacity() + 1,
                               ImGuiInputTextFlags_CallbackResize, resize, &text)) {
    response.mark_changed();
  }
  if (!response.enabled) ImGui::EndDisabled();
  if (ImGui::IsItemActivated() && !response.has_focus) ctx.request_focus(field);
  if (ImGui::IsItemDeactivated() && response.has_focus) ctx.surrender_focus(field);
  response.has_focus = response.has_focus || ImGui::IsItemActive();
  ImGui::PopID();
  ImGui::PopStyleVar();
  ctx.store_response(response);
  return response;
}

}  // namespace zarn_gui
