// Achievement badges and rank insignia: two built-in atlases of 128 × 128-pixel cells, 16 to a row,
// decoded once (on a background thread once loading ends, or on first use) and painted from textures
// made at the resolution they are drawn at (cells of 32, 64 or 128 pixels), in a dim grey for badges
// not yet earned. Interface thread, except `preload` and `Atlas::picture`, which any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"

namespace zarn_ui::badges {

inline constexpr uint32_t kColumns = 16;
inline constexpr uint32_t kCellPixels = 128;
// The achievement table's length: badge cells 0 … 133 follow its order; 134 is the secret badge.
inline constexpr uint32_t kAchievements = 134;
inline constexpr uint32_t kSecretCell = 134;
inline constexpr uint32_t kTopInsignia = 20;

// What the callers pass as a badge's state.
inline constexpr uint8_t kEarned = 0;
inline constexpr uint8_t kNotEarned = 1;
inline constexpr uint8_t kSecret = 2;

// An 8-bit straight-alpha RGBA picture, rows top to bottom.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

class Atlas {
 public:
  // An atlas called `name` (used in texture names and warnings) over PNG bytes that outlive it, whose
  // picture is `width` × `height` pixels.
  Atlas(std::string_view name, zarn_base::ByteView png, uint32_t width, uint32_t height);
  ~Atlas();
  Atlas(const Atlas&) = delete;
  Atlas& operator=(const Atlas&) = delete;

  std::string_view name() const { return name_; }
  // The decoded picture, or null when decoding failed (warned once; the atlas then paints nothing).
  // The first caller decodes; callers arriving meanwhile wait for it and see the same result.
  const Picture* picture() const;
  // Whether decoding has begun (or ended).
  bool started() const;

  // Paints cell `cell` stretched over `rect`, grey when `grey`, from the context's texture of the cell
  // size the rectangle needs (made on first use).
  void paint(zarn_gui::Context& ctx, zarn_gui::Painter& painter, zarn_gui::Rect rect, uint32_t cell, bool grey) const;

 private:
  struct State;
  std::string_view name_;
  zarn_base::ByteView png_;
  uint32_t width_;
  uint32_t height_;
  std::unique_ptr<State> state_;
};

// The two built-in atlases; they live for the whole run.
extern const Atlas& BADGES;    // "achievement badges", 2048 × 1152
extern const Atlas& INSIGNIA;  // "rank insignia", 2048 × 256

// Starts one background thread that decodes BADGES, then INSIGNIA, when either has not begun. When no
// thread can be started this is logged and each atlas decodes on its first use instead.
void preload();

// The cell size (32, 64 or 128 pixels) for drawing over `rect`: the larger side in pixels × 0.9.
uint32_t cell_size(zarn_gui::Rect rect, float pixels_per_point);
// Recolours straight-alpha RGBA pixels to the dim, slightly blue grey of badges not yet earned.
void make_grey(std::span<uint8_t> rgba);

// The achievement table's search: the position of the achievement whose id is exactly `id`, or none.
using AchievementFind = std::optional<size_t> (*)(std::string_view id);
// Installs the search the badges use (the career data does so at start-up; null: no id is known).
void set_achievement_find(AchievementFind find);
// The badge cell of an achievement: its position in the table; 0 for an unknown id.
uint32_t achievement_cell(std::string_view id);

// A square widget `side` points wide showing the badge of achievement `id` in `state` (kEarned,
// kNotEarned or kSecret). Hover sensing only.
zarn_gui::Response badge(zarn_gui::Region& region, std::string_view id, uint8_t state, float side);
// A square widget `side` points wide showing rank insignia min(number, 20). Hover sensing only.
zarn_gui::Response insignia(zarn_gui::Region& region, uint32_t number, float side);

namespace detail {
// `preload` with its thread started by `spawn`, which runs the work elsewhere and says whether it could.
void preload_with(bool (*spawn)(void (*work)()));
}  // namespace detail

}  // namespace zarn_ui::badges
