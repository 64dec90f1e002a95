#include "zarn_ui/progress.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "zarn_ui/metal.hpp"
#include "zarn_ui/motion.hpp"

namespace zarn_ui::progress {
namespace {

using zarn_gui::Color32;
using zarn_gui::Rect;
using zarn_gui::Vec2;

constexpr Color32 kGold{242, 210, 124, 255};
constexpr Color32 kAmber{142, 113, 48, 255};
constexpr Color32 kGreen{132, 226, 104, 255};

uint8_t byte(float v) { return static_cast<uint8_t>(std::clamp(std::round(v), 0.0F, 255.0F)); }
Color32 times(float k, Color32 c) { return {byte(k * c.r), byte(k * c.g), byte(k * c.b), byte(k * c.a)}; }
uint8_t trunc_alpha(float v) { return static_cast<uint8_t>(std::clamp(std::floor(v), 0.0F, 255.0F)); }
float frac(double v) { return static_cast<float>(v - std::floor(v)); }

bool finite(Rect r) {
  return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

bool flag(zarn_gui::Context& ctx, std::string_view key) {
  return ctx.memory().get<bool>(zarn_gui::Id::of(key)).value_or(false);
}

void line(zarn_gui::Painter& p, Vec2 a, Vec2 b, float w, Color32 c) { p.line_segment(a, b, {w, c}); }

}  // namespace

float h16(uint32_t x) {
  uint32_t y = x ^ 0x85EBCA6BU;
  y ^= y >> 15;
  y *= 0x2C1B3C6DU;
  y ^= y >> 12;
  return static_cast<float>(y & 0xFFFFU) / 65535.0F;
}

Rail Rail::of(Rect working) {
  return {working, std::clamp(1.9F * working.height(), 9.0F, 28.0F), working.height() >= 7.0F};
}

void Rail::busy(zarn_gui::Painter& p, bool moving, double phase) const {
  const float h = rect.height();
  const float w = rect.width();
  const float period = std::max(2.0F * h, 6.0F);
  float shift = 0.0F;
  if (moving) shift = static_cast<float>(std::fmod(10.0 * phase, period));
  if (shift < 0.0F) shift += period;
  for (float x = rect.min.x - 2.0F * period + shift; x < rect.max.x + period; x += period) {
    p.add(zarn_gui::Shape{zarn_gui::PathShape{
        {{x, rect.max.y}, {x + period / 2.0F, rect.max.y}, {x + period / 2.0F + h, rect.min.y}, {x + h, rect.min.y}},
        true, {60, 47, 20, 107}, {}}});
  }
  truss(p, rect.min.x, rect.max.x, 0.1F);
  const float r = moving ? static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * phase / 3.6)) : 0.5F;
  const float seg = std::min(2.0F * cell, 0.4F * w);
  const float head = rect.min.x + seg + r * std::max(w - 2.0F * seg, 0.0F);
  plating(p, std::max(head - seg, rect.min.x), head, 0.85F);
  front(p, head, 0.9F);
  if (moving) {
    beam(p, head, phase);
    sparks(p, head, phase);
  }
}

void Rail::build(zarn_gui::Painter& p, bool animated, bool moving, float f, double phase) const {
  const float left = rect.min.x;
  const float top = rect.min.y;
  const float bottom = rect.max.y;
  const float h = rect.height();
  const float head = left + f * rect.width();
  truss(p, head, rect.max.x, 0.12F);
  if (f >= 1.0F) {
    plating(p, left, head, 1.0F);
    return;
  }
  if (tall) {
    const float whole = left + cell * std::floor((head - left) / cell);
    plating(p, left, whole, 1.0F);
    if (head > whole) {
      const float part = std::clamp((head - whole) / cell, 0.0F, 1.0F);
      const float fill_top = bottom - (0.7F * part + 0.3F) * h;
      p.add(metal::vgrad({{whole, fill_top}, {head, bottom}}, {218, 189, 112, 230}, kAmber));
      line(p, {whole, fill_top}, {whole, bottom}, 1.5F, {0, 0, 0, 130});
      p.rect_filled({{whole, top}, {head, fill_top}}, {}, {16, 27, 12, 31});
      line(p, {whole, fill_top}, {head, fill_top}, 1.0F, {106, 181, 83, 204});
    }
  } else {
    plating(p, left, head, 1.0F);
  }
  if (animated && !moving) {
    front(p, head, 0.85F);
  } else if (animated) {
    front(p, head, 0.85F + 0.15F * static_cast<float>(std::sin(std::numbers::pi * phase)));
    beam(p, head, phase);
    if (f > 0.0F) sparks(p, head, phase);
  } else if (f > 0.0F) {
    line(p, {head, top}, {head, bottom}, 1.0F, {59, 102, 47, 115});
  }
}

void Rail::plating(zarn_gui::Painter& p, float x0, float x1, float a) const {
  if (x1 <= x0) return;
  const float top = rect.min.y;
  const float bottom = rect.max.y;
  p.add(metal::vgrad({{x0, top}, {x1, bottom}}, times(0.9F * a, kGold), times(a, kAmber)));
  line(p, {x0, top + 0.5F}, {x1, top + 0.5F}, 1.0F, times(a, kGold));
  line(p, {x0, bottom - 0.5F}, {x1, bottom - 0.5F}, 1.0F, {0, 0, 0, trunc_alpha(110.0F * a)});
  zarn_gui::Painter clipped = p.with_clip_rect(Rect{{x0, top}, {x1, bottom}}.intersect(p.clip_rect()));
  const uint8_t light = trunc_alpha(50.0F * a);
  for (int n = 1;; ++n) {
    const float x = rect.min.x + static_cast<float>(n) * cell;
    if (x >= x1) break;
    if (x <= x0) continue;
    line(clipped, {x, top}, {x, bottom}, 1.5F, {0, 0, 0, trunc_alpha(130.0F * a)});
    line(clipped, {x + 1.25F, top}, {x + 1.25F, bottom}, 0.75F, {light, light, light, light});
    if (rect.height() >= 11.0F) {
      for (const auto& [shadow, head] : {std::pair{Vec2{x + 3.5F, top + 3.0F}, Vec2{x + 3.2F, top + 2.6F}},
                                         std::pair{Vec2{x + 3.5F, bottom - 2.2F}, Vec2{x + 3.2F, bottom - 2.6F}}}) {
        clipped.circle_filled(shadow, 1.05F, {0, 0, 0, trunc_alpha(120.0F * a)});
        clipped.circle_filled(head, 0.95F, times(a, kGold));
      }
    }
  }
}

void Rail::truss(zarn_gui::Painter& p, float x0, float x1, float c) const {
  if (x0 >= x1 || c <= 0.0F) return;
  const Color32 k = times(c, kGreen);
  const float left = rect.min.x;
  const float top = rect.min.y + 0.5F;
  const float bottom = rect.max.y - 0.5F;
  if (tall) {
    line(p, {x0, top}, {x1, top}, 1.0F, k);
    line(p, {x0, bottom}, {x1, bottom}, 1.0F, k);
    const float half = cell / 2.0F;
    auto b = static_cast<int64_t>(std::floor((x0 - left) / half));
    for (float x = left + half * static_cast<float>(b); x < x1; x = left + half * static_cast<float>(b)) {
      if (b % 2 != 0) {
        line(p, {x, top}, {x + half, bottom}, 1.0F, k);
      } else {
        line(p, {x, bottom}, {x + half, top}, 1.0F, k);
        line(p, {x, top}, {x, bottom}, 1.0F, times(0.6F, k));
      }
      ++b;
    }
  } else {
    const float y = (rect.min.y + rect.max.y) / 2.0F;
    for (float x = left + 4.0F * std::floor((x0 - left) / 4.0F); x < x1; x += 4.0F) {
      if (x >= x0) line(p, {x, y}, {std::min(x + 1.5F, x1), y}, 1.0F, k);
    }
  }
}

void Rail::front(zarn_gui::Painter& p, float x, float b) const {
  const float g = std::max(std::min(0.9F * cell, x - rect.min.x), 0.0F);
  if (g > 0.5F) {
    p.add(metal::hgrad({{x - g, rect.min.y}, {x, rect.max.y}}, Color32::transparent(), times(0.28F * b, kGreen)));
  }
  if (tall) {
    const float ahead = std::max(std::min(1.6F * cell, rect.max.x - x), 0.0F);
    if (ahead > 0.5F) {
      for (int i = 0; i < 6; ++i) {
        truss(p, x + ahead * static_cast<float>(i) / 6.0F, x + ahead * static_cast<float>(i + 1) / 6.0F,
              0.55F * b * (1.0F - (static_cast<float>(i) + 0.5F) / 6.0F));
      }
    }
  }
  line(p, {x, rect.min.y}, {x, rect.max.y}, tall ? 5.0F : 3.0F, times(0.18F * b, kGreen));
  line(p, {x, rect.min.y}, {x, rect.max.y}, tall ? 1.6F : 1.0F, times(0.95F * b, kGreen));
}

void Rail::beam(zarn_gui::Painter& p, float x, double phase) const {
  if (!tall) return;
  const float h = rect.height();
  const Vec2 e{x + std::max(std::min(2.2F * cell, rect.max.x - x), 0.8F * cell), rect.min.y - 0.6F * h};
  p.add(zarn_gui::Shape{
      zarn_gui::PathShape{{e, {x, rect.min.y + 0.5F}, {x, rect.max.y - 0.5F}}, true, {9, 16, 7, 18}, {}}});
  for (uint32_t i = 0; i < 9; ++i) {
    const float u = frac(phase / 0.85 + i / 9.0);
    const float v = h16(0xDAA66D2BU + i * 0x5384540FU);
    const Vec2 aim{x + 0.5F, rect.min.y + h * (0.14F + 0.72F * v)};
    p.circle_filled(e + (aim - e) * u, h >= 12.0F ? 1.25F : 0.95F, times(0.25F + 0.75F * u, kGreen));
  }
}

void Rail::sparks(zarn_gui::Painter& p, float x, double phase) const {
  if (!tall) return;
  const float h = rect.height();
  for (uint32_t k = 0; k < 6; ++k) {
    const float life = h16(0x8FF34781U + k * 0x1715609DU);
    const float speed = h16(0x9E3779B9U + k * 0x08D12E65U);
    const float reach = h16(0x78DDE6E4U + k * 0xCC623AF3U);
    const float height = h16(0x3C6EF372U + k * 0x81AF1549U);
    const float rise = h16(0x5384540FU + k * 0xDAA66D2BU);
    const float u = frac(life + phase / (0.35 * speed + 0.55));
    const float v = 1.0F - u;
    const float sx = (x - 1.0F) - cell * (0.9F * reach + 0.9F) * u;
    const float sy = rect.min.y + h * (0.4F * height + 0.3F) + 1.4F * h * u * u - h * (0.35F * rise + 0.15F) * u;
    const Color32 c = times(std::sqrt(v), {byte(216 + 39 * v), byte(180 + 42 * v), byte(86 + 64 * v), 255});
    line(p, {sx, sy}, {sx + 2.4F, sy + 0.3F * h * u - 0.6F}, 1.2F, c);
  }
}

bool paint_at(zarn_gui::Context& ctx, zarn_gui::Painter& painter, Rect rect, bool fraction_given, bool animated,
              float fraction, double clock) {
  if (!finite(rect) || !(rect.max.x > rect.min.x) || !(rect.max.y > rect.min.y)) return false;
  if (!rect.intersect(painter.clip_rect()).is_positive()) return false;
  const float f = fraction_given && std::isfinite(fraction) ? std::clamp(fraction, 0.0F, 1.0F) : 0.0F;
  const bool moving = animated && (!fraction_given || f < 1.0F) && !flag(ctx, motion::kReducedKey) &&
                      !flag(ctx, motion::kStillKey);
  double phase = 0.0;
  if (moving && std::isfinite(clock)) {
    phase = std::fmod(clock, 3600.0);
    if (phase < 0.0) phase += 3600.0;
  }
  zarn_gui::Painter p = painter.with_clip_rect(rect.intersect(painter.clip_rect()));
  p.add(metal::well(rect, {14, 13, 11, 255}));
  p.rect_stroke(rect, zarn_gui::CornerRadius::same(1.0F), {1.0F, {90, 87, 78, 255}}, zarn_gui::StrokeKind::Inside);
  const float inset = rect.height() >= 12.0F ? 2.5F : 1.0F;
  const Rect working = rect.expand(-inset);
  if (working.max.x > working.min.x && working.max.y > working.min.y) {
    const Rail rail = Rail::of(working);
    zarn_gui::Painter inner = p.with_clip_rect(working.intersect(p.clip_rect()));
    if (fraction_given) {
      rail.build(inner, animated, moving, f, phase);
    } else {
      rail.busy(inner, moving, phase);
    }
  }
  if (moving) motion::next_frame(ctx, std::chrono::milliseconds(33));
  return moving;
}

bool paint(zarn_gui::Region& region, Rect rect, bool fraction_given, bool animated, float fraction) {
  zarn_gui::Context& ctx = region.ctx();
  if (!region.visible() || ctx.will_discard()) return false;
  return paint_at(ctx, region.painter(), rect.intersect(region.clip_rect()).is_positive() ? rect : Rect{},
                  fraction_given, animated, fraction, ctx.time());
}

}  // namespace zarn_ui::progress
