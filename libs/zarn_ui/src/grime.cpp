#include "zarn_ui/grime.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zarn_ui::metal {
namespace {

using zarn_gui::Vec2;

constexpr uint32_t kColumnMul = 0x27d4eb2dU;
constexpr uint32_t kRowMul = 0x165667b1U;

struct Octave {
  float cell_w;
  float cell_h;
  uint32_t period_x;
  uint32_t period_y;
  uint32_t stream;
};

float smoothstep(float t) { return t * t * (3.0F - 2.0F * t); }

float lattice(const Octave& o, int64_t i, int64_t j) {
  const auto ui = static_cast<uint32_t>(i) & (o.period_x - 1U);
  const auto uj = static_cast<uint32_t>(j) & (o.period_y - 1U);
  return unit_hash((ui * kColumnMul) ^ (uj * kRowMul) ^ o.stream);
}

float noise(const Octave& o, uint32_t x, uint32_t y) {
  const float fx = static_cast<float>(x) / o.cell_w;
  const float fy = static_cast<float>(y) / o.cell_h;
  const float fi = std::floor(fx);
  const float fj = std::floor(fy);
  const auto i = static_cast<int64_t>(fi);
  const auto j = static_cast<int64_t>(fj);
  const float tx = smoothstep(fx - fi);
  const float ty = smoothstep(fy - fj);
  const float v00 = lattice(o, i, j);
  const float v10 = lattice(o, i + 1, j);
  const float v01 = lattice(o, i, j + 1);
  const float v11 = lattice(o, i + 1, j + 1);
  return (v00 + tx * (v10 - v00)) * (1.0F - ty) + (v01 + tx * (v11 - v01)) * ty;
}

Color32 white_at(uint32_t alpha) {
  const auto a = static_cast<uint8_t>(std::min(alpha, 255U));
  return {a, a, a, a};
}
Color32 black_at(uint32_t alpha) { return {0, 0, 0, static_cast<uint8_t>(std::min(alpha, 255U))}; }

uint8_t truncated(float value) { return static_cast<uint8_t>(std::clamp(value, 0.0F, 255.0F)); }

Shape segment(Vec2 a, Vec2 b, Color32 color) {
  return Shape{zarn_gui::SegmentShape{a, b, zarn_gui::Stroke{1.0F, color}}};
}

Shape open_path(std::vector<Vec2> points, Color32 color) {
  return Shape{zarn_gui::PathShape{std::move(points), false, Color32::transparent(), zarn_gui::Stroke{1.0F, color}}};
}

void add_panel(std::vector<Shape>& shapes, Rect rect, int64_t q, int64_t r) {
  constexpr float kW = 168.0F;
  constexpr float kH = 124.0F;
  const Rect cell{{kW * static_cast<float>(q), kH * static_cast<float>(r)},
                  {kW * static_cast<float>(q + 1), kH * static_cast<float>(r + 1)}};
  const Rect visible = cell.intersect(rect);
  if (!visible.is_positive()) return;
  const uint32_t t = (static_cast<uint32_t>(q) * kColumnMul) ^ (static_cast<uint32_t>(r) * kRowMul);
  const float u = unit_hash(t ^ 0xcc623af3U);
  const Color32 tint = u < 0.3F    ? Color32{10, 7, 4, 30}
                       : u < 0.55F ? Color32{4, 4, 4, 24}
                       : u < 0.75F ? black_at(34)
                                   : Color32{4, 4, 3, 16};
  shapes.push_back(Shape{zarn_gui::RectShape{.rect = visible, .fill = tint, .stroke_kind = zarn_gui::StrokeKind::Outside}});
  const Rect inner = cell.expand(-8.0F);
  for (uint32_t m = 0; m < 2; ++m) {
    if (unit_hash(t ^ (0x6a99b4acU + m * 0x9e3779b9U)) < 0.35F) continue;
    const uint32_t d = m * 0x2e2ac13aU;
    const auto h = [&](uint32_t k) { return unit_hash((k + d) ^ t); };
    const Vec2 start{cell.min.x + 14.0F + 140.0F * h(0x5c558274U), cell.min.y + 12.0F + 100.0F * h(0xfa8cfc2dU)};
    const Vec2 end{start.x + (h(0x98c475e6U) - 0.5F) * kW * 0.9F, start.y + (h(0x36fbef9fU) - 0.5F) * kH * 0.8F};
    const float bend = (h(0xd5336958U) - 0.5F) * kW * 0.5F;
    std::vector<Vec2> points = {start, {end.x, start.y}, end, {end.x + bend, end.y}};
    for (Vec2& p : points) {
      p = {std::clamp(p.x, inner.min.x, inner.max.x), std::clamp(p.y, inner.min.y, inner.max.y)};
    }
    std::vector<Vec2> lit;
    for (const Vec2 p : points) lit.push_back(p + Vec2{1.0F, 1.0F});
    shapes.push_back(open_path(std::move(lit), white_at(9)));
    shapes.push_back(Shape{zarn_gui::CircleShape{points[3], 2.0F, Color32::transparent(), {1.0F, black_at(60)}}});
    shapes.push_back(open_path(std::move(points), black_at(60)));
  }
  if (cell.min.y >= rect.min.y) {
    shapes.push_back(segment({visible.min.x, cell.min.y + 0.5F}, {visible.max.x, cell.min.y + 0.5F}, black_at(130)));
    shapes.push_back(segment({visible.min.x, cell.min.y + 1.5F}, {visible.max.x, cell.min.y + 1.5F}, white_at(10)));
  }
  if (cell.min.x >= rect.min.x) {
    shapes.push_back(segment({cell.min.x + 0.5F, visible.min.y}, {cell.min.x + 0.5F, visible.max.y}, black_at(130)));
    shapes.push_back(segment({cell.min.x + 1.5F, visible.min.y}, {cell.min.x + 1.5F, visible.max.y}, white_at(8)));
  }
}

std::vector<float> stops(float from, float to, float screen_from, float screen_size, int divisions) {
  std::vector<float> out = {from};
  for (int j = 1; j < divisions; ++j) {
    const float s = screen_from + screen_size * static_cast<float>(j) / static_cast<float>(divisions);
    if (s > from + 0.5F && s < to - 0.5F) out.push_back(s);
  }
  out.push_back(to);
  return out;
}

void add_lighting(std::vector<Shape>& shapes, Rect rect, Rect screen) {
  const float sw = std::max(screen.width(), 1.0F);
  const float sh = std::max(screen.height(), 1.0F);
  const std::vector<float> xs = stops(rect.min.x, rect.max.x, screen.min.x, sw, 16);
  const std::vector<float> ys = stops(rect.min.y, rect.max.y, screen.min.y, sh, 12);
  zarn_gui::Mesh vignette;
  zarn_gui::Mesh glow;
  for (const float y : ys) {
    for (const float x : xs) {
      const float fx = (x - screen.min.x) / sw;
      const float fy = (y - screen.min.y) / sh;
      const float e = std::hypot(2.0F * (fx - 0.5F), (fy - 0.48F) / 0.52F);
      const float v = smoothstep(std::clamp((e / 1.4142135F - 0.35F) / 0.65F, 0.0F, 1.0F));
      vignette.vertices.push_back({{x, y}, {}, black_at(truncated(110.0F * v))});
      const float d = std::hypot((fx - 0.4F) * sw / sh, fy + 0.35F);
      const float g = 1.0F - smoothstep(std::clamp((d / 1.25F - 0.25F) / 0.75F, 0.0F, 1.0F));
      glow.vertices.push_back({{x, y}, {}, {truncated(10.0F * g), truncated(9.5F * g), truncated(8.0F * g), 0}});
    }
  }
  const auto nx = static_cast<uint32_t>(xs.size());
  const auto ny = static_cast<uint32_t>(ys.size());
  for (uint32_t row = 0; row + 1 < ny; ++row) {
    for (uint32_t col = 0; col + 1 < nx; ++col) {
      const uint32_t o = row * nx + col;
      for (const uint32_t index : {o, o + 1, o + nx, o + 1, o + nx + 1, o + nx}) vignette.indices.push_back(index);
    }
  }
  glow.indices = vignette.indices;
  shapes.push_back(Shape{zarn_gui::MeshShape{std::make_shared<const zarn_gui::Mesh>(std::move(vignette))}});
  shapes.push_back(Shape{zarn_gui::MeshShape{std::make_shared<const zarn_gui::Mesh>(std::move(glow))}});
}

}  // namespace

uint32_t fmix(uint32_t h) {
  h ^= h >> 15U;
  h *= 0x85ebca6bU;
  h ^= h >> 13U;
  return h;
}

float unit_hash(uint32_t h) { return static_cast<float>(fmix(h) & 0xffffU) / 65535.0F; }

zarn_gui::ImageData light_image(uint32_t n, std::span<const float> values) {
  zarn_gui::ImageData image;
  image.size = {n, n};
  image.alpha = zarn_gui::Alpha::Straight;
  image.rgba.resize(static_cast<size_t>(n) * n * 4U);
  for (size_t i = 0; i < image.rgba.size() / 4U && i < values.size(); ++i) {
    const float v = values[i];
    const bool light = v >= 0.0F;
    const uint8_t level = light ? 255 : 0;
    image.rgba[i * 4U] = level;
    image.rgba[i * 4U + 1U] = level;
    image.rgba[i * 4U + 2U] = level;
    image.rgba[i * 4U + 3U] = light ? truncated(std::min(30.0F * v, 24.0F)) : truncated(std::min(-100.0F * v, 72.0F));
  }
  return image;
}

zarn_gui::ImageData grime_image() {
  constexpr uint32_t kSide = 256;
  constexpr Octave kStreaks{64.0F, 2.0F, 4, 128, 0x78dde6e4U};
  constexpr Octave kFine{16.0F, 1.0F, 16, 256, 0x1715609dU};
  std::vector<float> values(static_cast<size_t>(kSide) * kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const float grain = unit_hash((y * kRowMul) ^ (x * kColumnMul) ^ 0xb54cda56U);
      const float streaks = 0.6F * noise(kStreaks, x, y) + 0.4F * noise(kFine, x, y);
      values[static_cast<size_t>(y) * kSide + x] = 0.22F * (grain - 0.5F) + 0.22F * (streaks - 0.5F);
    }
  }
  return light_image(kSide, values);
}

zarn_gui::ImageData stain_image() {
  constexpr uint32_t kSide = 512;
  constexpr Octave kA{4.0F, 4.0F, 128, 128, 0xdaa66d2bU};
  constexpr Octave kB{16.0F, 16.0F, 32, 32, 0x9e3779b9U};
  constexpr Octave kC{8.0F, 8.0F, 64, 64, 0x3c6ef372U};
  std::vector<float> values(static_cast<size_t>(kSide) * kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const float mixed = 0.2F * noise(kA, x, y) + 0.5F * noise(kB, x, y) + 0.3F * noise(kC, x, y);
      values[static_cast<size_t>(y) * kSide + x] = 1.2F * (mixed - 0.5F);
    }
  }
  return light_image(kSide, values);
}

std::optional<zarn_gui::TextureId> cached(zarn_gui::Context& ctx, std::string_view key,
                                          const std::function<zarn_gui::ImageData()>& generator) {
  const zarn_gui::Id id = zarn_gui::Id::of(key);
  if (auto found = ctx.memory().get<zarn_gui::TextureId>(id)) return found;
  auto made = ctx.textures().set(std::string(key), generator(),
                                 {zarn_gui::TextureFilter::Linear, zarn_gui::TextureWrap::Repeat});
  if (!made) return std::nullopt;
  ctx.memory().insert(id, *made);
  return *made;
}

Shape grime_over(zarn_gui::Context& ctx, Rect rect, float strength) {
  const float s = std::clamp(strength, 0.0F, 1.0F);
  const Color32 tint = white_at(static_cast<uint32_t>(std::round(255.0F * s)));
  std::vector<Shape> shapes;
  const auto scaled = [&](float by) { return Rect{rect.min * (1.0F / by), rect.max * (1.0F / by)}; };
  if (auto stains = cached(ctx, kStainsKey, stain_image)) {
    shapes.push_back(Shape{zarn_gui::ImageShape{*stains, rect, scaled(2048.0F), tint}});
  }
  if (auto grime = cached(ctx, kGrimeKey, grime_image)) {
    shapes.push_back(Shape{zarn_gui::ImageShape{*grime, rect, scaled(256.0F), tint}});
  }
  if (rect.min.x + 2.0F < rect.max.x - 2.0F && rect.min.y + 2.0F < rect.max.y - 2.0F) {
    const Rect inner = rect.expand(-2.0F);
    constexpr float kCell = 128.0F;
    const auto first_row = static_cast<int64_t>(std::floor(rect.min.y / kCell));
    const auto last_row = static_cast<int64_t>(std::floor(rect.max.y / kCell));
    const auto first_col = static_cast<int64_t>(std::floor(rect.min.x / kCell));
    const auto last_col = static_cast<int64_t>(std::floor(rect.max.x / kCell));
    for (int64_t r = first_row; r <= last_row; ++r) {
      for (int64_t q = first_col; q <= last_col; ++q) {
        const uint32_t v = (static_cast<uint32_t>(r) * kRowMul) ^ (static_cast<uint32_t>(q) * kColumnMul);
        const auto n = static_cast<uint32_t>(3.0F * unit_hash(v ^ 0x8a8043aeU)) + 1U;
        for (uint32_t j = 0; j < n; ++j) {
          const uint32_t o = j * 0xf1bbcdc8U;
          const auto h = [&](uint32_t k) { return unit_hash((o + k) ^ v); };
          const Vec2 start{(static_cast<float>(q) + h(0xb8ab04e8U)) * kCell,
                           (static_cast<float>(r) + h(0x56e27ea1U)) * kCell};
          const float length = 5.0F + 18.0F * h(0xf519f85aU);
          const Vec2 end{start.x + length, start.y + (h(0x93517213U) - 0.5F) * length * 0.35F};
          if (!inner.contains(start) || !inner.contains(end)) continue;
          shapes.push_back(segment(start, end, white_at(static_cast<uint32_t>(s * (5.0F + 4.0F * h(0x3188ebccU))))));
        }
      }
    }
  }
  return Shape{zarn_gui::GroupShape{std::move(shapes)}};
}

Shape backdrop(zarn_gui::Context& ctx, Rect rect, Color32 base) {
  std::vector<Shape> shapes;
  shapes.push_back(Shape{zarn_gui::RectShape{.rect = rect, .fill = base, .stroke_kind = zarn_gui::StrokeKind::Outside}});
  if (rect.is_positive()) {
    const auto first_row = static_cast<int64_t>(std::floor(rect.min.y / 124.0F));
    const auto end_row = static_cast<int64_t>(std::ceil(rect.max.y / 124.0F));
    const auto first_col = static_cast<int64_t>(std::floor(rect.min.x / 168.0F));
    const auto end_col = static_cast<int64_t>(std::ceil(rect.max.x / 168.0F));
    for (int64_t r = first_row; r < end_row; ++r) {
      for (int64_t q = first_col; q < end_col; ++q) add_panel(shapes, rect, q, r);
    }
  }
  shapes.push_back(grime_over(ctx, rect, 1.0F));
  add_lighting(shapes, rect, ctx.screen_rect());
  return Shape{zarn_gui::GroupShape{std::move(shapes)}};
}

}  // namespace zarn_ui::metal
