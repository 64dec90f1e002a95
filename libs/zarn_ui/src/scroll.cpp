#include "zarn_ui/scroll.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <memory>
#include <string>

#include "zarn_gui/keys.hpp"
#include "zarn_ui/cards.hpp"
#include "zarn_ui/grime.hpp"
#include "zarn_ui/i18n.hpp"
#include "zarn_ui/metal.hpp"

namespace zarn_ui::scroll {
namespace {

using zarn_gui::Color32;
using zarn_gui::Context;
using zarn_gui::Id;
using zarn_gui::Rect;
using zarn_gui::Shape;
using zarn_gui::Vec2;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr Color32 kDarkFade{13, 14, 9, 255};
constexpr Color32 kMetalFade{31, 30, 26, 255};
constexpr Color32 kWellFill{13, 14, 9, 255};

Rect bounds_of(std::span<const Vec2> points) {
  Rect r = Rect::nothing();
  for (const Vec2 p : points) r = r.union_with({p, p});
  return r;
}

std::optional<Rect> group_rect(const std::vector<Shape>& shapes) {
  std::optional<Rect> out;
  for (const Shape& s : shapes) {
    if (const auto r = visual_rect(s)) out = out ? out->union_with(*r) : *r;
  }
  return out;
}

bool finite(Rect r) {
  return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

// Touching, edges included.
bool touches(Rect a, Rect b) { return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y; }

std::vector<Span> rows_of(std::span<const Rect> rects) {
  std::vector<Span> spans;
  spans.reserve(rects.size());
  for (const Rect& r : rects) spans.push_back({r.min.y, r.max.y});
  return merged(std::move(spans));
}

// The first row crossing `y` with more than a point on each side.
const Span* crossing(std::span<const Span> rows, float y, size_t* at = nullptr) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].top < y - 1.0F && rows[i].bottom > y + 1.0F) {
      if (at != nullptr) *at = i;
      return &rows[i];
    }
  }
  return nullptr;
}

float snapped(float y, float pixels_per_point) { return std::round(y * pixels_per_point) / pixels_per_point; }

uint8_t scaled(uint8_t c, float t) { return static_cast<uint8_t>(std::min(std::lround(c * t), 255L)); }
Color32 scaled(Color32 c, float t) { return {scaled(c.r, t), scaled(c.g, t), scaled(c.b, t), scaled(c.a, t)}; }

Id rest_id(Id area) { return area.with("zarn_ui::scroll::rest"); }

// The bar style of a themed area: the toolkit's bar stays for input and is invisible.
zarn_gui::SharedStyle themed(const zarn_gui::Style& style) {
  auto out = std::make_shared<zarn_gui::Style>(style);
  zarn_gui::ScrollStyle& s = out->spacing.scroll;
  s.floating = true;
  s.bar_width = 12.0F;
  s.floating_width = 12.0F;
  s.floating_allocated_width = 12.0F;
  s.handle_min_length = 28.0F;
  s.bar_inner_margin = 0.0F;
  s.bar_outer_margin = 0.0F;
  s.dormant_background_opacity = s.active_background_opacity = s.interact_background_opacity = 0.0F;
  s.dormant_handle_opacity = s.active_handle_opacity = s.interact_handle_opacity = 0.0F;
  s.foreground_color = true;
  return out;
}

// Puts the caller's style back and pops the area's kept rows on every way out of `show_area`.
class Building {
 public:
  Building(zarn_gui::Region& area, Context& ctx) : area_(area), ctx_(ctx), saved_(area.shared_style()) {
    area.set_style(themed(*saved_));
    KeptStack stack = ctx.memory().take<KeptStack>(kept_id()).value_or(KeptStack{});
    stack.push_back({area.layer(), {}});
    ctx.memory().insert(kept_id(), std::move(stack));
  }
  ~Building() {
    restore();
    (void)pop();
  }
  Building(const Building&) = delete;
  Building& operator=(const Building&) = delete;

  const zarn_gui::SharedStyle& saved() const { return saved_; }
  void restore() { area_.set_style(saved_); }
  std::vector<Rect> pop() {
    if (popped_) return {};
    popped_ = true;
    auto stack = ctx_.memory().take<KeptStack>(kept_id());
    if (!stack || stack->empty()) return {};
    std::vector<Rect> rects = std::move(stack->back().rects);
    stack->pop_back();
    ctx_.memory().insert(kept_id(), std::move(*stack));
    return rects;
  }

 private:
  zarn_gui::Region& area_;
  Context& ctx_;
  zarn_gui::SharedStyle saved_;
  bool popped_ = false;
};

}  // namespace

zarn_gui::Id kept_id() { return zarn_gui::Id::of("zarn_ui::scroll::kept"); }

void keep_whole(zarn_gui::Context& ctx, zarn_gui::LayerId layer, zarn_gui::Rect rect) {
  auto stack = ctx.memory().take<KeptStack>(kept_id());
  if (!stack) return;
  if (!stack->empty() && stack->back().layer == layer) stack->back().rects.push_back(rect);
  ctx.memory().insert(kept_id(), std::move(*stack));
}

Lane entered_lane(Lane lane, float width) {
  if (std::abs(lane.width - width) > 0.5F) return Lane{0, lane.pinned_height, Id{}, width, {}};
  return lane;
}

Lane next_lane(Lane lane, bool pinned_on_entry, Id shown, float content_width, float content_height) {
  if (!(lane.area == shown)) {
    lane.pinned = 0;
    lane.area = shown;
    lane.samples = {0.0F, 0.0F, content_width};
    return lane;
  }
  const float a = lane.samples[1];
  const float b = lane.samples[2];
  lane.samples = {lane.samples[1], lane.samples[2], content_width};
  if (pinned_on_entry) {
    if (std::abs(lane.pinned_height - content_height) > 1.0F) lane.pinned = 0;
  } else if (a > 0.0F && std::abs(a - content_width) < 0.25F && std::abs(a - b) > 0.5F) {
    lane.pinned = 1;
    lane.pinned_height = content_height;
  }
  return lane;
}

std::optional<Rect> visual_rect(const Shape& shape) {
  return std::visit(
      [](const auto& s) -> std::optional<Rect> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, zarn_gui::NoopShape>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, zarn_gui::RectShape>) {
          const float grow = s.stroke_kind == zarn_gui::StrokeKind::Outside  ? s.stroke.width
                             : s.stroke_kind == zarn_gui::StrokeKind::Middle ? s.stroke.width * 0.5F
                                                                             : 0.0F;
          return s.rect.expand(grow + s.blur_width * 0.5F);
        } else if constexpr (std::is_same_v<T, zarn_gui::CircleShape>) {
          return Rect{s.center, s.center}.expand(s.radius + s.stroke.width * 0.5F);
        } else if constexpr (std::is_same_v<T, zarn_gui::SegmentShape>) {
          const Vec2 points[] = {s.a, s.b};
          return bounds_of(points).expand(s.stroke.width * 0.5F);
        } else if constexpr (std::is_same_v<T, zarn_gui::PathShape>) {
          if (s.points.empty()) return std::nullopt;
          return bounds_of(s.points).expand(s.stroke.width * 0.5F);
        } else if constexpr (std::is_same_v<T, zarn_gui::CubicBezierShape>) {
          return bounds_of(s.points).expand(s.stroke.width * 0.5F);
        } else if constexpr (std::is_same_v<T, zarn_gui::MeshShape>) {
          if (!s.mesh || s.mesh->vertices.empty()) return std::nullopt;
          Rect r = Rect::nothing();
          for (const zarn_gui::Vertex& v : s.mesh->vertices) r = r.union_with({v.pos, v.pos});
          return r;
        } else if constexpr (std::is_same_v<T, zarn_gui::ImageShape>) {
          return s.rect;
        } else if constexpr (std::is_same_v<T, zarn_gui::TextShape>) {
          if (!s.galley) return std::nullopt;
          return s.galley->rect.translate(s.pos);
        } else {
          return group_rect(s.shapes);
        }
      },
      shape.kind);
}

void spans_of(const Shape& shape, Rect clip, std::vector<Rect>& out, float max_height) {
  const auto add = [&](Rect r) {
    const float h = r.height();
    if (finite(r) && h > 0.0F && h <= max_height && touches(r, clip)) out.push_back(r);
  };
  if (const auto* group = std::get_if<zarn_gui::GroupShape>(&shape.kind)) {
    for (const Shape& member : group->shapes) spans_of(member, clip, out, max_height);
  } else if (const auto* text = std::get_if<zarn_gui::TextShape>(&shape.kind)) {
    if (!text->galley) return;
    for (const zarn_gui::GalleyRow& row : text->galley->rows) add(row.rect.translate(text->pos));
  } else if (const auto r = visual_rect(shape)) {
    add(*r);
  }
}

std::vector<Span> merged(std::vector<Span> spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    return std::strong_order(a.top, b.top) < 0;
  });
  std::vector<Span> rows;
  for (const Span& s : spans) {
    if (!rows.empty() && s.top < rows.back().bottom - 1.0F) {
      rows.back().bottom = std::max(rows.back().bottom, s.bottom);
    } else {
      rows.push_back(s);
    }
  }
  return rows;
}

std::optional<std::pair<float, float>> ease_off(std::span<const Span> rows, float y, float max_height) {
  size_t i = 0;
  const Span* row = crossing(rows, y, &i);
  if (row == nullptr || row->bottom - row->top > max_height) return std::nullopt;
  const std::optional<float> before = i > 0 ? std::optional((row->top - rows[i - 1].bottom) * 0.5F) : std::nullopt;
  const std::optional<float> after =
      i + 1 < rows.size() ? std::optional((rows[i + 1].top - row->bottom) * 0.5F) : std::nullopt;
  const float up = before.value_or(after.value_or(0.0F));
  const float down = after.value_or(before.value_or(0.0F));
  return std::pair{y - row->top + up, row->bottom - y + down};
}

std::vector<std::pair<float, float>> columns_met(std::span<const Rect> rects, std::span<const Span> rows, float edge,
                                                 float left, float right) {
  const Span* cut = crossing(rows, edge);
  std::vector<std::pair<float, float>> extents;
  for (const Rect& r : rects) {
    if (cut == nullptr || (r.min.y <= cut->bottom && r.max.y >= cut->top)) extents.emplace_back(r.min.x, r.max.x);
  }
  std::sort(extents.begin(), extents.end());
  std::vector<std::pair<float, float>> joined;
  for (const auto& e : extents) {
    if (!joined.empty() && e.first <= joined.back().second + 1.0F) {
      joined.back().second = std::max(joined.back().second, e.second);
    } else {
      joined.push_back(e);
    }
  }
  std::vector<std::pair<float, float>> columns;
  for (size_t i = 0; i < joined.size(); ++i) {
    const float l = i == 0 ? left : (joined[i - 1].second + joined[i].first) * 0.5F;
    const float r = i + 1 == joined.size() ? right : (joined[i].second + joined[i + 1].first) * 0.5F;
    columns.emplace_back(l, r);
  }
  return columns;
}

std::optional<float> cut_of(std::span<const Span> rows, float y0, float y1, float max_height) {
  size_t i = 0;
  const Span* row = crossing(rows, y1, &i);
  if (row == nullptr) return std::nullopt;
  float c = row->top;
  if (i > 0 && rows[i - 1].bottom >= y0) c = (rows[i - 1].bottom + row->top) * 0.5F;
  if (y1 - c <= max_height && c > y0 + 1.0F) return c;
  return std::nullopt;
}

std::vector<Blank> blanks_at(std::span<const Rect> rects, Rect viewport, float max_height) {
  const float y0 = viewport.min.y;
  const float y1 = viewport.max.y;
  const std::vector<Span> rows = rows_of(rects);
  const std::optional<float> across = cut_of(rows, y0, y1, max_height);
  const auto columns = columns_met(rects, rows, y1, viewport.min.x, viewport.max.x);
  std::vector<Blank> per_column;
  float deepest = -kInf;
  std::vector<Rect> inside;
  for (const auto& [l, r] : columns) {
    inside.clear();
    for (const Rect& rect : rects) {
      if (rect.min.x <= r && rect.max.x >= l) inside.push_back(rect);
    }
    const std::optional<float> c = cut_of(rows_of(inside), y0, y1, max_height);
    if (c) deepest = std::max(deepest, y1 - *c);
    per_column.push_back({l, r, c});
  }
  const bool any_column = deepest > -kInf;
  if (per_column.size() >= 2 && any_column && (!across || y1 - *across > 1.5F * deepest + 8.0F)) return per_column;
  return {Blank{viewport.min.x, viewport.max.x, across}};
}

std::pair<float, float> thumb(float a, float b, float visible, float content, float offset) {
  const float ratio = content > 0.0F ? std::clamp(visible / content, 0.0F, 1.0F) : 1.0F;
  const float length = std::max(ratio * (b - a), std::min(visible, 28.0F));
  const float range = std::max(content - visible, 0.0F);
  float start = a + (range > 0.0F ? offset / range : 0.0F) * (b - a - length);
  start = std::clamp(start, a, std::max(a, b - length));
  return {start, start + length};
}

void paint_bar(zarn_gui::Painter& painter, Rect lane, bool vertical, bool active, float start, float end, float hover) {
  const Vec2 c = lane.center();
  const Rect groove = vertical ? Rect{{c.x - 3.0F, lane.min.y}, {c.x + 3.0F, lane.max.y}}
                               : Rect{{lane.min.x, c.y - 3.0F}, {lane.max.x, c.y + 3.0F}};
  const auto radius = zarn_gui::CornerRadius::same(3.0F);
  painter.rect_filled(groove, radius, {0, 0, 0, 110});
  painter.rect_stroke(groove, radius, {1.0F, {0, 0, 0, 150}}, zarn_gui::StrokeKind::Inside);
  const float half = (4.0F * (1.0F - hover) + 6.0F * hover) / 2.0F;
  const Rect t = vertical ? Rect{{c.x - half, start}, {c.x + half, end}} : Rect{{start, c.y - half}, {end, c.y + half}};
  painter.rect_filled(t.expand(1.0F), radius, {16, 15, 13, 255});
  Color32 a{166, 128, 52, 255};
  Color32 b{242, 210, 124, 255};
  Color32 d{92, 70, 26, 255};
  if (!active) {
    const float k = 0.18F * hover;
    const auto lit = [&](uint8_t r, uint8_t g, uint8_t bl) {
      const auto ch = [&](uint8_t v) { return static_cast<uint8_t>(std::min(std::lround(v * (1.0F - k) + 255.0F * k), 255L)); };
      return Color32{ch(r), ch(g), ch(bl), 255};
    };
    a = lit(128, 126, 118);
    b = lit(214, 212, 204);
    d = lit(58, 56, 51);
  }
  if (vertical) {
    const float split = t.min.x + t.width() * 0.35F;
    painter.add(metal::hgrad({t.min, {split, t.max.y}}, a, b));
    painter.add(metal::hgrad({{split, t.min.y}, t.max}, b, d));
  } else {
    const float split = t.min.y + t.height() * 0.35F;
    painter.add(metal::vgrad({t.min, {t.max.x, split}}, a, b));
    painter.add(metal::vgrad({{t.min.x, split}, t.max}, b, d));
  }
}

void paint_fades(Context& ctx, zarn_gui::Painter& painter, Rect rect, ScrollBackdrop backdrop, float above, float below) {
  if (backdrop.kind == BackdropKind::Bare) return;
  const float f = std::min(rect.height() * 0.25F, 24.0F);
  if (f < 2.0F) return;
  const auto fade = [&](bool top, float hidden) {
    if (!(hidden > 0.5F)) return;
    const float t = std::min(hidden / f, 1.0F) * 0.9F;
    const Rect r = top ? Rect{rect.min, {rect.max.x, rect.min.y + f}} : Rect{{rect.min.x, rect.max.y - f}, rect.max};
    if (backdrop.kind == BackdropKind::Backdrop) {
      for (int i = 0; i < 12; ++i) {
        const float y0 = r.min.y + r.height() * static_cast<float>(i) / 12.0F;
        const float y1 = r.min.y + r.height() * static_cast<float>(i + 1) / 12.0F;
        const float along = (static_cast<float>(i) + 0.5F) / 12.0F;
        const float alpha = std::clamp(t * (top ? 1.0F - along : along), 0.0F, 1.0F);
        zarn_gui::Painter band = painter.with_clip_rect({{r.min.x, y0}, {r.max.x, y1}}).multiplied_opacity(alpha);
        band.add(metal::backdrop(ctx, {{r.min.x, y0}, {r.max.x, y1}}, backdrop.colour));
      }
      return;
    }
    const Color32 base = backdrop.kind == BackdropKind::Dark    ? kDarkFade
                         : backdrop.kind == BackdropKind::Solid ? backdrop.colour
                                                                : kMetalFade;
    const Color32 edge = scaled(base, t);
    painter.add(top ? metal::vgrad(r, edge, Color32::transparent()) : metal::vgrad(r, Color32::transparent(), edge));
    if (backdrop.kind != BackdropKind::Metal) return;
    const auto texture = metal::cached(ctx, metal::kGrimeKey, metal::grime_image);
    if (!texture) return;
    const auto white = [](float a) {
      const auto v = static_cast<uint8_t>(std::lround(std::min(a, 1.0F) * 255.0F));
      return Color32{v, v, v, v};
    };
    const Color32 outer = white(t);
    const Color32 inner = white(0.0F);
    const Color32 top_colour = top ? outer : inner;
    const Color32 bottom_colour = top ? inner : outer;
    zarn_gui::Mesh mesh;
    mesh.texture = *texture;
    const auto uv = [](Vec2 p) { return Vec2{p.x / 256.0F, p.y / 256.0F}; };
    const Vec2 corners[] = {r.min, {r.max.x, r.min.y}, {r.min.x, r.max.y}, r.max};
    mesh.vertices = {{corners[0], uv(corners[0]), top_colour}, {corners[1], uv(corners[1]), top_colour},
                     {corners[2], uv(corners[2]), bottom_colour}, {corners[3], uv(corners[3]), bottom_colour}};
    mesh.indices = {0, 1, 2, 1, 3, 2};
    painter.add(Shape{zarn_gui::MeshShape{std::make_shared<const zarn_gui::Mesh>(std::move(mesh))}});
  };
  fade(true, above);
  fade(false, below);
}

std::optional<float> whole(zarn_gui::Region& area, const zarn_gui::ScrollOutput& out, ScrollBackdrop backdrop,
                           const Measures& measures, Id pad_id) {
  Context& ctx = area.ctx();
  const Rect vp = out.inner_rect;
  const float h = vp.height();
  if (!backdrop.keeps_rows() || h < 1.0F || out.content_size.y <= std::ceil(h)) return std::nullopt;
  const float y0 = vp.min.y;
  const float y1 = vp.max.y;
  const float m = std::min(h * 0.5F, 120.0F);
  zarn_gui::PaintList& list = ctx.layer_painter(measures.layer).list();
  const size_t end = std::min(measures.end.value, list.shapes().size());
  std::vector<Rect> rects = measures.kept;
  for (size_t i = measures.first.value; i < end; ++i) {
    spans_of(list.shapes()[i].shape, list.shapes()[i].clip, rects, m);
  }
  std::vector<Blank> blanks = blanks_at(rects, vp, m);
  const float ppp = ctx.pixels_per_point();
  bool every = true;
  bool some = false;
  float deepest = y0;
  for (Blank& b : blanks) {
    if (b.cut) {
      b.cut = snapped(*b.cut, ppp);
      deepest = std::max(deepest, *b.cut);
      some = true;
    } else {
      every = false;
    }
  }
  const std::optional<float> result = every ? std::optional(deepest) : std::nullopt;

  if (some) {
    for (size_t i = measures.first.value; i < end; ++i) {
      const zarn_gui::ClippedShape& s = list.shapes()[i];
      const auto r = visual_rect(s.shape);
      float bottom = y1;
      if (r) {
        const float cx = r->center().x;
        for (const Blank& b : blanks) {
          if (b.left <= cx && cx <= b.right) {
            bottom = b.cut.value_or(y1);
            break;
          }
        }
      }
      Rect clip = s.clip;
      clip.max.y = std::min(clip.max.y, bottom);
      list.set_clip({i}, clip);
    }
    for (size_t i = 0; i < blanks.size(); ++i) {
      if (!blanks[i].cut) continue;
      const Rect r{{blanks[i].left, *blanks[i].cut}, {blanks[i].right, y1}};
      ctx.interact(measures.layer, r.intersect(area.clip_rect()), out.id.with("zarn_ui::scroll::blank").with(i),
                   zarn_gui::Sense::clicks(), area.enabled());
    }
  }

  // The end pad: the last screenful may start at a gap too.
  const std::vector<Span> rows = rows_of(rects);
  const float q = measures.top + std::max(measures.bottom - measures.top - h, 0.0F);
  if (y0 <= q && q <= y1) {
    const auto off = ease_off(rows, q, m);
    const float pad = off ? std::ceil(off->second) : 0.0F;
    if (ctx.memory().get<float>(pad_id).value_or(0.0F) != pad) {
      ctx.memory().insert(pad_id, pad);
      ctx.request_repaint();
    }
  }

  // Snapping at rest. The toolkit's velocity only reflects offset changes, which `last` already sees.
  const Id key = rest_id(out.id);
  const float o = out.state.offset.y;
  const auto rest = ctx.memory().get<Rest>(key);
  const auto idle = [&] { ctx.memory().insert(key, Rest{0, 0.0F, o}); };
  if (!rest || std::abs(rest->last - o) >= 0.01F) {
    idle();
    return result;
  }
  const bool pressed = ctx.pointer_down();
  std::optional<float> target;
  if (pressed) {
    idle();
    return result;
  }
  if (rest->easing == 1) {
    if (std::abs(rest->target - o) <= 0.25F) {
      idle();
      return result;
    }
    target = rest->target;
  } else {
    const float most = std::max(out.content_size.y - h, 0.0F);
    const auto off = ease_off(rows, y0, m);
    if (!off) {
      idle();
      return result;
    }
    const auto [up, down] = *off;
    const float room = measures.bottom > y1 + 0.5F ? kInf : y1 - measures.bottom;
    const float d = o + down;
    if (up <= room) {
      const float u = std::max(o - up, 0.0F);
      if (d > most + 0.5F) {
        target = u;
      } else {
        const float dn = std::min(d, most);
        target = std::abs(u - o) <= std::abs(dn - o) ? u : dn;
      }
    } else if (!(d > most + 0.5F)) {
      target = std::min(d, most);
    }
    if (target) target = snapped(*target, ppp);
    if (!target || std::abs(*target - o) <= 0.25F) {
      idle();
      return result;
    }
  }
  const float k = std::exp(std::min(ctx.frame_step(), 0.1F) / -0.05F);
  float next = *target + (o - *target) * k;
  if (std::abs(next - *target) < 0.5F) next = *target;
  zarn_gui::ScrollArea::store(ctx, out.id, {{out.state.offset.x, next}, {}});
  ctx.request_repaint();
  ctx.memory().insert(key, Rest{next != *target ? 1U : 0U, *target, next});
  return result;
}

void paint(zarn_gui::Region& area, const zarn_gui::ScrollOutput& out, ScrollBackdrop backdrop,
           zarn_gui::LayerId content_layer, std::optional<float> cut) {
  Context& ctx = area.ctx();
  if (!area.visible()) return;
  const Rect region = out.inner_rect;
  zarn_gui::Painter painter = ctx.layer_painter(content_layer).with_clip_rect(area.clip_rect());
  const bool v_needed = out.content_size.y > std::ceil(region.height());
  const bool h_needed = out.content_size.x > std::ceil(region.width());
  const auto* vbar = v_needed && out.vertical_bar ? &*out.vertical_bar : nullptr;
  const auto* hbar = h_needed && out.horizontal_bar ? &*out.horizontal_bar : nullptr;
  if (vbar != nullptr) {
    Rect faded = region;
    if (cut) faded.max.y = *cut;
    paint_fades(ctx, painter, faded, backdrop, out.state.offset.y,
                out.content_size.y - region.height() - out.state.offset.y);
  }
  const auto bar = [&](const zarn_gui::Response& r, bool vertical, uint64_t axis) {
    const float hover = ctx.animate_bool(out.id.with("zarn_ui::scroll::hot").with(axis), r.hovered || r.pointer_down, 0.12F);
    const Rect lane = vertical ? Rect{{r.rect.min.x, region.min.y}, {r.rect.max.x, region.max.y}}
                               : Rect{{region.min.x, r.rect.min.y}, {region.max.x, r.rect.max.y}};
    const float a = vertical ? lane.min.y : lane.min.x;
    const float b = vertical ? lane.max.y : lane.max.x;
    const auto [s, e] = vertical ? thumb(a, b, region.height(), out.content_size.y, out.state.offset.y)
                                 : thumb(a, b, region.width(), out.content_size.x, out.state.offset.x);
    paint_bar(painter, lane, vertical, r.pointer_down, s, e, hover);
  };
  if (hbar != nullptr) bar(*hbar, false, 0);
  if (vbar != nullptr) bar(*vbar, true, 1);
}

void keyboard_scroll(zarn_gui::Region& area, const zarn_gui::ScrollOutput& out) {
  Context& ctx = area.ctx();
  const Rect vp = out.inner_rect;
  const float max_x = std::max(out.content_size.x - vp.width(), 0.0F);
  const float max_y = std::max(out.content_size.y - vp.height(), 0.0F);
  if (max_x < 1.0F && max_y < 1.0F) return;
  const Id id = out.id.with("keyboard");
  const zarn_gui::Response target =
      ctx.interact(area.layer(), vp.intersect(area.clip_rect()), id, zarn_gui::Sense::focus_only(), area.enabled());
  ctx.add_access_node({id, zarn_gui::Role::Unknown,
                       std::string(i18n::t("Scroll content (arrow keys, Page Up/Down, Home/End)")),
                       {.disabled = !area.enabled(), .focused = target.has_focus}, vp});
  if (area.visible()) widgets::focus_ring(area, target, vp.expand(-2.0F));
  if (!ctx.window_focused() || ctx.focused() != id) return;

  using zarn_gui::Key;
  const float page = std::max(0.85F * vp.height(), 32.0F);
  struct Move {
    Key key;
    Vec2 by;
  };
  const Move moves[] = {{Key::PageUp, {0.0F, -page}}, {Key::PageDown, {0.0F, page}}, {Key::Home, {}},
                        {Key::End, {}},                {Key::ArrowUp, {0.0F, -32.0F}}, {Key::ArrowDown, {0.0F, 32.0F}},
                        {Key::ArrowLeft, {-32.0F, 0.0F}}, {Key::ArrowRight, {32.0F, 0.0F}}};
  const auto each_counting = [&](Key key, auto&& fn) {
    int n = 0;
    for (const bool shift : {false, true}) {
      for (const bool alt : {false, true}) n += fn(key, zarn_gui::Modifiers{.shift = shift, .alt = alt});
    }
    return n;
  };
  Vec2 offset = out.state.offset;
  bool moved = false;
  for (const Move& move : moves) {
    if (each_counting(move.key, [&](Key k, zarn_gui::Modifiers m) { return ctx.count_pressed(k, m); }) == 0) continue;
    (void)each_counting(move.key, [&](Key k, zarn_gui::Modifiers m) { return ctx.consume_key(k, m); });
    if (move.key == Key::Home) {
      offset = {};
    } else if (move.key == Key::End) {
      offset = {max_x, max_y};
    } else {
      offset = offset + move.by;
    }
    moved = true;
    break;
  }
  if (!moved) return;
  offset = {std::clamp(offset.x, 0.0F, max_x), std::clamp(offset.y, 0.0F, max_y)};
  zarn_gui::ScrollArea::store(ctx, out.id, {offset, {}});
  ctx.memory().remove(rest_id(out.id));
  ctx.request_repaint();
}

void reveal_focused_child(zarn_gui::Region& content) {
  Context& ctx = content.ctx();
  const auto focused = ctx.focused();
  if (!focused) return;
  const auto response = ctx.read_response(*focused);
  if (!response || !(response->layer == content.layer())) return;
  if (!content.used_rect().contains(response->rect.center()) || !response->gained_focus) return;
  ctx.scroll_to_rect(response->rect.expand(7.0F));
}

namespace detail {

zarn_gui::ScrollOutput show_area(zarn_gui::Region& area, zarn_gui::ScrollArea builder, ScrollBackdrop backdrop,
                                 const std::function<void(zarn_gui::Region&)>& content) {
  Context& ctx = area.ctx();
  Building building(area, ctx);
  const Id automatic = area.next_auto_id();
  const Id pad_id = automatic.with("zarn_ui::scroll::pad");
  const Id lane_id = automatic.with("zarn_ui::scroll::lane");
  const float pad = ctx.memory().get<float>(pad_id).value_or(0.0F);
  Lane lane = entered_lane(ctx.memory().get<Lane>(lane_id).value_or(Lane{}), area.available_rect().width());
  const bool pinned_on_entry = lane.pinned == 1;
  if (pinned_on_entry) builder.bars = zarn_gui::BarVisibility::AlwaysVisible;

  // The toolkit sizes an area it has not seen yet from nothing, so its bar comes and goes once then:
  // that frame is no swing of the width.
  const bool seen = zarn_gui::ScrollArea::load(ctx, builder.id_in(area)).has_value();
  Measures measures;
  float content_width = 0.0F;
  zarn_gui::ScrollOutput out = builder.show(area, [&](zarn_gui::Region& inner) {
    inner.set_style(building.saved());
    content_width = inner.available_rect().width();
    measures.layer = inner.layer();
    if (auto stack = ctx.memory().take<KeptStack>(kept_id())) {
      if (!stack->empty()) stack->back().layer = inner.layer();
      ctx.memory().insert(kept_id(), std::move(*stack));
    }
    // An empty shape brings the toolkit's own geometry into the list, so the indices are exact.
    measures.first = {inner.painter().add(Shape{}).value + 1};
    if (content) content(inner);
    reveal_focused_child(inner);
    measures.end = {inner.painter().add(Shape{}).value};
    measures.top = inner.max_rect().min.y;
    measures.bottom = inner.used_rect().max.y;
    if (pad > 0.0F) {
      const float p = std::round(pad * 32.0F) / 32.0F;
      const Vec2 at = inner.cursor();
      inner.advance_cursor_after_rect({at, at + Vec2{0.0F, p}});
    }
  });
  building.restore();
  ctx.memory().insert(lane_id, seen ? next_lane(lane, pinned_on_entry, out.id, content_width, out.content_size.y) : lane);
  measures.kept = building.pop();
  const std::optional<float> cut = whole(area, out, backdrop, measures, pad_id);
  paint(area, out, backdrop, measures.layer, cut);
  keyboard_scroll(area, out);
  return out;
}

}  // namespace detail

zarn_gui::Response text_well(zarn_gui::Region& area, const zarn_gui::ScrollArea& builder, WellMargins margins,
                             const std::function<void(zarn_gui::Region&)>& content) {
  const zarn_gui::ShapeIdx slot = area.painter().add_placeholder();
  const Rect available = area.available_rect();
  zarn_gui::Region frame = area.child({available.min + Vec2{6.0F, 6.0F}, available.max - Vec2{0.0F, 6.0F}},
                                      zarn_gui::Layout::top_down());
  const float w0 = frame.available_rect().width();
  (void)detail::show_area(frame, builder, ScrollBackdrop::dark(), [&](zarn_gui::Region& inner) {
    const float w1 = inner.available_rect().width();
    const float right = std::clamp(std::round(std::max(w1 - w0 + static_cast<float>(margins.right) + 6.0F, 0.0F)),
                                   -128.0F, 127.0F);
    inner.frame(zarn_gui::Frame{.inner_margin = {static_cast<float>(margins.left), right,
                                                 static_cast<float>(margins.top), static_cast<float>(margins.bottom)}},
                [&](zarn_gui::Region& text) {
                  if (content) content(text);
                });
  });
  const Rect used = frame.used_rect();
  const Rect outer{used.min - Vec2{6.0F, 6.0F}, used.max + Vec2{0.0F, 6.0F}};
  area.advance_cursor_after_rect(outer);
  area.painter().set(slot, metal::well(outer, kWellFill));
  return area.interact(outer, area.id().with("zarn_ui::scroll::text_well").with(slot.value), zarn_gui::Sense::hover());
}

}  // namespace zarn_ui::scroll
