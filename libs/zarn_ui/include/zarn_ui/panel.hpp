// Panels, pages and leaving them. A panel is the framed metal panel every page and dialog draws its
// content in: a header (title, subtitle, leave control), a pipe rule, a body that scrolls under a
// height cap and a footer, with its art painted behind. Modal dialogs put a panel on a layer of their
// own over a dimming scrim; setting, switch and table rows, list entries and hero buttons stack in
// panel bodies; wells, floating strips and progress bars sit in or beside panels. A page is a full-screen front-end screen shown centred in a floating layer
// of its own; it fades and slides in, and while leave animations run it is first laid out invisibly
// (held) until its size stops changing. A page or dialog that is no longer drawn plays out from the
// picture of its last pass (`exits`, run once per pass by the game program after everything that may
// leave). Escape leaves one page per press; the Back button, key caps and key hints are the leave
// controls. State between passes lives in the context's per-id memory. Interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_gui/area.hpp"
#include "zarn_gui/color.hpp"
#include "zarn_gui/shapes.hpp"
#include "zarn_gui/textures.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/widgets.hpp"

namespace zarn_ui::panel {

// Memory keys: a child of the page's or dialog's id, or an id of their own.
inline constexpr std::string_view kEntranceKey = "zarn_ui::panel::entrance";
inline constexpr std::string_view kSettleKey = "zarn_ui::panel::settle";
inline constexpr std::string_view kDirectionKey = "zarn_ui::panel::direction";
inline constexpr std::string_view kSinceKey = "zarn_ui::panel::since";
inline constexpr std::string_view kHeldKey = "zarn_ui::panel::held";
inline constexpr std::string_view kExitsKey = "zarn_ui::panel::exits";
inline constexpr std::string_view kTypingKey = "zarn_ui::panel::typing";
inline constexpr std::string_view kGoingKey = "zarn_ui::panel::going";

inline constexpr float kPageEntrance = 0.26F;
inline constexpr float kEntranceOffset = 40.0F;
inline constexpr float kPageLeave = 0.16F;
inline constexpr float kDialogLeave = 0.13F;
inline constexpr float kPageSlide = 30.0F;
inline constexpr float kDialogShrink = 0.03F;
inline constexpr float kDialogSink = 8.4F;
inline constexpr double kLongestGap = 0.25;
inline constexpr double kRearm = 0.05;

inline constexpr uint32_t kPage = 0;
inline constexpr uint32_t kDialog = 1;

struct Entrance {
  uint64_t last_pass = 0;
  double start = 0.0;
  bool going_back = false;
};

struct Settling {
  uint64_t last_pass = 0;
  zarn_gui::Vec2 size;
  uint32_t passes = 0;
  bool settled = false;
};

// What a page or dialog looked like in one pass.
struct Picture {
  zarn_gui::LayerId layer;
  uint64_t pass = 0;
  double time = 0.0;
  std::shared_ptr<const zarn_gui::PaintList> shapes;
  zarn_gui::TSTransform transform;
  uint32_t kind = kPage;
  // The point a dialog shrinks towards (a page gives none).
  std::optional<zarn_gui::Vec2> pivot;
};

// A page or dialog playing its leave animation.
struct Going {
  double start = 0.0;
  Picture picture;
  bool going_back = false;
};

struct Exits {
  std::vector<Picture> pictures;
  std::vector<Going> going;
};

// The memory ids of the pictures and leaves, and of the pass in which `exits` last ran (the marker).
zarn_gui::Id exits_id();
zarn_gui::Id marker_id();
// Whether `exits` ran in this pass or the previous one.
bool marker_fresh(zarn_gui::Context& ctx);

struct EntranceState {
  bool going_back = false;
  // Eased (cubic out) 0..1; 0 while held.
  float progress = 0.0F;
};

// Advances the entrance of the page or dialog `id`. A held entrance discards the pass and restarts.
EntranceState entrance_held(zarn_gui::Context& ctx, zarn_gui::Id id, bool hold, float duration);
// Records the laid-out rectangle of `id` in this pass.
void settle(zarn_gui::Context& ctx, zarn_gui::Id id, zarn_gui::Rect rect);
// Whether the layout of `id` has settled and was measured in this or the previous pass.
bool settled(zarn_gui::Context& ctx, zarn_gui::Id id);
// Takes the picture of `layer` for a possible leave (only while the marker is fresh).
void remember(zarn_gui::Context& ctx, zarn_gui::LayerId layer, uint32_t kind, std::optional<zarn_gui::Vec2> pivot);

// The scaling, about the centre of `screen`, that fits `used` into `screen` less 10 points a side
// (the identity when the scale would be 0.995 or more).
zarn_gui::TSTransform fitting(zarn_gui::Rect used, zarn_gui::Rect screen);
// Stores the fitting transform of `layer`; a change asks for a repaint. It stays until replaced.
void fit_to_screen(zarn_gui::Context& ctx, zarn_gui::LayerId layer, zarn_gui::Rect used, zarn_gui::Rect screen);
// The transform `fit_to_screen` keeps for `layer` (identity when none).
zarn_gui::TSTransform fitted(zarn_gui::Context& ctx, zarn_gui::LayerId layer);
// Draws `layer` through `transform` in this pass (the layer's pictures keep it).
void draw_through(zarn_gui::Context& ctx, zarn_gui::LayerId layer, zarn_gui::TSTransform transform);

namespace detail {
void show_page(zarn_gui::Context& ctx, std::string_view name, const std::function<void(zarn_gui::Region&)>& content);
void show_staggered(zarn_gui::Region& region, uint64_t index, double since, float step, zarn_gui::Vec2 offset,
                    const std::function<void(zarn_gui::Region&)>& content);
}  // namespace detail

// Shows `content` as the page `name` (a text that stays the same while the page is shown); the
// content's result.
template <typename F>
auto page(zarn_gui::Context& ctx, std::string_view name, F&& content) {
  using R = std::invoke_result_t<F&, zarn_gui::Region&>;
  if constexpr (std::is_void_v<R>) {
    detail::show_page(ctx, name, [&](zarn_gui::Region& r) { content(r); });
  } else {
    std::optional<R> result;
    detail::show_page(ctx, name, [&](zarn_gui::Region& r) { result.emplace(content(r)); });
    return std::move(*result);
  }
}

// One item of a list with its delayed entrance: item n starts at since + n × step and takes 0.26 s.
template <typename F>
auto stagger(zarn_gui::Region& region, uint64_t index, double since, float step, zarn_gui::Vec2 offset, F&& content) {
  using R = std::invoke_result_t<F&, zarn_gui::Region&>;
  if constexpr (std::is_void_v<R>) {
    detail::show_staggered(region, index, since, step, offset, [&](zarn_gui::Region& r) { content(r); });
  } else {
    std::optional<R> result;
    detail::show_staggered(region, index, since, step, offset, [&](zarn_gui::Region& r) { result.emplace(content(r)); });
    return std::move(*result);
  }
}

// The leave step: turns the pictures of pages and dialogs not drawn in this pass into leaves and
// paints every leave. Once per pass, after all that may leave was drawn.
void exits(zarn_gui::Context& ctx);

// The transform of a leave at `eased` (distance factor × t³) on top of its picture's transform.
zarn_gui::TSTransform leave_transform(const Going& going, float eased);

// True (consuming the presses) when an Escape press without Ctrl or Command is in this frame's input,
// no widget held the keyboard when a panel was last drawn and no popup is open.
bool escape_goes_back(zarn_gui::Context& ctx);

// The Back button's lettering (an already translated label).
widgets::Galley back_lettering(const zarn_gui::Region& region, std::string_view label);
// The arrow-shaped metal button, (lettering + 44) × 30, labelled with `english` translated.
zarn_gui::Response back_button(zarn_gui::Region& region, std::string_view english);
// A key cap, (text + 14) × 22, with the key name shown as given; hover only.
zarn_gui::Response keycap(zarn_gui::Region& region, std::string_view key);

struct KeyHint {
  std::string_view key;
  // English; translated when drawn.
  std::string_view action;
};
// Key caps with their actions in a row that starts a new row for a hint that does not fit.
void key_hints(zarn_gui::Region& region, std::span<const KeyHint> hints);


// ---- Panels ----

inline constexpr std::string_view kBodyKey = "zarn_ui::panel::body";
inline constexpr std::string_view kOpenedKey = "zarn_ui::panel::opened";
inline constexpr std::string_view kModalDimKey = "zarn_ui::panel::modal_dim";

// The leave control of a panel's header.
enum class PanelExit : uint8_t { None = 0, Back = 1, Leave = 2, Close = 3 };

// What showing a panel gives: the closures' results, the painted frame and whether the leave control
// was used (for `Back`, also Escape going back).
template <typename T>
struct PanelResponse {
  T inner;
  zarn_gui::Rect rect;
  bool exit_pressed = false;
};

// What a closure returning nothing gives.
template <typename F>
using Result = std::conditional_t<std::is_void_v<std::invoke_result_t<F&, zarn_gui::Region&>>, std::monostate,
                                  std::invoke_result_t<F&, zarn_gui::Region&>>;

namespace detail {
template <typename F>
Result<F> call(F& f, zarn_gui::Region& region) {
  if constexpr (std::is_void_v<std::invoke_result_t<F&, zarn_gui::Region&>>) {
    f(region);
    return {};
  } else {
    return f(region);
  }
}

struct Framed {
  zarn_gui::Rect rect;
  bool exit_pressed = false;
};
}  // namespace detail

// The panel a caller fills for every call. Texts are English (translated when drawn) and must outlive
// the call.
struct Panel {
  std::string_view title;
  std::optional<std::string_view> subtitle;
  // The content column's exact width, points.
  float width = 400.0F;
  // The cap on the panel's whole height; the body scrolls under it.
  std::optional<float> max_height;
  zarn_gui::Color32 accent{216, 180, 86, 255};
  PanelExit exit = PanelExit::None;

  // Header, rule, body, footer and art in `region`, in the look in force. `footer_height` is the height
  // the footer will take (0: none); it reserves room under a scrolling body.
  template <typename B, typename F>
  PanelResponse<std::pair<Result<B>, Result<F>>> show_in(zarn_gui::Region& region, float footer_height, B&& body,
                                                          F&& footer) const;
  // `show_in` always in the modern look (the look in force comes back when the call ends, however it
  // ends).
  template <typename B, typename F>
  PanelResponse<std::pair<Result<B>, Result<F>>> show_with_footer(zarn_gui::Region& region, float footer_height,
                                                                   B&& body, F&& footer) const;
};

namespace detail {
Framed show_panel(const Panel& panel, zarn_gui::Region& region, float footer_height,
                  const std::function<void(zarn_gui::Region&)>& body,
                  const std::function<void(zarn_gui::Region&)>& footer);
}  // namespace detail

template <typename B, typename F>
PanelResponse<std::pair<Result<B>, Result<F>>> Panel::show_in(zarn_gui::Region& region, float footer_height, B&& body,
                                                               F&& footer) const {
  std::optional<Result<B>> body_result;
  std::optional<Result<F>> footer_result;
  const detail::Framed framed = detail::show_panel(
      *this, region, footer_height, [&](zarn_gui::Region& r) { body_result.emplace(detail::call(body, r)); },
      [&](zarn_gui::Region& r) { footer_result.emplace(detail::call(footer, r)); });
  return {{std::move(*body_result), std::move(*footer_result)}, framed.rect, framed.exit_pressed};
}

template <typename B, typename F>
PanelResponse<std::pair<Result<B>, Result<F>>> Panel::show_with_footer(zarn_gui::Region& region, float footer_height,
                                                                        B&& body, F&& footer) const {
  return theme::in_look(region, false, [&](zarn_gui::Region& r) { return show_in(r, footer_height, body, footer); });
}

// The title's size: 31, or shrunk to fit `title_width` when the title is `laid_width` wide at 31
// (never below 18.6).
float title_size(float title_width, float laid_width);

// One picture of a theme's panel art: a texture and its size in pixels.
struct ArtPicture {
  zarn_gui::TextureId texture;
  zarn_gui::ImageSize size;
  friend bool operator==(const ArtPicture&, const ArtPicture&) = default;
};

// A theme's nine panel pictures. The frame uses the sides, the middle and the bottom row; the top row
// is the bottom row mirrored.
struct PanelArt {
  ArtPicture top_left, top, top_right, left, middle, right, bottom_left, bottom, bottom_right;
  friend bool operator==(const PanelArt&, const PanelArt&) = default;
};

// The panel art of the menu theme in force on this thread (none: the metal default).
extern thread_local std::optional<PanelArt> PANEL_ART;

// The nine pieces of theme art over `rect`, corners and sides scaled by at most `largest`.
zarn_gui::Shape art_shapes(zarn_gui::Rect rect, const PanelArt& art, float largest);
// A panel's art over its frame rectangle: drop shadow, then the theme art or the metal default.
zarn_gui::Shape panel_shapes(zarn_gui::Context& ctx, zarn_gui::Rect rect);

// Blurs a coverage canvas of `width` × `height` in place with a Gaussian of `sigma` pixels, along rows
// then columns; samples beyond the canvas count as nothing (the divisor stays the whole kernel's sum).
void glow_mask(std::vector<float>& canvas, size_t width, size_t height, float sigma);
// The glow canvas of a text (pixels) with a border of `border` pixels each side: none when it would be
// empty or above 4,194,304 pixels, or its sizes are not finite.
std::optional<zarn_gui::ImageSize> glow_canvas(zarn_gui::Vec2 text_size, float pixels_per_point, uint64_t border);
// The largest glow canvas, pixels.
inline constexpr uint64_t kMaxGlowPixels = 4'194'304;
// A title centred in a row of the available width, over a soft glow made from its own glyphs.
zarn_gui::Response glow_title(zarn_gui::Region& region, std::string_view english, zarn_gui::Color32 colour,
                              float size);
// A title with two soft drop shadows; the rectangle it covers.
zarn_gui::Rect shadowed_title(zarn_gui::Painter& painter, zarn_gui::Context& ctx, std::string_view english,
                              zarn_gui::Color32 colour, zarn_gui::Vec2 position, float size);
// The vignette behind a page: darker towards the corners (64 to 128 × `strength` alpha).
void page_backdrop(zarn_gui::Painter& painter, zarn_gui::Rect rect, float strength);
// An engraved groove across the available width, 9 points high.
void rule(zarn_gui::Region& region);

// ---- Modal dialogs ----

// The scrim's colour at entrance `t` with full strength `alpha`.
zarn_gui::Color32 scrim_colour(float t, uint8_t alpha);
// The soft dark plate behind a block of a page's content.
zarn_gui::Shape scrim(zarn_gui::Rect rect);

namespace detail {
// Shows the modal layer; whether its close test held.
bool show_modal(zarn_gui::Context& ctx, zarn_gui::Id id, bool closable, zarn_gui::Rect target,
                const std::function<Framed(zarn_gui::Region&)>& content);
}  // namespace detail

// Shows `content` (drawing a panel, returning its response) as a modal over a scrim, centred on
// `target`. `exit_pressed` is also set when a closable modal's backdrop was clicked, something inside
// asked it to close (`zarn_gui::Modal::request_close`) or Escape reached it on top.
template <typename C>
auto modal_in(zarn_gui::Context& ctx, zarn_gui::Id id, bool closable, zarn_gui::Rect target, C&& content) {
  using R = std::invoke_result_t<C&, zarn_gui::Region&>;
  std::optional<R> shown;
  const bool close = detail::show_modal(ctx, id, closable, target, [&](zarn_gui::Region& r) {
    shown.emplace(content(r));
    return detail::Framed{shown->rect, shown->exit_pressed};
  });
  R out = std::move(*shown);
  out.exit_pressed = out.exit_pressed || close;
  return out;
}

// A panel shown as the modal `name` (the same text every frame) in the modern look, with a footer.
template <typename B, typename F>
auto modal_shown(zarn_gui::Context& ctx, std::string_view name, bool closable, zarn_gui::Rect target,
                 const Panel& panel, B&& body, F&& footer, float footer_height) {
  return theme::solvane_on(ctx, [&] {
    return modal_in(ctx, zarn_gui::Id::of(name), closable, target, [&](zarn_gui::Region& r) {
      return panel.show_with_footer(r, footer_height, body, footer);
    });
  });
}
// The same without a footer: the body's result.
template <typename B>
PanelResponse<Result<B>> modal_shown(zarn_gui::Context& ctx, std::string_view name, bool closable,
                                     zarn_gui::Rect target, const Panel& panel, B&& body) {
  auto shown = modal_shown(ctx, name, closable, target, panel, body, [](zarn_gui::Region&) {}, 0.0F);
  return {std::move(shown.inner.first), shown.rect, shown.exit_pressed};
}
// A modal over the whole screen.
template <typename B>
PanelResponse<Result<B>> modal(zarn_gui::Context& ctx, std::string_view name, const Panel& panel, bool closable,
                               B&& body) {
  return modal_shown(ctx, name, closable, ctx.screen_rect(), panel, body);
}
template <typename B, typename F>
auto modal_with_footer(zarn_gui::Context& ctx, std::string_view name, const Panel& panel, bool closable, B&& body,
                       F&& footer, float footer_height) {
  return modal_shown(ctx, name, closable, ctx.screen_rect(), panel, body, footer, footer_height);
}

// ---- Rows ----

// A caption over a control (drawn by `control`), with an optional help line under it.
void setting(zarn_gui::Region& region, std::string_view caption, std::optional<std::string_view> help,
             const std::function<void(zarn_gui::Region&)>& control);
// The width of a switch row's caption block in `available` points.
float switch_caption_width(float available);
// A caption (and help, when not empty) with an on/off switch and its state word; whether it flipped.
bool switch_row(zarn_gui::Region& region, std::string_view caption, std::string_view help, bool& on);

struct RowIndex {
  uint64_t shown = 0;
  // The largest number of the list (its digits size the column).
  uint64_t largest = 0;
};
struct RowTag {
  std::string text;
  zarn_gui::Color32 colour;
};
// The width of a table row's index column: `figure` × the digits of max(largest, 1), plus 10.
float index_column(float figure, uint64_t largest);
// A selectable 28-point table row with an optional index, tag pill and detail.
zarn_gui::Response row(zarn_gui::Region& region, bool selected, bool enabled, std::optional<RowIndex> index,
                       const widgets::RichText& title, const std::optional<RowTag>& tag,
                       const std::optional<widgets::RichText>& detail);

// When the entry at `position` starts entering after the page appeared at `since` (none: 0).
double entry_start(std::optional<double> since, uint64_t position);
// A framed list entry that fades in sliding up 8 points, 30 ms after the one before it.
zarn_gui::Response list_entry(zarn_gui::Region& region, uint64_t position,
                              const std::function<void(zarn_gui::Region&)>& content);

struct Rivets {
  // From each corner to a rivet's centre, and the rivet's radius.
  float inset = 0.0F;
  float radius = 0.0F;
};
// A hero button's rivets (none below 40 points high).
std::optional<Rivets> hero_rivets(float height);
// The large riveted gold button with a label and an arrow.
zarn_gui::Response hero_button(zarn_gui::Region& region, std::string_view english, bool enabled, float width,
                               float height);

// ---- Wells, strips and bars ----

namespace detail {
void show_well(zarn_gui::Region& region, const std::function<void(zarn_gui::Region&)>& content);
}  // namespace detail

// A sunken box around `content` (which scrolls itself, when it must); the content's result.
template <typename F>
auto well(zarn_gui::Region& region, F&& content) {
  using R = std::invoke_result_t<F&, zarn_gui::Region&>;
  if constexpr (std::is_void_v<R>) {
    detail::show_well(region, [&](zarn_gui::Region& r) { content(r); });
  } else {
    std::optional<R> result;
    detail::show_well(region, [&](zarn_gui::Region& r) { result.emplace(content(r)); });
    return std::move(*result);
  }
}

// A strip's background over its frame rectangle: shadow and theme art, or shadow, rim, plate and pipes.
zarn_gui::Shape strip_shapes(zarn_gui::Context& ctx, zarn_gui::Rect rect);
// Shows the caller's floating area as a strip in the foreground at entrance `t` (0..1).
void strip_area(zarn_gui::Context& ctx, zarn_gui::Area area, float t,
                const std::function<void(zarn_gui::Region&)>& content);
// A strip pinned at the point `align` (fractions of the screen and of the strip) moved by `offset`.
void strip(zarn_gui::Context& ctx, std::string_view name, zarn_gui::Vec2 align, zarn_gui::Vec2 offset,
           const std::function<void(zarn_gui::Region&)>& content);
// A strip hanging centred below (`center_x`, top of `area`), kept within `area`, entering over 0.26 s.
void strip_in(zarn_gui::Context& ctx, std::string_view name, zarn_gui::Rect area, float center_x,
              const std::function<void(zarn_gui::Region&)>& content);

// The percentage a progress bar shows for `fraction` ("0%" when it is not finite).
std::string percent_text(float fraction);
// The rail of a progress bar `bar` (the room of the percentage taken off its right end).
zarn_gui::Rect progress_rail(zarn_gui::Rect bar);
// A 22-point bar showing `fraction` on the progress rail with the percentage beside it.
zarn_gui::Response progress_bar(zarn_gui::Region& region, float fraction, float width);
// A 16-point busy rail across the available width.
zarn_gui::Response busy_bar(zarn_gui::Region& region);

}  // namespace zarn_ui::panel
