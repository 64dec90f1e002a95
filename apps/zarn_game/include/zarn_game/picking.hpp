// What the pointer points at: the ground point under it and the unit under it, found once a frame
// from the camera, the renderer's drawn unit states and the terrain's heights. Spheres around the
// units are hit by the pointer's ray; zoomed out, a unit's strategic icon near the pointer picks it.
// The rules are free functions over plain values; `Game::pick` stores the answers. Main thread only.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "zarn_render/terrain.hpp"
#include "zarn_sim/unit.hpp"

namespace zarn_solvane::game::picking {

using Point3 = std::array<float, 3>;
using Mat4 = std::array<float, 16>;  // column-major
using zarn_sim::unit::UnitId;

// The icon side in pixels every unit type has until the strategic icons give one per type.
inline constexpr float kIconSize = 16.0F;

// A ray from the near plane through the pointer; the direction has length 1.
struct Ray {
  Point3 origin{};
  Point3 direction{};
};

// The camera as the pointer sees it: its view-projection and the viewport in pixels.
struct Screen {
  Mat4 view_proj{};
  float width = 1.0F;
  float height = 1.0F;
};

// One unit as the renderer last drew it: before and after the latest tick.
struct DrawnState {
  UnitId unit;
  Point3 previous{};
  Point3 current{};
};

// Everything a frame's pick reads besides the battle and its scene's drawn units.
struct Pointer {
  Screen screen;
  float x = 0.0F;  // window pixels
  float y = 0.0F;
  bool over_interface = false;
  float zoom = 1.0F;             // the camera's zoom
  float interface_scale = 1.0F;  // the interface scale the battle keeps
  const zarn_render::terrain::HeightField* terrain = nullptr;  // none before the terrain exists
};

// A candidate sphere hit along the ray.
struct Hit {
  float distance = 0.0F;
  UnitId unit;
  Point3 centre{};
  float radius = 0.0F;
  bool complete = false;
};

// The ray through pointer pixel (x, y); none when the view-projection cannot be inverted.
std::optional<Ray> pointer_ray(const Screen& screen, float x, float y);
// Where the ray meets a sphere in front of the camera; none for a miss or a camera inside or past it.
std::optional<float> sphere_hit(const Ray& ray, Point3 centre, float radius);
// The chosen hit: the nearest, replaced in order by a complete hit with a smaller radius whose
// centre lies inside the chosen one's sphere. Sorts `hits` by distance.
std::optional<UnitId> choose_hit(std::span<Hit> hits);
// How far the strategic icons have replaced the models: 0 none ... 1 all.
float icon_blend(float zoom, float interface_scale);
// A world point's window pixel; none behind the camera.
std::optional<std::array<float, 2>> to_screen(const Screen& screen, Point3 point);
// previous × (1 − fraction) + current × fraction.
Point3 blend(const DrawnState& drawn, float fraction);

}  // namespace zarn_solvane::game::picking
