// The time before a missile in flight lands, shown beside the nuclear warning. Pure: any thread.
#pragma once

#include "zarn_sim/sim.hpp"

namespace zarn_solvane::game::nuclear {

// What the estimate reads of a missile and its weapon, in world units and ticks.
struct Flight {
  float x = 0.0F, y = 0.0F, z = 0.0F;     // position
  float vx = 0.0F, vy = 0.0F, vz = 0.0F;  // velocity a tick
  float tx = 0.0F, ty = 0.0F, tz = 0.0F;  // target point
  float age = 0.0F;                        // ticks since launch
  float acceleration = 0.0F;               // a tick per tick
  float start_speed = 0.0F;
  float top_speed = 0.0F;
  float launch_ticks = 0.0F;
  bool launch_phase = false;  // climbs straight up first
  bool dives = false;         // runs at height, then dives at 60 degrees
};

// Seconds until the missile reaches its target.
float time_to_impact(const Flight& flight);
// The same for a projectile of the simulation and its weapon; the target point is its unit's
// position, else its ground point, else its aim.
float time_to_impact(const zarn_sim::sim::Sim& sim, const zarn_sim::combat::Projectile& projectile);

}  // namespace zarn_solvane::game::nuclear
