#include "zarn_ui/metal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "zarn_gui/accessibility.hpp"
#include "zarn_ui/grime.hpp"
#include "zarn_ui/theme.hpp"
#include "zarn_ui/widgets.hpp"

namespace zarn_ui::metal {
namespace {

using zarn_gui::CircleShape;
using zarn_gui::CornerRadius;
using zarn_gui::RectShape;
using zarn_gui::SegmentShape;
using zarn_gui::Stroke;
using zarn_gui::StrokeKind;
using zarn_gui::Vec2;

constexpr Color32 kPrimaryReference{216, 180, 86, 255};
constexpr Color32 kRivetHead{98, 96, 88, 255};

uint8_t byte_of(float value) { return static_cast<uint8_t>(std::min(std::trunc(value + 0.5F), 255.0F)); }

Color32 scaled(Color32 c, float k) {
  return {byte_of(c.r * k), byte_of(c.g * k), byte_of(c.b * k), byte_of(c.a * k)};
}

Color32 blend(Color32 a, Color32 b, float t) {
  const auto mix = [t](uint8_t x, uint8_t y) { return byte_of(x + (static_cast<float>(y) - x) * t); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

Color32 white_at(uint8_t a) { return {a, a, a, a}; }
Color32 black_at(uint8_t a) { return {0, 0, 0, a}; }

Shape line(Vec2 a, Vec2 b, Color32 colour) { return Shape{SegmentShape{a, b, Stroke{1.0F, colour}}}; }

Shape rect_fill(Rect rect, float radius, Color32 fill) {
  return Shape{RectShape{.rect = rect, .radius = CornerRadius::same(radius), .fill = fill,
                         .stroke_kind = StrokeKind::Outside}};
}

Shape rect_stroke(Rect rect, float radius, Stroke stroke, StrokeKind kind) {
  return Shape{RectShape{.rect = rect, .radius = CornerRadius::same(radius), .fill = Color32::transparent(),
                         .stroke = stroke, .stroke_kind = kind}};
}

Shape circle(Vec2 c, float r, Color32 fill, Stroke stroke = {}) { return Shape{CircleShape{c, r, fill, stroke}}; }

Shape group(std::vector<Shape> shapes) { return Shape{zarn_gui::GroupShape{std::move(shapes)}}; }

Shape rivet(Vec2 c, float r) {
  return group({circle(c + Vec2{0.5F, 0.8F}, r, black_at(140)),
                circle(c, r, kRivetHead, Stroke{0.8F, kEdgeDark}),
                circle(c - Vec2{0.3F * r, 0.3F * r}, 0.4F * r, white_at(120))});
}

Shape mesh(zarn_gui::Mesh m) { return Shape{zarn_gui::MeshShape{std::make_shared<const zarn_gui::Mesh>(std::move(m))}}; }

std::pair<Color32, Color32> slab_colours(Slab style) {
  switch (style) {
    case Slab::Plain:
      return {{102, 103, 98, 255}, {58, 59, 55, 255}};
    case Slab::Primary: {
      const Color32 accent = theme::pal().accent;
      return {theme::retinted({230, 196, 110, 255}, kPrimaryReference, accent),
              theme::retinted({150, 114, 45, 255}, kPrimaryReference, accent)};
    }
    case Slab::Danger:
      return {{142, 62, 47, 255}, {82, 32, 25, 255}};
    case Slab::Sunken:
      break;
  }
  return {{33, 32, 27, 255}, {22, 21, 18, 255}};
}

}  // namespace

Color32 lightened(Color32 c, float t) {
  const auto up = [t](uint8_t x) { return byte_of(t * 255.0F + static_cast<float>(x) * (1.0F - t)); };
  return {up(c.r), up(c.g), up(c.b), up(c.a)};
}

Shape vgrad(Rect r, Color32 top, Color32 bottom) {
  zarn_gui::Mesh m;
  m.vertices = {{r.min, {}, top}, {{r.max.x, r.min.y}, {}, top}, {{r.min.x, r.max.y}, {}, bottom}, {r.max, {}, bottom}};
  m.indices = {0, 1, 2, 1, 3, 2};
  return mesh(std::move(m));
}

Shape hgrad(Rect r, Color32 left, Color32 right) {
  zarn_gui::Mesh m;
  m.vertices = {{r.min, {}, left}, {{r.max.x, r.min.y}, {}, right}, {{r.min.x, r.max.y}, {}, left}, {r.max, {}, right}};
  m.indices = {0, 1, 2, 1, 3, 2};
  return mesh(std::move(m));
}

Color32 slab_text_colour(Slab style, float hover) {
  const theme::Palette p = theme::pal();
  switch (style) {
    case Slab::Plain:
      return blend(p.button_text, {255, 250, 214, 255}, hover);
    case Slab::Primary: {
      const auto [top, bottom] = slab_colours(Slab::Primary);
      return theme::legible(p.accent_shade, blend(top, bottom, 0.5F), 4.5F);
    }
    case Slab::Danger:
      return {250, 226, 212, 255};
    case Slab::Sunken:
      break;
  }
  return blend(p.text, p.accent_bright, hover);
}

Shape slab(zarn_gui::Context& ctx, Rect r, Slab style, bool active, float hover) {
  const float t = active ? 0.2F : 0.12F * hover;
  auto [top, bottom] = slab_colours(style);
  top = lightened(top, t);
  bottom = lightened(bottom, t);
  const Rect inner = r.expand(-0.5F);
  std::vector<Shape> shapes = {rect_fill(r.expand(1.0F), 2.0F, kEdgeDark), vgrad(inner, top, bottom)};
  if (style == Slab::Sunken) {
    shapes.push_back(vgrad({inner.min, {inner.max.x, inner.min.y + std::min(inner.height(), 6.0F)}}, black_at(110),
                           Color32::transparent()));
    const Color32 rim = blend({58, 56, 51, 255}, theme::pal().accent_dim, hover);
    shapes.push_back(rect_stroke(inner, 2.0F, Stroke{1.0F, rim}, StrokeKind::Inside));
    shapes.push_back(line({inner.min.x + 2.0F, inner.max.y - 1.0F}, {inner.max.x - 2.0F, inner.max.y - 1.0F}, white_at(16)));
    return group(std::move(shapes));
  }
  shapes.push_back(grime_over(ctx, inner, style == Slab::Primary ? 0.5F : 0.9F));
  const Color32 light = white_at(style == Slab::Primary ? 120 : 72);
  const Color32 dark = black_at(120);
  const Color32 a = active ? dark : light;
  const Color32 b = active ? light : dark;
  shapes.push_back(line({r.min.x + 1.0F, r.min.y + 1.5F}, {r.max.x - 1.0F, r.min.y + 1.5F}, a));
  shapes.push_back(line({r.min.x + 1.5F, r.min.y + 1.0F}, {r.min.x + 1.5F, r.max.y - 1.0F}, scaled(a, 0.7F)));
  shapes.push_back(line({r.min.x + 1.0F, r.max.y - 1.5F}, {r.max.x - 1.0F, r.max.y - 1.5F}, b));
  shapes.push_back(line({r.max.x - 1.5F, r.min.y + 1.0F}, {r.max.x - 1.5F, r.max.y - 1.0F}, scaled(b, 0.8F)));
  return group(std::move(shapes));
}

void slab_text(zarn_gui::Painter& painter, const std::shared_ptr<const zarn_gui::Galley>& galley, bool halo_flag,
               Color32 colour, bool pressed, Vec2 center) {
  if (!galley) return;
  Vec2 at = center - galley->size() * 0.5F;
  if (pressed) at.y += 1.0F;
  at = {std::round(at.x), std::round(at.y)};
  if (halo_flag) {
    for (const Vec2 offset : {Vec2{-1, 0}, Vec2{1, 0}, Vec2{0, -1}, Vec2{0, 1}, Vec2{1, 1}}) {
      painter.galley(at + offset, galley, black_at(190));
    }
  } else {
    painter.galley(at + Vec2{0, 1}, galley, white_at(80));
  }
  painter.galley(at, galley, colour);
}

Shape arrow_slab(Rect r, uint8_t direction, bool selected, float hover) {
  const float m = (r.min.y + r.max.y) * 0.5F;
  const float k = (r.max.y - r.min.y) * 0.5F;
  std::vector<Vec2> points;
  if ((direction & 1U) != 0) {
    points = {{r.min.x, m}, {r.min.x + k, r.min.y}, {r.max.x, r.min.y}, r.max, {r.min.x + k, r.max.y}};
  } else {
    points = {r.min, {r.max.x - k, r.min.y}, {r.max.x, m}, {r.max.x - k, r.max.y}, {r.min.x, r.max.y}};
  }
  const float t = selected ? 0.2F : 0.12F * hover;
  const Color32 top = lightened({106, 107, 102, 255}, t);
  const Color32 bottom = lightened({56, 57, 53, 255}, t);
  std::vector<Shape> shapes;
  shapes.push_back(Shape{zarn_gui::PathShape{points, true, kEdgeDark, Stroke{2.0F, kEdgeDark}}});
  zarn_gui::Mesh fan;
  const auto shade = [&](Vec2 p) {
    const float f = r.height() > 0.0F ? std::clamp((p.y - r.min.y) / r.height(), 0.0F, 1.0F) : 0.0F;
    return blend(top, bottom, f);
  };
  const Vec2 middle{(r.min.x + r.max.x) * 0.5F, m};
  fan.vertices.push_back({middle, {}, shade(middle)});
  for (const Vec2 p : points) fan.vertices.push_back({p, {}, shade(p)});
  fan.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1};
  shapes.push_back(mesh(std::move(fan)));
  const Color32 highlight = white_at(selected ? 24 : 84);
  for (size_t i = 0; i < points.size(); ++i) {
    const Vec2 a = points[i];
    const Vec2 b = points[(i + 1) % points.size()];
    if (a.y <= m + 0.1F && b.y <= m + 0.1F) shapes.push_back(line(a + Vec2{0, 1}, b + Vec2{0, 1}, highlight));
  }
  return group(std::move(shapes));
}

Shape plate(zarn_gui::Context& ctx, Rect r, Color32 colour) {
  return group({rect_fill(r, 2.0F, colour), grime_over(ctx, r, 1.0F),
                line({r.min.x, r.min.y + 0.5F}, {r.max.x, r.min.y + 0.5F}, white_at(10))});
}

Shape riveted_plate(zarn_gui::Context& ctx, Rect r, Color32 colour, float hover) {
  const auto level = static_cast<uint8_t>(std::clamp(std::trunc(30.0F * hover + 22.0F), 0.0F, 255.0F));
  const Color32 light = white_at(level);
  return group({rect_fill(r.expand(1.0F), 3.0F, kEdgeDark), plate(ctx, r, lightened(colour, 0.05F * hover)),
                line({r.min.x + 0.5F, r.min.y + 1.0F}, {r.max.x - 0.5F, r.min.y + 1.0F}, light),
                line({r.min.x + 1.0F, r.min.y + 0.5F}, {r.min.x + 1.0F, r.max.y - 0.5F}, scaled(light, 0.7F)),
                line({r.min.x + 0.5F, r.max.y - 1.0F}, {r.max.x - 0.5F, r.max.y - 1.0F}, black_at(110)),
                line({r.max.x - 1.0F, r.min.y + 0.5F}, {r.max.x - 1.0F, r.max.y - 0.5F}, black_at(88)),
                rivet({r.min.x + 7.0F, r.min.y + 7.0F}, 2.4F), rivet({r.max.x - 7.0F, r.min.y + 7.0F}, 2.4F),
                rivet({r.min.x + 7.0F, r.max.y - 7.0F}, 2.4F), rivet({r.max.x - 7.0F, r.max.y - 7.0F}, 2.4F)});
}

Shape well(Rect r, Color32 fill) {
  return group({rect_fill(r, 2.0F, fill),
                vgrad({r.min, {r.max.x, r.min.y + std::min(r.height(), 8.0F)}}, black_at(130), Color32::transparent()),
                hgrad({r.min, {r.min.x + std::min(r.width(), 6.0F), r.max.y}}, black_at(100), Color32::transparent()),
                rect_stroke(r, 2.0F, Stroke{1.0F, kEdgeDark}, StrokeKind::Inside),
                line({r.min.x + 2.0F, r.max.y + 0.5F}, {r.max.x - 1.0F, r.max.y + 0.5F}, white_at(20)),
                line({r.max.x + 0.5F, r.min.y + 2.0F}, {r.max.x + 0.5F, r.max.y}, white_at(12))});
}

Shape bezel(Rect picture, bool rivets, float width) {
  const float c = width * 0.5F;
  const Rect o = picture.expand(c + 1.0F);
  std::vector<Shape> shapes = {
      rect_stroke(o, 2.0F, Stroke{width + 2.0F, kEdgeDark}, StrokeKind::Middle),
      rect_stroke(o, 2.0F, Stroke{width, {92, 90, 84, 255}}, StrokeKind::Middle),
      line({o.min.x, o.min.y - c + 0.5F}, {o.max.x, o.min.y - c + 0.5F}, white_at(80)),
      line({o.min.x - c + 0.5F, o.min.y}, {o.min.x - c + 0.5F, o.max.y}, white_at(50)),
      line({o.min.x, o.max.y + c - 0.5F}, {o.max.x, o.max.y + c - 0.5F}, black_at(120)),
      rect_stroke(picture.expand(0.5F), 0.0F, Stroke{1.0F, black_at(200)}, StrokeKind::Middle)};
  if (rivets) {
    const float r = std::max(0.45F * width, 1.8F);
    for (const Vec2 corner : {o.min, Vec2{o.max.x, o.min.y}, Vec2{o.min.x, o.max.y}, o.max}) {
      shapes.push_back(rivet(corner, r));
    }
  }
  return group(std::move(shapes));
}

Shape faded_lamp(Color32 colour, Vec2 p, float r, float lit, float fade) {
  const float g = std::clamp(fade, 0.0F, 1.0F);
  std::vector<Shape> shapes = {circle(p, r + 1.5F, scaled(kEdgeDark, g))};
  if (lit > 0.0F) {
    shapes.push_back(circle(p, 3.0F * r, scaled(colour, 0.07F * lit * g)));
    shapes.push_back(circle(p, 2.2F * r, scaled(colour, 0.14F * lit * g)));
    shapes.push_back(circle(p, 1.6F * r, scaled(colour, 0.26F * lit * g)));
  }
  const Color32 body = scaled(blend({20, 26, 18, 255}, colour, 0.15F + 0.85F * lit), g);
  const auto rim_alpha = static_cast<uint8_t>(std::min(std::trunc(160.0F * g), 255.0F));
  shapes.push_back(circle(p, r, body, Stroke{1.0F, black_at(rim_alpha)}));
  const float glint = std::clamp(std::trunc((130.0F * lit + 50.0F) * g), 0.0F, 255.0F);
  shapes.push_back(circle(p + Vec2{-0.3F * r, -0.35F * r}, 0.38F * r, white_at(static_cast<uint8_t>(glint))));
  return group(std::move(shapes));
}

void halo(zarn_gui::Painter& painter, Rect rect, float spread, float strength) {
  constexpr int kRings = 6;
  const float sigma = spread / 2.5F;
  std::array<float, kRings> weights{};
  float total = 0.0F;
  for (int i = 1; i <= kRings; ++i) {
    const float d = spread * static_cast<float>(i) / kRings;
    weights[i - 1] = sigma > 0.0F ? d * std::exp(-d * d / (2.0F * sigma * sigma)) : 0.0F;
    total += weights[i - 1];
  }
  std::vector<Shape> shapes;
  if (total > 0.0F) {
    for (int k = 0; k < kRings; ++k) {
      const float d = spread * static_cast<float>(k + 1) / kRings;
      const int n = 4 * (k + 1) + 6;
      const float alpha = std::round(1.2F * strength * weights[k] / total / static_cast<float>(n) * 255.0F);
      const auto a = static_cast<uint8_t>(std::clamp(alpha, 1.0F, 255.0F));
      for (int j = 0; j < n; ++j) {
        const float angle = (0.5F * static_cast<float>(k) + static_cast<float>(j)) * 2.0F * std::numbers::pi_v<float> /
                            static_cast<float>(n);
        shapes.push_back(rect_fill(rect.expand(1.0F).translate({d * std::cos(angle), d * std::sin(angle)}), 1.0F,
                                   black_at(a)));
      }
    }
  }
  painter.add(group(std::move(shapes)));
}

Color32 darkened_tint(Color32 c) {
  const auto dark = [](uint8_t x) { return byte_of(0.55F * static_cast<float>(x)); };
  return {dark(c.r), dark(c.g), dark(c.b), byte_of(0.55F * static_cast<float>(c.a) + 114.75F)};
}

Shape joint_plated(Color32 top, Color32 bottom, float x, float y, float size) {
  const float half = size / 2.0F;
  const Rect box{{x - half, y - half}, {x + half, y + half}};
  const float r = 0.26F * size;
  return group({rect_fill(box.expand(1.0F), 2.0F, kEdgeDark), vgrad(box, top, bottom),
                line({box.min.x, box.min.y + 0.5F}, {box.max.x, box.min.y + 0.5F}, white_at(110)),
                line({box.min.x + 0.5F, box.min.y}, {box.min.x + 0.5F, box.max.y}, white_at(77)),
                line({box.min.x, box.max.y - 0.5F}, {box.max.x, box.max.y - 0.5F}, black_at(120)),
                line({box.max.x - 0.5F, box.min.y}, {box.max.x - 0.5F, box.max.y}, black_at(96)),
                group({circle({x + 0.6F, y + 0.9F}, r, black_at(150)),
                       circle({x, y}, r, kPipeRim, Stroke{1.0F, kEdgeDark}),
                       circle({x - 0.28F * r, y - 0.3F * r}, 0.45F * r, {171, 170, 163, 204}),
                       line({x - 0.62F * r, y + 0.24F * r}, {x + 0.62F * r, y - 0.24F * r}, kPipeDark)})});
}

Shape pipe(float ax, float ay, float bx, float by, float thickness) {
  const float h = thickness / 2.0F;
  const bool horizontal = std::abs(by - ay) < std::abs(bx - ax);
  const Rect box = horizontal ? Rect{{std::min(ax, bx), ay - h}, {std::max(ax, bx), ay + h}}
                              : Rect{{ax - h, std::min(ay, by)}, {ax + h, std::max(ay, by)}};
  std::vector<Shape> shapes{rect_fill(box.expand(0.8F), 1.0F, kEdgeDark)};
  if (horizontal) {
    const float split = box.min.y + 0.35F * box.height();
    shapes.push_back(vgrad({box.min, {box.max.x, split}}, kPipeRim, kPipeBright));
    shapes.push_back(vgrad({{box.min.x, split}, box.max}, kPipeBright, kPipeDark));
  } else {
    const float split = box.min.x + 0.35F * box.width();
    shapes.push_back(hgrad({box.min, {split, box.max.y}}, kPipeRim, kPipeBright));
    shapes.push_back(hgrad({{split, box.min.y}, box.max}, kPipeBright, kPipeDark));
  }
  return group(std::move(shapes));
}

Shape collar(bool across_horizontal, float cx, float cy, float thickness) {
  const float k = (thickness + 3.0F) / 2.0F;
  if (across_horizontal) {
    const Rect band{{cx - 2.5F, cy - k}, {cx + 2.5F, cy + k}};
    return group({rect_fill(band.expand(0.8F), 1.0F, kEdgeDark), vgrad(band, kPipeBright, kPipeDark),
                  line({cx - 1.5F, cy - k}, {cx - 1.5F, cy + k}, white_at(90))});
  }
  const Rect band{{cx - k, cy - 2.5F}, {cx + k, cy + 2.5F}};
  return group({rect_fill(band.expand(0.8F), 1.0F, kEdgeDark), hgrad(band, kPipeBright, kPipeDark),
                line({cx - k, cy - 1.5F}, {cx + k, cy - 1.5F}, white_at(90))});
}

Shape pipe_frame(Rect rect, float thickness) {
  const float w = std::max(thickness, 2.0F);
  const float f = std::max(1.1F * w, 3.0F);
  const float g = w / 2.0F + f;
  const float l = rect.min.x + g;
  const float t = rect.min.y + g;
  const float rt = rect.max.x - g;
  const float b = rect.max.y - g;
  std::vector<Shape> shapes{pipe(l, t - f, l, b + f, w), pipe(rt, t - f, rt, b + f, w),
                            pipe(l - f, t, rt + f, t, w), pipe(l - f, b, rt + f, b, w)};
  const auto collars = [](float run) { return static_cast<int>(std::clamp(std::floor(run / 300.0F), 0.0F, 6.0F)); };
  const int n = collars(rt - l);
  for (int i = 1; i <= n; ++i) {
    const float cx = l + (rt - l) * static_cast<float>(i) / static_cast<float>(n + 1);
    shapes.push_back(collar(true, cx, t, w));
    shapes.push_back(collar(true, cx, b, w));
  }
  const int m = collars(b - t);
  for (int i = 1; i <= m; ++i) {
    const float cy = t + (b - t) * static_cast<float>(i) / static_cast<float>(m + 1);
    shapes.push_back(collar(false, l, cy, w));
    shapes.push_back(collar(false, rt, cy, w));
  }
  for (const Vec2 corner : {Vec2{l, t}, Vec2{rt, t}, Vec2{l, b}, Vec2{rt, b}}) {
    shapes.push_back(joint_plated(kJointLight, kJointDark, corner.x, corner.y, w + 6.0F));
  }
  return group(std::move(shapes));
}

Shape pipe_rule(std::optional<Color32> tint, float x0, float x1, float y, float thickness) {
  const Color32 light = tint ? lightened(*tint, 0.25F) : kJointLight;
  const Color32 dark = tint ? darkened_tint(*tint) : kJointDark;
  return group({pipe(x0, y, x1, y, thickness), joint_plated(light, dark, x0 + 2.0F, y, thickness + 5.0F),
                joint_plated(light, dark, x1 - 2.0F, y, thickness + 5.0F)});
}

namespace {

using Galley = std::shared_ptr<const zarn_gui::Galley>;

bool has_text(const Galley& text) { return text && text->glyph_count() > 0; }

void copies(zarn_gui::Painter& painter, const Galley& text, float x, float y, Vec2 shadow, uint8_t shadow_alpha,
            std::initializer_list<Vec2> outline, uint8_t outline_alpha) {
  painter.galley({x + shadow.x, y + shadow.y}, text, black_at(shadow_alpha));
  for (const Vec2 d : outline) painter.galley({x + d.x, y + d.y}, text, black_at(outline_alpha));
}

bool letter_or_digit(char32_t c) {
  if (c < 128) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const auto cp = static_cast<UChar32>(c);
  if (c >= 170 && u_isUAlphabetic(cp) != 0) return true;
  const auto type = u_charType(cp);
  return c >= 178 && (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER);
}

}  // namespace

void outlined(zarn_gui::Painter& painter, const Galley& text, Color32 colour, float x, float y) {
  if (!has_text(text)) return;
  copies(painter, text, x, y, {0.5F, 1.5F}, 120, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}, 150);
  painter.galley({x, y}, text, colour);
}

void embossed(zarn_gui::Painter& painter, const Galley& text, Color32 colour, float x, float y) {
  if (!has_text(text)) return;
  copies(painter, text, x, y, {2.0F, 2.5F}, 140, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {1, 1}, {-1, 1}}, 215);
  painter.galley({x, y}, text, colour);
}

Color32 chrome_slice_colour(int k) {
  const float h = (static_cast<float>(k) - 0.5F) / 24.0F;
  float j = 0.0F;
  if (h < 0.45F) {
    j = 252.0F - 40.0F * h / 0.45F;
  } else if (h < 0.5F) {
    j = 255.0F;
  } else {
    j = 100.0F + 80.0F * std::clamp(2.0F * (h - 0.5F), 0.0F, 1.0F);
  }
  const auto v = static_cast<uint8_t>(std::min(std::trunc(j), 255.0F));
  return {v, v, static_cast<uint8_t>(std::max(v - 4, 0)), 255};
}

std::pair<float, float> cap_band(const zarn_gui::Galley& text) {
  for (const auto& row : text.rows) {
    for (const auto& glyph : row.glyphs) {
      if (letter_or_digit(glyph.chr) && glyph.atlas.is_positive()) return {glyph.ink.min.y, glyph.ink.max.y};
    }
  }
  const float h = text.rect.height();
  return {0.1F * h, 0.7F * h};
}

void chrome(zarn_gui::Painter& painter, const Galley& text, float x, float y) {
  if (!has_text(text)) return;
  copies(painter, text, x, y, {2.0F, 3.5F}, 170,
         {{-1.5F, 0}, {1.5F, 0}, {0, -1.5F}, {0, 1.5F}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}}, 225);
  const auto [top, bottom] = cap_band(*text);
  const float band = bottom - top;
  const Vec2 size = text->size();
  for (int k = 1; k <= 24; ++k) {
    const float y0 = k == 1 ? y - 4.0F : y + top + band * static_cast<float>(k - 1) / 24.0F;
    const float y1 = k == 24 ? y + size.y + 4.0F : y + top + band * static_cast<float>(k) / 24.0F;
    zarn_gui::Painter slice = painter.with_clip_rect({{x - 4.0F, y0}, {x + size.x + 4.0F, y1}});
    if (!slice.clip_rect().is_positive()) continue;
    slice.galley({x, y}, text, chrome_slice_colour(k));
  }
}

zarn_gui::Response embossed_label(zarn_gui::Region& region, std::string_view text, Color32 colour) {
  return embossed_label(region, widgets::RichText{.text = std::string(text)}, colour);
}

zarn_gui::Response embossed_label(zarn_gui::Region& region, const widgets::RichText& text, Color32 colour) {
  const Galley laid = widgets::galley(region, text);
  const Vec2 size = laid->size() + Vec2{2.0F, 2.0F};
  const zarn_gui::Response response = region.allocate(size, zarn_gui::Sense::hover());
  const Rect placed = response.rect;
  region.ctx().add_access_node(zarn_gui::AccessNode{.id = response.id, .role = zarn_gui::Role::Label,
                                                    .label = text.text, .bounds = placed});
  embossed(region.painter(), laid, colour, placed.min.x + 1.0F, placed.min.y);
  return response;
}

}  // namespace zarn_ui::metal
