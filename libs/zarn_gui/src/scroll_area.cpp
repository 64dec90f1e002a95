#include "zarn_gui/scroll_area.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace zarn_gui {
namespace {

struct Kept {
  ScrollState state;
  Vec2 content;
  bool at_end = false;
};

Id kept_key(Id id) { return id.with("zarn_gui::scroll"); }
Id written_key(Id id) { return id.with("zarn_gui::scroll_written"); }

// How far the viewport moves along one axis so that [lo, hi] shows: not at all when it already
// shows, else just enough (its start first when it is longer than the viewport).
float reveal(float lo, float hi, float view_lo, float view_hi) {
  if (lo >= view_lo && hi <= view_hi) return 0.0F;
  if (hi - lo > view_hi - view_lo || lo < view_lo) return lo - view_lo;
  return hi - view_hi;
}

}  // namespace

std::optional<ScrollState> ScrollArea::load(Context& ctx, Id id) {
  const auto kept = ctx.memory().get<Kept>(kept_key(id));
  return kept ? std::optional<ScrollState>(kept->state) : std::nullopt;
}

void ScrollArea::store(Context& ctx, Id id, ScrollState state) { ctx.memory().insert(written_key(id), state); }

ScrollOutput ScrollArea::show(Region& region, const std::function<void(Region&)>& body) const {
  Context& ctx = region.ctx();
  ScrollOutput out;
  out.id = id_in(region);
  const Kept kept = ctx.memory().get<Kept>(kept_key(out.id)).value_or(Kept{});
  const Rect available = region.available_rect();
  const Spacing& spacing = region.style().spacing;

  // The viewport's size: the content's (last frame), within the heights and width asked for.
  const float width = std::min({available.width(), max_width});
  float height = kept.content.y;
  if (vertical) {
    height = std::min(height, max_height);
    if (kept.content.y > height) height = std::max(height, std::min(min_scrolled_height, kept.content.y));
  }
  if (!std::isfinite(height)) height = std::min(available.height(), min_scrolled_height);
  const Rect outer = region.allocate_space({width, std::max(height, 1.0F)});
  if (!region.in_window()) {
    // Without a window there is nothing to scroll: the content shows clipped.
    Region inner = region.child(outer, Layout::top_down());
    inner.set_clip_rect(outer);
    if (body) body(inner);
    out.content_size = inner.used_rect().size();
    out.inner_rect = outer;
    ctx.memory().insert(kept_key(out.id), Kept{{}, out.content_size, false});
    return out;
  }

  ImGui::SetCurrentContext(ctx.imgui());
  const auto written = ctx.memory().take<ScrollState>(written_key(out.id));
  if (written) ImGui::SetNextWindowScroll({horizontal ? written->offset.x : -1.0F, vertical ? written->offset.y : -1.0F});
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground;
  if (horizontal) flags |= ImGuiWindowFlags_HorizontalScrollbar;
  if (!vertical) flags |= ImGuiWindowFlags_NoScrollWithMouse;
  if (bars == BarVisibility::AlwaysHidden) flags |= ImGuiWindowFlags_NoScrollbar;
  if (bars == BarVisibility::AlwaysVisible) {
    if (vertical) flags |= ImGuiWindowFlags_AlwaysVerticalScrollbar;
    if (horizontal) flags |= ImGuiWindowFlags_AlwaysHorizontalScrollbar;
  }
  ImGui::SetCursorScreenPos({outer.min.x, outer.min.y});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0F, 0.0F});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0F, 0.0F});
  ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, spacing.scroll.bar_width);
  // The bar's colours follow the region's scroll style (an area that paints its own bar hides ImGui's).
  const Visuals& visuals = region.style().visuals;
  const auto colour = [](Color32 c) { return ImVec4{c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, c.a / 255.0F}; };
  ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, colour(visuals.extreme_bg_color.multiplied(spacing.scroll.active_background_opacity)));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, colour(visuals.widgets.inactive.fg_stroke.color.multiplied(spacing.scroll.active_handle_opacity)));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, colour(visuals.widgets.hovered.fg_stroke.color.multiplied(spacing.scroll.active_handle_opacity)));
  ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, colour(visuals.widgets.active.fg_stroke.color.multiplied(spacing.scroll.interact_handle_opacity)));
  ImGui::BeginChild(static_cast<ImGuiID>(out.id.value ^ (out.id.value >> 32U)), {outer.width(), outer.height()}, false, flags);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // ImGui keeps whole points; an offset with a fraction (written, or eased to) stays exact while
  // nothing else moves the area.
  const Vec2 exact = written ? written->offset : kept.state.offset;
  Vec2 scroll{window->Scroll.x, window->Scroll.y};
  if (std::floor(exact.x) == scroll.x && exact.x <= window->ScrollMax.x) scroll.x = exact.x;
  if (std::floor(exact.y) == scroll.y && exact.y <= window->ScrollMax.y) scroll.y = exact.y;
  const Rect viewport{{window->InnerRect.Min.x, window->InnerRect.Min.y}, {window->InnerRect.Max.x, window->InnerRect.Max.y}};
  out.inner_rect = viewport;
  const LayerId layer = ctx.window_layer();
  Region inner(ctx, layer, out.id, {viewport.min - scroll, {horizontal ? viewport.min.x - scroll.x + 1e6F : viewport.max.x, std::numeric_limits<float>::infinity()}},
               ctx.window_painter(), Layout::top_down(), true);
  inner.set_style(region.shared_style());
  if (!region.enabled()) inner.set_enabled(false);
  if (!region.visible()) inner.set_visible(false);
  inner.set_interactable(region.interactable());
  inner.set_clip_rect(viewport);
  if (body) body(inner);
  const Rect used = inner.used_rect();
  out.content_size = {used.max.x - (viewport.min.x - scroll.x), used.max.y - (viewport.min.y - scroll.y)};
  // ImGui learns the content's size from its cursor's reach.
  ImGui::SetCursorScreenPos({viewport.min.x - scroll.x, viewport.min.y - scroll.y});
  ImGui::Dummy({std::max(out.content_size.x, 0.0F), std::max(out.content_size.y, 0.0F)});

  const Vec2 max_scroll{std::max(out.content_size.x - viewport.width(), 0.0F),
                        std::max(out.content_size.y - viewport.height(), 0.0F)};
  Vec2 offset = scroll;
  if (stick_to_bottom && vertical && kept.at_end) offset.y = max_scroll.y;
  if (std::optional<Rect>& target = ctx.scroll_target(); target && target->intersect(inner.max_rect()).is_positive()) {
    Vec2 delta{};
    if (vertical) delta.y = reveal(target->min.y, target->max.y, viewport.min.y, viewport.max.y);
    if (horizontal) delta.x = reveal(target->min.x, target->max.x, viewport.min.x, viewport.max.x);
    offset = offset + delta;
    // What encloses this area sees the rectangle where it will be.
    *target = target->translate(Vec2{} - delta);
  }
  offset = {std::clamp(offset.x, 0.0F, horizontal ? max_scroll.x : 0.0F), std::clamp(offset.y, 0.0F, vertical ? max_scroll.y : 0.0F)};
  if (offset.x != scroll.x) ImGui::SetScrollX(offset.x);
  if (offset.y != scroll.y) ImGui::SetScrollY(offset.y);
  out.state.offset = offset;
  const float step = std::max(ctx.frame_step(), 1e-4F);
  out.state.velocity = (offset - kept.state.offset) * (1.0F / step);

  // The bars, while they exist.
  if (window->ScrollbarY) {
    const ImRect bar = ImGui::GetWindowScrollbarRect(window, ImGuiAxis_Y);
    out.vertical_bar = ctx.interact(layer, {{bar.Min.x, bar.Min.y}, {bar.Max.x, bar.Max.y}}, out.id.with("vertical_bar"), Sense::hover(), true);
  }
  if (window->ScrollbarX) {
    const ImRect bar = ImGui::GetWindowScrollbarRect(window, ImGuiAxis_X);
    out.horizontal_bar = ctx.interact(layer, {{bar.Min.x, bar.Min.y}, {bar.Max.x, bar.Max.y}}, out.id.with("horizontal_bar"), Sense::hover(), true);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(3);
  ctx.add_access_node({out.id, Role::ScrollView, {}, {}, outer});
  ctx.memory().insert(kept_key(out.id), Kept{out.state, out.content_size, offset.y >= max_scroll.y - 0.5F});
  return out;
}

}  // namespace zarn_gui
