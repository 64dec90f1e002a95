// The interface's fonts: the three interface faces made from one variable font (Bahnschrift when the
// system has a usable one, else the two built-in fonts), the toolkit's default faces, the CJK faces
// the system has for the language in force and a mod theme's battle font, arranged in six families;
// the font choosers and the two sets of text styles. Reinstalled when the language or the battle font
// changes. Interface thread, except where a function says otherwise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_data/font.hpp"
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

// Builds the font definitions (faces "ui-regular", "ui-strong", "ui-display", the toolkit's defaults,
// the CJK faces of the language in force and "battle"; the families "proportional", "monospace",
// "zarn-strong", "zarn-display", "zarn-hud-strong" and "zarn-hud-display") and hands them to the
// context. Whether Bahnschrift is in use. A system CJK face that the toolkit cannot open is logged as
// a warning and the fonts are installed without the CJK faces.
bool install_fonts(zarn_gui::Context& ctx);
// The full set-up of a new context: the fonts, following the language, and the compact style over
// the modern palette. The result of `install_fonts`.
bool install_compact(zarn_gui::Context& ctx);
// Makes the context reinstall its fonts at the start of the first pass after the language changed.
void follow_language(zarn_gui::Context& ctx);
// Gives the context the source's battle font (or none) when they differ, reinstalling its fonts.
void follow_fonts(zarn_gui::Context& ctx, zarn_gui::Context& source);
// Installs, replaces (`bytes`) or removes (null) the context's battle font. False, changing nothing,
// when the bytes are not a font the interface can use.
bool set_battle_font(zarn_gui::Context& ctx, std::shared_ptr<const std::vector<uint8_t>> bytes);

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

  // The system's face for the kind: the Windows font first, then the Noto CJK collections. Named
  // "cjk-" + Windows file + "-" + Windows face index wherever it was found, at scale 1, shifted so
  // that its line sits in the middle of the interface face's line (`interface` its metrics; no
  // shift without them). None when the system has no such face.
  struct Face {
    std::string name;
    zarn_gui::FontData data;
  };
  std::optional<Face> face(bool bold, const std::optional<zarn_data::font::VerticalMetrics>& interface) const;
};

// A font file's bytes and a face index within it.
struct FaceBytes {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  uint32_t index = 0;
  friend bool operator==(const FaceBytes&, const FaceBytes&) = default;
};

// The system's regular CJK faces for text drawn outside the toolkit: the language's kind first, then
// simplified Chinese, Japanese, Korean and traditional Chinese, each pair once. Any thread.
std::vector<FaceBytes> fallback_faces();

namespace bahnschrift {
// Bahnschrift's bytes when the interface uses it, else null (the built-in fonts): chosen once per
// process on first use (`ZARN_UI_FONT`, the Windows fonts folder). Any thread.
const std::shared_ptr<const std::vector<uint8_t>>& found();
}  // namespace bahnschrift

// The Windows fonts folder: "Fonts" in the folder `WINDIR` names, or none when it is not set (a
// relative "C:\Windows" would name a folder under the working folder here).
std::optional<std::filesystem::path> windows_fonts();

// The whole file at `path`, read at most once per process (a failed read is remembered as none too);
// the bytes stay for the life of the process. Any thread.
std::shared_ptr<const std::vector<uint8_t>> font_file(const std::filesystem::path& path);

// The built-in interface fonts: semi and extra condensed, each with a "wght" axis from 1 to 1000.
const std::shared_ptr<const std::vector<uint8_t>>& semi_condensed_bytes();
const std::shared_ptr<const std::vector<uint8_t>>& extra_condensed_bytes();

namespace detail {
// The interface font choice made anew: "bundled" (any case) in `ZARN_UI_FONT` or no
// "bahnschrift.ttf" gives null; a file whose face 0 is unsound or has no "wght" axis is logged as
// unusable and gives null too.
std::shared_ptr<const std::vector<uint8_t>> choose_interface_font();

// The definitions `install_fonts` hands over, for an interface font (null: the built-in fonts), a
// battle font and a language code; without CJK faces when `with_cjk` is false.
zarn_gui::FontDefinitions font_definitions(const std::shared_ptr<const std::vector<uint8_t>>& bahnschrift,
                                           const std::optional<BattleFont>& battle, std::string_view language,
                                           bool with_cjk = true);

// Whether face `index` of the bytes is sound: a collection holds it, or the bytes are a single font
// and `single` allows one at index 0; its version tag and table directory lie inside the bytes.
bool face_is_sound(std::span<const uint8_t> bytes, uint32_t index, bool single);

// The folders searched for the Noto CJK collections, in order (tests replace them).
std::vector<std::filesystem::path>& noto_folders();
}  // namespace detail

}  // namespace zarn_ui::theme
