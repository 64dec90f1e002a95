#include "zarn_gui/area.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cinttypes>
#include <cstdio>

namespace zarn_gui {
namespace {

std::string hex(Id id) {
  char text[24];
  std::snprintf(text, sizeof(text), "%016" PRIx64, id.value);
  return text;
}

struct AreaState {
  Vec2 size;
};

}  // namespace

Vec2 kept_within(Vec2 pos, Vec2 size, Rect bounds) {
  pos.x = std::max(std::min(pos.x, bounds.max.x - size.x), bounds.min.x);
  pos.y = std::max(std::min(pos.y, bounds.max.y - size.y), bounds.min.y);
  return pos;
}

Frame popup_frame(const Style& style) {
  return {style.spacing.menu_margin, style.visuals.window_fill, style.visuals.window_stroke,
          CornerRadius::same(style.visuals.menu_corner_radius)};
}

AreaResponse Area::show(Context& ctx, const std::function<void(Region&)>& body) const {
  ImGui::SetCurrentContext(ctx.imgui());
  const Id state_key = id.with("zarn_gui::area");
  const std::optional<AreaState> state = ctx.memory().get<AreaState>(state_key);
  const bool sizing = !state;
  const Rect bounds = constrain_rect.value_or(ctx.screen_rect());
  const Vec2 size = state ? state->size : bounds.size();
  Vec2 pos = fixed_pos ? *fixed_pos : bounds.min + Vec2{anchor.x * bounds.width(), anchor.y * bounds.height()} + offset;
  pos = pos - Vec2{pivot.x * size.x, pivot.y * size.y};
  pos = sizing ? bounds.min : keep_within ? kept_within(pos, size, bounds) : pos;

  const std::string name = "##zarn_area_" + hex(id);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (!interactable) flags |= ImGuiWindowFlags_NoInputs;
  ImGui::SetNextWindowPos({pos.x, pos.y});
  ImGui::SetNextWindowSize({std::max(sizing ? bounds.width() : size.x, 1.0F), std::max(sizing ? bounds.height() : size.y, 1.0F)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0F, 0.0F});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1.0F, 1.0F});
  ImGui::Begin(name.c_str(), nullptr, flags);
  ImGui::PopStyleVar(3);
  const uint32_t window_id = ImGui::GetCurrentWindow()->ID;
  ctx.set_window_order(window_id, order);
  const LayerId layer{order, window_id};

  AreaResponse out;
  out.layer = layer;
  out.sizing_pass = sizing;
  const Rect max_rect{pos, {bounds.max.x, bounds.max.y}};
  Region region(ctx, layer, id, sizing ? bounds : max_rect, ctx.window_painter(), layout, true);
  region.set_clip_rect(Rect::everything().intersect(bounds));
  // The background is registered first, so every widget of the area lies above it.
  const Rect known{pos, pos + size};
  // An area that is not interactable (a tooltip) lets the pointer through to what lies beneath.
  if (interactable) {
    out.response = ctx.interact(layer, sizing ? Rect::nothing() : known, id, Sense::hover(), true);
  } else {
    out.response.id = id;
    out.response.layer = layer;
    out.response.rect = known;
    region.set_interactable(false);
  }
  if (sizing) {
    ctx.begin_sizing();
    region.set_visible(false);
    ctx.request_discard("a new area measures itself");
  }
  if (fade_in) {
    ctx.set_layer_opacity(layer, ctx.animate_bool_from(id.with("zarn_gui::fade"), true, false, ctx.style()->animation_time,
                                                       Ease::CubicOut));
  }
  if (body) body(region);
  if (sizing) ctx.end_sizing();
  const Rect used = region.used_rect();
  const Vec2 new_size{std::max(used.max.x - max_rect.min.x, used.width()), std::max(used.max.y - max_rect.min.y, used.height())};
  ctx.memory().insert(state_key, AreaState{sizing ? used.size() : new_size});
  out.rect = Rect::from_min_size(pos, sizing ? used.size() : new_size);
  ImGui::End();
  return out;
}

ModalResponse Modal::show(Context& ctx, const std::function<void(Region&)>& body) const {
  ModalResponse out;
  // Escape closes the modal that was on top in the previous pass, unless a popup keeps it; the press
  // is consumed before the body runs, so no widget inside sees it.
  bool escape = false;
  const Id layer_key = id.with("zarn_gui::modal_layer");
  if (ctx.top_modal() && ctx.top_modal() == ctx.memory().get<LayerId>(layer_key) && !ctx.any_popup_open()) {
    for (const bool shift : {false, true}) {
      for (const bool alt : {false, true}) escape = ctx.consume_key(Key::Escape, {.shift = shift, .alt = alt}) > 0 || escape;
    }
  }
  const Rect screen = ctx.screen_rect();
  const Id content_key = id.with("zarn_gui::modal_content");
  const Vec2 content_size = ctx.memory().get<Vec2>(content_key).value_or(Vec2{});
  Area area;
  area.id = id;
  area.order = Order::Foreground;
  area.fixed_pos = screen.min;
  area.constrain_rect = screen;
  out.area = area.show(ctx, [&](Region& region) {
    // The backdrop covers the screen and the rest of the area (the area's size is the screen's).
    region.painter().rect_filled(screen, {}, backdrop);
    region.advance_cursor_after_rect(screen);
    out.backdrop = region.interact(screen, id.with("zarn_gui::backdrop"), Sense::clicks());
    const Vec2 at = screen.center() - content_size * 0.5F;
    Region content = region.child({at, screen.max}, Layout::top_down());
    content.frame(frame, [&](Region& inner) {
      if (body) body(inner);
    });
    const Rect used = content.used_rect();
    ctx.memory().insert(content_key, used.size());
    ctx.add_access_node({id, Role::Dialog, {}, {}, used});
  });
  ctx.add_modal(out.area.layer);
  ctx.memory().insert(layer_key, out.area.layer);
  const bool asked = take_close_request(ctx, id);
  out.should_close = out.backdrop.clicked || asked || escape;
  return out;
}

void Modal::request_close(Context& ctx, Id id) { ctx.memory().insert(id.with("zarn_gui::close"), true); }

bool Modal::take_close_request(Context& ctx, Id id) {
  return ctx.memory().take<bool>(id.with("zarn_gui::close")).value_or(false);
}

}  // namespace zarn_gui
