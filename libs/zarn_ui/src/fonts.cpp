#include "zarn_ui/fonts.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>


#include "zarn_ui/look.hpp"

namespace zarn_ui::theme {

zarn_gui::Id battle_font_id() { return zarn_gui::Id::of("zarn_ui::theme::battle_font"); }

bool has_battle_font(zarn_gui::Context& ctx) { return ctx.memory().get<BattleFont>(battle_font_id()).has_value(); }

zarn_gui::FontId strong(float size) {
  return {size, std::string(LOOK != 0 && HUD_FONT != 0 ? kHudStrong : kStrong)};
}

zarn_gui::FontId display(float size) {
  return {size, std::string(LOOK != 0 && HUD_FONT != 0 ? kHudDisplay : kDisplay)};
}

namespace {

void set_text_styles(zarn_gui::Style& style, float small, float body, float button, float heading, float mono) {
  using zarn_gui::TextStyle;
  const std::string proportional(zarn_gui::kProportional);
  style.text_styles[TextStyle::Small] = {small, proportional};
  style.text_styles[TextStyle::Body] = {body, proportional};
  style.text_styles[TextStyle::Button] = strong(button);
  style.text_styles[TextStyle::Heading] = display(heading);
  style.text_styles[TextStyle::Monospace] = {mono, std::string(zarn_gui::kMonospace)};
}

}  // namespace

void roomy(zarn_gui::Style& style) {
  set_text_styles(style, 12.0F, 14.5F, 14.0F, 26.0F, 12.5F);
  zarn_gui::Spacing& s = style.spacing;
  s.item_spacing = {8.0F, 7.0F};
  s.button_padding = {12.0F, 5.0F};
  s.interact_size = {40.0F, 26.0F};
  s.window_margin = zarn_gui::Margin::same(12.0F);
  s.menu_margin = zarn_gui::Margin::same(6.0F);
  s.slider_width = 230.0F;
  s.combo_width = 220.0F;
  s.text_edit_width = 230.0F;
  s.icon_width = 16.0F;
  s.icon_width_inner = 9.0F;
  s.icon_spacing = 8.0F;
  s.scroll = zarn_gui::ScrollStyle{.floating = true,
                                   .bar_width = 8.0F,
                                   .handle_min_length = 28.0F,
                                   .bar_inner_margin = 0.0F,
                                   .bar_outer_margin = 2.0F,
                                   .floating_width = 5.0F,
                                   .floating_allocated_width = 12.0F,
                                   .foreground_color = true,
                                   .dormant_background_opacity = 0.0F,
                                   .active_background_opacity = 0.4F,
                                   .interact_background_opacity = 0.7F,
                                   .dormant_handle_opacity = 0.45F,
                                   .active_handle_opacity = 0.7F,
                                   .interact_handle_opacity = 1.0F};
}

void compact(zarn_gui::Style& style) {
  set_text_styles(style, 11.0F, 13.0F, 12.5F, 22.0F, 11.5F);
  const zarn_gui::Spacing defaults;
  zarn_gui::Spacing& s = style.spacing;
  s.item_spacing = defaults.item_spacing;
  s.button_padding = defaults.button_padding;
  s.interact_size = defaults.interact_size;
  s.window_margin = zarn_gui::Margin::same(8.0F);
  s.menu_margin = defaults.menu_margin;
  s.slider_width = defaults.slider_width;
  s.combo_width = defaults.combo_width;
  s.text_edit_width = defaults.text_edit_width;
  s.icon_width = defaults.icon_width;
  s.icon_width_inner = defaults.icon_width_inner;
  s.icon_spacing = defaults.icon_spacing;
  s.scroll = defaults.scroll;
}

std::optional<Cjk> Cjk::of(std::string_view language) {
  std::string folded(language);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t dash = folded.find('-', start);
    parts.push_back(std::string_view(folded).substr(start, dash == std::string::npos ? dash : dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  if (parts[0].size() != 2) return std::nullopt;
  if (parts[0] == "zh") {
    for (size_t n = 1; n < parts.size(); ++n) {
      if (parts[n] == "tw" || parts[n] == "hk" || parts[n] == "mo" || parts[n] == "hant") {
        return Cjk{Kind::TraditionalChinese};
      }
    }
    return Cjk{Kind::SimplifiedChinese};
  }
  if (parts[0] == "ja") return Cjk{Kind::Japanese};
  if (parts[0] == "ko") return Cjk{Kind::Korean};
  return std::nullopt;
}

std::optional<std::filesystem::path> windows_fonts() {
  const char* windir = std::getenv("WINDIR");
  if (windir == nullptr || *windir == '\0') return std::nullopt;
  return std::filesystem::path(windir) / "Fonts";
}

std::shared_ptr<const std::vector<uint8_t>> font_file(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::vector<std::pair<std::filesystem::path, std::shared_ptr<const std::vector<uint8_t>>>> files;
  const std::lock_guard lock(mutex);
  for (const auto& [known, bytes] : files) {
    if (known == path) return bytes;
  }
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::ifstream in(path, std::ios::binary);
  if (in) {
    std::vector<uint8_t> read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.bad()) bytes = std::make_shared<const std::vector<uint8_t>>(std::move(read));
  }
  files.emplace_back(path, bytes);
  return bytes;
}

}  // namespace zarn_ui::theme
