#include <chrono>

#include "zarn_base/text.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Sampled ticks count eight times over, one tick in eight.
constexpr std::uint64_t kSampleWeight = 8;
constexpr std::uint64_t kKamikazeTicks = 3;
constexpr std::int64_t kCarrierDeathDamage = 10;  // times the passenger's maximum health
constexpr std::uint32_t kCrushedCause = 1;

std::uint64_t nanos_since(Clock::time_point start) {
  const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  return spent > 0 ? static_cast<std::uint64_t>(spent) : 0;
}

}  // namespace

bool Sim::profiled_tick() const noexcept { return frame % 8 == (frame / 8) % 8; }

bool Sim::works_while_carried(const unit::Unit& passenger) const {
  const defs::UnitType& type = unit_types->types[passenger.type_index];
  if (!type.builder || !zarn_base::ascii_iequals(type.def.default_mission_type, "RepairPatrol")) return false;
  const unit::Unit* carrier = passenger.carrier ? unit(*passenger.carrier) : nullptr;
  return carrier && !carrier->dead && unit_types->types[carrier->type_index].capacity == 0;
}

void Sim::orders_pass_units() {
  orders_pass = true;
  const bool sampled = profiled_tick();
  const std::size_t count = slots.units.size();
  for (std::size_t slot = 0; slot < count; ++slot) {
    if (!slots.units[slot]) continue;
    const unit::UnitId id = slots.units[slot]->id();
    const unit::Unit* walker = unit(id);
    if (const auto& control = walker->direct_control;
        control && (control->expires <= frame || control->player != walker->owner || walker->carrier || walker->dead)) {
      if (seam) seam->let_go(*this, id);
      if (!(walker = unit(id))) continue;
    }
    if (walker->carrier && !works_while_carried(*walker)) continue;
    if (frame < walker->start_frame) continue;
    const defs::UnitType& type = unit_types->types[walker->type_index];
    const bool complete = walker->build_progress >= Fx::from_int(1);
    if (complete && !walker->dead && type.def.kamikaze && (frame + slot) % kKamikazeTicks == 0) {
      if (seam) seam->check_kamikaze(*this, id);
      if (!(walker = unit(id))) continue;
    }
    if (walker->build_progress < Fx::from_int(1) || walker->dead) continue;
    const Clock::time_point start = sampled ? Clock::now() : Clock::time_point{};
    if (seam) {
      if (!walker->parked && !walker->direct_control) seam->update_orders(*this, id);
      walker = unit(id);
      if (walker) {
        if (type.factory && !walker->dead) seam->update_factory(*this, id);
        if (type.kind == defs::move_kind::kAircraft) seam->update_air(*this, id);
      }
    }
    if (sampled) profile.counters[StepProfile::kOrdersNs] += kSampleWeight * nanos_since(start);
  }
  orders_pass = false;
}

void Sim::combat_pass_units() {
  const bool sampled = profiled_tick();
  const std::size_t count = slots.units.size();
  for (std::size_t slot = 0; slot < count; ++slot) {
    if (!slots.units[slot]) continue;
    const unit::UnitId id = slots.units[slot]->id();
    unit::Unit* walker = unit(id);
    const defs::UnitType& type = unit_types->types[walker->type_index];
    const auto feed = [this, &id, &type] {
      feed_script(id.slot, id.generation, type.has_set_sfx_occupy, type.has_query_nano_piece);
    };

    if (walker->carrier) {
      const unit::Unit* carrier = unit(*walker->carrier);
      if (!carrier || carrier->dead) {
        if (seam) seam->damage_unit(*this, id, type.max_health * kCarrierDeathDamage, id, FxVec3{});
        if ((walker = unit(id)) && !walker->dead) {
          walker->health = Fx();
          walker->dead = true;
          walker->death_record = {kCrushedCause, id.slot, id.generation};
        }
      } else if (const auto place = seam ? seam->carried_position(*this, id) : std::nullopt) {
        if ((walker = unit(id))) {
          walker->position = *place;
          walker->heading = unit(*walker->carrier) ? unit(*walker->carrier)->heading : walker->heading;
          walker->speed = Fx();
        }
      }
      if ((walker = unit(id)) && works_while_carried(*walker)) feed();
      continue;
    }
    if (type.kind == defs::move_kind::kAircraft && !walker->dead && walker->landed && walker->air_pad && seam) {
      const unit::AirPad pad = *walker->air_pad;
      if (const auto place = seam->air_pad_point(*this, walker->owner, pad); place && (walker = unit(id))) {
        walker->position = *place;
        const unit::Unit* pad_unit = unit(pad.pad);
        walker->heading = pad_unit ? pad_unit->heading : 0;
        walker->speed = Fx();
      }
      if (!(walker = unit(id))) continue;
    }
    if (frame < walker->start_frame) {
      walker->speed = Fx();
      continue;
    }
    if (walker->build_progress < Fx::from_int(1) || walker->dead) {
      if (walker->built_by && seam) seam->follow_build_pad(*this, id, *walker->built_by);
      if (unit(id)) feed();
      continue;
    }
    const Clock::time_point start = sampled ? Clock::now() : Clock::time_point{};
    if (unit::Unit::armed(walker->boost ? &walker->boost->weapons : nullptr, type) && seam) {
      seam->update_weapons(*this, id);
      if (unit(id) && type.stockpile) seam->update_stockpile(*this, id);
    }
    if (sampled) profile.counters[StepProfile::kWeaponsNs] += kSampleWeight * nanos_since(start);
    if (!(walker = unit(id))) continue;
    if (walker->cloak_costs(type) || walker->wants_cloak || walker->cloaked) {
      update_cloak(id);
      walker = unit(id);
    }
    if (walker && type.def.is_air_base && seam) seam->update_air_base(*this, id);
    if (unit(id)) feed();
  }
}

}  // namespace zarn_sim::sim
