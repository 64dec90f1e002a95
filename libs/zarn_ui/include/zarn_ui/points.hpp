// The decoration point rows: four small generators of the outlines that the seasonal decorations
// (plate rings, the logo, the trims) and the loading screen's leaving arcs stroke or fill as paths.
// Points are interface points, y growing downward; angles turn from rightward toward downward. An
// empty list or range gives no points. Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zarn_gui/geometry.hpp"

namespace zarn_ui::points {

using zarn_gui::Vec2;

// The periods of the two trim rows, points.
inline constexpr float kTrimPeriodFirst = 34.0F;
inline constexpr float kTrimPeriodSecond = 44.0F;
// The steps of a full turn of `arc_points`.
inline constexpr int64_t kArcSteps = 48;

// One point per angle (radians) on the circle of `radius` around `centre`.
std::vector<Vec2> ring_points(std::span<const float> angles, Vec2 centre, float radius);

// `a`'s points in order, then `b`'s in reverse without `b`'s last point, each turned slightly
// ((x + 0.05 y, y − 0.05 x)), scaled by `scale` and moved to `origin`.
std::vector<Vec2> logo_outline(std::span<const Vec2> a, std::span<const Vec2> b, Vec2 origin, float scale);

// Number i of first … last (inclusive) at (i × period / 4, base_y + amplitude × sin((i mod 4) × π / 4)).
std::vector<Vec2> trim_scallops(int64_t first, int64_t last, float period, float base_y, float amplitude);

// Number i of first … last (inclusive) on the circle at angle start + fraction × 2π × i / 48.
std::vector<Vec2> arc_points(int64_t first, int64_t last, float start, float fraction, Vec2 centre, float radius);

}  // namespace zarn_ui::points
