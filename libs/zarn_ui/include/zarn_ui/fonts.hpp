// The interface's font families and the battle font: the families that the look in force draws
// strong and display text with, and the battle font a mod's presentation theme supplies, kept in each
// toolkit context's memory. Interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn_gui/context.hpp"
#include "zarn_gui/fonts.hpp"
#include "zarn_gui/style.hpp"

namespace zarn_ui::theme {

inline constexpr std::string_view kStrong = "zarn-strong";
inline constexpr std::string_view kDisplay = "zarn-display";
inline constexpr std::string_view kHudStrong = "zarn-hud-strong";
inline constexpr std::string_view kHudDisplay = "zarn-hud-display";

// A context's battle font: the font's bytes and the face prepared from them (both shared).
struct BattleFont {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  std::shared_ptr<const zarn_gui::FontData> face;
};

// The memory identifier of a context's battle font.
zarn_gui::Id battle_font_id();

// Whether the context's memory holds a battle font.
bool has_battle_font(zarn_gui::Context& ctx);

// `size` in "zarn-hud-strong" while the classic look is in force with a battle font, else in
// "zarn-strong"; `display` likewise with "zarn-hud-display" and "zarn-display".
zarn_gui::FontId strong(float size);
zarn_gui::FontId display(float size);

// The roomy text styles (small 12, body 14.5, button strong 14, heading display 26, monospace 12.5)
// and spacing of page bodies, written into `style`.
void roomy(zarn_gui::Style& style);
// The compact text styles (11, 13, strong 12.5, display 22, monospace 11.5); every spacing value
// that `roomy` sets goes back to the toolkit's default, except the window margin of 8.
void compact(zarn_gui::Style& style);

// The kinds of CJK writing whose faces the interface looks for on the system.
struct Cjk {
  enum class Kind : uint8_t { SimplifiedChinese, TraditionalChinese, Japanese, Korean };
  Kind kind;
  friend bool operator==(const Cjk&, const Cjk&) = default;

  // The kind a language code writes in ("zh-TW", "ja-JP", ...), or none.
  static std::optional<Cjk> of(std::string_view language);
};

// The Windows fonts folder: "Fonts" in the folder `WINDIR` names, or none when it is not set (a
// relative "C:\Windows" would name a folder under the working folder here).
std::optional<std::filesystem::path> windows_fonts();

// The whole file at `path`, read at most once per process (a failed read is remembered as none too);
// the bytes stay for the life of the process. Any thread.
std::shared_ptr<const std::vector<uint8_t>> font_file(const std::filesystem::path& path);

}  // namespace zarn_ui::theme
