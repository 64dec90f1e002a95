#include "zarn_ui/seasonal.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "zarn_gui/color.hpp"
#include "zarn_gui/id.hpp"
#include "zarn_gui/shapes.hpp"
#include "zarn_ui/motion.hpp"
#include "zarn_ui/points.hpp"

namespace zarn_ui::seasonal {
namespace {

using zarn_gui::Color32;
using zarn_gui::Painter;
using zarn_gui::Shape;
using zarn_gui::Stroke;
using zarn_gui::Vec2;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color32 kGold{228, 197, 128, 255};
constexpr Color32 kTeal{134, 211, 214, 255};
constexpr Color32 kPink{236, 128, 146, 255};
constexpr Color32 kCream{246, 238, 214, 255};
constexpr Color32 kStarGold{214, 168, 72, 255};
constexpr Color32 kStarLight{255, 232, 160, 255};
constexpr std::array<Color32, 4> kPalette{kGold, kTeal, kPink, kCream};

// C × k: the premultiplied form of opaque C at opacity k.
Color32 times(Color32 c, float k) { return c.multiplied(k); }
Color32 grey(uint8_t v) { return {v, v, v, v}; }

void fill_path(Painter& p, std::vector<Vec2> pts, Color32 fill, Stroke stroke = {}) {
  p.add(Shape{zarn_gui::PathShape{std::move(pts), true, fill, stroke}});
}
void open_path(Painter& p, std::vector<Vec2> pts, float width, Color32 colour) {
  p.add(Shape{zarn_gui::PathShape{std::move(pts), false, {}, {width, colour}}});
}
void segment(Painter& p, Vec2 a, Vec2 b, float width, Color32 colour) { p.line_segment(a, b, {width, colour}); }

struct MeshBuilder {
  std::shared_ptr<zarn_gui::Mesh> mesh = std::make_shared<zarn_gui::Mesh>();
  void v(Vec2 pos, Color32 c) { mesh->vertices.push_back({pos, {0.0F, 0.0F}, c}); }
  void tri(uint32_t a, uint32_t b, uint32_t c) { mesh->indices.insert(mesh->indices.end(), {a, b, c}); }
  void paint(Painter& p) { p.add(Shape{zarn_gui::MeshShape{std::move(mesh)}}); }
};

float wrap(float v, float m) {
  const float r = std::fmod(v, m);
  return r < 0.0F ? r + std::abs(m) : r;
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

CivilDate civil_from_days(int64_t z) {
  // Days since 1970-01-01 to the proleptic Gregorian calendar.
  z += 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
}

SeasonalKind by_date(CivilDate d) {
  if ((d.month == 10 && d.day >= 24) || (d.month == 11 && d.day == 1)) return SeasonalKind::Halloween;
  if ((d.month == 12 && d.day == 31) || (d.month == 1 && d.day == 1)) return SeasonalKind::NewYear;
  if (d.month == 12 || (d.month == 1 && d.day >= 2 && d.day <= 6)) return SeasonalKind::Christmas;
  return SeasonalKind::None;
}

bool flag(zarn_gui::Context& ctx, std::string_view key) {
  return ctx.memory().get<bool>(zarn_gui::Id::of(key)).value_or(false);
}

// ---- The private building blocks.

void snow(Painter& p, uint32_t seed, float left, float right, float y, float depth, float height) {
  const int g = std::max(static_cast<int>(std::ceil((right - left) * 0.25F)), 2);
  const float peak = height * (2.6F + 1.6F * hash01(7U * seed));
  const float bottom = y + 0.42F * depth;
  const auto fs = static_cast<float>(seed);
  MeshBuilder mb;
  std::vector<Vec2> tops;
  for (int i = 0; i <= g; ++i) {
    const float m = static_cast<float>(i) / static_cast<float>(g);
    const float x = left + (right - left) * m;
    const float top = y - peak * std::sqrt(std::min(4.0F * m * (1.0F - m), 1.0F)) *
                              (0.78F + 0.22F * std::sin(11.0F * m + fs) + 0.12F * std::sin(1.7F * fs + 27.0F * m));
    mb.v({x, top}, {238, 246, 250, 255});
    mb.v({x, bottom}, {178, 199, 212, 255});
    tops.push_back({x, top});
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(g); ++i) {
    mb.tri(2 * i, 2 * i + 1, 2 * i + 2);
    mb.tri(2 * i + 1, 2 * i + 3, 2 * i + 2);
  }
  mb.paint(p);
  open_path(p, std::move(tops), 0.8F, grey(150));
}

void star(Painter& p, Color32 colour, float cx, float cy, float radius, float angle) {
  MeshBuilder mb;
  mb.v({cx, cy}, colour);
  for (int k = 0; k < 10; ++k) {
    const float a = angle - kPi / 2.0F + static_cast<float>(k) * kPi / 5.0F;
    const float r = k % 2 == 0 ? radius : 0.45F * radius;
    mb.v({cx + r * std::cos(a), cy + r * std::sin(a)}, colour);
  }
  for (uint32_t k = 1; k <= 9; ++k) mb.tri(0, k, k + 1);
  mb.tri(0, 10, 1);
  mb.paint(p);
}

void double_star(Painter& p, float x, float y, float r, float a) {
  star(p, kStarGold, x, y, r, a);
  star(p, kStarLight, x - 0.3F, y - 0.4F, 0.55F * r, a);
}

struct Patch {
  float start;
  float end;
  uint32_t key;
};

std::vector<Patch> patches(float left, float right, float cell, float shortest, float longest) {
  std::vector<Patch> out;
  auto g = static_cast<int32_t>(std::floor(left / cell));
  for (; static_cast<float>(g) * cell <= right; ++g) {
    const auto ug = static_cast<uint32_t>(g);
    const float gc = static_cast<float>(g) * cell;
    const float start = std::max(gc + 0.08F * cell * hash01(5U * ug + 5000U), left);
    const float end = std::min(start + cell * (shortest + (longest - shortest) * hash01(3U * ug + 3000U)), right);
    if (end - start > 12.0F) out.push_back({start, end, ug + 1000U});
  }
  return out;
}

std::vector<Vec2> ellipse(Vec2 c, float rx, float ry) {
  std::vector<Vec2> pts;
  for (int k = 0; k < 14; ++k) {
    const float a = static_cast<float>(k) * 2.0F * kPi / 14.0F;
    pts.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
  }
  return pts;
}

void pumpkin(Painter& p, float cx, float cy, float r, float glow, float halo) {
  p.circle_filled({cx, cy}, halo, times({240, 134, 40, 255}, 0.14F * glow));
  fill_path(p, ellipse({cx - 0.38F * r, cy}, 0.66F * r, 0.88F * r), {168, 72, 18, 255});
  fill_path(p, ellipse({cx + 0.38F * r, cy}, 0.66F * r, 0.88F * r), {168, 72, 18, 255});
  fill_path(p, ellipse({cx, cy}, 0.7F * r, 0.88F * r), times({232, 120, 32, 255}, 0.75F + 0.25F * glow));
  p.circle_filled({cx, cy + 0.1F * r}, 0.36F * r, times({255, 214, 120, 255}, 0.5F + 0.5F * glow));
  segment(p, {cx, cy - 0.8F * r}, {cx + 0.25F * r, cy - 1.25F * r}, std::max(0.32F * r, 0.7F), {70, 92, 40, 255});
}

// A wire fixed at every multiple of `period` and sagging by `sag` half-way between.
void wire(Painter& p, int64_t i0, int64_t i1, float period, float w, float sag, Color32 colour) {
  open_path(p, points::trim_scallops(4 * i0, 4 * i1, period, w, sag), 0.9F, colour);
}

void trim_christmas(Painter& p, const SeasonalFrame& f, float left, float right, float y, float t, float room) {
  for (const Patch& piece : patches(left, right, 230.0F, 0.3F, 0.82F)) {
    snow(p, piece.key, piece.start, piece.end, y, t, 1.0F);
    if (room < 4.0F) continue;
    const float base = y + t;
    float e = piece.start + 8.0F + 10.0F * hash01(11U * piece.key);
    uint32_t m = 13U * piece.key;
    while (e < piece.end - 6.0F) {
      const float half = 0.9F + 0.6F * hash01(m + 1U);
      const float len = std::min(3.0F + 7.0F * hash01(m), room);
      fill_path(p, {{e - half, base - 0.5F}, {e + half, base - 0.5F}, {e + 0.4F, base + len}}, {173, 191, 199, 215});
      segment(p, {e - 0.4F * half, base}, {e + 0.4F, base + len}, 0.6F, grey(170));
      e += 9.0F + 16.0F * hash01(m + 2U);
      m += 1U;
    }
  }
  const bool hangs = room >= 5.0F;
  const float w = hangs ? y + t + 0.6F : y + 0.62F * t;
  const float s = hangs ? std::clamp(room - 3.4F, 1.0F, 4.5F) : 0.0F;
  const float d = hangs ? 1.6F : 0.0F;
  const auto i0 = static_cast<int64_t>(std::ceil(left / 34.0F));
  const auto i1 = static_cast<int64_t>(std::floor(right / 34.0F));
  if (i1 <= i0) return;
  wire(p, i0, i1, 34.0F, w, s, {28, 40, 30, 255});
  static constexpr std::array<Color32, 4> kBulbs{
      Color32{236, 70, 62, 255}, Color32{96, 214, 112, 255}, Color32{248, 200, 92, 255}, Color32{96, 170, 250, 255}};
  const auto clock = static_cast<float>(f.clock);
  for (int64_t i = i0; i < i1; ++i) {
    const float x = (static_cast<float>(i) + 0.5F) * 34.0F;
    const float cy = w + s + d;
    const Color32 c = kBulbs[static_cast<size_t>(((i % 4) + 4) % 4)];
    const float k = f.reduced_flashes
                        ? 0.85F
                        : 0.72F + 0.28F * std::sin(1.3F * clock + 6.3F * hash01(17U * static_cast<uint32_t>(i)));
    p.circle_filled({x, cy}, std::clamp((y + t + room) - cy, 1.9F, 4.2F), times(c, 0.16F * k));
    p.rect_filled({{x - 0.9F, cy - 2.8F}, {x + 0.9F, cy - 1.4F}}, {}, {60, 66, 58, 255});
    p.circle_filled({x, cy}, 1.9F, times(c, 0.55F + 0.45F * k));
    const auto v = static_cast<uint8_t>(std::min(static_cast<int>(120.0F + 100.0F * k), 255));
    p.circle_filled({x - 0.5F, cy - 0.6F}, 0.7F, grey(v));
  }
}

void trim_new_year(Painter& p, const SeasonalFrame& f, float left, float right, float y, float t, float room) {
  const auto clock = static_cast<float>(f.clock);
  for (const Patch& piece : patches(left, right, 260.0F, 0.22F, 0.7F)) {
    float x = piece.start;
    uint32_t q = piece.key;
    while (x + 3.2F + 0.7F * t < piece.end) {
      fill_path(p, {{x, y - 0.6F}, {x + 3.2F, y - 0.6F}, {x + 3.2F + 0.7F * t, y + t + 0.6F}, {x + 0.7F * t, y + t + 0.6F}},
                q % 5 == 0 ? kTeal : kGold);
      segment(p, {x + 0.5F, y - 0.2F}, {x + 0.5F + 0.7F * t, y + t + 0.2F}, 0.7F, grey(120));
      x += 8.5F;
      q += 1U;
    }
    if (room < 6.0F) continue;
    const float len = std::min(room - 1.0F, 8.0F);
    for (int end = 0; end < 2; ++end) {
      const float ex = end == 0 ? piece.start : piece.end;
      const uint32_t m0 = 2U * piece.key + static_cast<uint32_t>(end);
      const float sway = std::sin(1.1F * clock + 6.3F * hash01(m0));
      const float l1 = len * (0.85F + 0.15F * hash01(m0));
      const float l2 = len * (0.85F + 0.15F * hash01(m0 + 1U));
      const float l3 = len * (0.85F + 0.15F * hash01(m0 + 2U));
      p.circle_filled({ex, y + t + 0.8F}, 1.4F, kGold);
      segment(p, {ex - 0.6F, y + t + 1.2F}, {ex + 0.8F * sway - 1.1F, y + t + l1}, 0.8F, kGold);
      segment(p, {ex, y + t + 1.2F}, {ex + 1.04F * sway, y + t + l2}, 0.8F, kTeal);
      segment(p, {ex + 0.6F, y + t + 1.2F}, {ex + 1.28F * sway + 1.1F, y + t + l3}, 0.8F, kGold);
    }
  }
  const float r = std::min(0.5F * t + room + 0.5F, 3.6F);
  for (float x = left + 120.0F; x < right - 40.0F; x += 210.0F) {
    const float a = 0.6F * hash01(static_cast<uint32_t>(x) / 7U);
    double_star(p, x, y + 0.5F * t, r, a);
  }
}

void trim_halloween(Painter& p, const SeasonalFrame& f, float left, float right, float y, float t, float room) {
  for (const Patch& piece : patches(left, right, 250.0F, 0.2F, 0.55F)) {
    float x = piece.start;
    uint32_t q = piece.key;
    while (x + 4.0F + 0.8F * t < piece.end) {
      fill_path(p, {{x, y - 0.6F}, {x + 4.0F, y - 0.6F}, {x + 4.0F + 0.8F * t, y + t + 0.6F}, {x + 0.8F * t, y + t + 0.6F}},
                q % 2 == 0 ? Color32{240, 134, 40, 255} : Color32{126, 72, 168, 255});
      x += 7.0F;
      q += 1U;
    }
  }
  const bool hangs = room >= 6.0F;
  const float pr = hangs ? std::clamp((room - 2.0F) * 0.5F, 2.2F, 3.6F) : std::min(0.5F * t + 1.4F, 3.4F);
  const float w = hangs ? y + t + 0.6F : y + 0.5F * t;
  const float s = hangs ? std::clamp(room - 2.0F * pr - 1.0F, 0.5F, 3.0F) : 0.0F;
  const float h = hangs ? pr + 0.4F : 0.0F;
  const auto i0 = static_cast<int64_t>(std::ceil(left / 44.0F));
  const auto i1 = static_cast<int64_t>(std::floor(right / 44.0F));
  if (i1 <= i0) return;
  wire(p, i0, i1, 44.0F, w, s, {30, 24, 30, 255});
  const auto clock = static_cast<float>(f.clock);
  for (int64_t i = i0; i < i1; ++i) {
    const float x = (static_cast<float>(i) + 0.5F) * 44.0F;
    const float cy = w + s + h;
    const auto n = 31U * static_cast<uint32_t>(i);
    const float glow = f.reduced_flashes ? 0.85F
                                         : 0.72F + 0.28F * std::sin(6.7F * clock + 6.3F * hash01(n)) *
                                                       std::abs(std::sin(2.9F * clock + 6.3F * hash01(n + 1U)));
    pumpkin(p, x, cy, pr, glow, std::clamp((y + t + room) - cy, 0.9F * pr, 2.0F * pr));
  }
}

std::optional<SeasonalFrame> in_force(zarn_gui::Context& ctx) {
  std::optional<SeasonalFrame> f = frame(ctx);
  if (!f || f->season == SeasonalKind::None) return std::nullopt;
  return f;
}

}  // namespace

float hash01(uint32_t n) {
  uint32_t x = n;
  x ^= x >> 16U;
  x *= 0x7FEB352DU;
  x ^= x >> 15U;
  x *= 0x846CA68BU;
  return static_cast<float>((x >> 8U) ^ (x >> 24U)) / 16777216.0F;
}

CivilDate date_at(std::chrono::system_clock::time_point when) {
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  return civil_from_days(std::max<int64_t>(seconds, 0) / 86400);
}

CivilDate local_date() { return date_at(std::chrono::system_clock::now()); }

SeasonalKind kind_of(zarn_config::SeasonalTheme theme) {
  const std::string_view name = zarn_config::choice_name(theme);
  if (name == "Christmas") return SeasonalKind::Christmas;
  if (name == "NewYear") return SeasonalKind::NewYear;
  if (name == "Halloween") return SeasonalKind::Halloween;
  return SeasonalKind::None;
}

SeasonalKind season_for(const zarn_config::Launcher& settings, CivilDate today) {
  if (!settings.seasonal_effects) return SeasonalKind::None;
  if (settings.seasonal_theme == zarn_config::SeasonalTheme::Automatic) return by_date(today);
  return kind_of(settings.seasonal_theme);
}

std::optional<SeasonalFrame> frame(zarn_gui::Context& ctx) {
  return ctx.memory().get<SeasonalFrame>(zarn_gui::Id::of(kFrameKey));
}

void begin(zarn_gui::Context& ctx, const zarn_config::Launcher& settings, bool reduced_flashes) {
  begin(ctx, settings, reduced_flashes, local_date());
}

void begin(zarn_gui::Context& ctx, const zarn_config::Launcher& settings, bool reduced_flashes, CivilDate today) {
  const SeasonalKind season = season_for(settings, today);
  const bool animate = !flag(ctx, motion::kReducedKey) && !flag(ctx, motion::kStillKey);
  const double now = ctx.time();
  const zarn_gui::Id key = zarn_gui::Id::of(kFrameKey);
  SeasonalFrame f = ctx.memory().get<SeasonalFrame>(key).value_or(SeasonalFrame{});
  if (season != SeasonalKind::None && f.season == season && animate) {
    const double dt = f.has_last ? std::clamp(now - f.last_time, 0.0, 0.1) : 0.0;
    f.clock += dt;
    if (!f.reduced_flashes) f.flash_clock += dt;
  }
  f.has_last = true;
  f.last_time = now;
  f.season = season;
  f.reduced_flashes = reduced_flashes;
  ctx.memory().insert(key, f);
}

void trim(zarn_gui::Context& ctx, Painter& painter, float left, float right, float y, float thickness, float room) {
  const std::optional<SeasonalFrame> f = in_force(ctx);
  if (!f || !(right > left)) return;
  switch (f->season) {
    case SeasonalKind::Christmas: trim_christmas(painter, *f, left, right, y, thickness, room); break;
    case SeasonalKind::NewYear: trim_new_year(painter, *f, left, right, y, thickness, room); break;
    case SeasonalKind::Halloween: trim_halloween(painter, *f, left, right, y, thickness, room); break;
    case SeasonalKind::None: break;
  }
}

void plate(zarn_gui::Context& ctx, Painter& p, float x, float y, float r, float u) {
  const std::optional<SeasonalFrame> f = in_force(ctx);
  if (!f) return;
  if (f->season == SeasonalKind::Christmas) {
    const float a = x + 4.0F * u;
    const float b = r - 4.0F * u;
    const float w = b - a;
    snow(p, 7, a, a + 0.38F * w, y + 1.0F, 2.0F * u, 1.5F * u);
    snow(p, 12, a + 0.55F * w, b - 0.08F * w, y + 1.0F, 2.0F * u, 1.2F * u);
    const Vec2 c{x + 17.0F * u, y + 5.0F * u};
    const Stroke edge{0.6F, {24, 70, 36, 255}};
    const Color32 leaf{46, 122, 64, 255};
    fill_path(p, {{c.x - 1.5F * u, c.y}, {c.x - 7.5F * u, c.y - 6.9F * u}, {c.x - 13.5F * u, c.y - 6.0F * u},
                  {c.x - 7.5F * u, c.y + 0.9F * u}}, leaf, edge);
    fill_path(p, {{c.x + 1.5F * u, c.y}, {c.x + 7.5F * u, c.y - 3.9F * u}, {c.x + 13.5F * u, c.y},
                  {c.x + 7.5F * u, c.y + 3.9F * u}}, leaf, edge);
    for (const Vec2 o : {Vec2{-2.4F, 2.4F}, Vec2{2.4F, 2.4F}, Vec2{0.0F, -0.6F}}) {
      p.circle_filled({c.x + o.x * u, c.y + o.y * u}, 2.7F * u, {208, 40, 44, 255});
    }
  } else if (f->season == SeasonalKind::NewYear) {
    star(p, kStarGold, x + 13.0F * u, y + 13.0F * u, 6.0F * u, 0.2F);
    star(p, kStarLight, x + 13.0F * u - 0.3F, y + 13.0F * u - 0.4F, 3.3F * u, 0.2F);
    star(p, kStarGold, r - 13.0F * u, y + 13.0F * u, 6.0F * u, -0.2F);
    star(p, kStarLight, r - 13.0F * u - 0.3F, y + 13.0F * u - 0.4F, 3.3F * u, -0.2F);
    for (uint32_t i = 0; i < 9; ++i) {
      const float th = 3.0F * hash01(41U + i);
      const Vec2 c{x + (r - x) * (0.1F + 0.8F * hash01(97U * i + 5U)), y + 2.5F * u};
      std::vector<Vec2> pts;
      for (const Vec2 o : {Vec2{-2.1F, -1.0F}, Vec2{2.1F, -1.0F}, Vec2{2.1F, 1.0F}, Vec2{-2.1F, 1.0F}}) {
        const Vec2 q{o.x * u, o.y * u};
        pts.push_back({c.x + q.x * std::cos(th) - q.y * std::sin(th), c.y + q.x * std::sin(th) + q.y * std::cos(th)});
      }
      fill_path(p, std::move(pts), kPalette[i % 4]);
    }
  } else if (f->season == SeasonalKind::Halloween) {
    const Vec2 c{x + 5.0F * u, y + 5.0F * u};
    const float big = 26.0F * u;
    const Color32 web = grey(70);
    for (int k = 0; k < 5; ++k) {
      const float a = static_cast<float>(k) * kPi / 8.0F;
      segment(p, c, {c.x + big * std::cos(a), c.y + big * std::sin(a)}, 0.7F, web);
    }
    for (int k = 1; k <= 4; ++k) {
      const float rho = big * static_cast<float>(k) / 4.6F;
      for (int n = 0; n < 4; ++n) {
        const float a0 = static_cast<float>(n) * kPi / 8.0F;
        const float a1 = static_cast<float>(n + 1) * kPi / 8.0F;
        const Vec2 p0{c.x + rho * std::cos(a0), c.y + rho * std::sin(a0)};
        const Vec2 p1{c.x + rho * std::cos(a1), c.y + rho * std::sin(a1)};
        Vec2 mid{(p0.x + p1.x) / 2.0F, (p0.y + p1.y) / 2.0F};
        const float dx = mid.x - c.x;
        const float dy = mid.y - c.y;
        const float len = std::hypot(dx, dy);
        if (len > 0.0F) mid = {mid.x - dx / len * 0.08F * rho, mid.y - dy / len * 0.08F * rho};
        open_path(p, {p0, mid, p1}, 0.7F, web);
      }
    }
    const float sx = r - 28.0F * u;
    const float l = u * (10.0F + 3.0F * std::sin(1.3F * static_cast<float>(f->clock)));
    segment(p, {sx, y + 4.0F * u}, {sx, y + 4.0F * u + l}, 0.8F, grey(140));
    const Vec2 b{sx, y + 4.0F * u + l + 2.4F * u};
    const float s = 3.2F * u;
    const Color32 body{104, 82, 124, 255};
    for (const float side : {-1.0F, 1.0F}) {
      for (const float a : {-0.825F, -0.275F, 0.275F, 0.825F}) {
        open_path(p, {b, {b.x + 1.3F * s * side, b.y + (a - 0.6F) * s}, {b.x + 2.0F * s * side, b.y + (0.4F + 1.4F * a) * s}},
                  std::max(0.22F * s, 0.6F), body);
      }
    }
    p.circle_filled(b, s, body);
    p.circle_filled({b.x, b.y - 1.1F * s}, 0.6F * s, body);
    p.circle_filled({b.x - 0.3F * s, b.y - 0.35F * s}, 0.32F * s, {160, 136, 182, 255});
  }
}

namespace {

void snowfall(Painter& p, const WeatherCounts& n, uint32_t seed, zarn_gui::Rect rc, float t) {
  struct Layer {
    uint8_t alpha;
    float r0, r1, v0, v1, sway;
  };
  static constexpr std::array<Layer, 3> kLayers{Layer{130, 1.0F, 1.6F, 8.0F, 13.0F, 4.0F},
                                                Layer{185, 1.7F, 2.6F, 14.0F, 22.0F, 7.0F},
                                                Layer{225, 2.8F, 4.2F, 24.0F, 34.0F, 11.0F}};
  const float w = rc.width();
  const float h = rc.height();
  for (uint32_t l = 0; l < 3; ++l) {
    const Layer& layer = kLayers[l];
    const Color32 k = zarn_gui::premultiply(224, 240, 248, layer.alpha);
    for (uint32_t j = 0; j < static_cast<uint32_t>(n.flakes[l]); ++j) {
      const uint32_t s = seed + 1009U * (l + 1U) + j;
      const auto fs = static_cast<float>(s);
      const float v = layer.v0 + (layer.v1 - layer.v0) * hash01(13U * s);
      const float rho = layer.r0 + (layer.r1 - layer.r0) * hash01(29U * s);
      const float x =
          rc.min.x + wrap(w * hash01(23U * s) + layer.sway * std::sin((0.25F + 0.2F * hash01(7U * s)) * t + fs), w);
      const float y = rc.min.y - 8.0F + wrap((h + 16.0F) * hash01(17U * s) + v * t, h + 16.0F);
      if (l == 2 && j % 3 == 0) {
        const float a = 1.9F * rho;
        const float width = std::max(0.16F * a, 0.8F);
        const float turn = 0.4F * t + fs;
        for (int arm = 0; arm < 6; ++arm) {
          const float ang = turn + static_cast<float>(arm) * 2.0F * kPi / 6.0F;
          segment(p, {x, y}, {x + a * std::cos(ang), y + a * std::sin(ang)}, width, k);
          const Vec2 fork{x + 0.55F * a * std::cos(ang), y + 0.55F * a * std::sin(ang)};
          for (const float side : {-0.75F, 0.75F}) {
            const float b = ang + side;
            segment(p, fork, {fork.x + 0.35F * a * std::cos(b), fork.y + 0.35F * a * std::sin(b)}, width, k);
          }
        }
        p.circle_filled({x, y}, 0.18F * a, k);
      } else {
        if (l > 0) p.circle_filled({x, y}, 1.9F * rho, k.multiplied(0.18F));
        p.circle_filled({x, y}, rho, k);
      }
    }
  }
}

float smooth01(float v) {
  const float c = std::clamp(v, 0.0F, 1.0F);
  return c * c * (3.0F - 2.0F * c);
}

void spooky(Painter& p, const WeatherCounts& n, uint32_t seed, zarn_gui::Rect rc, float t, bool still_flashes) {
  const float w = rc.width();
  const float h = rc.height();
  for (uint32_t b = 0; b < 3; ++b) {
    const uint32_t k = 71U * b + seed;
    const auto fk = static_cast<float>(k);
    const float yb = rc.max.y - h * (0.03F + 0.08F * static_cast<float>(b));
    const float d = h * (0.1F + 0.04F * hash01(k));
    float drift = (6.0F + 5.0F * hash01(k + 3U)) * t;
    if (b == 1) drift = -drift;
    const float peak = 26.0F + 14.0F * hash01(k + 5U);
    MeshBuilder mb;
    for (int i = 0; i <= 24; ++i) {
      const float e = static_cast<float>(i) / 24.0F;
      const float x = rc.min.x + w * e;
      const auto alpha =
          static_cast<uint8_t>(std::min(static_cast<int>(peak * smooth01(e / 0.22F) * smooth01((1.0F - e) / 0.22F)), 255));
      const float pp = std::sin((drift + x) * 0.012F + fk);
      const float qq = std::cos((x - 0.7F * drift) * 0.021F);
      mb.v({x, yb - d * std::max(0.45F * pp * qq + 0.55F, 0.15F)}, Color32::transparent());
      mb.v({x, yb}, zarn_gui::premultiply(150, 128, 176, alpha));
      mb.v({x, yb + 0.7F * d}, Color32::transparent());
    }
    for (uint32_t i = 0; i < 24; ++i) {
      const uint32_t v = 3 * i;
      mb.tri(v, v + 1, v + 3);
      mb.tri(v + 1, v + 4, v + 3);
      mb.tri(v + 1, v + 2, v + 4);
      mb.tri(v + 2, v + 5, v + 4);
    }
    mb.paint(p);
  }
  const float rise = 0.6F * h;
  for (uint32_t j = 0; j < static_cast<uint32_t>(n.embers); ++j) {
    const uint32_t b = (seed + j + 7U) * 0x9E3779B1U;
    const float r = wrap(rise * hash01(b + 2U) + (6.0F + 8.0F * hash01(b + 1U)) * t, rise);
    const float x = rc.min.x + wrap(w * hash01(b + 3U) + 6.0F * std::sin(0.6F * t + 6.3F * hash01(b)), w);
    const float y = rc.max.y - r;
    const float fade = 1.0F - r / rise;
    const float g = still_flashes ? 0.8F : 0.6F + 0.4F * std::abs(std::sin(5.0F * t + 6.3F * hash01(b + 4U)));
    p.circle_filled({x, y}, 2.6F, times({240, 134, 40, 255}, 0.12F * fade * g));
    p.circle_filled({x, y}, 1.0F, times({255, 176, 80, 255}, 0.85F * fade * g));
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(n.bats); ++i) {
    const uint32_t q = (seed + i) * 40503U;
    const float dir = hash01(q + 1U) < 0.5F ? 1.0F : -1.0F;
    const float speed = 22.0F + 20.0F * hash01(q + 2U);
    const float x = rc.min.x - 30.0F + wrap((w + 60.0F) * hash01(q + 3U) + dir * speed * t, w + 60.0F);
    const float y = rc.min.y + h * (0.08F + 0.55F * hash01(q + 4U)) + 12.0F * std::sin(0.8F * t + 6.3F * hash01(q));
    const float flap = std::sin((8.0F + 5.0F * hash01(q + 5U)) * t + 6.3F * hash01(q + 6U));
    const float s = 5.0F + 4.5F * hash01(q + 7U);
    const float c = std::clamp((s - 5.0F) / 4.5F, 0.0F, 1.0F);
    const Color32 colour{static_cast<uint8_t>(50.0F + 48.0F * c), static_cast<uint8_t>(38.0F + 30.0F * c),
                         static_cast<uint8_t>(62.0F + 70.0F * c), 255};
    for (const float sg : {-1.0F, 1.0F}) {
      MeshBuilder mb;
      mb.v({x, y}, colour);
      mb.v({x + 0.8F * s * sg, y - 0.5F * flap * s - 0.25F * s}, colour);
      mb.v({x + 1.6F * s * sg, y - 0.9F * flap * s}, colour);
      mb.v({x + 1.25F * s * sg, y + 0.25F * s - 0.55F * flap * s}, colour);
      mb.v({x + 0.75F * s * sg, y + 0.35F * s - 0.25F * flap * s}, colour);
      mb.v({x + 0.3F * s * sg, y + 0.3F * s}, colour);
      mb.tri(0, 1, 5);
      mb.tri(1, 4, 5);
      mb.tri(1, 3, 4);
      mb.tri(1, 2, 3);
      mb.paint(p);
    }
    p.circle_filled({x, y}, 0.32F * s, colour);
    p.circle_filled({x, y - 0.32F * s}, 0.22F * s, colour);
  }
}

void festive(Painter& p, const WeatherCounts& n, uint32_t seed, zarn_gui::Rect rc, float t, float fl,
             bool still_flashes) {
  const float w = rc.width();
  const float h = rc.height();
  const float x0 = rc.min.x;
  const float y0 = rc.min.y;
  if (still_flashes) {
    double_star(p, x0 + 0.09F * w, y0 + 0.19F * h, 3.0F, 0.0F);
    double_star(p, x0 + 0.89F * w, y0 + 0.65F * h, 3.4F, 0.0F);
    double_star(p, x0 + 0.22F * w, y0 + 0.72F * h, 2.4F, 0.0F);
    double_star(p, x0 + 0.74F * w, y0 + 0.24F * h, 2.6F, 0.0F);
  } else {
    for (uint32_t k = 0; k < static_cast<uint32_t>(n.fireworks); ++k) {
      const uint32_t m = 7U * (seed + k);
      const float period = 4.2F + 2.6F * hash01(m + 1U);
      const float tau = fl + period * hash01(m + 2U);
      const float age = wrap(tau, period);
      if (age > 1.8F) continue;
      const float zf = std::floor(tau / period);
      const uint32_t z = zf > 0.0F ? static_cast<uint32_t>(zf) : 0U;
      const uint32_t s = 97U * (seed + k) + 13U * z;
      const Vec2 c{x0 + w * (0.06F + 0.88F * hash01(s)), y0 + h * (0.1F + 0.55F * hash01(s + 1U))};
      const float radius = 34.0F + 30.0F * hash01(s + 2U);
      const Color32 colour = kPalette[static_cast<uint32_t>(std::floor(4.0F * hash01(s + 3U))) % 4U];
      const float e = age / 1.8F;
      const float spread = 1.0F - (1.0F - e) * (1.0F - e) * (1.0F - e);
      const float fade = std::pow(1.0F - e, 1.6F);
      const float tail = std::max(spread - 0.16F, 0.0F);
      const float fall = 18.0F * e * e;
      for (uint32_t j = 0; j < 20; ++j) {
        const float th = static_cast<float>(j) * 2.0F * kPi / 20.0F + 0.2F * hash01(s + 10U + j);
        const Vec2 dir{std::cos(th), std::sin(th)};
        const Vec2 head{c.x + radius * spread * dir.x, c.y + radius * spread * dir.y + fall};
        segment(p, {c.x + radius * tail * dir.x, c.y + radius * tail * dir.y + 0.8F * fall}, head, 1.5F,
                times(colour, 0.62F * fade));
        p.circle_filled(head, 1.8F, times(colour, 0.95F * fade));
      }
    }
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(n.confetti); ++i) {
    const uint32_t s = seed + 1U + i;
    const auto fs = static_cast<float>(s);
    const Color32 colour = kPalette[i % 4];
    const float c = std::cos((1.6F + 2.0F * hash01(41U * s)) * t + fs);
    const float shade = c > 0.0F ? 0.9F : 0.62F;
    const float psi = 6.3F * hash01(37U * s) + (0.8F + 1.6F * hash01(31U * s)) * t;
    const float hw = 2.3F * std::max(std::abs(c), 0.15F);
    const float v = 10.0F + 14.0F * hash01(13U * s);
    const Vec2 centre{x0 + wrap(w * hash01(23U * s) + 9.0F * std::sin(0.5F * t + fs), w),
                      y0 - 6.0F + wrap((h + 12.0F) * hash01(17U * s) + v * t, h + 12.0F)};
    std::vector<Vec2> pts;
    for (const Vec2 o : {Vec2{-hw, -2.2F}, Vec2{hw, -2.2F}, Vec2{hw, 2.2F}, Vec2{-hw, 2.2F}}) {
      pts.push_back({centre.x + o.x * std::cos(psi) - o.y * std::sin(psi),
                     centre.y + o.x * std::sin(psi) + o.y * std::cos(psi)});
    }
    fill_path(p, std::move(pts), times(colour, shade));
  }
}

}  // namespace

WeatherCounts weather_counts(float w, float h) {
  const float area = w * h;
  const auto bounded = [area](float per, int lo, int hi) {
    const float n = std::floor(area / per);
    return std::isfinite(n) ? static_cast<int>(std::clamp(n, static_cast<float>(lo), static_cast<float>(hi))) : lo;
  };
  WeatherCounts out;
  const int flakes = bounded(5200.0F, 24, 180);
  const std::array<float, 3> shares{0.55F, 0.30F, 0.15F};
  for (size_t l = 0; l < 3; ++l) {
    out.flakes[l] = std::max(static_cast<int>(std::floor(static_cast<float>(flakes) * shares[l])), 3);
  }
  out.embers = bounded(30000.0F, 6, 40);
  out.bats = bounded(60000.0F, 2, 9);
  out.fireworks = bounded(150000.0F, 2, 6);
  out.confetti = bounded(8500.0F, 16, 110);
  return out;
}

uint32_t strip_seed(float x0, float y0) {
  const uint32_t mixed = std::bit_cast<uint32_t>(x0) ^ std::rotl(std::bit_cast<uint32_t>(y0), 13);
  return (mixed * 0x9E3779B9U) >> 8U;
}

void background(zarn_gui::Context& ctx, Painter& painter, zarn_gui::Rect rect) {
  const std::optional<SeasonalFrame> f = in_force(ctx);
  if (!f || !(rect.width() > 0.0F) || !(rect.height() > 0.0F)) return;
  Painter p = painter.with_clip_rect(rect);
  const WeatherCounts n = weather_counts(rect.width(), rect.height());
  const uint32_t seed = strip_seed(rect.min.x, rect.min.y);
  const auto t = static_cast<float>(f->clock);
  switch (f->season) {
    case SeasonalKind::Christmas: snowfall(p, n, seed, rect, t); break;
    case SeasonalKind::Halloween: spooky(p, n, seed, rect, t, f->reduced_flashes); break;
    case SeasonalKind::NewYear:
      festive(p, n, seed, rect, t, static_cast<float>(f->flash_clock), f->reduced_flashes);
      break;
    case SeasonalKind::None: break;
  }
  motion::next_frame(ctx, std::chrono::milliseconds(33));
}

namespace {

// Points given in units of u around an anchor, optionally turned (tilted) first.
struct Units {
  Painter& p;
  Vec2 anchor;
  float u;
  float cos_t = 1.0F;
  float sin_t = 0.0F;
  bool lean = false;  // the witch's hat's tilt T(a, b) = (a + 0.05b, b − 0.05a)

  Vec2 at(Vec2 v) const {
    if (lean) v = {v.x + 0.05F * v.y, v.y - 0.05F * v.x};
    const Vec2 r{v.x * cos_t - v.y * sin_t, v.x * sin_t + v.y * cos_t};
    return {anchor.x + r.x * u, anchor.y + r.y * u};
  }
  std::vector<Vec2> pts(std::initializer_list<Vec2> vs) const {
    std::vector<Vec2> out;
    for (const Vec2 v : vs) out.push_back(at(v));
    return out;
  }
  // A stroke of width w·u; drawn at width 0 and transparent when u ≤ 0.
  Stroke stroke(float w, Color32 c) const { return u > 0.0F ? Stroke{w * u, c} : Stroke{0.0F, Color32::transparent()}; }
  void fill(std::initializer_list<Vec2> vs, Color32 c, Stroke edge = {}) const { fill_path(p, pts(vs), c, edge); }
  void line(Vec2 a, Vec2 b, float w, Color32 c) const { p.line_segment(at(a), at(b), stroke(w, c)); }
  void open(std::vector<Vec2> vs, float w, Color32 c) const {
    for (Vec2& v : vs) v = at(v);
    p.add(Shape{zarn_gui::PathShape{std::move(vs), false, {}, stroke(w, c)}});
  }
  void dot(Vec2 c0, float r, Color32 c) const { p.circle_filled(at(c0), r * u, c); }
};

constexpr Color32 kWhite{237, 244, 249, 255};

void santa_hat(Painter& p, float cx, float y0, float u) {
  const Units h{p, {cx - u, y0 + 12.0F * u}, u};
  h.fill({{-18.0F, -1.26F}, {-11.09F, -13.84F}, {-2.67F, -19.28F}, {8.4F, -19.51F}, {16.84F, -10.88F}, {18.93F, 2.33F}},
         {152, 27, 38, 255}, h.stroke(1.0F, {70, 21, 30, 255}));
  h.fill({{-14.93F, -2.05F}, {-8.16F, -12.63F}, {-0.81F, -17.14F}, {6.19F, -16.65F}, {11.07F, -0.23F}}, {198, 43, 52, 255});
  h.fill({{6.4F, -19.65F}, {16.19F, -15.95F}, {25.35F, -3.25F}, {19.07F, 0.33F}, {12.63F, -8.16F}}, {172, 32, 43, 255});
  h.line({9.19F, -16.44F}, {16.56F, -6.88F}, 1.3F, {219, 68, 68, 255});
  h.line({-17.21F, 1.81F}, {17.79F, 4.26F}, 9.0F, {178, 198, 207, 255});
  h.line({-17.07F, -0.19F}, {17.93F, 2.26F}, 7.0F, {237, 244, 244, 255});
  for (int k = 0; k <= 10; ++k) {
    const float s = 3.6F * static_cast<float>(k) - 18.0F;
    h.dot({s - 0.07F, 0.07F * s + 1.0F}, 3.6F + 0.2F * static_cast<float>(k % 3), {239, 247, 247, 255});
  }
  h.dot({24.14F, -0.32F}, 5.5F, {181, 201, 210, 255});
  h.dot({23.71F, -1.355F}, 4.8F, {244, 249, 248, 255});
}

void witch_hat(Painter& p, float cx, float y0, float u) {
  const Vec2 anchor{cx, y0 + 12.0F * u};
  const Units tilted{p, anchor, u, 1.0F, 0.0F, true};
  const Units plain{p, anchor, u};
  const Color32 cloth{44, 26, 60, 255};
  const Color32 edge{122, 82, 164, 255};
  std::vector<Vec2> brim;
  for (int k = 0; k < 32; ++k) {
    const float th = static_cast<float>(k) * 2.0F * kPi / 32.0F;
    brim.push_back(tilted.at({20.0F * std::cos(th), 3.6F * std::sin(th)}));
  }
  fill_path(p, std::move(brim), cloth, tilted.stroke(1.1F, edge));
  static constexpr std::array<Vec2, 7> kL{Vec2{-10.5F, -1.0F}, Vec2{-7.5F, -6.5F}, Vec2{-5.0F, -11.5F},
                                          Vec2{-2.8F, -15.5F}, Vec2{1.0F, -18.6F}, Vec2{5.5F, -20.0F},
                                          Vec2{12.0F, -18.0F}};
  static constexpr std::array<Vec2, 7> kR{Vec2{10.5F, -1.0F}, Vec2{6.5F, -6.5F}, Vec2{4.5F, -11.0F},
                                          Vec2{3.8F, -14.0F}, Vec2{5.0F, -16.2F}, Vec2{8.0F, -17.3F},
                                          Vec2{12.0F, -18.0F}};
  MeshBuilder cone;
  for (size_t k = 0; k < 7; ++k) {
    cone.v(tilted.at(kL[k]), cloth);
    cone.v(tilted.at(kR[k]), cloth);
  }
  for (uint32_t k = 0; k < 6; ++k) {
    cone.tri(2 * k, 2 * k + 1, 2 * k + 2);
    cone.tri(2 * k + 1, 2 * k + 3, 2 * k + 2);
  }
  cone.paint(p);
  p.add(Shape{zarn_gui::PathShape{points::logo_outline(kL, kR, anchor, u), false, {}, tilted.stroke(1.1F, edge)}});
  plain.open({{-7.75F, -2.62F}, {-6.0F, -7.72F}, {-4.0F, -11.83F}}, 1.4F, {98, 64, 136, 255});
  plain.fill({{-10.37F, -0.885F}, {10.23F, -1.915F}, {8.18F, -4.82F}, {-9.02F, -3.96F}}, {240, 134, 40, 255});
  p.add(Shape{zarn_gui::PathShape{plain.pts({{-2.35F, -0.885F}, {2.25F, -1.115F}, {2.06F, -4.915F}, {-2.54F, -4.685F}}),
                                  true, {}, plain.stroke(1.1F, kGold)}});
}

void balloons(Painter& p, float cx, float y0, float y1, float u, float t) {
  struct Balloon {
    float side, phase;
    Vec2 rest;
    Color32 light, rim, outline;
    bool star;
  };
  const std::array<Balloon, 2> kBalloons{
      Balloon{-1.0F, 0.0F, {cx - 23.0F * u, y0 + 9.0F * u}, {63, 147, 236, 255}, {20, 64, 136, 255},
              {78, 130, 169, 179}, true},
      Balloon{1.0F, 2.1F, {cx + 23.0F * u, y0 + 11.0F * u}, {239, 83, 87, 255}, {133, 25, 43, 255},
              {176, 101, 99, 179}, false}};
  for (const Balloon& b : kBalloons) {
    const float a = std::sin(0.72F * t + b.phase);
    const float bb = std::sin(0.91F * t + b.phase);
    const float tilt = 0.055F * a;
    const Units on{p, {b.rest.x + 1.1F * a * u, b.rest.y + 1.5F * bb * u}, u, std::cos(tilt), std::sin(tilt)};
    const Vec2 p0 = on.at({0.0F, 11.7F});
    p.add(Shape{zarn_gui::CubicBezierShape{{p0,
                                            {p0.x + 3.0F * b.side * u, p0.y + 9.0F * u},
                                            {cx + 22.0F * b.side * u, y1 - 10.0F * u},
                                            {cx + 15.0F * b.side * u, y1 - 3.0F * u}},
                                           false,
                                           {},
                                           on.stroke(0.65F, {160, 171, 183, 255})}});
    MeshBuilder body;
    body.v(on.at({-2.0F, -3.0F}), b.light);
    std::vector<Vec2> rim;
    for (int k = 0; k < 32; ++k) {
      const float th = static_cast<float>(k) * 2.0F * kPi / 32.0F;
      const Vec2 pt = on.at({8.5F * std::cos(th) * (1.0F - 0.12F * std::max(std::sin(th), 0.0F)), 10.8F * std::sin(th)});
      body.v(pt, b.rim);
      rim.push_back(pt);
    }
    for (uint32_t k = 1; k <= 32; ++k) body.tri(0, k, k % 32 + 1);
    body.paint(p);
    rim.push_back(rim.front());
    p.add(Shape{zarn_gui::PathShape{std::move(rim), false, {}, on.stroke(0.65F, b.outline)}});
    on.fill({{0.0F, 10.0F}, {-1.7F, 13.0F}, {1.7F, 13.0F}}, b.rim);
    on.open({{-5.7F, -3.5F}, {-5.0F, -5.7F}, {-3.4F, -7.2F}}, 1.2F, grey(104));
    if (b.star) {
      on.fill({{0.0F, -2.5F}, {1.8F, 0.0F}, {0.0F, 2.5F}, {-1.8F, 0.0F}}, kWhite);
      on.open({{-0.7F, -4.2F}, {-3.1F, -1.0F}, {-5.5F, -1.0F}}, 1.05F, kWhite);
      on.open({{-5.5F, 1.0F}, {-3.1F, 1.0F}, {0.0F, 5.1F}}, 1.05F, kWhite);
      on.open({{0.7F, -4.2F}, {3.1F, -1.0F}, {5.5F, -1.0F}}, 1.05F, kWhite);
      on.open({{5.5F, 1.0F}, {3.1F, 1.0F}, {0.0F, 5.1F}}, 1.05F, kWhite);
    } else {
      for (const float e : {-1.0F, 1.0F}) {
        on.fill({{0.5F * e, -5.2F}, {2.7F * e, -4.4F}, {4.0F * e, -2.7F}, {4.2F * e, -1.4F}}, kWhite);
        on.fill({{0.0F, -4.0F}, {5.0F * e, 0.1F}, {3.4F * e, 1.7F}, {0.0F, -1.6F}}, kWhite);
        on.fill({{5.0F * e, 0.1F}, {3.4F * e, 1.7F}, {3.7F * e, 6.1F}}, kWhite);
      }
      on.fill({{0.0F, -0.7F}, {2.7F, 1.8F}, {0.0F, 2.6F}, {-2.7F, 1.8F}}, kWhite);
    }
  }
}

}  // namespace

void logo(zarn_gui::Context& ctx, Painter& painter, zarn_gui::Rect rect) {
  const std::optional<SeasonalFrame> f = in_force(ctx);
  if (!f) return;
  const float u = rect.width() / 48.0F;
  const float cx = (rect.min.x + rect.max.x) / 2.0F;
  switch (f->season) {
    case SeasonalKind::Christmas: santa_hat(painter, cx, rect.min.y, u); break;
    case SeasonalKind::Halloween: witch_hat(painter, cx, rect.min.y, u); break;
    case SeasonalKind::NewYear:
      balloons(painter, cx, rect.min.y, rect.max.y, u, static_cast<float>(f->clock));
      motion::next_frame(ctx, std::chrono::milliseconds(33));
      break;
    case SeasonalKind::None: break;
  }
}

}  // namespace zarn_ui::seasonal
