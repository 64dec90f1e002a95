// The style of a context or region: visuals (colours, strokes, radii, shadows), spacing, the text
// styles as font ids, and the fade of disabled widgets. Styles are shared and immutable once in use,
// compared by identity: replacing a style means handing out a new shared value. The style is also
// written into ImGui's, so its own widgets (text fields, scroll bars) match. Draw thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "zarn_gui/color.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/shapes.hpp"

struct ImGuiStyle;

namespace zarn_gui {

struct FontId {
  float size = 14.0F;
  std::string family = "proportional";
  friend bool operator==(const FontId&, const FontId&) = default;
};

enum class TextStyle : uint8_t { Small, Body, Button, Heading, Monospace, ValueBox };

struct Shadow {
  Vec2 offset;
  float blur = 0.0F;
  float spread = 0.0F;
  Color32 color;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct WidgetVisuals {
  Color32 bg_fill;
  Color32 weak_bg_fill;
  // The background's outline ("border").
  Stroke bg_stroke;
  float corner_radius = 2.0F;
  // Text and marks ("text").
  Stroke fg_stroke;
  float expansion = 0.0F;
  friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

struct WidgetStates {
  WidgetVisuals noninteractive;
  WidgetVisuals inactive;
  WidgetVisuals hovered;
  WidgetVisuals active;
  WidgetVisuals open;
  friend bool operator==(const WidgetStates&, const WidgetStates&) = default;
};

struct Selection {
  Color32 bg_fill;
  Stroke stroke;
  friend bool operator==(const Selection&, const Selection&) = default;
};

enum class HandleShape : uint8_t { Circle, Rect };

enum class Cursor : uint8_t { Default, PointingHand, Text };

struct Visuals {
  bool dark_mode = true;
  WidgetStates widgets;
  Selection selection;
  Color32 weak_text_color;
  Color32 text_edit_bg_color;
  Color32 extreme_bg_color;
  Color32 faint_bg_color;
  Color32 code_bg_color;
  Color32 hyperlink_color;
  Color32 warn_fg_color;
  Color32 error_fg_color;
  float window_corner_radius = 6.0F;
  Color32 window_fill;
  Stroke window_stroke;
  Shadow window_shadow;
  float menu_corner_radius = 6.0F;
  Shadow popup_shadow;
  Color32 panel_fill;
  Stroke text_cursor;
  HandleShape handle_shape = HandleShape::Circle;
  // Width ÷ height of a rectangular slider handle.
  float handle_aspect_ratio = 0.5F;
  bool slider_trailing_fill = false;
  // The pointer over enabled interactive widgets (Default: unchanged).
  Cursor interact_cursor = Cursor::Default;
  friend bool operator==(const Visuals&, const Visuals&) = default;

  // The toolkit's dark default.
  static Visuals dark();
};

struct Margin {
  float left = 0.0F;
  float right = 0.0F;
  float top = 0.0F;
  float bottom = 0.0F;
  friend bool operator==(const Margin&, const Margin&) = default;
  static Margin same(float m) { return {m, m, m, m}; }
  static Margin symmetric(float x, float y) { return {x, x, y, y}; }
  Vec2 sum() const { return {left + right, top + bottom}; }
};

struct ScrollStyle {
  bool floating = true;
  float bar_width = 10.0F;
  float handle_min_length = 12.0F;
  float bar_inner_margin = 4.0F;
  float bar_outer_margin = 0.0F;
  float floating_width = 2.0F;
  float floating_allocated_width = 0.0F;
  bool foreground_color = true;
  float dormant_background_opacity = 0.0F;
  float active_background_opacity = 0.4F;
  float interact_background_opacity = 0.7F;
  float dormant_handle_opacity = 0.0F;
  float active_handle_opacity = 0.6F;
  float interact_handle_opacity = 1.0F;
  friend bool operator==(const ScrollStyle&, const ScrollStyle&) = default;
};

struct Spacing {
  Vec2 item_spacing{8.0F, 3.0F};
  Vec2 button_padding{4.0F, 1.0F};
  // The least size of an interactive widget; its height is also the height of a wrapped row.
  Vec2 interact_size{40.0F, 18.0F};
  Margin window_margin = Margin::same(6.0F);
  Margin menu_margin = Margin::same(6.0F);
  float slider_width = 100.0F;
  float combo_width = 100.0F;
  float text_edit_width = 280.0F;
  float icon_width = 14.0F;
  float icon_width_inner = 8.0F;
  float icon_spacing = 4.0F;
  float tooltip_width = 500.0F;
  ScrollStyle scroll;
  friend bool operator==(const Spacing&, const Spacing&) = default;
};

struct Style {
  Visuals visuals = Visuals::dark();
  Spacing spacing;
  std::map<TextStyle, FontId> text_styles = default_text_styles();
  // Opacity of what a disabled region paints.
  float disabled_fade = 0.5F;
  // Seconds of the style's own transitions (fade-in of new areas).
  float animation_time = 1.0F / 12.0F;

  const FontId& font(TextStyle style) const;
  static std::map<TextStyle, FontId> default_text_styles();
};

using SharedStyle = std::shared_ptr<const Style>;

// Writes spacing and colours into ImGui's style (premultiplied, as the layer keeps every colour).
void bridge_to_imgui(const Style& style, ImGuiStyle& imgui);

}  // namespace zarn_gui
