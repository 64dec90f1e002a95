#include "zarn_ui/points.hpp"

#include <cmath>
#include <numbers>

namespace zarn_ui::points {
namespace {

constexpr float kTurn = 0.05F;
constexpr float kTau = 2.0F * std::numbers::pi_v<float>;
constexpr float kQuarterPi = std::numbers::pi_v<float> / 4.0F;

Vec2 on_circle(Vec2 centre, float radius, float angle) {
  return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

}  // namespace

std::vector<Vec2> ring_points(std::span<const float> angles, Vec2 centre, float radius) {
  std::vector<Vec2> out;
  out.reserve(angles.size());
  for (const float angle : angles) out.push_back(on_circle(centre, radius, angle));
  return out;
}

std::vector<Vec2> logo_outline(std::span<const Vec2> a, std::span<const Vec2> b, Vec2 origin, float scale) {
  const auto placed = [&](Vec2 p) {
    return Vec2{origin.x + scale * (p.x + kTurn * p.y), origin.y + scale * (p.y - kTurn * p.x)};
  };
  std::vector<Vec2> out;
  out.reserve(a.size() + b.size());
  for (const Vec2 p : a) out.push_back(placed(p));
  if (!b.empty()) {
    for (size_t at = b.size() - 1; at-- > 0;) out.push_back(placed(b[at]));
  }
  return out;
}

std::vector<Vec2> trim_scallops(int64_t first, int64_t last, float period, float base_y, float amplitude) {
  std::vector<Vec2> out;
  for (int64_t i = first; i <= last; ++i) {
    const int64_t step = ((i % 4) + 4) % 4;
    out.push_back({static_cast<float>(i) * period / 4.0F,
                   base_y + amplitude * std::sin(static_cast<float>(step) * kQuarterPi)});
  }
  return out;
}

std::vector<Vec2> arc_points(int64_t first, int64_t last, float start, float fraction, Vec2 centre, float radius) {
  std::vector<Vec2> out;
  for (int64_t i = first; i <= last; ++i) {
    const float angle = start + fraction * kTau * static_cast<float>(i) / static_cast<float>(kArcSteps);
    out.push_back(on_circle(centre, radius, angle));
  }
  return out;
}

}  // namespace zarn_ui::points
