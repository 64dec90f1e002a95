// Air pads and landing spots: which pads an aircraft may use and where it sets down on them, how a
// free place is found and taken (bumping a healthy resting aircraft when needed), the parking room
// resting aircraft take, and the nearest free spot on the ground.
#include <algorithm>
#include <tuple>
#include <variant>

#include "sim_internal.hpp"
#include "air_internal.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using air::detail::max_health_of;
using air::detail::square;
using air::detail::waiting;

constexpr Fx kPadMargin = Fx::from_int(24);
constexpr Fx kLandingSearch = Fx::from_int(576);
constexpr std::int64_t kLandingRings = 16;
constexpr std::int64_t kMaxStoppingRaw = std::int64_t{256} << fixed::kFxFractionBits;

// The live units in `slots`, ascending and once each.
std::vector<std::uint32_t> sorted_slots(std::vector<std::uint32_t> slots) {
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

}  // namespace

namespace air {

Fx stopping_distance(const defs::UnitType& type) noexcept {
  const Fx a = type.brake_rate * 2;
  if (a == Fx()) return Fx();
  const __int128 v = type.max_speed.raw();
  const __int128 squared = ((v * v) >> fixed::kFxFractionBits) << fixed::kFxFractionBits;
  const __int128 distance = squared / a.raw();
  return Fx::from_raw(static_cast<std::int64_t>(std::clamp<__int128>(distance, 0, kMaxStoppingRaw)));
}

}  // namespace air

bool Sim::usable_air_base(std::uint8_t owner, const unit::Unit& pad) const {
  const defs::UnitType& type = unit_types->types[pad.type_index];
  return type.def.is_air_base && !pad.dead && pad.build_progress >= Fx::from_int(1) && !pad.carrier &&
         allies(owner, pad.owner) && (pad.active || !type.def.on_offable);
}

std::optional<FxVec3> Sim::air_pad_point(std::uint8_t owner, unit::UnitId pad,
                                         std::optional<std::uint64_t> spot) const {
  const unit::Unit* base = unit(pad);
  if (base == nullptr || !usable_air_base(owner, *base)) return std::nullopt;
  const defs::UnitType& type = unit_types->types[base->type_index];
  if (!spot) {
    const Fx top = type.model ? type.model->height : Fx();
    return FxVec3{base->position.x, base->position.y + top, base->position.z};
  }
  if (!type.model || *spot >= type.model->pieces.size()) return std::nullopt;
  FxVec3 at = unit::piece_world_position(*base, type, base->script ? &*base->script : nullptr, *spot);
  at.y = at.y + Fx::from_raw(type.model->pieces[static_cast<std::size_t>(*spot)].top);
  return at;
}

std::optional<air::Deck> Sim::free_deck(unit::UnitId claimant, std::uint8_t owner,
                                        std::span<const unit::UnitId> pads, bool may_bump) {
  if (pads.empty()) return std::nullopt;
  struct Claim {
    unit::UnitId holder;
    unit::AirPad place;
    bool bumpable = false;
  };
  std::vector<Claim> claims;
  for (const auto& held : slots.units) {
    if (!held || held->id() == claimant || held->dead || !held->air_pad) continue;
    const bool bumpable =
        !held->parked && held->health >= max_health_of(*held, unit_types->types[held->type_index]);
    claims.push_back({held->id(), *held->air_pad, bumpable});
  }
  for (const unit::UnitId pad : pads) {
    std::vector<std::optional<std::uint64_t>> places;
    if (const auto answer = call_script(pad.slot, pad.generation, "QueryLandingPad", {0, 0})) {
      for (const std::int32_t value : answer->values) {
        const std::optional<std::uint64_t> piece = cob_to_model_piece(pad.slot, pad.generation, value);
        if (piece && (places.empty() || places.back() != piece)) places.push_back(piece);
      }
    }
    if (places.empty()) places.push_back(std::nullopt);
    for (const std::optional<std::uint64_t>& spot : places) {
      if (!air_pad_point(owner, pad, spot)) continue;
      const auto claim = std::find_if(claims.begin(), claims.end(), [&](const Claim& c) {
        return c.place.pad == pad && c.place.spot == spot;
      });
      if (claim == claims.end()) return air::Deck{{pad, spot}, std::nullopt};
      if (may_bump && claim->bumpable) return air::Deck{{pad, spot}, claim->holder};
    }
  }
  return std::nullopt;
}

void Sim::take_deck(unit::UnitId claimant, const air::Deck& deck) {
  if (deck.bump) {
    if (unit::Unit* bumped = unit(*deck.bump)) {
      bumped->air_pad.reset();
      if (waiting(*bumped)) {
        bumped->route.end.reset();
        bumped->route.destination.reset();
      }
      if (bumped->landed) {
        bumped->landed = false;
        if (!bumped->active) {
          bumped->active = true;
          start_script(deck.bump->slot, deck.bump->generation, "Activate", {});
        }
      }
    }
  }
  if (unit::Unit* taker = unit(claimant)) taker->air_pad = deck.place;
}

std::optional<air::Deck> Sim::reserve_air_pad(unit::UnitId aircraft, const defs::UnitType& type) {
  const unit::Unit* flier = unit(aircraft);
  if (unit_types->pad_reach <= Fx() || flier == nullptr || !seam) return std::nullopt;
  const Fx braking = type.is_plane() ? air::stopping_distance(type) : Fx();
  const FxVec3 at = flier->position;
  const std::uint8_t owner = flier->owner;
  const bool damaged = flier->health < max_health_of(*flier, type);
  seam->query_units(*this, at, unit_types->pad_reach + braking, query_scratch);
  std::vector<std::tuple<unsigned __int128, std::uint32_t, std::uint32_t>> found;
  for (const std::uint32_t index : sorted_slots(query_scratch)) {
    if (index >= slots.units.size() || !slots.units[index] || index == aircraft.slot) continue;
    const unit::Unit& pad = *slots.units[index];
    if (!usable_air_base(owner, pad)) continue;
    const unsigned __int128 d2 = detail::squared_xz(pad.position, at);
    if (d2 > square(unit_types->types[pad.type_index].radius + kPadMargin + braking)) continue;
    found.emplace_back(d2, pad.slot, pad.generation);
  }
  std::sort(found.begin(), found.end());
  std::vector<unit::UnitId> pads;
  pads.reserve(found.size());
  for (const auto& [d2, slot, generation] : found) pads.push_back({slot, generation});
  return free_deck(aircraft, owner, pads, damaged);
}

std::optional<air::Parking> Sim::parking_spot(const unit::Unit& resting) const {
  const defs::UnitType& type = unit_types->types[resting.type_index];
  if (resting.dead || resting.carrier || resting.air_pad || type.kind != defs::move_kind::kAircraft) {
    return std::nullopt;
  }
  if (resting.landed) return air::Parking{resting.position, air::Parking::Kind::Standing};
  const bool targeted = std::ranges::any_of(resting.weapons, [](const unit::WeaponState& w) { return w.target.has_value(); });
  if (!waiting(resting) || resting.work_target || !resting.passengers.empty() || targeted ||
      resting.build_progress < Fx::from_int(1)) {
    return std::nullopt;
  }
  if (resting.route.end) return air::Parking{*resting.route.end, air::Parking::Kind::Standing};
  if (resting.idle_ticks < 60) return std::nullopt;
  return air::Parking{resting.position, air::Parking::Kind::Hanging};
}

std::vector<air::Room> Sim::parked_near(unit::UnitId aircraft, const FxVec3& centre, Fx half_side, Fx height,
                                        std::uint32_t slot) {
  std::vector<air::Room> rooms;
  if (!seam) return rooms;
  seam->query_units(*this, centre, half_side, query_scratch);
  for (const std::uint32_t index : sorted_slots(query_scratch)) {
    if (index >= slots.units.size() || !slots.units[index]) continue;
    const unit::Unit& other = *slots.units[index];
    if (other.id() == aircraft) continue;
    const std::optional<air::Parking> spot = parking_spot(other);
    if (!spot) continue;
    if (spot->kind == air::Parking::Kind::Hanging &&
        !(other.position.y < height || (other.position.y == height && other.slot < slot))) {
      continue;
    }
    rooms.push_back({spot->point, unit_types->types[other.type_index].radius});
  }
  return rooms;
}

std::optional<FxVec3> Sim::nearby_air_landing(unit::UnitId aircraft, const defs::UnitType& type) {
  const unit::Unit* flier = unit(aircraft);
  if (flier == nullptr || !seam) return std::nullopt;
  const FxVec3 p = flier->position;
  // Only whether a candidate keeps clear of all the others matters, so their order does not. Every
  // candidate lies within 16 x 17 + 1 of p along each axis: rooms farther out than that plus both
  // radii can never be in the way and are left out.
  std::vector<air::Room> others;
  seam->query_units(*this, p, kLandingSearch, query_scratch);
  for (const std::uint32_t index : query_scratch) {
    if (index >= slots.units.size() || !slots.units[index]) continue;
    const unit::Unit& other = *slots.units[index];
    if (other.id() == aircraft) continue;
    const auto spot = parking_spot(other);
    if (!spot) continue;
    const Fx radius = unit_types->types[other.type_index].radius;
    const Fx bound = Fx::from_int(16 * (kLandingRings + 2)) + radius + type.radius;
    const Fx dx = spot->point.x - p.x;
    const Fx dz = spot->point.z - p.z;
    if (dx > bound || -dx > bound || dz > bound || -dz > bound) continue;
    others.push_back({spot->point, radius});
  }
  const std::int64_t fx = type.footprint[0];
  const std::int64_t fz = type.footprint[1];
  const world::Cell corner = footprint_cell(p.x, p.z, type.footprint[0], type.footprint[1]);
  const world::LandingRule rule = type.landing();
  struct Best {
    unsigned __int128 d2;
    std::int64_t dz;
    std::int64_t dx;
    FxVec3 point;
  };
  std::optional<Best> best;
  for (std::int64_t r = 0; r <= kLandingRings; ++r) {
    if (best && best->d2 < square(Fx::from_int((std::max<std::int64_t>(r, 1) - 1) * 16))) break;
    for (std::int64_t dz = -r; dz <= r; ++dz) {
      for (std::int64_t dx = -r; dx <= r; ++dx) {
        if (std::max(std::abs(dx), std::abs(dz)) != r) continue;
        const FxVec3 at{Fx::from_int(16 * (corner.x + dx) + 8 * fx), Fx(), Fx::from_int(16 * (corner.z + dz) + 8 * fz)};
        const unsigned __int128 d2 = detail::squared_xz(at, p);
        if (best && std::tie(d2, dz, dx) >= std::tie(best->d2, best->dz, best->dx)) continue;
        const bool clear = std::ranges::all_of(others, [&](const air::Room& room) {
          return detail::squared_xz(at, room.point) > square(room.radius + type.radius - Fx::from_int(1));
        });
        if (!clear) continue;
        const std::optional<Fx> height = world.air_landing_height(at, rule);
        if (!height) continue;
        best = Best{d2, dz, dx, {at.x, *height, at.z}};
      }
    }
  }
  if (!best) return std::nullopt;
  return best->point;
}

}  // namespace zarn_sim::sim
