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
