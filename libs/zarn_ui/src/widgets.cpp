#include "zarn_ui/widgets.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "zarn_ui/fonts.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/theme.hpp"

namespace zarn_ui::widgets {
namespace {

constexpr char32_t kEllipsis = U'\u2026';
constexpr std::string_view kFactSeparator = " \u00b7 ";
constexpr std::string_view kNoBreakSpace = "\u00a0";

zarn_gui::LayoutJob job_of(const zarn_gui::Region& region, const RichText& text, zarn_gui::TextWrapping wrap) {
  const zarn_gui::FontId& body = region.style().font(zarn_gui::TextStyle::Body);
  zarn_gui::TextFormat format;
  format.family = text.family.value_or(body.family);
  format.size = text.size.value_or(body.size);
  format.letter_spacing = text.letter_spacing;
  format.color = text.color.value_or(region.style().visuals.widgets.noninteractive.fg_stroke.color);
  zarn_gui::LayoutJob job = zarn_gui::LayoutJob::simple(text.text, std::move(format));
  job.wrap = wrap;
  return job;
}

Galley laid_out(const zarn_gui::Region& region, const RichText& text, float width) {
  zarn_gui::TextWrapping wrap;
  wrap.max_width = width;
  wrap.overflow_character = kEllipsis;
  return region.ctx().fonts().layout(job_of(region, text, wrap));
}

}  // namespace

Galley galley(const zarn_gui::Region& region, const RichText& text) {
  return laid_out(region, text, std::numeric_limits<float>::infinity());
}

Galley wrapped_galley(const zarn_gui::Region& region, const RichText& text, float width) {
  return laid_out(region, text, width);
}

Galley fitted_galley(const zarn_gui::Region& region, const std::function<RichText(float)>& maker, float base,
                     float limit, float smallest) {
  Galley first = galley(region, maker(base));
  const float width = first->size().x;
  if (width <= limit) return first;
  const float shrunk = std::max(base * limit / width - 0.25F, base * smallest);
  const RichText text = maker(shrunk);
  Galley second = galley(region, text);
  if (second->size().x <= limit) return second;
  return cut_galley(region, text, limit);
}

Galley cut_galley(const zarn_gui::Region& region, const RichText& text, float limit) {
  zarn_gui::TextWrapping wrap;
  wrap.max_width = limit;
  wrap.max_rows = 1;
  wrap.break_anywhere = true;
  wrap.overflow_character = kEllipsis;
  return region.ctx().fonts().layout(job_of(region, text, wrap));
}

RichText caption(std::string_view english) {
  RichText text;
  text.text = std::string(i18n::t(english));
  text.family = theme::strong(11.5F).family;
  text.size = 11.5F;
  text.letter_spacing = i18n::CJK.load(std::memory_order_relaxed) ? 0.0F : 1.2F;
  text.color = theme::pal().dim;
  return text;
}

std::string keep_facts_whole(std::string_view line, std::string_view free_part) {
  std::string out;
  out.reserve(line.size() + line.size() / 2);
  size_t start = 0;
  while (true) {
    const size_t end = line.find(kFactSeparator, start);
    const std::string_view piece = line.substr(start, end == std::string_view::npos ? end : end - start);
    if (!free_part.empty() && piece.find(free_part) != std::string_view::npos) {
      out += piece;
    } else {
      for (const char c : piece) {
        if (c == ' ') {
          out += kNoBreakSpace;
        } else {
          out += c;
        }
      }
    }
    if (end == std::string_view::npos) break;
    out += kFactSeparator;
    start = end + kFactSeparator.size();
  }
  return out;
}

}  // namespace zarn_ui::widgets
