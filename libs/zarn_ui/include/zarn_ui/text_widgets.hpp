// The text-shaping widgets of the kit and two small controls: a title that shrinks to fit its space,
// labels whose wrapped rows avoid a lone last word or are evened out, numbers in fixed-width figure
// cells, the search field with its magnifier and the on/off switch. Interface thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zarn_gui/color.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"
#include "zarn_gui/style.hpp"
#include "zarn_ui/widgets.hpp"

namespace zarn_ui::widgets {

// The title in the display family at `size`, letter spacing 1.2 (0 for CJK languages).
RichText title_text(std::string_view text, float size);
// The layout of a fitted title: the text at `base` when it fits `budget`, else at the largest size
// down to 0.6 × base found in eight halvings, else cut with "…" at 0.6 × base (`cut`).
struct FittedLayout {
  Galley galley;
  float size = 0.0F;
  bool cut = false;
};
FittedLayout fit_title(const zarn_gui::Region& region, std::string_view text, float base, float budget);
// The title shrunk (or cut, with the full text as its hover tip) to the available width, embossed.
zarn_gui::Response fitted_title(zarn_gui::Region& region, std::string_view text, zarn_gui::Color32 colour, float base);

// The number of words (pieces between runs of white space) of a laid-out text's last row.
size_t last_row_words(const zarn_gui::Galley& galley);
// The widest width ≤ `width` at which the text's last row holds more than one word (`width` when it
// already does, has one row, or cannot avoid it).
float pretty_width(const zarn_gui::Region& region, const RichText& text, float width);
// The narrowest whole width ≤ `width` keeping the text's row count.
float balanced_width(const zarn_gui::Region& region, const RichText& text, float width);
zarn_gui::Response pretty_label(zarn_gui::Region& region, RichText text);
zarn_gui::Response balanced_label(zarn_gui::Region& region, RichText text);

// The width of the widest of the ten digits in `font`.
float figure_width(zarn_gui::Painter& painter, zarn_gui::Context& ctx, const zarn_gui::FontId& font);
// `text` with every character centred in a figure cell, the run ending at `right`, centred on
// `middle`; the rectangle covered.
zarn_gui::Rect paint_figures(zarn_gui::Painter& painter, zarn_gui::Context& ctx, std::string_view text,
                             const zarn_gui::FontId& font, zarn_gui::Color32 colour, float right, float middle);

// Whether a search field of `width` keeps room for its magnifier next to `hint_width`.
bool search_has_magnifier(const zarn_gui::Style& style, float hint_width, float width);
// A single-line search field with a hint and, when there is room, a magnifier.
zarn_gui::Response search_field(zarn_gui::Region& region, std::string& text, std::string_view hint,
                                std::optional<zarn_gui::Id> id, float width);

// A 48 × 22 on/off switch; a click flips `on` in the same frame and queues the toggle sound.
zarn_gui::Response toggle_named(zarn_gui::Region& region, bool& on, std::string_view english);

}  // namespace zarn_ui::widgets
