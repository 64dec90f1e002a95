// The painted metal look: gradients, bevelled slabs (buttons), the arrow slab of the Back button,
// plates and riveted plates (panels), sunken wells, bezels around pictures, indicator lamps and the
// soft halo behind floating panels. Each shape maker turns a rectangle and a few values into a group
// of the toolkit's shapes, painted in order; colours follow the palette in force. Interface thread.
#pragma once

#include <cstdint>
#include <memory>

#include "zarn_gui/color.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/shapes.hpp"
#include "zarn_gui/text_layout.hpp"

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

}  // namespace zarn_ui::metal
