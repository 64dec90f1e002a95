// The widget kit's text: rich text (a text with an optional family, size and colour and extra letter
// spacing) laid out on one line, wrapped at a width, or shrunk and then cut to fit a width; the small
// dim captions over fields, cards and figures; and lines of facts that wrapping never splits.
// Interface thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zarn_gui/color.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/text_layout.hpp"

namespace zarn_ui::widgets {

// A text to lay out; what it leaves unset comes from the region's body text style and its text colour.
struct RichText {
  std::string text;
  std::optional<std::string> family;
  std::optional<float> size;
  float letter_spacing = 0.0F;
  std::optional<zarn_gui::Color32> color;
  friend bool operator==(const RichText&, const RichText&) = default;
};

using Galley = std::shared_ptr<const zarn_gui::Galley>;

// The text on one line (it breaks only at its own line breaks).
Galley galley(const zarn_gui::Region& region, const RichText& text);
// The text wrapped at `width`.
Galley wrapped_galley(const zarn_gui::Region& region, const RichText& text, float width);
// `maker(base)` when it fits `limit`; else made at a smaller size (at least base × `smallest`); one
// line cut with "…" at `limit` when even that is too wide. Lays the text out at most three times.
Galley fitted_galley(const zarn_gui::Region& region, const std::function<RichText(float)>& maker, float base,
                     float limit, float smallest);

// The text on one row cut anywhere to fit `limit`, ending with "…" where it is cut.
Galley cut_galley(const zarn_gui::Region& region, const RichText& text, float limit);

// The translated caption text in the strong family at 11.5 points, spaced 1.2 (0 for CJK languages),
// in the palette's dim colour.
RichText caption(std::string_view english);

// `line` with the ordinary spaces of every fact (the pieces between " · ") made unbreakable, except
// in facts containing `free_part` (when not empty).
std::string keep_facts_whole(std::string_view line, std::string_view free_part);

}  // namespace zarn_ui::widgets
