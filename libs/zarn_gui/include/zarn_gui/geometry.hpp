// Points, vectors, rectangles and the scale-and-move transform of the interface layer. Lengths are
// interface points unless a name says pixels. Any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarn_gui {

struct Vec2 {
  float x = 0.0F;
  float y = 0.0F;

  friend bool operator==(const Vec2&, const Vec2&) = default;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
  friend Vec2 operator*(float k, Vec2 a) { return {a.x * k, a.y * k}; }
  float length() const { return std::hypot(x, y); }
  // This vector scaled to length 1; the zero vector stays zero.
  Vec2 normalized() const {
    const float len = length();
    return len > 0.0F ? Vec2{x / len, y / len} : Vec2{};
  }
  // Turned a quarter to the right on screen (y grows downwards).
  Vec2 rot90() const { return {-y, x}; }
};

struct Rect {
  Vec2 min;
  Vec2 max;

  friend bool operator==(const Rect&, const Rect&) = default;
  static Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
  // Contains every point: the clip of a painter that clips nothing.
  static Rect everything() {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    return {{-kInf, -kInf}, {kInf, kInf}};
  }
  static Rect nothing() {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    return {{kInf, kInf}, {-kInf, -kInf}};
  }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Vec2 size() const { return {width(), height()}; }
  Vec2 center() const { return {(min.x + max.x) * 0.5F, (min.y + max.y) * 0.5F}; }
  bool is_positive() const { return max.x > min.x && max.y > min.y; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  Rect intersect(const Rect& other) const {
    return {{std::max(min.x, other.min.x), std::max(min.y, other.min.y)},
            {std::min(max.x, other.max.x), std::min(max.y, other.max.y)}};
  }
  Rect union_with(const Rect& other) const {
    return {{std::min(min.x, other.min.x), std::min(min.y, other.min.y)},
            {std::max(max.x, other.max.x), std::max(max.y, other.max.y)}};
  }
  Rect expand(float amount) const { return {{min.x - amount, min.y - amount}, {max.x + amount, max.y + amount}}; }
  Rect translate(Vec2 by) const { return {min + by, max + by}; }
};

// p ↦ p × scaling + translation: the transform of a layer (zoomed or moved panels).
struct TSTransform {
  float scaling = 1.0F;
  Vec2 translation;

  friend bool operator==(const TSTransform&, const TSTransform&) = default;
  Vec2 apply(Vec2 p) const { return p * scaling + translation; }
  Rect apply(const Rect& r) const { return {apply(r.min), apply(r.max)}; }
};

}  // namespace zarn_gui
