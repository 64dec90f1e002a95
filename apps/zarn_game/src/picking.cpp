// The pointer's ray, the sphere and icon tests, and `Game::pick`.
#include "zarn_game/picking.hpp"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>

#include "zarn_game/game.hpp"

namespace zarn_solvane::game::picking {
namespace {

glm::mat4 to_glm(const Mat4& m) { return glm::make_mat4(m.data()); }

std::optional<glm::vec3> unproject(const glm::mat4& inverse, float x, float y, float z) {
  const glm::vec4 p = inverse * glm::vec4(x, y, z, 1.0F);
  if (p.w == 0.0F || !std::isfinite(p.w)) return std::nullopt;
  return glm::vec3(p) / p.w;
}

float dot(Point3 a, Point3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

std::optional<Ray> pointer_ray(const Screen& screen, float x, float y) {
  if (!(screen.width > 0.0F) || !(screen.height > 0.0F)) return std::nullopt;
  const glm::mat4 m = to_glm(screen.view_proj);
  if (glm::determinant(m) == 0.0F) return std::nullopt;
  const glm::mat4 inverse = glm::inverse(m);
  const float nx = x / screen.width * 2.0F - 1.0F;
  const float ny = 1.0F - y / screen.height * 2.0F;
  const auto near = unproject(inverse, nx, ny, 0.0F);
  const auto far = unproject(inverse, nx, ny, 1.0F);
  if (!near || !far) return std::nullopt;
  const glm::vec3 span = *far - *near;
  const float length = glm::length(span);
  if (!(length > 0.0F) || !std::isfinite(length)) return std::nullopt;
  const glm::vec3 direction = span / length;
  return Ray{{near->x, near->y, near->z}, {direction.x, direction.y, direction.z}};
}

std::optional<float> sphere_hit(const Ray& ray, Point3 centre, float radius) {
  const Point3 oc{ray.origin[0] - centre[0], ray.origin[1] - centre[1], ray.origin[2] - centre[2]};
  const float b = dot(ray.direction, oc);
  const float d = b * b - (dot(oc, oc) - radius * radius);
  if (d < 0.0F) return std::nullopt;
  const float t = -b - std::sqrt(d);
  if (!(t > 0.0F)) return std::nullopt;
  return t;
}

std::optional<UnitId> choose_hit(std::span<Hit> hits) {
  if (hits.empty()) return std::nullopt;
  if (hits.size() >= 2) {
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
      return std::strong_order(a.distance, b.distance) < 0;
    });
  }
  const Hit* chosen = &hits.front();
  for (const Hit& hit : hits.subspan(1)) {
    if (!hit.complete || !(hit.radius < chosen->radius)) continue;
    const Point3 d{hit.centre[0] - chosen->centre[0], hit.centre[1] - chosen->centre[1],
                   hit.centre[2] - chosen->centre[2]};
    if (std::sqrt(dot(d, d)) < chosen->radius) chosen = &hit;
  }
  return chosen->unit;
}

float icon_blend(float zoom, float interface_scale) {
  const float s = std::clamp((0.5F - zoom / std::max(interface_scale, 0.25F)) * 4.0F, 0.0F, 1.0F);
  return s * s * (3.0F - 2.0F * s);
}

std::optional<std::array<float, 2>> to_screen(const Screen& screen, Point3 point) {
  const glm::vec4 clip = to_glm(screen.view_proj) * glm::vec4(point[0], point[1], point[2], 1.0F);
  if (!(clip.w > 0.0F)) return std::nullopt;
  const float nx = clip.x / clip.w;
  const float ny = clip.y / clip.w;
  return std::array<float, 2>{(nx + 1.0F) / 2.0F * screen.width, (1.0F - ny) / 2.0F * screen.height};
}

Point3 blend(const DrawnState& drawn, float fraction) {
  Point3 out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = drawn.previous[i] * (1.0F - fraction) + drawn.current[i] * fraction;
  return out;
}

}  // namespace zarn_solvane::game::picking

namespace zarn_solvane::game {

void Game::pick(const picking::Pointer& pointer) {
  using picking::Hit;
  pointer_ground.reset();
  hovered.reset();
  const auto ray = picking::pointer_ray(pointer.screen, pointer.x, pointer.y);
  if (ray && pointer.terrain) {
    if (const auto ground = pointer.terrain->raycast(ray->origin, ray->direction)) {
      pointer_ground = WorldPoint{(*ground)[0], (*ground)[1], (*ground)[2]};
    }
  }
  if (pointer.over_interface || !ray) return;

  const float fraction = std::clamp(tick_clock * 30.0F, 0.0F, 1.0F);
  const Viewer eyes = viewer();
  const auto& types = sim.unit_types->types;
  std::vector<Hit> hits;
  for (const auto& entry : scene.drawn) {
    if (!entry) continue;
    const picking::DrawnState& drawn = *entry;
    const auto* unit = sim.unit(drawn.unit);
    if (!unit || unit->dead || unit->carrier || unit->type_index >= types.size()) continue;
    const auto& type = types[unit->type_index];
    const float model_height = type.model ? fx_float(type.model->height) : 0.0F;
    const float h = std::max(model_height, 8.0F);
    const float radius = std::max({fx_float(type.radius), h / 2.0F, 10.0F});
    picking::Point3 centre = picking::blend(drawn, fraction);
    centre[1] += h / 2.0F;
    const auto t = picking::sphere_hit(*ray, centre, radius);
    if (!t) continue;
    if (eyes.as_player && seen_by(sim, *unit, eyes.player) != 2) continue;
    hits.push_back(Hit{*t, drawn.unit, centre, radius, unit->build_progress >= zarn_sim::fixed::Fx::from_int(1)});
  }
  if (const auto chosen = picking::choose_hit(hits)) {
    hovered = *chosen;
    return;
  }
  if (picking::icon_blend(pointer.zoom, pointer.interface_scale) < 0.25F) return;
  const float pick_radius = picking::kIconSize * pointer.interface_scale * 0.5F + 3.0F;
  float best = std::numeric_limits<float>::infinity();
  for (const auto& entry : scene.drawn) {
    if (!entry) continue;
    const picking::DrawnState& drawn = *entry;
    const auto* unit = sim.unit(drawn.unit);
    if (!unit || unit->dead || unit->carrier) continue;
    picking::Point3 place = picking::blend(drawn, fraction);
    place[1] += 8.0F;
    const auto screen = picking::to_screen(pointer.screen, place);
    if (!screen) continue;
    const float distance = std::hypot((*screen)[0] - pointer.x, (*screen)[1] - pointer.y);
    if (distance > pick_radius || !(distance < best) || seen(*unit) != 2) continue;
    best = distance;
    hovered = drawn.unit;
  }
}

}  // namespace zarn_solvane::game
