// The painted metal look: gradients, bevelled slabs (buttons), the arrow slab of the Back button,
// plates and riveted plates (panels), sunken wells, bezels around pictures, indicator lamps and the
// soft halo behind floating panels. Each shape maker turns a rectangle and a few values into a group
// of the toolkit's shapes, painted in order; colours follow the palette in force. Interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "zarn_gui/color.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"
#include "zarn_gui/shapes.hpp"
#include "zarn_gui/text_layout.hpp"
#include "zarn_ui/widgets.hpp"

namespace zarn_ui::metal {

using zarn_gui::Color32;
using zarn_gui::Rect;
using zarn_gui::Shape;

// Every dark outline and under-fill.
inline constexpr Color32 kEdgeDark{16, 15, 13, 255};

// A slab's style.
enum class Slab : uint8_t {
  Plain,    // neutral grey metal
  Primary,  // accent-tinted metal with dark lettering
  Danger,   // red metal
  Sunken,   // a dark recessed trough
};

// The lettering colour of a slab style at a hover amount.
Color32 slab_text_colour(Slab style, float hover);

// `c` lightened by `t` (each byte t × 255 + c × (1 − t), rounded, alpha included).
Color32 lightened(Color32 c, float t);

// Two-colour gradient meshes: top to bottom, left to right.
Shape vgrad(Rect rect, Color32 top, Color32 bottom);
Shape hgrad(Rect rect, Color32 left, Color32 right);

// A bevelled slab; `active` (pressed or selected) lightens by 20 %, else hover × 12 %.
Shape slab(zarn_gui::Context& ctx, Rect rect, Slab style, bool active, float hover);
// Paints slab lettering centred at `center` (1 point lower when pressed), with a dark halo or a
// faint light drop.
void slab_text(zarn_gui::Painter& painter, const std::shared_ptr<const zarn_gui::Galley>& galley, bool halo,
               Color32 colour, bool pressed, zarn_gui::Vec2 center);
// The Back button's pentagon; bit 0 of `direction` set points it left.
Shape arrow_slab(Rect rect, uint8_t direction, bool selected, float hover);
Shape plate(zarn_gui::Context& ctx, Rect rect, Color32 colour);
Shape riveted_plate(zarn_gui::Context& ctx, Rect rect, Color32 colour, float hover);
Shape well(Rect rect, Color32 fill);
Shape bezel(Rect picture, bool rivets, float width);
// An indicator lamp lit by `lit` (0: dark), faded as a whole by `fade` (0..1).
Shape faded_lamp(Color32 colour, zarn_gui::Vec2 center, float radius, float lit, float fade);
// A soft drop shadow around `rect` painted as one group.
void halo(zarn_gui::Painter& painter, Rect rect, float spread, float strength);

// Pipe metal and joint colours.
inline constexpr Color32 kPipeRim{128, 126, 118, 255};
inline constexpr Color32 kPipeBright{214, 212, 204, 255};
inline constexpr Color32 kPipeDark{58, 56, 51, 255};
inline constexpr Color32 kJointLight{150, 148, 140, 255};
inline constexpr Color32 kJointDark{78, 76, 70, 255};

// `c` moved 45 % of the way toward opaque black: (0.55 r, 0.55 g, 0.55 b, 0.55 a + 114.75), rounded.
Color32 darkened_tint(Color32 c);

// A small plated joint with a bolt centred on (x, y), its face shaded from `top` to `bottom`.
Shape joint_plated(Color32 top, Color32 bottom, float x, float y, float size);

// A pipe of `thickness` from (ax, ay) to (bx, by): horizontal when it runs further across than down;
// only the start's cross coordinate is used.
Shape pipe(float ax, float ay, float bx, float by, float thickness);
// A ring around a horizontal pipe (`across_horizontal`) or a vertical one, centred on (cx, cy).
Shape collar(bool across_horizontal, float cx, float cy, float thickness);
// Four pipes inside `rect` with collars every 300 points (at most 6 a side) and plated corner joints.
Shape pipe_frame(Rect rect, float thickness);
// A horizontal pipe from x0 to x1 at y with a joint at each end, tinted by `tint` when given.
Shape pipe_rule(std::optional<Color32> tint, float x0, float x1, float y, float thickness);

// Lettering on metal: the text painted with a shadow and dark outline copies under its face.
void outlined(zarn_gui::Painter& painter, const std::shared_ptr<const zarn_gui::Galley>& text, Color32 colour,
              float x, float y);
void embossed(zarn_gui::Painter& painter, const std::shared_ptr<const zarn_gui::Galley>& text, Color32 colour,
              float x, float y);
// Near-white lettering shaded in 24 horizontal slices over the capitals' band.
void chrome(zarn_gui::Painter& painter, const std::shared_ptr<const zarn_gui::Galley>& text, float x, float y);
// The brightness colour of chrome slice k (1..24).
Color32 chrome_slice_colour(int k);
// The (top, bottom) of the ink of the text's first letter or digit, relative to its origin; 10 % to
// 70 % of its height when it has none.
std::pair<float, float> cap_band(const zarn_gui::Galley& text);
// The text laid out, given a widget space 2 points larger, and painted embossed; hover sensing only.
zarn_gui::Response embossed_label(zarn_gui::Region& region, std::string_view text, Color32 colour);
// The same with a rich text (its family, size and spacing).
zarn_gui::Response embossed_label(zarn_gui::Region& region, const widgets::RichText& text, Color32 colour);

}  // namespace zarn_ui::metal
