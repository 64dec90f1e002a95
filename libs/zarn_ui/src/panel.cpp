#include "zarn_ui/panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "zarn_ui/cards.hpp"
#include "zarn_ui/fonts.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/look.hpp"
#include "zarn_ui/metal.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/sound.hpp"
#include "zarn_ui/theme.hpp"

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
  int consumed = 0;
  for (const bool shift : {false, true}) {
    for (const bool alt : {false, true}) {
      consumed += ctx.consume_key(zarn_gui::Key::Escape, {.ctrl = false, .shift = shift, .alt = alt, .super = false});
    }
  }
  return consumed > 0;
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

}  // namespace zarn_ui::panel
