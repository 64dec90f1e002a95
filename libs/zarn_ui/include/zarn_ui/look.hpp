// The look switch: the modern look (the modern palette, the fonts "zarn-strong" and "zarn-display")
// and the classic look of the battle interface (the battle palette, and the HUD font families when a
// battle font is installed). A look is in force per thread: `LOOK` and `HUD_FONT` say which, and the
// context's style (and a region's) is swapped for one restyled to that look while a body runs. Looks
// nest: each guard restores exactly what its entry replaced. Interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "zarn_gui/context.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/style.hpp"
#include "zarn_ui/theme.hpp"

namespace zarn_ui::theme {

// True while the classic look is in force on this thread.
extern thread_local uint8_t LOOK;
// True while the classic look is in force and the context being drawn holds a battle font.
extern thread_local uint8_t HUD_FONT;
// The battle palette, which applying or removing a mod theme replaces (initially the modern one).
extern thread_local Palette BATTLE_PALETTE;

// The most restyled styles the calling thread keeps.
inline constexpr size_t kStyledEntries = 16;

// The restyled copy of `style` for a look (none when it needs no change), served from the calling
// thread's cache: keys are the style itself (compared by identity, and kept alive by the entry), the
// classic flag, the palette and the HUD flag; the least recently used of more than 16 is dropped.
std::optional<zarn_gui::SharedStyle> styled(const zarn_gui::SharedStyle& style, bool classic, const Palette& palette,
                                            bool hud);
// How many entries the calling thread's cache holds.
size_t styled_entries();

// The guard of one switch of look: releasing it restores the flags and the context's style.
class InLook {
 public:
  [[nodiscard]] static InLook enter(zarn_gui::Context& ctx, bool classic);
  ~InLook();
  InLook(const InLook&) = delete;
  InLook& operator=(const InLook&) = delete;
  InLook(InLook&& other) noexcept;
  InLook& operator=(InLook&&) = delete;

  // Whether entering replaced the context's style.
  bool replaced_style() const { return replaced_.has_value(); }

 private:
  InLook(zarn_gui::Context& ctx, std::optional<zarn_gui::SharedStyle> replaced, uint8_t look, uint8_t hud_font)
      : ctx_(&ctx), replaced_(std::move(replaced)), look_(look), hud_font_(hud_font) {}
  zarn_gui::Context* ctx_;
  std::optional<zarn_gui::SharedStyle> replaced_;
  uint8_t look_;
  uint8_t hud_font_;
};

namespace detail {
// The palette of a look on this thread: a copy of the battle palette for the classic look.
Palette look_palette(bool classic);

// Gives a region the restyled style of the look in force while alive, then its own back.
class RegionStyle {
 public:
  RegionStyle(zarn_gui::Region& region, bool classic);
  ~RegionStyle();
  RegionStyle(const RegionStyle&) = delete;
  RegionStyle& operator=(const RegionStyle&) = delete;

 private:
  zarn_gui::Region& region_;
  std::optional<zarn_gui::SharedStyle> kept_;
};
}  // namespace detail

// Runs `body` on `region` in the classic (`classic`) or modern look; nothing is switched when the
// modern look is asked for while it is in force. The body's result.
template <typename F>
decltype(auto) in_look(zarn_gui::Region& region, bool classic, F&& body) {
  if (!classic && LOOK == 0) return std::forward<F>(body)(region);
  const InLook guard = InLook::enter(region.ctx(), classic);
  const detail::RegionStyle region_style(region, classic);
  return std::forward<F>(body)(region);
}

// Runs `body` in the modern look (for bodies that open new areas, pages or dialogs, which take the
// context's style). The body's result.
template <typename F>
decltype(auto) solvane_on(zarn_gui::Context& ctx, F&& body) {
  if (LOOK == 0) return std::forward<F>(body)();
  const InLook guard = InLook::enter(ctx, false);
  return std::forward<F>(body)();
}

}  // namespace zarn_ui::theme
