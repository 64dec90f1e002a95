#include "zarn_ui/panel.hpp"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "zarn_gui/scroll_area.hpp"
#include "zarn_ui/cards.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/progress.hpp"
#include "zarn_ui/scroll.hpp"
#include "zarn_ui/sound.hpp"
#include "zarn_ui/text_widgets.hpp"
#include "zarn_ui/theme.hpp"
#include "zarn_ui/tooltip.hpp"
#include "zarn_ui/glyphs.hpp"

namespace zarn_ui::panel {
namespace {

using zarn_gui::Color32;
using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::LayerId;
using zarn_gui::Rect;
using zarn_gui::TSTransform;
using zarn_gui::Vec2;

constexpr Color32 kCapText{226, 222, 182, 255};
constexpr Color32 kHintText{158, 153, 138, 255};

Id layer_key(LayerId layer, std::string_view what) {
  return Id{layer.id}.with(static_cast<uint64_t>(layer.order)).with(what);
}

struct DrawnTransform {
  uint64_t pass = 0;
  TSTransform transform;
};

// Linear progress of `now` from `start` over `duration`: clamped to 0..1, NaN as 0; a duration that
// is not positive and finite completes once now reaches start.
float linear(double now, double start, float duration) {
  if (duration > 0.0F && std::isfinite(duration)) {
    const auto t = static_cast<float>((now - start) / static_cast<double>(duration));
    return std::isnan(t) ? 0.0F : std::clamp(t, 0.0F, 1.0F);
  }
  return now >= start ? 1.0F : 0.0F;
}

bool same_layer(const Picture& a, const Picture& b) { return a.layer == b.layer; }

zarn_gui::FontId strong_font(float size) { return theme::strong(size); }

// Consumes the Escape presses without Control or Command (Shift and Alt allowed); whether there were any.
bool consume_escape(Context& ctx) {
  int consumed = 0;
  for (const bool shift : {false, true}) {
    for (const bool alt : {false, true}) {
      consumed += ctx.consume_key(zarn_gui::Key::Escape, {.ctrl = false, .shift = shift, .alt = alt, .super = false});
    }
  }
  return consumed > 0;
}

}  // namespace

Id exits_id() { return Id::of(kExitsKey); }
Id marker_id() { return exits_id().with("pass"); }

bool marker_fresh(Context& ctx) {
  const auto marker = ctx.memory().get<uint64_t>(marker_id());
  return marker && *marker + 1 >= ctx.pass();
}

EntranceState entrance_held(Context& ctx, Id id, bool hold, float duration) {
  const Id key = id.with(kEntranceKey);
  const uint64_t pass = ctx.pass();
  const double now = ctx.time();
  Entrance entrance;
  if (const auto old = ctx.memory().get<Entrance>(key); old && old->last_pass + 1 >= pass) {
    entrance = *old;
    if (hold) entrance.start = now;
  } else {
    entrance.start = now;
    entrance.going_back = ctx.memory().get<bool>(Id::of(kDirectionKey)).value_or(false);
  }
  entrance.last_pass = pass;
  ctx.memory().insert(key, entrance);
  if (hold) {
    ctx.request_discard("a new page or dialog settles its layout before it is shown");
    ctx.request_repaint();
    ctx.memory().insert(Id::of(kSinceKey), entrance.start);
    ctx.memory().insert(Id::of(kHeldKey), pass);
    return {entrance.going_back, 0.0F};
  }
  const float t = motion::reduced(ctx) ? 1.0F : linear(now, entrance.start, duration);
  if (t < 1.0F) ctx.request_repaint();
  ctx.memory().insert(Id::of(kSinceKey), entrance.start);
  const float u = 1.0F - t;
  return {entrance.going_back, 1.0F - u * u * u};
}

void settle(Context& ctx, Id id, Rect rect) {
  const Id key = id.with(kSettleKey);
  const uint64_t pass = ctx.pass();
  Settling next{pass, rect.size(), 0, false};
  if (const auto old = ctx.memory().get<Settling>(key); old && old->last_pass + 1 >= pass) {
    next.passes = old->passes + 1;
    next.settled = old->settled || (old->size - next.size).length() < 1.0F || next.passes > 3;
  }
  ctx.memory().insert(key, next);
}

bool settled(Context& ctx, Id id) {
  const auto record = ctx.memory().get<Settling>(id.with(kSettleKey));
  return record && record->settled && record->last_pass + 1 >= ctx.pass();
}

TSTransform fitting(Rect used, Rect screen) {
  const Rect usable = screen.expand(-10.0F);
  const float scale = std::min({usable.width() / std::max(used.width(), 1.0F),
                                usable.height() / std::max(used.height(), 1.0F), 1.0F});
  if (!(scale < 0.995F)) return {};
  return {scale, screen.center() * (1.0F - scale)};
}

TSTransform fitted(Context& ctx, LayerId layer) {
  return ctx.memory().get<TSTransform>(layer_key(layer, "zarn_ui::panel::fit")).value_or(TSTransform{});
}

void fit_to_screen(Context& ctx, LayerId layer, Rect used, Rect screen) {
  const TSTransform wanted = fitting(used, screen);
  if (wanted == fitted(ctx, layer)) return;
  ctx.memory().insert(layer_key(layer, "zarn_ui::panel::fit"), wanted);
  ctx.request_repaint();
}

void draw_through(Context& ctx, LayerId layer, TSTransform transform) {
  ctx.set_layer_transform(layer, transform);
  ctx.memory().insert(layer_key(layer, "zarn_ui::panel::drawn"), DrawnTransform{ctx.pass(), transform});
}

void remember(Context& ctx, LayerId layer, uint32_t kind, std::optional<Vec2> pivot) {
  if (!marker_fresh(ctx)) return;
  Picture picture;
  picture.layer = layer;
  picture.pass = ctx.pass();
  picture.time = ctx.time();
  picture.shapes = std::make_shared<const zarn_gui::PaintList>(ctx.layer_shapes(layer));
  const auto drawn = ctx.memory().get<DrawnTransform>(layer_key(layer, "zarn_ui::panel::drawn"));
  picture.transform = drawn && drawn->pass == ctx.pass() ? drawn->transform : fitted(ctx, layer);
  picture.kind = kind;
  picture.pivot = pivot;
  Exits entry = ctx.memory().take<Exits>(exits_id()).value_or(Exits{});
  std::erase_if(entry.pictures, [&](const Picture& p) { return p.layer == layer; });
  entry.pictures.push_back(std::move(picture));
  ctx.memory().insert(exits_id(), std::move(entry));
}

namespace detail {

void show_page(Context& ctx, std::string_view name, const std::function<void(zarn_gui::Region&)>& content) {
  const Id id = Id::of(name);
  const bool hold = marker_fresh(ctx) && !settled(ctx, id);
  const EntranceState entrance = entrance_held(ctx, id, hold, kPageEntrance);
  const float offset = entrance.going_back ? -kEntranceOffset : kEntranceOffset;
  zarn_gui::Area area = zarn_gui::Area::anchored(id, {0.5F, 0.5F});
  area.order = zarn_gui::Order::Middle;
  area.fade_in = false;
  area.keep_within = false;
  const Rect screen = ctx.screen_rect();
  const zarn_gui::AreaResponse shown = area.show(ctx, [&](zarn_gui::Region& region) {
    const TSTransform fit = fitted(ctx, region.layer());
    if (!(fit == TSTransform{})) {
      region.set_clip_rect({(screen.min - fit.translation) * (1.0F / fit.scaling),
                            (screen.max - fit.translation) * (1.0F / fit.scaling)});
    }
    if (std::isfinite(entrance.progress)) region.multiply_opacity(std::clamp(entrance.progress, 0.0F, 1.0F));
    if (content) content(region);
  });
  fit_to_screen(ctx, shown.layer, shown.rect, screen);
  // The entrance's slide moves the shapes (the layout, and so the pointer, stays put).
  const TSTransform fit = fitted(ctx, shown.layer);
  const float slide = std::isfinite(entrance.progress) ? offset * (1.0F - entrance.progress) : 0.0F;
  draw_through(ctx, shown.layer, {fit.scaling, fit.translation + Vec2{slide * fit.scaling, 0.0F}});
  settle(ctx, id, shown.rect);
  remember(ctx, shown.layer, kPage, std::nullopt);
}

void show_staggered(zarn_gui::Region& region, uint64_t index, double since, float step, Vec2 offset,
                    const std::function<void(zarn_gui::Region&)>& content) {
  Context& ctx = region.ctx();
  if (motion::reduced(ctx)) {
    region.scope([&](zarn_gui::Region& r) { content(r); });
    return;
  }
  const double delay = static_cast<double>(index) * static_cast<double>(step);
  auto t = static_cast<float>(((ctx.time() - delay) - since) / static_cast<double>(kPageEntrance));
  t = std::isnan(t) ? 0.0F : std::clamp(t, 0.0F, 1.0F);
  if (t >= 1.0F) {
    region.scope([&](zarn_gui::Region& r) { content(r); });
    return;
  }
  ctx.request_repaint();
  const float u = 1.0F - t;
  const float e = 1.0F - u * u * u;
  region.with_visual_transform({1.0F, offset * (1.0F - e)}, [&](zarn_gui::Region& r) {
    r.multiply_opacity(std::clamp(e, 0.0F, 1.0F));
    content(r);
  });
}

}  // namespace detail

TSTransform leave_transform(const Going& going, float eased) {
  TSTransform own;
  if (going.picture.kind == kDialog) {
    const Vec2 p = going.picture.pivot.value_or(Vec2{});
    const float k = 1.0F - kDialogShrink * eased;
    own = {k, {p.x - p.x * k, p.y + kDialogSink * eased - p.y * k}};
  } else {
    own = {1.0F, {going.going_back ? kPageSlide * eased : -kPageSlide * eased, 0.0F}};
  }
  const TSTransform& pic = going.picture.transform;
  return {own.scaling * pic.scaling, pic.translation + own.translation * pic.scaling};
}

void exits(Context& ctx) {
  const uint64_t pass = ctx.pass();
  const double now = ctx.time();
  const bool reduced = motion::reduced(ctx);
  const float page_leave = reduced ? 0.0F : kPageLeave;
  const float dialog_leave = reduced ? 0.0F : kDialogLeave;
  const float distance = reduced ? 0.0F : 1.0F;
  const bool direction = ctx.memory().get<bool>(Id::of(kDirectionKey)).value_or(false);
  ctx.memory().insert(marker_id(), pass);
  Exits entry = ctx.memory().take<Exits>(exits_id()).value_or(Exits{});
  const bool held_now = ctx.memory().get<uint64_t>(Id::of(kHeldKey)) == pass;
  const bool no_time = page_leave <= 0.0F;

  std::vector<Picture> live;
  for (Picture& picture : entry.pictures) {
    if (picture.pass == pass) {
      live.push_back(std::move(picture));
    } else if (picture.pass + 1 == pass) {
      const bool recent = now - picture.time < kLongestGap;
      const bool leaving = std::any_of(entry.going.begin(), entry.going.end(),
                                       [&](const Going& g) { return same_layer(g.picture, picture); });
      if (recent && (!no_time || held_now) && !leaving) entry.going.push_back({now, std::move(picture), direction});
    }
  }
  if (held_now) {
    for (Going& going : entry.going) {
      if (now - going.start < kRearm) going.start = now;
    }
  }
  const auto duration_of = [&](const Going& g) { return g.picture.kind == kDialog ? dialog_leave : page_leave; };
  const auto progress_of = [&](const Going& g) { return no_time ? 0.0F : linear(now, g.start, duration_of(g)); };
  std::erase_if(entry.going, [&](const Going& g) {
    if (std::any_of(live.begin(), live.end(), [&](const Picture& p) { return same_layer(p, g.picture); })) return true;
    if (no_time) return !held_now;
    return progress_of(g) >= 1.0F;
  });
  for (const Going& going : entry.going) {
    const float t = progress_of(going);
    const float eased = std::isnan(t) ? 0.0F : distance * t * t * t;
    float opacity = 1.0F - t * t * (3.0F - 2.0F * t);
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0F, 1.0F) : 1.0F;
    const LayerId into{going.picture.layer.order, Id{going.picture.layer.id}.with(kGoingKey).value};
    static const zarn_gui::PaintList kNone;
    ctx.repaint(into, going.picture.shapes ? *going.picture.shapes : kNone, leave_transform(going, eased), opacity);
  }
  if (!entry.going.empty()) {
    for (const Picture& picture : live) {
      const bool shared_order = std::any_of(entry.going.begin(), entry.going.end(), [&](const Going& g) {
        return g.picture.layer.order == picture.layer.order;
      });
      if (shared_order) ctx.move_to_top(picture.layer);
    }
    ctx.request_repaint();
  }
  entry.pictures = std::move(live);
  ctx.memory().insert(exits_id(), std::move(entry));
}

bool escape_goes_back(Context& ctx) {
  if (ctx.memory().get<bool>(Id::of(kTypingKey)).value_or(false)) return false;
  if (ctx.any_popup_open()) return false;
  return consume_escape(ctx);
}

widgets::Galley back_lettering(const zarn_gui::Region& region, std::string_view label) {
  return widgets::galley(region, widgets::RichText{.text = std::string(label),
                                                   .family = strong_font(13.5F).family,
                                                   .size = 13.5F,
                                                   .letter_spacing = i18n::CJK.load() ? 0.0F : 1.0F});
}

zarn_gui::Response back_button(zarn_gui::Region& region, std::string_view english) {
  Context& ctx = region.ctx();
  const std::string label(i18n::t(english));
  const widgets::Galley lettering = back_lettering(region, label);
  const zarn_gui::Response response =
      region.allocate({lettering->size().x + 44.0F, 30.0F}, zarn_gui::Sense::clicks());
  const Rect r = response.rect;
  ctx.add_access_node({response.id, zarn_gui::Role::Button, label, {!response.enabled, response.has_focus, false}, r});
  if (response.gained_focus) ctx.scroll_to_rect(r.expand(7.0F));
  if (response.clicked) sound::play(ctx, sound::kBack);
  if (region.visible() && !ctx.will_discard() && r.intersect(region.clip_rect()).is_positive()) {
    const float hot = ctx.animate_bool(response.id.with("hot"), response.hovered, 0.1F);
    const float glow = std::max(hot, widgets::press_light(region, response));
    zarn_gui::Painter& painter = region.painter();
    painter.add(metal::arrow_slab(r, 1, response.pointer_down, glow));
    const Color32 base = theme::LOOK != 0 ? theme::pal().button_text : kCapText;
    const auto mix = [&](uint8_t a, uint8_t b) {
      return static_cast<uint8_t>(std::min(std::lround(a * (1.0F - glow) + b * glow), 255L));
    };
    const Color32 colour{mix(base.r, 255), mix(base.g, 250), mix(base.b, 214), mix(base.a, 255)};
    const float h = r.height();
    const float cx = r.min.x + h / 2.0F + 4.0F + (r.width() - h / 2.0F - 4.0F) / 2.0F;
    metal::slab_text(painter, lettering, true, colour, response.pointer_down, {cx, r.center().y});
    widgets::focus_ring(region, response, r);
  }
  if (response.hovered) ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  return response;
}

zarn_gui::Response keycap(zarn_gui::Region& region, std::string_view key) {
  Context& ctx = region.ctx();
  const widgets::Galley text = widgets::galley(
      region, widgets::RichText{.text = std::string(key), .family = strong_font(12.0F).family, .size = 12.0F});
  const zarn_gui::Response response = region.allocate({text->size().x + 14.0F, 22.0F}, zarn_gui::Sense::hover());
  const Rect r = response.rect;
  if (region.visible() && !ctx.will_discard() && r.intersect(region.clip_rect()).is_positive()) {
    zarn_gui::Painter& painter = region.painter();
    painter.add(metal::slab(ctx, r, metal::Slab::Plain, false, 0.0F));
    metal::slab_text(painter, text, true, kCapText, false, {r.center().x, r.center().y - 0.5F});
  }
  return response;
}

void key_hints(zarn_gui::Region& region, std::span<const KeyHint> hints) {
  const bool rtl = region.layout().main == zarn_gui::Direction::RightToLeft;
  auto spaced = std::make_shared<zarn_gui::Style>(region.style());
  spaced->spacing.item_spacing = {6.0F, 4.0F};
  const float row_height = region.style().spacing.interact_size.y;
  region.scope([&](zarn_gui::Region& column) {
    column.set_style(spaced);
    const auto new_row = [&] {
      Rect space = column.available_rect();
      space.max.y = space.min.y + row_height;
      return column.child(space, rtl ? zarn_gui::Layout::right_to_left() : zarn_gui::Layout::left_to_right());
    };
    zarn_gui::Region row = new_row();
    float start = row.cursor().x;
    for (size_t i = 0; i < hints.size(); ++i) {
      if (i > 0) row.add_space(10.0F);
      const widgets::Galley label = widgets::galley(
          row, widgets::RichText{.text = std::string(i18n::t(hints[i].action)),
                                 .family = strong_font(11.5F).family,
                                 .size = 11.5F,
                                 .letter_spacing = i18n::CJK.load() ? 0.0F : 0.8F,
                                 .color = kHintText});
      const widgets::Galley key = widgets::galley(
          row, widgets::RichText{.text = std::string(hints[i].key), .family = strong_font(12.0F).family, .size = 12.0F});
      const float needed = key->size().x + 14.0F + 6.0F + label->size().x;
      const bool holds_something = std::abs(row.cursor().x - start) > 1.0F;
      if (row.available_size().x < needed && holds_something) {
        column.advance_cursor_after_rect(row.used_rect());
        row = new_row();
        start = row.cursor().x;
      }
      row.with_layout(rtl ? zarn_gui::Layout::right_to_left() : zarn_gui::Layout::left_to_right(),
                      [&](zarn_gui::Region& hint) {
                        hint.set_min_width(needed);
                        keycap(hint, hints[i].key);
                        const zarn_gui::Response place = hint.allocate(label->size(), zarn_gui::Sense::hover());
                        if (hint.visible()) hint.painter().galley(place.rect.min, label);
                      });
    }
    column.advance_cursor_after_rect(row.used_rect());
  });
}

// ---- Panels ----

thread_local std::optional<PanelArt> PANEL_ART;

namespace {

constexpr Color32 kTitleText{243, 239, 227, 255};
constexpr Color32 kDimText{124, 119, 106, 255};
constexpr Color32 kEdge{16, 15, 13, 255};
constexpr Color32 kPlate{31, 30, 26, 255};
constexpr float kMarginSide = 28.0F;
constexpr float kMarginTop = 24.0F;
constexpr float kMarginBottom = 28.0F;

float on_grid(float v) { return std::round(v * 32.0F) / 32.0F; }

float spacing(float normal) { return i18n::CJK.load() ? 0.0F : normal; }

widgets::RichText display_text(std::string_view text, float size, float letter_spacing, Color32 colour) {
  return widgets::RichText{.text = std::string(text),
                           .family = theme::display(size).family,
                           .size = size,
                           .letter_spacing = letter_spacing,
                           .color = colour};
}

// The width the header keeps on its right for the leave control.
float exit_room(const zarn_gui::Region& region, PanelExit exit) {
  switch (exit) {
    case PanelExit::Back: return back_lettering(region, i18n::t("BACK"))->size().x + 44.0F + 8.0F;
    case PanelExit::Leave: return back_lettering(region, i18n::t("LEAVE"))->size().x + 44.0F + 8.0F;
    case PanelExit::Close: return 34.0F;
    case PanelExit::None: break;
  }
  return 0.0F;
}

// The header row; whether the leave control was used.
bool header(const Panel& panel, zarn_gui::Region& column) {
  Context& ctx = column.ctx();
  const float title_width = panel.width - exit_room(column, panel.exit);
  const float row_top = column.cursor().y;
  std::optional<float> centre_line;
  bool pressed = false;
  column.with_layout(zarn_gui::Layout::left_to_right(), [&](zarn_gui::Region& row) {
    row.with_layout(zarn_gui::Layout::top_down(), [&](zarn_gui::Region& left) {
      left.set_min_width(std::max(title_width, 40.0F));
      if (!panel.title.empty()) {
        const std::string title(i18n::t(panel.title));
        const float letter = spacing(1.8F);
        const widgets::Galley full = widgets::galley(left, display_text(title, 31.0F, letter, kTitleText));
        const float size = title_size(title_width, full->size().x);
        const widgets::RichText text = display_text(title, size, letter, kTitleText);
        const float h = size == 31.0F ? full->size().y : widgets::galley(left, text)->size().y;
        const float pad = on_grid((full->size().y - h) / 2.0F);
        left.add_space(pad);
        const zarn_gui::Response label = metal::embossed_label(left, text, kTitleText);
        // The space under the title counts as used, as the space above it does.
        left.advance_cursor_after_rect({label.rect.min, {label.rect.max.x, label.rect.max.y + pad}});
        centre_line = label.rect.center().y - 1.0F;
      }
      if (panel.subtitle) {
        widgets::pretty_label(left, widgets::RichText{.text = std::string(i18n::t(*panel.subtitle)),
                                                      .family = theme::strong(12.0F).family,
                                                      .size = 12.0F,
                                                      .letter_spacing = spacing(1.4F),
                                                      .color = kHintText});
      }
    });
    // The room kept for the control includes the gap before it.
    if (panel.exit == PanelExit::None) return;
    row.with_layout(zarn_gui::Layout::top_down(zarn_gui::Align::Max), [&](zarn_gui::Region& right) {
      const float half = panel.exit == PanelExit::Close ? 13.0F : 15.0F;
      if (centre_line) {
        right.add_space(on_grid(std::max(*centre_line - row_top - half, 0.0F)));
      }
      switch (panel.exit) {
        case PanelExit::Back: {
          const zarn_gui::Response back = back_button(right, "BACK");
          tooltip::TooltipExt(ctx, back).hover_tip(i18n::t("Back (Esc)"));
          pressed = back.clicked;
          if (escape_goes_back(ctx)) {
            sound::play(ctx, sound::kBack);
            pressed = true;
          }
          break;
        }
        case PanelExit::Leave: pressed = back_button(right, "LEAVE").clicked; break;
        case PanelExit::Close: {
          const zarn_gui::Response close = widgets::glyph_button(right, widgets::Glyph::Close, 1, true, 26.0F, 26.0F);
          tooltip::TooltipExt(ctx, close).hover_tip(i18n::t("Close"));
          pressed = close.clicked;
          break;
        }
        case PanelExit::None: break;
      }
    });
  });
  column.add_space(8.0F);
  const zarn_gui::Response strip = column.allocate({column.available_size().x, 10.0F}, zarn_gui::Sense::hover());
  if (column.visible()) {
    column.painter().add(metal::pipe_rule(panel.accent, strip.rect.min.x, strip.rect.max.x, strip.rect.center().y, 4.0F));
  }
  column.add_space(12.0F);
  return pressed;
}

zarn_gui::Shape group(std::vector<zarn_gui::Shape> shapes) { return zarn_gui::Shape{zarn_gui::GroupShape{std::move(shapes)}}; }

zarn_gui::Shape soft_rect(Rect rect, float radius, Color32 fill, float blur) {
  return zarn_gui::Shape{zarn_gui::RectShape{.rect = rect, .radius = zarn_gui::CornerRadius::same(radius), .fill = fill,
                                             .blur_width = blur}};
}

}  // namespace

float title_size(float title_width, float laid_width) {
  if (!(laid_width + 2.0F > title_width)) return 31.0F;
  return std::max(title_width * 31.0F / (laid_width + 2.0F) - 0.25F, 18.6F);
}

namespace detail {

Framed show_panel(const Panel& panel, zarn_gui::Region& region, float footer_height,
                  const std::function<void(zarn_gui::Region&)>& body,
                  const std::function<void(zarn_gui::Region&)>& footer) {
  Context& ctx = region.ctx();
  zarn_gui::Painter& painter = region.painter();
  const zarn_gui::ShapeIdx art = painter.add_placeholder();
  const Rect space = region.available_rect();
  const Vec2 top_left{space.min.x + kMarginSide, space.min.y + kMarginTop};
  zarn_gui::Region column = region.child({top_left, {top_left.x + panel.width, space.max.y - kMarginBottom}},
                                         zarn_gui::Layout::top_down());
  auto roomy = std::make_shared<zarn_gui::Style>(column.style());
  theme::roomy(*roomy);
  column.set_style(roomy);
  column.set_min_width(panel.width);
  bool pressed = false;
  if (!panel.title.empty() || panel.exit != PanelExit::None) pressed = header(panel, column);
  const float reserve = footer_height > 0.0F ? footer_height + column.style().spacing.item_spacing.y + 12.0F : 0.0F;
  if (panel.max_height) {
    const float height =
        std::max(*panel.max_height - kMarginTop - kMarginBottom - (column.cursor().y - top_left.y) - reserve, 48.0F);
    zarn_gui::ScrollArea builder;
    builder.horizontal = false;
    builder.vertical = true;
    builder.max_height = height;
    builder.min_scrolled_height = height;
    builder.id_salt = std::string(kBodyKey);
    scroll::show(column, builder, scroll::ScrollBackdrop::metal(), [&](zarn_gui::Region& r) { body(r); });
  } else {
    body(column);
  }
  if (reserve > 0.0F) column.add_space(12.0F);
  footer(column);
  const Rect used = column.used_rect();
  const Rect frame{{used.min.x - kMarginSide, used.min.y - kMarginTop},
                   {used.max.x + kMarginSide, used.max.y + kMarginBottom}};
  region.advance_cursor_after_rect(frame);
  painter.set(art, panel_shapes(ctx, frame));
  ctx.memory().insert(Id::of(kTypingKey), ctx.wants_keyboard_input());
  return {frame, pressed};
}

}  // namespace detail

zarn_gui::Shape art_shapes(Rect rect, const PanelArt& art, float largest) {
  const float x0 = rect.min.x;
  const float y0 = rect.min.y;
  const float x1 = rect.max.x;
  const float y1 = rect.max.y;
  const auto w = [](const ArtPicture& p) { return static_cast<float>(p.size.width); };
  const auto h = [](const ArtPicture& p) { return static_cast<float>(p.size.height); };
  // A picture side of zero sets no limit (its pieces are then of zero size).
  float s = largest;
  if (art.bottom_left.size.width > 0) s = std::min(s, (x1 - x0) / (2.0F * w(art.bottom_left)));
  if (art.bottom_left.size.height > 0) s = std::min(s, (y1 - y0) / (2.0F * h(art.bottom_left)));
  s = std::max(0.0F, s);
  const float cw = s * w(art.bottom_left);
  const float ch = s * h(art.bottom_left);
  const float ew = s * w(art.left);
  const float eh = s * h(art.bottom);
  const Rect normal{{0.0F, 0.0F}, {1.0F, 1.0F}};
  const Rect mirrored{{0.0F, 1.0F}, {1.0F, 0.0F}};
  const auto piece = [&](const ArtPicture& p, Rect r, Rect uv) {
    return zarn_gui::Shape{zarn_gui::ImageShape{.texture = p.texture, .rect = r, .uv = uv, .tint = Color32::white()}};
  };
  return group({
      piece(art.middle, {{x0 + ew / 2.0F, y0 + eh / 2.0F}, {x1 - ew / 2.0F, y1 - eh / 2.0F}}, normal),
      piece(art.bottom, {{x0 + cw, y0}, {x1 - cw, y0 + eh}}, mirrored),
      piece(art.bottom, {{x0 + cw, y1 - eh}, {x1 - cw, y1}}, normal),
      piece(art.left, {{x0, y0 + ch}, {x0 + ew, y1 - ch}}, normal),
      piece(art.right, {{x1 - ew, y0 + ch}, {x1, y1 - ch}}, normal),
      piece(art.bottom_left, {{x0, y0}, {x0 + cw, y0 + ch}}, mirrored),
      piece(art.bottom_right, {{x1 - cw, y0}, {x1, y0 + ch}}, mirrored),
      piece(art.bottom_left, {{x0, y1 - ch}, {x0 + cw, y1}}, normal),
      piece(art.bottom_right, {{x1 - cw, y1 - ch}, {x1, y1}}, normal),
  });
}

zarn_gui::Shape panel_shapes(Context& ctx, Rect rect) {
  const std::optional<PanelArt> art = PANEL_ART;
  std::vector<zarn_gui::Shape> shapes;
  shapes.push_back(soft_rect({{rect.min.x - 4.0F, rect.min.y + 8.0F}, {rect.max.x + 4.0F, rect.max.y + 16.0F}}, 7.0F,
                             {0, 0, 0, 170}, 36.0F));
  if (art) {
    shapes.push_back(art_shapes(rect, *art, 0.5F));
  } else {
    shapes.push_back(soft_rect(rect.expand(1.0F), 3.0F, kEdge, 0.0F));
    shapes.push_back(metal::plate(ctx, rect, kPlate));
    shapes.push_back(metal::pipe_frame(rect, 5.0F));
  }
  return group(std::move(shapes));
}

void glow_mask(std::vector<float>& canvas, size_t width, size_t height, float sigma) {
  if (width == 0 || height == 0 || canvas.size() < width * height || !(sigma > 0.0F) || !std::isfinite(sigma)) return;
  const auto k = static_cast<ptrdiff_t>(std::ceil(3.0F * sigma));
  std::vector<float> weights(static_cast<size_t>(2 * k + 1));
  double sum = 0.0;
  for (ptrdiff_t i = -k; i <= k; ++i) {
    const double wgt = std::exp(-static_cast<double>(i * i) / (2.0 * static_cast<double>(sigma) * sigma));
    weights[static_cast<size_t>(i + k)] = static_cast<float>(wgt);
    sum += wgt;
  }
  for (float& wgt : weights) wgt = static_cast<float>(wgt / sum);
  std::vector<float> line(std::max(width, height));
  const auto pass = [&](size_t count, size_t lines, size_t step, size_t stride) {
    for (size_t l = 0; l < lines; ++l) {
      float* base = canvas.data() + l * stride;
      for (size_t i = 0; i < count; ++i) line[i] = base[i * step];
      for (size_t i = 0; i < count; ++i) {
        float acc = 0.0F;
        const ptrdiff_t lo = std::max<ptrdiff_t>(-k, -static_cast<ptrdiff_t>(i));
        const ptrdiff_t hi = std::min<ptrdiff_t>(k, static_cast<ptrdiff_t>(count - 1 - i));
        for (ptrdiff_t j = lo; j <= hi; ++j) {
          acc += weights[static_cast<size_t>(j + k)] * line[static_cast<size_t>(static_cast<ptrdiff_t>(i) + j)];
        }
        base[i * step] = acc;
      }
    }
  };
  pass(width, height, 1, width);   // rows
  pass(height, width, width, 1);   // columns
}

std::optional<zarn_gui::ImageSize> glow_canvas(Vec2 text_size, float pixels_per_point, uint64_t border) {
  const double w = std::ceil(static_cast<double>(text_size.x) * pixels_per_point);
  const double h = std::ceil(static_cast<double>(text_size.y) * pixels_per_point);
  if (!std::isfinite(w) || !std::isfinite(h) || w < 0.0 || h < 0.0) return std::nullopt;
  const double limit = static_cast<double>(kMaxGlowPixels);
  if (w > limit || h > limit || static_cast<double>(border) > limit) return std::nullopt;
  const uint64_t width = static_cast<uint64_t>(w) + 2 * border;
  const uint64_t height = static_cast<uint64_t>(h) + 2 * border;
  if (width == 0 || height == 0 || width * height > kMaxGlowPixels) return std::nullopt;
  return zarn_gui::ImageSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

namespace {

struct GlowCache {
  zarn_gui::TextureId texture;
  float border = 0.0F;
};

uint64_t bits(float v) { return std::bit_cast<uint32_t>(v); }

std::optional<GlowCache> build_glow(Context& ctx, const zarn_gui::Galley& text, float radius, Id key) {
  const float p = ctx.pixels_per_point();
  const double border_points = std::ceil(3.0 * static_cast<double>(radius));
  const double border_pixels = std::ceil(border_points * p);
  if (!std::isfinite(border_pixels) || border_pixels < 0.0 || border_pixels > static_cast<double>(kMaxGlowPixels)) {
    return std::nullopt;
  }
  const auto border = static_cast<uint64_t>(border_pixels);
  const std::optional<zarn_gui::ImageSize> size = glow_canvas(text.size(), p, border);
  if (!size) return std::nullopt;
  const size_t width = size->width;
  const size_t height = size->height;
  std::vector<float> canvas(width * height, 0.0F);
  zarn_gui::GlyphCache& cache = ctx.fonts().glyph_cache();
  for (const zarn_gui::GalleyRow& row : text.rows) {
    for (const zarn_gui::PlacedGlyph& glyph : row.glyphs) {
      if (glyph.atlas.width() <= 0.0F || glyph.atlas.height() <= 0.0F) continue;
      const zarn_gui::CachedGlyph& cached = cache.glyph(glyph.key);
      const std::vector<uint8_t> coverage = cache.coverage(glyph.key);
      const auto gx = static_cast<int64_t>(std::lround(glyph.ink.min.x * p)) + static_cast<int64_t>(border);
      const auto gy = static_cast<int64_t>(std::lround(glyph.ink.min.y * p)) + static_cast<int64_t>(border);
      for (uint32_t y = 0; y < cached.height; ++y) {
        const int64_t cy = gy + y;
        if (cy < 0 || cy >= static_cast<int64_t>(height)) continue;
        for (uint32_t x = 0; x < cached.width; ++x) {
          const int64_t cx = gx + x;
          if (cx < 0 || cx >= static_cast<int64_t>(width)) continue;
          const size_t at = static_cast<size_t>(y) * cached.width + x;
          if (at >= coverage.size()) continue;
          float& v = canvas[static_cast<size_t>(cy) * width + static_cast<size_t>(cx)];
          v = std::max(v, static_cast<float>(coverage[at]) / 255.0F);
        }
      }
    }
  }
  glow_mask(canvas, width, height, radius * p);
  zarn_gui::ImageData image;
  image.size = *size;
  image.alpha = zarn_gui::Alpha::Premultiplied;
  image.rgba.resize(width * height * 4);
  for (size_t i = 0; i < canvas.size(); ++i) {
    const auto byte = static_cast<uint8_t>(std::lround(std::clamp(canvas[i], 0.0F, 1.0F) * 255.0F));
    std::fill_n(image.rgba.begin() + static_cast<ptrdiff_t>(i * 4), 4, byte);
  }
  // Each glow keeps a texture of its own (one name shared by all would replace the others).
  char name[48];
  std::snprintf(name, sizeof(name), "glow_title:%016" PRIx64, key.value);
  const auto texture = ctx.textures().set(name, std::move(image), {zarn_gui::TextureFilter::Linear});
  if (!texture) return std::nullopt;
  return GlowCache{*texture, static_cast<float>(border_pixels / p)};
}

}  // namespace

zarn_gui::Response glow_title(zarn_gui::Region& region, std::string_view english, Color32 colour, float size) {
  Context& ctx = region.ctx();
  const widgets::Galley text =
      widgets::galley(region, display_text(i18n::t(english), size, spacing(0.08F * size), colour));
  const zarn_gui::Response response =
      region.allocate({region.available_size().x, text->size().y}, zarn_gui::Sense::hover());
  const Vec2 at{response.rect.center().x - text->size().x / 2.0F, response.rect.min.y};
  const float radius = 0.065F * size;
  const Id key = Id::of("glow_title")
                     .with(text->job.text)
                     .with(bits(size), bits(ctx.pixels_per_point()))
                     .with(bits(radius));
  std::optional<GlowCache> glow = ctx.memory().get<GlowCache>(key);
  if (!glow && region.visible()) {
    glow = build_glow(ctx, *text, radius, key);
    if (glow) ctx.memory().insert(key, *glow);
  }
  if (!region.visible()) return response;
  zarn_gui::Painter& painter = region.painter();
  if (glow) {
    const auto tint = [](uint8_t c) { return static_cast<uint8_t>(std::lround(static_cast<float>(c) * 0.85F)); };
    painter.image(glow->texture, Rect::from_min_size(at, text->size()).expand(glow->border), {{0, 0}, {1, 1}},
                  {tint(colour.r), tint(colour.g), tint(colour.b), tint(colour.a)});
  }
  metal::embossed(painter, text, colour, at.x, at.y);
  return response;
}

Rect shadowed_title(zarn_gui::Painter& painter, Context& ctx, std::string_view english, Color32 colour, Vec2 position,
                    float size) {
  const std::string text(i18n::t(english));
  const auto laid = ctx.fonts().layout(zarn_gui::LayoutJob::simple(
      text, zarn_gui::TextFormat{.family = theme::display(size).family, .size = size, .color = colour}));
  if (!text.empty()) {
    painter.galley(position + Vec2{0.0F, 4.0F}, laid, Color32{0, 0, 0, 90});
    painter.galley(position + Vec2{2.0F, 6.0F}, laid, Color32{0, 0, 0, 50});
  }
  metal::embossed(painter, laid, colour, position.x, position.y);
  return Rect::from_min_size(position, laid->size());
}

void page_backdrop(zarn_gui::Painter& painter, Rect rect, float strength) {
  zarn_gui::Mesh mesh;
  const Vec2 c = rect.center();
  const float hw = rect.width() / 2.0F;
  const float hh = rect.height() / 2.0F;
  for (int j = 0; j <= 9; ++j) {
    for (int i = 0; i <= 16; ++i) {
      const float x = rect.min.x + rect.width() * static_cast<float>(i) / 16.0F;
      const float y = rect.min.y + rect.height() * static_cast<float>(j) / 9.0F;
      const float ox = hw > 0.0F ? (x - c.x) / hw : 0.0F;
      const float oy = hh > 0.0F ? (y - c.y) / hh : 0.0F;
      const float d = std::sqrt(ox * ox + oy * oy);
      const float a = std::clamp((d - 0.35F) / 0.95F, 0.0F, 1.0F);
      const float alpha = strength * (64.0F * a * a * (3.0F - 2.0F * a) + 64.0F);
      const auto byte = [](float v) {
        return static_cast<uint8_t>(std::isfinite(v) ? std::clamp(std::trunc(v), 0.0F, 255.0F) : 0.0F);
      };
      mesh.vertices.push_back({{x, y}, {0.0F, 0.0F},
                               {byte(2.0F * alpha / 150.0F), byte(4.0F * alpha / 150.0F), byte(6.0F * alpha / 150.0F),
                                byte(alpha)}});
    }
  }
  for (uint32_t j = 0; j < 9; ++j) {
    for (uint32_t i = 0; i < 16; ++i) {
      const uint32_t tl = j * 17 + i;
      const uint32_t tr = tl + 1;
      const uint32_t bl = tl + 17;
      const uint32_t br = bl + 1;
      mesh.indices.insert(mesh.indices.end(), {tl, tr, br, tl, br, bl});
    }
  }
  if (auto shape = zarn_gui::mesh_shape(std::move(mesh))) painter.add(std::move(*shape));
}

void rule(zarn_gui::Region& region) {
  const zarn_gui::Response strip = region.allocate({region.available_size().x, 9.0F}, zarn_gui::Sense::hover());
  if (!region.visible()) return;
  const Rect r = strip.rect;
  const float y = r.center().y;
  region.painter().line_segment({r.min.x, y - 0.5F}, {r.max.x, y - 0.5F}, {1.0F, {0, 0, 0, 150}});
  region.painter().line_segment({r.min.x, y + 0.5F}, {r.max.x, y + 0.5F}, {1.0F, {16, 16, 16, 16}});
}

// ---- Modal dialogs ----

namespace {
constexpr float kDialogEntrance = 0.2F;
constexpr uint8_t kDefaultDim = 178;

TSTransform compose(TSTransform outer, TSTransform inner) {
  return {outer.scaling * inner.scaling, outer.translation + inner.translation * outer.scaling};
}

Rect unapply(TSTransform t, Rect r) {
  if (!(t.scaling > 0.0F)) return r;
  return {(r.min - t.translation) * (1.0F / t.scaling), (r.max - t.translation) * (1.0F / t.scaling)};
}
}  // namespace

Color32 scrim_colour(float t, uint8_t alpha) {
  const auto byte = [&](float v) {
    const float x = std::floor(v * t + 0.5F);
    return static_cast<uint8_t>(std::isfinite(x) ? std::clamp(x, 0.0F, 255.0F) : 0.0F);
  };
  return {byte(2.0F), byte(4.0F), byte(6.0F), byte(static_cast<float>(alpha))};
}

zarn_gui::Shape scrim(Rect rect) { return soft_rect(rect.expand(6.0F), 18.0F, {0, 0, 0, 150}, 32.0F); }

namespace detail {

bool show_modal(Context& ctx, Id id, bool closable, Rect target, const std::function<Framed(zarn_gui::Region&)>& content) {
  const uint64_t pass = ctx.pass();
  const Id opened_key = id.with(kOpenedKey);
  const std::optional<uint64_t> opened = ctx.memory().get<uint64_t>(opened_key);
  ctx.memory().insert(opened_key, pass);
  if (!opened || *opened + 1 < pass) sound::play(ctx, sound::kDialogOpens);

  const bool hold = marker_fresh(ctx) && !settled(ctx, id);
  const float t = entrance_held(ctx, id, hold, kDialogEntrance).progress;
  const Vec2 c = target.center();
  const float s = 0.96F + 0.04F * t;
  const TSTransform entrance{s, {c.x * (1.0F - s), c.y * (1.0F - s) + 14.0F * (1.0F - t)}};
  const Color32 dim = scrim_colour(t, ctx.memory().get<uint8_t>(Id::of(kModalDimKey)).value_or(kDefaultDim));

  const Rect screen = ctx.screen_rect();
  zarn_gui::Area area = zarn_gui::Area::anchored(id, {0.5F, 0.5F}, c - screen.center());
  area.order = zarn_gui::Order::Foreground;
  area.fade_in = false;
  area.keep_within = false;
  zarn_gui::Response backdrop;
  Framed framed;
  TSTransform drawn;
  const zarn_gui::AreaResponse shown = area.show(ctx, [&](zarn_gui::Region& region) {
    const zarn_gui::LayerId layer = region.layer();
    ctx.add_modal(layer);
    // The backdrop takes clicks and drags over the whole screen, beneath the modal's own widgets.
    backdrop = ctx.interact(layer, screen, id.with("zarn_ui::panel::backdrop"), zarn_gui::Sense::clicks(), true);
    drawn = compose(fitted(ctx, layer), entrance);
    const Rect cover = unapply(drawn, screen);
    region.set_clip_rect(cover);
    region.painter().rect_filled(cover, {}, dim);
    if (std::isfinite(t)) region.multiply_opacity(std::clamp(t, 0.0F, 1.0F));
    framed = content(region);
    ctx.add_access_node({id, zarn_gui::Role::Dialog, {}, {}, framed.rect});
  });
  draw_through(ctx, shown.layer, drawn);
  fit_to_screen(ctx, shown.layer, framed.rect, target);
  settle(ctx, id, framed.rect);
  remember(ctx, shown.layer, kDialog, c);
  if (!closable) return false;
  if (backdrop.clicked) return true;
  if (zarn_gui::Modal::take_close_request(ctx, id)) return true;
  if (ctx.top_modal() != shown.layer || ctx.any_popup_open()) return false;
  return consume_escape(ctx);
}

}  // namespace detail

// ---- Rows ----

namespace {
constexpr Color32 kOn{120, 214, 92, 255};
constexpr Color32 kRowText{216, 211, 196, 255};
constexpr Color32 kRowHover{243, 239, 227, 255};
constexpr Color32 kRowSelected{242, 210, 124, 255};
constexpr Color32 kAccent{216, 180, 86, 255};
constexpr float kRowHeight = 28.0F;

void help_label(zarn_gui::Region& region, std::string_view help) {
  widgets::pretty_label(region, widgets::RichText{.text = std::string(i18n::t(help)), .size = 12.5F, .color = kDimText});
}

// Registers the rows from `top` to the end of what `region` used as one a scroll area keeps whole.
void keep_row(zarn_gui::Region& region, float top) {
  const Rect used = region.used_rect();
  scroll::keep_whole(region.ctx(), region.layer(), {{used.min.x, top}, used.max});
}

bool visible_rect(zarn_gui::Region& region, Rect r) {
  return region.visible() && !region.ctx().will_discard() && r.intersect(region.clip_rect()).is_positive();
}

size_t digits(uint64_t n) {
  size_t count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}
}  // namespace

void setting(zarn_gui::Region& region, std::string_view caption, std::optional<std::string_view> help,
             const std::function<void(zarn_gui::Region&)>& control) {
  const float top = region.cursor().y;
  widgets::pretty_label(region, widgets::caption(caption));
  if (control) control(region);
  if (help) help_label(region, *help);
  keep_row(region, top);
  region.add_space(10.0F);
}

float switch_caption_width(float available) { return std::max(available - 110.0F, 120.0F); }

bool switch_row(zarn_gui::Region& region, std::string_view caption, std::string_view help, bool& on) {
  const float top = region.cursor().y;
  bool flipped = false;
  region.with_layout(zarn_gui::Layout::left_to_right(), [&](zarn_gui::Region& row) {
    const float caption_width = switch_caption_width(row.available_size().x);
    row.with_layout(zarn_gui::Layout::top_down(), [&](zarn_gui::Region& left) {
      left.set_min_width(caption_width);
      widgets::pretty_label(left, widgets::caption(caption));
      if (!help.empty()) help_label(left, help);
    });
    row.with_layout(zarn_gui::Layout::right_to_left(), [&](zarn_gui::Region& right) {
      const auto word = [&](std::string_view english, Color32 colour) {
        return widgets::galley(right, widgets::RichText{.text = std::string(i18n::t(english)),
                                                         .family = theme::strong(12.0F).family,
                                                         .size = 12.0F,
                                                         .color = colour});
      };
      const widgets::Galley yes = word("ON", kOn);
      const widgets::Galley no = word("OFF", kHintText);
      const widgets::Galley& shown = on ? yes : no;
      const zarn_gui::Response slot =
          right.allocate({std::max(yes->size().x, no->size().x), shown->size().y}, zarn_gui::Sense::hover());
      if (right.visible()) right.painter().galley(slot.rect.min, shown);
      flipped = widgets::toggle_named(right, on, "").changed;
    });
  });
  keep_row(region, top);
  region.add_space(10.0F);
  return flipped;
}

float index_column(float figure, uint64_t largest) {
  return figure * static_cast<float>(digits(std::max<uint64_t>(largest, 1))) + 10.0F;
}

zarn_gui::Response row(zarn_gui::Region& region, bool selected, bool enabled, std::optional<RowIndex> index,
                       const widgets::RichText& title, const std::optional<RowTag>& tag,
                       const std::optional<widgets::RichText>& detail) {
  Context& ctx = region.ctx();
  const zarn_gui::Response response = region.allocate(
      {region.available_size().x, kRowHeight}, enabled ? zarn_gui::Sense::clicks() : zarn_gui::Sense::hover());
  const Rect r = response.rect;
  std::string label = index ? std::to_string(index->shown) + " " + title.text : title.text;
  // A selected row reads as a checked item.
  ctx.add_access_node({response.id, zarn_gui::Role::ListItem, std::move(label),
                       {.disabled = !enabled, .focused = response.has_focus, .checked = selected}, r});
  if (response.gained_focus) ctx.scroll_to_rect(r.expand(7.0F));
  if (enabled && response.clicked && !selected) sound::play(ctx, sound::kToggle);
  if (visible_rect(region, r)) {
    zarn_gui::Painter& painter = region.painter();
    const bool hovered = enabled && response.hovered;
    if (selected) {
      widgets::gradient_h(painter, r, {56, 46, 21, 255}, {9, 7, 3, 40});
      painter.rect_filled({r.min, {r.min.x + 3.0F, r.max.y}}, {}, kAccent);
    } else if (hovered) {
      painter.rect_filled(r, zarn_gui::CornerRadius::same(1.0F), {44, 42, 36, 255});
    }
    const Color32 text = !enabled ? kDimText : selected ? kRowSelected : hovered ? kRowHover : kRowText;
    const float middle = r.center().y;
    float column = 0.0F;
    if (index) {
      const zarn_gui::FontId font = region.style().font(zarn_gui::TextStyle::Body);
      const float figure = widgets::figure_width(painter, ctx, font);
      column = index_column(figure, index->largest);
      widgets::paint_figures(painter, ctx, std::to_string(index->shown), font, text, r.min.x + 12.0F + column - 10.0F,
                             middle);
    }
    float right = r.max.x - 10.0F;
    widgets::Galley detail_text;
    float detail_room = 0.0F;
    if (detail) {
      widgets::RichText d = *detail;
      if (!d.color || !enabled) d.color = enabled ? kHintText : kDimText;
      detail_text = widgets::galley(region, d);
      detail_room = detail_text->size().x + 12.0F;
    }
    widgets::Galley pill_text;
    float pill_width = 0.0F;
    if (tag) {
      pill_text = widgets::galley(region, widgets::RichText{.text = tag->text,
                                                            .family = theme::strong(9.5F).family,
                                                            .size = 9.5F,
                                                            .letter_spacing = spacing(0.8F),
                                                            .color = enabled ? tag->colour : kDimText});
      pill_width = pill_text->size().x + 10.0F;
    }
    const float limit = r.width() - 24.0F - column - detail_room - (tag ? pill_width + 8.0F : 0.0F);
    widgets::RichText t = title;
    if (!t.color || !enabled) t.color = text;
    const widgets::Galley title_text = widgets::cut_galley(region, t, std::max(limit, 0.0F));
    painter.galley({r.min.x + 12.0F + column, middle - title_text->size().y / 2.0F}, title_text);
    if (detail_text) right -= detail_text->size().x;
    if (tag) {
      const float pill_right = detail_text ? right - 8.0F : right;
      const Rect pill{{pill_right - pill_width, middle - 8.0F}, {pill_right, middle + 8.0F}};
      const auto scaled = [](uint8_t c) { return static_cast<uint8_t>(std::lround(static_cast<float>(c) * 0.45F)); };
      const Color32 edge{scaled(tag->colour.r), scaled(tag->colour.g), scaled(tag->colour.b), scaled(tag->colour.a)};
      painter.rect_filled(pill, zarn_gui::CornerRadius::same(2.0F), {0, 0, 0, 90});
      painter.rect_stroke(pill, zarn_gui::CornerRadius::same(2.0F), {1.0F, edge}, zarn_gui::StrokeKind::Inside);
      const Vec2 at = pill.center() - pill_text->size() * 0.5F;
      painter.galley({std::round(at.x), std::round(at.y)}, pill_text);
    }
    if (detail_text) painter.galley({right, middle - detail_text->size().y / 2.0F}, detail_text);
    widgets::focus_ring(region, response, r.expand(-7.0F));
  }
  if (enabled && response.hovered) ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  return response;
}

double entry_start(std::optional<double> since, uint64_t position) {
  return since.value_or(0.0) + 0.06 + 0.03 * static_cast<double>(std::min<uint64_t>(position, 10));
}

zarn_gui::Response list_entry(zarn_gui::Region& region, uint64_t position,
                              const std::function<void(zarn_gui::Region&)>& content) {
  Context& ctx = region.ctx();
  const std::optional<double> since = ctx.memory().get<double>(Id::of(kSinceKey));
  const zarn_gui::Frame frame{zarn_gui::Margin::same(12.0F), {13, 14, 9, 255}, {1.0F, {90, 87, 78, 255}},
                              zarn_gui::CornerRadius::same(4.0F)};
  Rect framed;
  const auto draw = [&](zarn_gui::Region& r) {
    const float top = r.cursor().y;
    r.frame(frame, [&](zarn_gui::Region& inner) {
      if (content) content(inner);
    });
    framed = {{r.used_rect().min.x, top}, r.used_rect().max};
  };
  detail::show_staggered(region, 0, entry_start(since, position), 0.0F, Vec2{0.0F, 8.0F}, draw);
  return ctx.interact(region.layer(), framed, region.next_auto_id(), zarn_gui::Sense::hover(), true);
}

std::optional<Rivets> hero_rivets(float height) {
  if (!(height >= 40.0F)) return std::nullopt;
  return Rivets{std::clamp(0.16F * height, 6.0F, 9.0F), std::clamp(0.065F * height, 2.6F, 3.6F)};
}

zarn_gui::Response hero_button(zarn_gui::Region& region, std::string_view english, bool enabled, float width,
                               float height) {
  Context& ctx = region.ctx();
  const std::string label(i18n::t(english));
  const zarn_gui::Response response =
      region.allocate({width, height}, enabled ? zarn_gui::Sense::clicks() : zarn_gui::Sense::hover());
  const Rect r = response.rect;
  ctx.add_access_node({response.id, zarn_gui::Role::Button, label, {.disabled = !enabled, .focused = response.has_focus}, r});
  if (response.gained_focus) ctx.scroll_to_rect(r.expand(7.0F));
  if (enabled && response.clicked) sound::play(ctx, sound::kHeroButton);
  if (visible_rect(region, r)) {
    zarn_gui::Painter& painter = region.painter();
    const float h = ctx.animate_bool(response.id.with("hover"), enabled && response.hovered, 0.15F);
    const float q = widgets::press_light(region, response);
    const bool pressed = enabled && response.pointer_down;
    Color32 text{28, 21, 8, 255};
    if (enabled) {
      painter.add(metal::slab(ctx, r, metal::Slab::Primary, pressed, std::max(h, 1.6F * q)));
    } else {
      painter.add(metal::slab(ctx, r, metal::Slab::Plain, false, 0.0F));
      painter.rect_filled(r, zarn_gui::CornerRadius::same(2.0F), {0, 0, 0, 110});
      text = kDimText;
    }
    if (const std::optional<Rivets> rivets = hero_rivets(r.height())) {
      const float m = rivets->inset;
      const float n = rivets->radius;
      for (const Vec2 c : {Vec2{r.min.x + m, r.min.y + m}, Vec2{r.max.x - m, r.min.y + m}, Vec2{r.min.x + m, r.max.y - m},
                           Vec2{r.max.x - m, r.max.y - m}}) {
        painter.circle_filled(c + Vec2{0.6F, 0.9F}, n, {0, 0, 0, 150});
        painter.add(zarn_gui::Shape{zarn_gui::CircleShape{c, n, {128, 126, 118, 255}, {1.0F, kEdge}}});
        painter.circle_filled(c + Vec2{-0.28F * n, -0.3F * n}, 0.45F * n, {171, 170, 163, 204});
        painter.line_segment(c + Vec2{-0.62F * n, 0.24F * n}, c + Vec2{0.62F * n, -0.24F * n}, {1.0F, {58, 56, 51, 255}});
      }
    }
    const float size = std::round(r.height() * 0.5F);
    const widgets::Galley lettering = widgets::galley(region, display_text(label, size, 0.0F, text));
    const float hh = r.height();
    const float group_width = 0.24F * hh + 0.2F * hh + lettering->size().x;
    const float left = r.center().x - group_width / 2.0F;
    const float tip_y = r.center().y + (pressed ? 1.0F : 0.0F);
    const auto arrow = [&](float dy, Color32 colour) {
      painter.add(zarn_gui::Shape{zarn_gui::PathShape{
          {{left, tip_y - 0.15F * hh + dy}, {left + 0.24F * hh, tip_y + dy}, {left, tip_y + 0.15F * hh + dy}},
          true, colour, {}}});
    };
    arrow(1.0F, enabled ? Color32{80, 80, 80, 80} : Color32{0, 0, 0, 190});
    arrow(0.0F, text);
    metal::slab_text(painter, lettering, enabled, text, pressed,
                     {left + 0.44F * hh + lettering->size().x / 2.0F, r.center().y});
    widgets::focus_ring(region, response, r);
  }
  if (enabled && response.hovered) ctx.set_cursor(zarn_gui::Cursor::PointingHand);
  return response;
}

// ---- Wells, strips and bars ----

namespace {
constexpr float kStripEntrance = 0.26F;
constexpr float kStripSlide = 8.0F;
}  // namespace

namespace detail {

void show_well(zarn_gui::Region& region, const std::function<void(zarn_gui::Region&)>& content) {
  const zarn_gui::ShapeIdx slot = region.painter().add_placeholder();
  const Rect space = region.available_rect();
  zarn_gui::Region inner = region.child(space.expand(-6.0F), region.layout());
  if (content) content(inner);
  const Rect used = inner.used_rect();
  const Rect frame = used.expand(6.0F);
  region.advance_cursor_after_rect(frame);
  region.painter().set(slot, metal::well(frame, {13, 14, 9, 255}));
}

}  // namespace detail

zarn_gui::Shape strip_shapes(Context& ctx, Rect rect) {
  const std::optional<PanelArt> art = PANEL_ART;
  std::vector<zarn_gui::Shape> shapes;
  shapes.push_back(soft_rect(rect.translate({0.0F, 6.0F}), 2.0F, {0, 0, 0, 140}, 18.0F));
  if (art) {
    shapes.push_back(art_shapes(rect, *art, 0.34F));
  } else {
    shapes.push_back(soft_rect(rect.expand(1.0F), 3.0F, kEdge, 0.0F));
    shapes.push_back(metal::plate(ctx, rect, theme::pal().panel));
    shapes.push_back(metal::pipe_frame(rect, 3.0F));
  }
  return group(std::move(shapes));
}

void strip_area(Context& ctx, zarn_gui::Area area, float t, const std::function<void(zarn_gui::Region&)>& content) {
  area.order = zarn_gui::Order::Foreground;
  area.show(ctx, [&](zarn_gui::Region& region) {
    const bool finite = std::isfinite(t);
    if (finite) region.multiply_opacity(std::clamp(t, 0.0F, 1.0F));
    const float slide = finite ? -kStripSlide * (1.0F - t) : 0.0F;
    region.with_visual_transform({1.0F, {0.0F, slide}}, [&](zarn_gui::Region& shifted) {
      const zarn_gui::ShapeIdx slot = shifted.painter().add_placeholder();
      const Rect space = shifted.available_rect();
      zarn_gui::Region inner =
          shifted.child({{space.min.x + 23.0F, space.min.y + 19.0F}, {space.max.x - 23.0F, space.max.y - 19.0F}},
                        shifted.layout());
      if (content) content(inner);
      const Rect used = inner.used_rect();
      const Rect frame{{used.min.x - 23.0F, used.min.y - 19.0F}, {used.max.x + 23.0F, used.max.y + 19.0F}};
      shifted.advance_cursor_after_rect(frame);
      shifted.painter().set(slot, strip_shapes(ctx, frame));
    });
  });
}

void strip(Context& ctx, std::string_view name, Vec2 align, Vec2 offset,
           const std::function<void(zarn_gui::Region&)>& content) {
  strip_area(ctx, zarn_gui::Area::anchored(Id::of(name), align, offset), 1.0F, content);
}

void strip_in(Context& ctx, std::string_view name, Rect area_rect, float center_x,
              const std::function<void(zarn_gui::Region&)>& content) {
  const Id id = Id::of(name);
  const float t = entrance_held(ctx, id, false, kStripEntrance).progress;
  zarn_gui::Area area;
  area.id = id;
  area.fixed_pos = Vec2{center_x, area_rect.min.y};
  area.pivot = {0.5F, 0.0F};
  area.constrain_rect = area_rect;
  area.fade_in = false;
  const float width = std::max(area_rect.width() - 46.0F, 160.0F);
  strip_area(ctx, area, t, [&](zarn_gui::Region& region) {
    region.set_max_width(width);
    const bool rtl = region.layout().main == zarn_gui::Direction::RightToLeft;
    region.with_layout(rtl ? zarn_gui::Layout::right_to_left() : zarn_gui::Layout::left_to_right(),
                       [&](zarn_gui::Region& row) {
                         if (content) content(row);
                       });
  });
}

std::string percent_text(float fraction) {
  const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0F, 1.0F) : 0.0F;
  // Halves go to the even neighbour (the default rounding mode).
  return std::to_string(static_cast<int>(std::nearbyint(f * 100.0F))) + "%";
}

Rect progress_rail(Rect bar) {
  const float room = std::min(bar.width(), 48.0F);
  return {{bar.min.x, bar.min.y + 4.0F}, {std::max(bar.max.x - room, bar.min.x), bar.max.y - 4.0F}};
}

zarn_gui::Response progress_bar(zarn_gui::Region& region, float fraction, float width) {
  Context& ctx = region.ctx();
  const float f = std::isfinite(fraction) ? std::clamp(fraction, 0.0F, 1.0F) : 0.0F;
  const float w = std::max(std::min(width, region.available_size().x), 1.0F);
  const zarn_gui::Response response = region.allocate({w, 22.0F}, zarn_gui::Sense::hover());
  const Rect bar = Rect::from_min_size(response.rect.min, {w, 22.0F});
  const std::string text = percent_text(f);
  ctx.add_access_node({response.id, zarn_gui::Role::Status, text, {}, bar});
  if (!region.visible()) return response;
  const Rect rail = progress_rail(bar);
  if (rail.width() > 0.0F) progress::paint(region, rail, true, true, f);
  const widgets::Galley label = widgets::galley(
      region, widgets::RichText{.text = text, .family = theme::strong(13.0F).family, .size = 13.0F, .color = kTitleText});
  region.painter().with_clip_rect(bar).galley({bar.max.x - label->size().x, bar.center().y - label->size().y / 2.0F},
                                              label);
  return response;
}

zarn_gui::Response busy_bar(zarn_gui::Region& region) {
  const float w = std::max(region.available_size().x, 1.0F);
  const zarn_gui::Response response = region.allocate({w, 16.0F}, zarn_gui::Sense::hover());
  const Rect bar = Rect::from_min_size(response.rect.min, {w, 16.0F});
  region.ctx().add_access_node({response.id, zarn_gui::Role::Status, {}, {}, bar});
  if (region.visible()) progress::paint(region, bar, false, true, 0.0F);
  return response;
}

}  // namespace zarn_ui::panel
