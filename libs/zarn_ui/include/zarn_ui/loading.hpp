// The full-window loading screen: the loading picture (or the metal backdrop) inside a frame of pipes,
// a heading tag, the program emblem built up by two nano lathes, the titles, the status and detail
// lines with a crossfade when they change, the busy rail and a plate of rotating field notes, all
// dressed for the season when asked. Every animation is a function of the caller's clock; only the
// status crossfade record lives between frames (in the context's memory). The curtain draws the
// picture and frame alone over the next screen while it fades away. Interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "zarn_config/launcher.hpp"
#include "zarn_gui/color.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/style.hpp"
#include "zarn_gui/text_layout.hpp"
#include "zarn_gui/textures.hpp"
#include "zarn_ui/loading/said.hpp"

namespace zarn_ui::loading {

// Layer and memory keys.
inline constexpr std::string_view kLayerKey = "zarn_ui::loading";
inline constexpr std::string_view kCurtainKey = "zarn_ui::loading::curtain";
inline constexpr std::string_view kStatusKey = "zarn_ui::loading_status";

struct LoadingScreen {
  // The loading picture; none draws the metal backdrop. The screen owns the texture.
  std::optional<zarn_gui::TextureId> picture;
  // The settings whose seasonal fields dress the screen; none: no seasonal dress at all.
  std::optional<zarn_config::Launcher> season;
  bool reduced_flashes = false;
  // Added to the field-note index.
  uint64_t tip_offset = 0;
  // Heading "BENCHMARK" instead of "LOADING GAME".
  bool benchmark = false;

  // Replaces the picture; the old texture is freed once the frames that drew it have been submitted.
  void set_picture(zarn_gui::TextureRegistry& textures, std::optional<zarn_gui::TextureId> next);

  // Draws one frame: `clock` is any monotonic seconds of the caller, `leave` rises 0 → 1 as the screen
  // leaves (everything but the picture and the frame fades out).
  void show_leaving(zarn_gui::Context& ctx, std::string_view status, std::string_view detail, double clock,
                    float leave) const;
};

// The curtain over the next screen: the picture and frame alone at opacity `coverage`, topmost.
void curtain(zarn_gui::Context& ctx, std::optional<zarn_gui::TextureId> picture, float coverage);

// The loading picture covering `rect` (cropped evenly, darkened) or the metal backdrop.
void backdrop(zarn_gui::Painter& painter, zarn_gui::Context& ctx, zarn_gui::Rect rect,
              std::optional<zarn_gui::TextureId> picture);

// `text` laid out as one centred block wrapped at `width` (rows unlimited); paint it with `paint_centred`.
std::shared_ptr<const zarn_gui::Galley> centered(zarn_gui::Context& ctx, std::string_view text,
                                                 const zarn_gui::FontId& font, zarn_gui::Color32 colour, float width);
// Paints a centred block with its centre line at x = cx and its top at y, on whole points.
void paint_centred(zarn_gui::Painter& painter, const std::shared_ptr<const zarn_gui::Galley>& text, float cx, float y);

// One nano lathe with its hub at (x, y).
void nano_lathe(zarn_gui::Painter& painter, bool faces_right, float x, float y, float scale, float intensity,
                double clock);

// The screen scale of a window of w × h points.
float screen_scale(float w, float h);

// The field note shown at animation clock t: its table header, header colour and text.
struct FieldNote {
  std::string_view header;
  zarn_gui::Color32 colour;
  std::string_view text;
  friend bool operator==(const FieldNote&, const FieldNote&) = default;
};
// `season` is the SeasonalKind of the frame (3: none).
FieldNote field_note(uint8_t season, uint64_t tip_offset, double t);

// Updates the crossfade record for the pair shown at clock `raw`; the pair fading out and the progress
// 0..1 of the change.
std::pair<std::optional<std::pair<std::string, std::string>>, float> crossfade(zarn_gui::Context& ctx,
                                                                              std::string_view status,
                                                                              std::string_view detail, double raw);

}  // namespace zarn_ui::loading
