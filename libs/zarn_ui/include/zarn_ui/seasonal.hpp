// Seasonal dress of the interface: Christmas, New Year and Halloween. `begin` decides once a frame
// which season is in force (from the launcher settings and the UTC date) and advances the small
// decoration clocks; the painters draw procedurally with the toolkit's shapes, nothing from files:
// decorated edges (`trim`), plate ornaments (`plate`), the weather of a backdrop (`background`) and
// the dress of a logo (`logo`). Every pseudo-random choice is `hash01` of a seed, so the same inputs
// draw the same picture every frame. Interface thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zarn_config/launcher.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/paint_list.hpp"

namespace zarn_ui::seasonal {

// Per-id memory key of the frame record.
inline constexpr std::string_view kFrameKey = "zarn_ui::seasonal_frame";

enum class SeasonalKind : uint8_t { Christmas = 0, NewYear = 1, Halloween = 2, None = 3 };

// The per-frame state, kept in the context's per-id memory under `kFrameKey`.
struct SeasonalFrame {
  bool has_last = false;
  double last_time = 0.0;    // the toolkit's input time of the previous `begin`
  double clock = 0.0;        // drives all motion except fireworks
  double flash_clock = 0.0;  // drives the fireworks
  bool reduced_flashes = false;
  SeasonalKind season = SeasonalKind::None;
  friend bool operator==(const SeasonalFrame&, const SeasonalFrame&) = default;
};

struct CivilDate {
  uint16_t year = 1970;
  uint8_t month = 1;
  uint8_t day = 1;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// lowbias32 of n, its top 24 bits scaled to [0, 1).
float hash01(uint32_t n);

// The UTC date of a point in time; before 1970 gives 1970-01-01.
CivilDate date_at(std::chrono::system_clock::time_point when);
// Today's UTC date from the real-time clock.
CivilDate local_date();

// The season of a theme setting by name ("Automatic" is none).
SeasonalKind kind_of(zarn_config::SeasonalTheme theme);
// The season the settings ask for on `today`.
SeasonalKind season_for(const zarn_config::Launcher& settings, CivilDate today);

// The frame record of the context, when a `begin` has run in it.
std::optional<SeasonalFrame> frame(zarn_gui::Context& ctx);

// Once a frame, before any decoration: chooses the season and advances the clocks (at most 0.1 s a
// frame; frozen under reduced motion or stillness, the flash clock also under reduced flashes).
void begin(zarn_gui::Context& ctx, const zarn_config::Launcher& settings, bool reduced_flashes);
// The same with the date given (tests, callers with their own clock).
void begin(zarn_gui::Context& ctx, const zarn_config::Launcher& settings, bool reduced_flashes, CivilDate today);

// Decorates the band from y to y + thickness between left and right; `room` is how far below the band
// things may hang.
void trim(zarn_gui::Context& ctx, zarn_gui::Painter& painter, float left, float right, float y, float thickness,
          float room);
// Ornaments on the top edge (left, y)–(right, y) of a plate, at interface scale `unit`.
void plate(zarn_gui::Context& ctx, zarn_gui::Painter& painter, float left, float y, float right, float unit);

// How much weather a strip of w × h points gets.
struct WeatherCounts {
  std::array<int, 3> flakes{};  // far, middle, near
  int embers = 0;
  int bats = 0;
  int fireworks = 0;
  int confetti = 0;
  friend bool operator==(const WeatherCounts&, const WeatherCounts&) = default;
};
WeatherCounts weather_counts(float w, float h);
// The pattern seed of a strip at (x0, y0).
uint32_t strip_seed(float x0, float y0);

// Fills `rect` with the season's moving weather and asks for the next frame within 0.033 s.
void background(zarn_gui::Context& ctx, zarn_gui::Painter& painter, zarn_gui::Rect rect);
// Dresses the emblem or logo in `rect`; at New Year asks for the next frame within 0.033 s.
void logo(zarn_gui::Context& ctx, zarn_gui::Painter& painter, zarn_gui::Rect rect);

}  // namespace zarn_ui::seasonal
