// Air movement: once a tick every aircraft flies toward its goal at cruise height above the ground
// and the way ahead, or rests (on a pad, on a free spot of ground, circling over water), leaves its
// errand for a pad when damaged, lands and takes off, and tells its script how it flies.
#include <algorithm>
#include <array>
#include <variant>

#include "combat_internal.hpp"
#include "air_internal.hpp"
#include "sim_internal.hpp"
#include "zarn_sim/combat.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using unit::Order;

constexpr std::uint32_t kIdleBeforeRest = 60;
constexpr std::uint64_t kRestBeat = 30;
constexpr std::uint64_t kRepairBeat = 30;
constexpr std::int64_t kMaxPathSamples = 1024;
constexpr Fx kPadMargin = Fx::from_int(24);
constexpr Fx kPadArrival = Fx::from_int(4);
constexpr Fx kArrivalSpeed = Fx::from_int(4);
constexpr Fx kMinSpeed = Fx::from_raw(fixed::kFxOneRaw / 2);
constexpr Fx kMinCircleSpeed = Fx::from_raw(fixed::kFxOneRaw / 4);
constexpr Fx kMinCircle = Fx::from_int(64);
constexpr Fx kMaxMinimumHeight = Fx::from_int(30);
constexpr Fx kClimb = Fx::from_int(2);
constexpr std::int32_t kSharpTurn = 4096;
constexpr std::int32_t kMaxBank = 8192;
constexpr std::int64_t kRadiansRaw = 10430;  // angle units to a radian, truncated
constexpr std::int64_t kSlowestFlightRaw = 655;
constexpr std::uint32_t kCircleSpread = 25033;

using air::detail::max_health_of;
using air::detail::root;
using air::detail::square;
using air::detail::waiting;
using combat::detail::signed16;

template <typename... Kinds>
bool head_is(const unit::Unit& unit) {
  return !unit.orders.empty() && (std::holds_alternative<Kinds>(unit.orders.front()) || ...);
}

// `angle` turned toward `wanted` by at most `turn`; the signed difference goes to `diff`.
std::int32_t turn_toward(std::int32_t angle, std::int32_t wanted, std::int64_t turn, std::int32_t& diff) {
  diff = signed16(std::int64_t{wanted} - angle);
  return signed16(std::int64_t{angle} + std::clamp<std::int64_t>(diff, -turn, turn));
}

std::int32_t bank(std::int32_t diff) { return std::clamp(diff, -kMaxBank, kMaxBank) * 3 / 4; }

Fx toward(Fx value, Fx wanted, Fx step) {
  return value < wanted ? std::min(value + step, wanted) : std::max(value - step, wanted);
}

enum class Switch : std::uint8_t { Unchanged, On, Off };

}  // namespace

void Sim::put_in_flight(std::uint32_t slot, std::uint32_t generation, std::optional<Fx> cruise) {
  unit::Unit* flier = unit({slot, generation});
  if (flier == nullptr) return;
  const defs::UnitType& type = unit_types->types[flier->type_index];
  if (type.kind != defs::move_kind::kAircraft) return;
  flier->cruise_override = cruise ? std::optional<Fx>(std::max(*cruise, Fx::from_int(1))) : std::nullopt;
  const Fx ground = std::max(world.height_at(flier->position.x, flier->position.z), world.sea_level());
  flier->position.y = ground + (flier->cruise_override ? *flier->cruise_override : type.cruise_height);
  flier->speed = type.max_speed;
  flier->landed = false;
  flier->moving = true;
  flier->flight_state = type.is_plane() ? 2 : 3;
  if (!flier->active) {
    flier->active = true;
    start_script(slot, generation, "Activate", {});
  }
  start_script(slot, generation, "StartMoving", {});
  if (type.has_move_rate[flier->flight_state]) {
    start_script(slot, generation, flier->flight_state == 2 ? "MoveRate2" : "MoveRate3", {});
  }
}

void Sim::update_air(std::uint32_t slot, std::uint32_t generation, const defs::UnitType& type) {
  const unit::UnitId id{slot, generation};
  unit::Unit* a = unit(id);
  if (a == nullptr) return;
  const bool plane = type.is_plane();
  const bool winged = !type.hover_attack;
  const Fx sea = world.sea_level();
  const std::int64_t turn_rate = std::max<std::int64_t>(type.turn_rate, 1);
  bool take_off = false;
  Switch switch_to = Switch::Unchanged;

  // 1. The end of a repair visit.
  if (a->parked && (!a->air_pad || !air_pad_point(a->owner, a->air_pad->pad, a->air_pad->spot) ||
                    a->health >= max_health_of(*a, type))) {
    a->air_pad.reset();
    a->route.end.reset();
    a->route.destination.reset();
    take_off = a->landed;
    a->landed = false;
    a->parked = false;
  }

  // 2. The start of a repair visit.
  if (unit_types->pad_reach > Fx() && (frame + slot) % kRepairBeat == 0 &&
      head_is<Order::Attack, Order::Fight, Order::Patrol>(*a) && a->health * 3 < max_health_of(*a, type) * 2 &&
      !a->parked && !a->landed && !a->air_pad && !a->carrier && a->passengers.empty() && !a->work_target) {
    std::vector<std::tuple<unsigned __int128, std::uint32_t, std::uint32_t>> found;
    for (const auto& held : slots.units) {
      if (!held || held->slot == slot || !usable_air_base(a->owner, *held)) continue;
      found.emplace_back(detail::squared_xz(held->position, a->position), held->slot, held->generation);
    }
    std::sort(found.begin(), found.end());
    std::vector<unit::UnitId> pads;
    pads.reserve(found.size());
    for (const auto& [d2, pad_slot, pad_generation] : found) pads.push_back({pad_slot, pad_generation});
    if (const auto deck = free_deck(id, a->owner, pads, true)) {
      take_deck(id, *deck);
      if ((a = unit(id)) == nullptr) return;
      a->parked = true;
      a->attack_run = {false, false};
      a->route.waypoints.clear();
      a->route.end.reset();
      a->route.destination.reset();
    }
    if ((a = unit(id)) == nullptr) return;
  }

  // 3. What it is doing.
  const bool is_waiting = waiting(*a);
  const bool targeted = (type.hover_attack || unit::Unit::armed(a->boost ? &a->boost->weapons : nullptr, type)) &&
                        std::ranges::any_of(a->weapons, [](const unit::WeaponState& w) { return w.target.has_value(); });
  const bool working = (!a->parked && !is_waiting) || a->work_target || !a->passengers.empty() || targeted;

  // 4. The claim check.
  if (a->air_pad) {
    const std::optional<FxVec3> place = air_pad_point(a->owner, a->air_pad->pad, a->air_pad->spot);
    if (!place || working) {
      a->air_pad.reset();
      take_off = take_off || a->landed;
      a->landed = false;
      if (is_waiting && !place) {
        a->route.end.reset();
        a->route.destination.reset();
      }
    }
  }

  // 5. Landing here.
  const world::LandingRule rule = type.landing();
  std::optional<Fx> landing = world.air_landing_height(a->position, rule);
  if (a->landed && !a->air_pad && !landing) {
    a->landed = false;
    take_off = true;
  }

  // 6. Resting.
  if (!working && !a->landed && !a->air_pad && !a->route.end && a->idle_ticks >= kIdleBeforeRest) {
    if (const auto deck = reserve_air_pad(id, type)) {
      take_deck(id, *deck);
    } else {
      if ((a = unit(id)) == nullptr) return;
      const bool over_water = winged && !landing && world.height_at(a->position.x, a->position.z) < sea;
      if (landing) {
        const Fx half_side = unit_types->max_radius + type.radius + Fx::from_int(16);
        const FxVec3 at = a->position;
        for (const air::Room& room : parked_near(id, at, half_side, at.y, slot)) {
          if (detail::squared_xz(at, room.point) <= square(room.radius + type.radius - Fx::from_int(1))) {
            landing.reset();
            break;
          }
        }
      }
      if ((a = unit(id)) == nullptr) return;
      if (!over_water && !landing && (a->idle_ticks - kIdleBeforeRest) % kRestBeat == 0) {
        if (const auto spot = nearby_air_landing(id, type); spot && (a = unit(id)) != nullptr) {
          a->route.end = spot;
          a->route.destination = spot;
        }
      }
    }
    if ((a = unit(id)) == nullptr) return;
  }

  // 7. Landable.
  bool landable = landing.has_value();
  Fx landing_height = landing ? *landing : Fx();

  // 8. The pad point.
  std::optional<FxVec3> pad_point;
  bool over_pad = false;
  if (a->air_pad) {
    pad_point = air_pad_point(a->owner, a->air_pad->pad, a->air_pad->spot);
  } else if (winged && !working && unit_types->pad_reach > Fx() && seam) {
    seam->query_units(*this, a->position, unit_types->pad_reach, query_scratch);
    for (const std::uint32_t index : query_scratch) {
      if (index >= slots.units.size() || !slots.units[index] || index == slot) continue;
      const unit::Unit& pad = *slots.units[index];
      if (usable_air_base(a->owner, pad) &&
          detail::squared_xz(pad.position, a->position) <=
              square(unit_types->types[pad.type_index].radius + kPadMargin)) {
        over_pad = true;
        break;
      }
    }
  }

  // 9. The highest ground on the way to the goal.
  std::optional<Fx> path_top;
  if (a->route.end && !working) {
    const FxVec3 from = a->position;
    const FxVec3 to = *a->route.end;
    const std::int64_t samples =
        std::clamp<std::int64_t>(FxVec3::distance_xz(from, to).raw() >> 19, 1, kMaxPathSamples);
    Fx top = sea;
    for (std::int64_t i = 0; i <= samples; ++i) {
      const Fx f = Fx::from_raw(i * fixed::kFxOneRaw / samples);
      top = std::max(top, world.height_at(from.x + f * (to.x - from.x), from.z + f * (to.z - from.z)));
    }
    path_top = top;
  }

  // 10. What an idle aircraft that hovers faces.
  std::optional<FxVec3> facing;
  if (!plane && !a->parked) {
    std::optional<unit::Target> target;
    if (const auto* attack = a->orders.empty() ? nullptr : std::get_if<Order::Attack>(&a->orders.front())) {
      target = attack->target;
    } else if (const auto* fire = a->orders.empty() ? nullptr : std::get_if<Order::ManualFire>(&a->orders.front())) {
      target = fire->target;
    } else {
      for (const unit::WeaponState& weapon : a->weapons) {
        if (weapon.target) {
          target = weapon.target;
          break;
        }
      }
    }
    if (target) {
      if (const auto* ground = std::get_if<unit::Target::Ground>(&*target)) {
        facing = ground->pos;
      } else if (const auto* shot = std::get_if<unit::Target::Projectile>(&*target)) {
        if (const combat::Projectile* found = combat::detail::live_projectile(*this, shot->id)) facing = found->position;
      } else if (const auto other = combat::detail::unit_of(*target)) {
        const unit::Unit* found = unit(*other);
        if (found != nullptr && !found->dead && !found->carrier && seen_by(*found, a->owner) != 0) {
          facing = combat::hit_sphere(unit_types->types[found->type_index], *found).centre;
        }
      }
    }
  }

  // 11. The way onto the pad.
  if (pad_point) {
    if (a->landed) {
      a->position = *pad_point;
    } else {
      a->route.end = detail::squared_xz(a->position, *pad_point) > square(kPadArrival) ? pad_point : std::nullopt;
      a->route.destination = a->route.end;
    }
    landable = true;
    landing_height = pad_point->y;
  }

  // 12. Heights.
  const Fx ground = world.height_at(a->position.x, a->position.z);
  const Fx cruise = a->cruise_override ? *a->cruise_override : type.cruise_height;
  const Fx base = path_top ? std::max(ground, *path_top) : ground;
  Fx cruise_height = std::max(sea, base) + cruise;
  const Fx minimum = base + std::min(cruise.mul_div(1, 3), kMaxMinimumHeight);
  const Fx y0 = a->position.y;

  // 13. The attack pass.
  if (a->attack_run[0] && !head_is<Order::Attack, Order::Fight, Order::ManualFire, Order::Patrol>(*a)) {
    a->attack_run[0] = false;
  }
  const bool keep_speed = a->attack_run[0];

  // 14. Occupied, and the idle count.
  const bool occupied = (a->route.end || a->parked)
                            ? a->route.end.has_value()
                            : (!is_waiting || a->work_target || targeted || !a->passengers.empty());
  a->idle_ticks = working ? 0 : (a->idle_ticks == UINT32_MAX ? a->idle_ticks : a->idle_ticks + 1);

  // 15. The switch.
  if (take_off) {
    switch_to = Switch::On;
  } else if (a->flight_state == 255) {
    switch_to = a->landed ? Switch::Off : Switch::On;
  }
  if (a->landed && occupied) {
    a->landed = false;
    switch_to = Switch::On;
  }

  // 16. Descending.
  bool descend = false;
  if (!working && landable) descend = (occupied || pad_point) ? pad_point.has_value() : a->idle_ticks > kIdleBeforeRest;

  // 17. Steering.
  const bool working_plane = working && plane;
  bool heading_flight = false;
  bool circled = false;
  const auto start_moving = [&] {
    if (!a->moving) {
      a->moving = true;
      start_script(slot, generation, "StartMoving", {});
    }
  };
  if (a->route.end && !a->landed) {
    const FxVec3 goal = *a->route.end;
    const Fx distance = FxVec3::distance_xz(a->position, goal);
    if (std::max(a->speed, kArrivalSpeed) < distance || keep_speed) {
      std::int32_t diff = 0;
      a->heading = turn_toward(a->heading, fixed::atan2(goal.x - a->position.x, goal.z - a->position.z), turn_rate, diff);
      Fx wanted = type.max_speed;
      if (!keep_speed) {
        const Fx braking = type.brake_rate * 2 * distance;
        wanted = std::min(type.max_speed, braking > Fx() ? std::max(root(braking), kMinSpeed) : kMinSpeed);
        if (working_plane && std::abs(diff) > kSharpTurn) {
          const __int128 product = static_cast<__int128>(distance.raw()) * (6 * turn_rate);
          const __int128 shifted = std::min<__int128>(product >> fixed::kFxFractionBits, fixed::kFxClampMax);
          const Fx turning = std::max(Fx::from_raw(static_cast<std::int64_t>(shifted / 2)), kMinSpeed);
          wanted = std::min(wanted, turning);
        }
      }
      if (y0 < minimum) wanted = Fx();
      const Fx step = wanted < a->speed && !working_plane ? type.brake_rate : type.acceleration;
      a->speed = toward(a->speed, wanted, step);
      a->roll = bank(diff);
    } else {
      if (!working_plane) {
        a->position.x = goal.x;
        a->position.z = goal.z;
        a->speed = Fx();
      }
      a->route.end.reset();
    }
    start_moving();
    heading_flight = working_plane;
  } else if (winged && y0 >= minimum && !landable && !occupied && !a->landed && !over_pad && ground < sea) {
    circled = true;
    heading_flight = plane;
    const std::int64_t map_x = std::int64_t{world.width()} * world::kCellUnits;
    const std::int64_t map_z = std::int64_t{world.height()} * world::kCellUnits;
    Fx radius;
    Fx circle_speed;
    FxVec3 centre = a->position;
    if (plane) {
      circle_speed = type.max_speed.mul_div(3, 4);
      const __int128 scaled = std::min<__int128>(static_cast<__int128>(circle_speed.raw()) * kRadiansRaw, fixed::kFxClampMax);
      const __int128 sized = std::min<__int128>(scaled / turn_rate * 5, fixed::kFxClampMax);
      radius = std::max(Fx::from_raw(static_cast<std::int64_t>(sized / 4)), kMinCircle);
    } else {
      radius = Fx::from_int(128 + 32 * (slot % 4));
      const std::int64_t by_turn = turn_rate * radius.raw() / kRadiansRaw * 4 / 5;
      circle_speed = std::min(std::max(Fx::from_raw(by_turn), kMinCircleSpeed),
                              std::max(type.max_speed.mul_div(3, 4), kMinCircleSpeed));
      const std::uint32_t spread = static_cast<std::uint32_t>(slot) * kCircleSpread;
      const Fx half = Fx::from_raw(radius.raw() >> 1);
      centre.x = centre.x + half * fixed::sin(spread);
      centre.z = centre.z + half * fixed::cos(spread);
    }
    const auto inside = [&](Fx value, std::int64_t size) {
      const Fx extent = Fx::from_int(size);
      if (extent > radius * 2) return std::clamp(value, radius, extent - radius);
      return Fx::from_int(size / 2);
    };
    centre.x = inside(centre.x, map_x);
    centre.z = inside(centre.z, map_z);
    if (a->move_record) {
      centre.x = Fx::from_raw(static_cast<std::int64_t>((*a->move_record)[0]));
      centre.z = Fx::from_raw(static_cast<std::int64_t>((*a->move_record)[2]));
    } else {
      a->move_record = std::array<std::uint64_t, 3>{static_cast<std::uint64_t>(centre.x.raw()),
                                                    static_cast<std::uint64_t>(y0.raw()),
                                                    static_cast<std::uint64_t>(centre.z.raw())};
    }
    const Fx dx = centre.x - a->position.x;
    const Fx dz = centre.z - a->position.z;
    const Fx length = FxVec3{dx, Fx(), dz}.length_xz();
    std::int32_t wanted = 0;
    if (length < Fx::from_int(1)) {
      wanted = signed16(std::int64_t{a->heading} + fixed::kQuarterTurn);
    } else {
      const std::int64_t n = length.raw() >> fixed::kFxFractionBits;
      const Fx ux = Fx::from_raw(dx.raw() / n);
      const Fx uz = Fx::from_raw(dz.raw() / n);
      const __int128 pull = (static_cast<__int128>((length - radius).raw()) << fixed::kFxFractionBits) / radius.raw();
      const Fx q = Fx::from_raw(static_cast<std::int64_t>(std::clamp<__int128>(pull, -fixed::kFxOneRaw, fixed::kFxOneRaw)));
      wanted = fixed::atan2(-uz + q * ux, ux + q * uz);
    }
    std::int32_t diff = 0;
    a->heading = turn_toward(a->heading, wanted, turn_rate, diff);
    a->speed = toward(a->speed, circle_speed, type.acceleration);
    a->roll = bank(diff);
    start_moving();
  } else {
    heading_flight = a->route.end ? working_plane : plane;
    if (a->speed > Fx()) {
      a->speed = std::max(a->speed - type.brake_rate, Fx());
    } else if (a->speed < Fx()) {
      a->speed = std::min(a->speed + type.brake_rate, Fx());
    }
    a->roll = a->roll * 7 / 8;
    if (facing) {
      std::int32_t diff = 0;
      a->heading = turn_toward(a->heading, fixed::atan2(facing->x - a->position.x, facing->z - a->position.z),
                               turn_rate, diff);
    }
    if (a->speed == Fx() && a->moving) {
      a->moving = false;
      start_script(slot, generation, "StopMoving", {});
    }
  }
  if (!circled && (occupied || landable || a->landed)) a->move_record.reset();

  // 18. The move.
  if (heading_flight || !a->route.end) {
    a->position.x = a->position.x + a->speed * fixed::sin(static_cast<std::uint32_t>(a->heading));
    a->position.z = a->position.z + a->speed * fixed::cos(static_cast<std::uint32_t>(a->heading));
  } else {
    Fx dx = a->route.end->x - a->position.x;
    Fx dz = a->route.end->z - a->position.z;
    const Fx length = FxVec3{dx, Fx(), dz}.length_xz();
    if (a->speed < length) {
      dx = dx * a->speed / length;
      dz = dz * a->speed / length;
    }
    a->position.x = a->position.x + dx;
    a->position.z = a->position.z + dz;
  }

  // 19. Height and touchdown.
  if (a->route.pickup && head_is<Order::Load, Order::Unload>(*a)) {
    cruise_height = Fx::from_raw(static_cast<std::int64_t>(*a->route.pickup));
  }
  const bool near = !pad_point || detail::squared_xz(a->position, *pad_point) <= square(kPadArrival);
  const Fx set_down = landable ? landing_height : ground;
  const Fx wanted_height = (near && descend) || a->landed ? set_down : cruise_height;
  a->position.y = toward(a->position.y, wanted_height, kClimb);
  a->position.y = std::max(a->position.y, world.height_at(a->position.x, a->position.z));
  if (near && descend && !a->landed && a->position.y <= set_down + Fx::from_int(1) && a->speed == Fx()) {
    a->landed = true;
    a->roll = 0;
    switch_to = Switch::Off;
  }

  // 20. The map edge.
  a->position.x = std::clamp(a->position.x, Fx(), Fx::from_int(std::int64_t{world.width()} * world::kCellUnits));
  a->position.z = std::clamp(a->position.z, Fx(), Fx::from_int(std::int64_t{world.height()} * world::kCellUnits));

  // 21. Leaving the factory that made it.
  if (a->built_by) {
    const unit::Unit* maker = unit(*a->built_by);
    bool gone = maker == nullptr;
    if (maker != nullptr) {
      const defs::UnitType& maker_type = unit_types->types[maker->type_index];
      const Fx reach = Fx::from_int(std::int64_t{std::max(maker_type.footprint[0], maker_type.footprint[1])} * 8) +
                       type.radius;
      gone = detail::squared_xz(a->position, maker->position) > square(reach);
    }
    if (gone) {
      a->built_by.reset();
      a->factory_exit.reset();
    }
  }

  // 22. The flight state.
  std::uint8_t state = a->landed ? 0 : 1;
  if (y0 >= minimum && !a->landed) {
    const Fx ratio = (a->speed * 3) / std::max(type.max_speed, Fx::from_raw(kSlowestFlightRaw));
    state = static_cast<std::uint8_t>(std::clamp<std::int64_t>(ratio.floor(), 0, plane ? 2 : 3));
  }
  const bool changed = state != a->flight_state;
  a->flight_state = state;

  // 23. Scripts.
  if (switch_to != Switch::Unchanged && (switch_to == Switch::On) != a->active) {
    a->active = switch_to == Switch::On;
    start_script(slot, generation, a->active ? "Activate" : "Deactivate", {});
  }
  static constexpr std::array<const char*, 4> kMoveRates{"MoveRate0", "MoveRate1", "MoveRate2", "MoveRate3"};
  if (changed && type.has_move_rate[state]) start_script(slot, generation, kMoveRates[state], {});
}

}  // namespace zarn_sim::sim
