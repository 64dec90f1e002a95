// Pages and leaving them. A page is a full-screen front-end screen shown centred in a floating layer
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
#include <vector>

#include "zarn_gui/area.hpp"
#include "zarn_gui/context.hpp"
#include "zarn_gui/geometry.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/paint_list.hpp"
#include "zarn_gui/region.hpp"
#include "zarn_gui/response.hpp"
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

}  // namespace zarn_ui::panel
