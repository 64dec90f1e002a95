#include "zarn_game/nuclear.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "zarn_game/game.hpp"

namespace zarn_solvane::game::nuclear {
namespace {

constexpr float kTicksPerSecond = 30.0F;
constexpr float kLeastSpeed = 0.01F;
constexpr float kDiveSlope = 1.732F;  // tan 60 degrees
constexpr float kDiveSine = 0.866F;   // sin 60 degrees

}  // namespace

float time_to_impact(const Flight& flight) {
  float u = std::sqrt(flight.vx * flight.vx + flight.vy * flight.vy + flight.vz * flight.vz);
  float ticks = 0.0F;
  float y = flight.y;
  const float a = flight.acceleration;
  if (flight.launch_phase && flight.age < flight.launch_ticks) {
    const float low = std::min(flight.start_speed, flight.top_speed);
    const float high = std::max(flight.start_speed, flight.top_speed);
    float climb = flight.vy;
    for (float age = flight.age; age < flight.launch_ticks; age += 1.0F) {
      climb = std::clamp(climb + a, low, high);
      y += climb;
      ticks += 1.0F;
    }
    u = std::abs(climb);
  }
  const float b = std::hypot(flight.tx - flight.x, flight.tz - flight.z);
  const float c = flight.ty - y;
  const float path = flight.launch_phase && flight.dives && c < 0.0F && -c < kDiveSlope * b
                         ? c / kDiveSlope + b + c / -kDiveSine
                         : std::sqrt(b * b + c * c);
  const float h = std::max(a < 0.0F ? flight.start_speed : flight.top_speed, kLeastSpeed);
  float j = 0.0F;
  float i = 0.0F;
  if (a != 0.0F && a * (h - u) > 0.0F) {
    j = (h - u) * ((h + u) / 2.0F) / a;
    i = (h - u) / a;
  }
  if (path <= j) {
    ticks += path / std::max((h + u) / 2.0F, kLeastSpeed);
  } else {
    ticks += i + (path - j) / (a == 0.0F ? std::max(std::min(u, h), kLeastSpeed) : h);
  }
  return ticks / kTicksPerSecond;
}

float time_to_impact(const zarn_sim::sim::Sim& sim, const zarn_sim::combat::Projectile& projectile) {
  Flight flight;
  flight.x = fx_float(projectile.position.x);
  flight.y = fx_float(projectile.position.y);
  flight.z = fx_float(projectile.position.z);
  flight.vx = fx_float(projectile.velocity.x);
  flight.vy = fx_float(projectile.velocity.y);
  flight.vz = fx_float(projectile.velocity.z);
  zarn_sim::fixed::FxVec3 target = projectile.aim;
  if (const auto* unit = std::get_if<zarn_sim::unit::Target::Unit>(&projectile.target)) {
    if (const auto* struck = sim.unit(unit->unit)) target = struck->position;
  } else if (const auto* ground = std::get_if<zarn_sim::unit::Target::Ground>(&projectile.target)) {
    target = ground->pos;
  }
  flight.tx = fx_float(target.x);
  flight.ty = fx_float(target.y);
  flight.tz = fx_float(target.z);
  flight.age = static_cast<float>(projectile.age);
  if (projectile.weapon < sim.weapon_types->types.size()) {
    const auto& weapon = sim.weapon_types->types[projectile.weapon];
    flight.acceleration = fx_float(weapon.acceleration);
    flight.start_speed = fx_float(weapon.start_speed);
    flight.top_speed = fx_float(weapon.speed);
    flight.launch_ticks = static_cast<float>(weapon.launch_ticks);
    flight.launch_phase = weapon.vertical_launch && weapon.launch_ticks > 0;
    flight.dives = weapon.def.cruise;
  }
  return time_to_impact(flight);
}

}  // namespace zarn_solvane::game::nuclear
