#include "zarn_gui/style.hpp"

#include <imgui.h>

namespace zarn_gui {
namespace {

ImVec4 vec4(Color32 c) { return {c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, c.a / 255.0F}; }
constexpr Color32 gray(uint8_t v) { return {v, v, v, 255}; }

}  // namespace

Visuals Visuals::dark() {
  Visuals v;
  v.widgets.noninteractive = {gray(27), gray(27), {1.0F, gray(60)}, 2.0F, {1.0F, gray(140)}, 0.0F};
  v.widgets.inactive = {gray(60), gray(60), {0.0F, Color32::transparent()}, 2.0F, {1.0F, gray(180)}, 0.0F};
  v.widgets.hovered = {gray(70), gray(70), {1.0F, gray(150)}, 3.0F, {1.5F, gray(240)}, 1.0F};
  v.widgets.active = {gray(55), gray(55), {1.0F, Color32::white()}, 2.0F, {2.0F, Color32::white()}, 1.0F};
  v.widgets.open = {gray(45), gray(27), {1.0F, gray(60)}, 2.0F, {1.0F, gray(210)}, 0.0F};
  v.selection = {{0, 92, 128, 255}, {1.0F, {192, 222, 255, 255}}};
  v.weak_text_color = gray(100);
  v.text_edit_bg_color = gray(10);
  v.extreme_bg_color = gray(10);
  v.faint_bg_color = {5, 5, 5, 0};  // additive: brightens what lies beneath
  v.code_bg_color = gray(64);
  v.hyperlink_color = {90, 170, 255, 255};
  v.warn_fg_color = {255, 143, 0, 255};
  v.error_fg_color = {255, 0, 0, 255};
  v.window_fill = gray(27);
  v.window_stroke = {1.0F, gray(60)};
  v.window_shadow = {{10.0F, 20.0F}, 15.0F, 0.0F, premultiply(0, 0, 0, 96)};
  v.popup_shadow = {{6.0F, 10.0F}, 8.0F, 0.0F, premultiply(0, 0, 0, 96)};
  v.panel_fill = gray(27);
  v.text_cursor = {2.0F, {192, 222, 255, 255}};
  return v;
}

std::map<TextStyle, FontId> Style::default_text_styles() {
  return {{TextStyle::Small, {9.0F, "proportional"}},   {TextStyle::Body, {12.5F, "proportional"}},
          {TextStyle::Button, {12.5F, "proportional"}}, {TextStyle::Heading, {18.0F, "proportional"}},
          {TextStyle::Monospace, {12.0F, "monospace"}}, {TextStyle::ValueBox, {12.5F, "proportional"}}};
}

const FontId& Style::font(TextStyle style) const {
  static const std::map<TextStyle, FontId> kDefaults = default_text_styles();
  if (const auto found = text_styles.find(style); found != text_styles.end()) return found->second;
  return kDefaults.at(style);
}

void bridge_to_imgui(const Style& style, ImGuiStyle& imgui) {
  const Spacing& s = style.spacing;
  const Visuals& v = style.visuals;
  imgui.ItemSpacing = {s.item_spacing.x, s.item_spacing.y};
  imgui.FramePadding = {s.button_padding.x, s.button_padding.y};
  imgui.WindowPadding = {s.window_margin.left, s.window_margin.top};
  imgui.PopupBorderSize = 0.0F;
  imgui.ScrollbarSize = s.scroll.bar_width;
  imgui.GrabMinSize = s.scroll.handle_min_length;
  imgui.WindowRounding = v.window_corner_radius;
  imgui.ChildRounding = 0.0F;
  imgui.PopupRounding = v.menu_corner_radius;
  imgui.FrameRounding = v.widgets.inactive.corner_radius;
  imgui.ScrollbarRounding = s.scroll.bar_width * 0.5F;
  imgui.FrameBorderSize = v.widgets.inactive.bg_stroke.width;
  imgui.Alpha = 1.0F;
  imgui.DisabledAlpha = 1.0F;
  ImVec4* c = imgui.Colors;
  c[ImGuiCol_Text] = vec4(v.widgets.noninteractive.fg_stroke.color);
  c[ImGuiCol_TextDisabled] = vec4(v.weak_text_color);
  c[ImGuiCol_WindowBg] = vec4(v.window_fill);
  c[ImGuiCol_ChildBg] = vec4(Color32::transparent());
  c[ImGuiCol_PopupBg] = vec4(v.window_fill);
  c[ImGuiCol_Border] = vec4(v.widgets.inactive.bg_stroke.color);
  c[ImGuiCol_FrameBg] = vec4(v.text_edit_bg_color);
  c[ImGuiCol_FrameBgHovered] = vec4(v.text_edit_bg_color);
  c[ImGuiCol_FrameBgActive] = vec4(v.text_edit_bg_color);
  c[ImGuiCol_TextSelectedBg] = vec4(v.selection.bg_fill);
  c[ImGuiCol_ScrollbarBg] = vec4(v.extreme_bg_color.multiplied(s.scroll.active_background_opacity));
  c[ImGuiCol_ScrollbarGrab] = vec4(v.widgets.inactive.fg_stroke.color.multiplied(s.scroll.active_handle_opacity));
  c[ImGuiCol_ScrollbarGrabHovered] = vec4(v.widgets.hovered.fg_stroke.color.multiplied(s.scroll.active_handle_opacity));
  c[ImGuiCol_ScrollbarGrabActive] = vec4(v.widgets.active.fg_stroke.color.multiplied(s.scroll.interact_handle_opacity));
  c[ImGuiCol_Button] = vec4(v.widgets.inactive.bg_fill);
  c[ImGuiCol_ButtonHovered] = vec4(v.widgets.hovered.bg_fill);
  c[ImGuiCol_ButtonActive] = vec4(v.widgets.active.bg_fill);
  c[ImGuiCol_Header] = vec4(v.selection.bg_fill);
  c[ImGuiCol_HeaderHovered] = vec4(v.widgets.hovered.bg_fill);
  c[ImGuiCol_HeaderActive] = vec4(v.widgets.active.bg_fill);
}

}  // namespace zarn_gui
