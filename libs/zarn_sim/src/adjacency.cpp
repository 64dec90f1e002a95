#include "zarn_sim/adjacency.hpp"

#include <algorithm>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim::adjacency {

namespace {

bool holds_all(const defs::TokenSet& have, const defs::TokenSet& need) noexcept {
  for (std::size_t i = 0; i < need.words.size(); ++i) {
    if ((have.words[i] & need.words[i]) != need.words[i]) return false;
  }
  return true;
}

bool qualifies(const defs::WeaponTypes& weapons, Affect kind, const defs::UnitType& receiver,
               const defs::WeaponSlots& slots) {
  const Fx zero;
  const auto any_weapon = [&](auto&& test) {
    return std::any_of(slots.begin(), slots.end(), [&](const defs::WeaponSlot& w) {
      return w && *w < weapons.types.size() && test(weapons.types[*w]);
    });
  };
  switch (kind) {
    case Affect::BuildEnergy:
    case Affect::BuildMetal: return receiver.work_rate > zero || receiver.builder;
    case Affect::EnergyUse: return receiver.energy_use > zero;
    case Affect::EnergyPerShot:
      return any_weapon([&](const defs::WeaponType& w) { return !w.def.stockpile && w.energy_per_shot > zero; });
    case Affect::ReloadTime: return any_weapon([](const defs::WeaponType&) { return true; });
    case Affect::EnergyMake:
      return receiver.energy_make > zero || receiver.wind_make > zero || receiver.tidal_make > zero ||
             receiver.energy_use < zero;
    case Affect::MetalMake:
      return receiver.metal_make > zero || receiver.metal_maker > zero || receiver.extraction > zero;
  }
  return false;
}

}  // namespace

Bonuses bonuses_for(const defs::WeaponTypes& weapons, std::span<const defs::AdjacencyRule> rules,
                    const defs::UnitType& receiver, const unit::Unit* unit) {
  const defs::WeaponSlots& slots = unit != nullptr && unit->boost ? unit->boost->weapons : receiver.weapons;
  Bonuses out;
  for (const defs::AdjacencyRule& rule : rules) {
    if (rule.size != 0 && rule.size != receiver.adjacency_size) continue;
    if (!rule.targets || !holds_all(receiver.categories, *rule.targets)) continue;
    if (!qualifies(weapons, rule.affects, receiver, slots)) continue;
    const auto kind = static_cast<std::size_t>(static_cast<Affect::Value>(rule.affects));
    out.sums[kind] = out.sums[kind] + rule.amount;
    out.kinds = static_cast<std::uint8_t>(out.kinds | (1u << kind));
  }
  return out;
}

namespace {

// The cells of [a, a + n) and [b, b + m) in common (negative when apart).
std::int64_t overlap(std::int64_t a, std::int64_t n, std::int64_t b, std::int64_t m) noexcept {
  return std::min(a + n, b + m) - std::max(a, b);
}

// The edge two footprints share, in cells; 0 or less when they only meet at a corner or not at all.
std::int64_t contact(const unit::Footprint& a, const unit::Footprint& b) noexcept {
  const std::int64_t ax = a.x, az = a.z, bx = b.x, bz = b.z;
  if (ax + a.size_x == bx || bx + b.size_x == ax) return overlap(az, a.size_z, bz, b.size_z);
  if (az + a.size_z == bz || bz + b.size_z == az) return overlap(ax, a.size_x, bx, b.size_x);
  return 0;
}

void add_sum(unit::Adjacency& out, std::size_t kind, Fx amount) {
  Fx* const fields[7] = {&out.build_energy, &out.build_metal, &out.energy_use, &out.energy_per_shot,
                         &out.reload_time,  &out.energy_make, &out.metal_make};
  *fields[kind] = *fields[kind] + amount;
}

const defs::UnitType* type_of(const Sim& sim, const unit::Unit& unit) {
  const auto& types = sim.unit_types->types;
  return unit.type_index < types.size() ? &types[unit.type_index] : nullptr;
}

}  // namespace

std::vector<Neighbour> touching(const Sim& sim, const unit::Footprint& footprint, std::optional<std::uint32_t> self) {
  const world::World& world = sim.world;
  const auto occupants = world.occupants();
  const auto yards = world.yards();
  std::vector<std::uint32_t> named;
  const auto look = [&](std::int64_t x, std::int64_t z) {
    if (!world.in_map(x, z)) return;
    const std::size_t i = world.index(x, z);
    if (i < yards.size() && yards[i]) {
      named.push_back(*yards[i]);
    } else if (i < occupants.size() && occupants[i].kind == world::OccupantKind::Unit) {
      named.push_back(occupants[i].id);
    }
  };
  const std::int64_t x = footprint.x, z = footprint.z, w = footprint.size_x, h = footprint.size_z;
  for (std::int64_t i = x; i < x + w; ++i) {
    look(i, z - 1);
    look(i, z + h);
  }
  for (std::int64_t j = z; j < z + h; ++j) {
    look(x - 1, j);
    look(x + w, j);
  }
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());

  std::vector<Neighbour> out;
  for (const std::uint32_t slot : named) {
    if (slot == self || slot >= sim.slots.units.size() || !sim.slots.units[slot]) continue;
    const unit::Unit& other = *sim.slots.units[slot];
    if (!other.recorded_footprint) continue;
    const std::int64_t shared = contact(footprint, *other.recorded_footprint);
    if (shared <= 0) continue;
    out.push_back({slot, other.recorded_footprint->owner, static_cast<std::uint32_t>(shared)});
  }
  return out;
}

std::optional<unit::Adjacency> adjacency_taken(const Sim& sim, const defs::UnitType& receiver, const unit::Unit* unit,
                                               std::uint8_t owner, const unit::Footprint& footprint,
                                               std::optional<std::uint32_t> self) {
  struct Kept {
    Neighbour neighbour;
    Bonuses bonuses;
  };
  std::vector<Kept> kept;
  for (const Neighbour& near : touching(sim, footprint, self)) {
    if (near.owner != owner) continue;
    const unit::Unit& giver = *sim.slots.units[near.slot];
    const defs::UnitType* giver_type = type_of(sim, giver);
    if (giver_type == nullptr || giver_type->adjacency.empty()) continue;
    const Bonuses given = bonuses_for(*sim.weapon_types, giver_type->adjacency, receiver, unit);
    if (given.kinds != 0) kept.push_back({near, given});
  }
  const std::size_t limit = receiver.adjacency_size;
  if (limit > 0 && kept.size() > limit) {
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
      if (a.neighbour.contact != b.neighbour.contact) return a.neighbour.contact > b.neighbour.contact;
      return a.neighbour.slot < b.neighbour.slot;
    });
    kept.resize(limit);
    std::sort(kept.begin(), kept.end(),
              [](const Kept& a, const Kept& b) { return a.neighbour.slot < b.neighbour.slot; });
  }
  if (kept.empty()) return std::nullopt;
  unit::Adjacency out;
  for (const Kept& k : kept) {
    for (std::size_t kind = 0; kind < k.bonuses.sums.size(); ++kind) {
      if ((k.bonuses.kinds >> kind) & 1u) add_sum(out, kind, k.bonuses.sums[kind]);
    }
    const unit::Unit& giver = *sim.slots.units[k.neighbour.slot];
    out.givers.push_back({giver.id(), k.bonuses.kinds});
  }
  return out;
}

std::vector<unit::AdjacencyGiver> adjacency_given(const Sim& sim, unit::UnitId giver) {
  std::vector<unit::AdjacencyGiver> out;
  const unit::Unit* found = sim.unit(giver);
  if (found == nullptr || !found->recorded_footprint) return out;
  for (const Neighbour& near : touching(sim, *found->recorded_footprint, giver.slot)) {
    const unit::Unit& other = *sim.slots.units[near.slot];
    if (!other.adjacency) continue;
    for (const unit::AdjacencyGiver& entry : other.adjacency->givers) {
      if (entry.unit == giver) out.push_back({other.id(), entry.value});
    }
  }
  return out;
}

unit::Footprint planned_footprint(const defs::UnitType& type, const fixed::FxVec3& position, std::uint8_t owner) {
  const auto corner = [](Fx at, std::uint32_t cells) {
    const Fx edge = at - Fx::from_int(8 * static_cast<std::int64_t>(cells)) + Fx::from_raw(fixed::kFxOneRaw / 2);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(edge.raw() >> (fixed::kFxFractionBits + 4),
                                                              INT32_MIN / 2, INT32_MAX / 2));
  };
  return unit::Footprint{corner(position.x, type.footprint[0]), corner(position.z, type.footprint[1]), owner,
                         static_cast<std::int32_t>(type.footprint[0]), static_cast<std::int32_t>(type.footprint[1])};
}

std::optional<Preview> adjacency_preview(const Sim& sim, std::uint64_t type_index, const fixed::FxVec3& position,
                                         std::uint8_t owner) {
  if (!sim.unit_types->any_adjacency || type_index >= sim.unit_types->types.size()) return std::nullopt;
  const defs::UnitType& type = sim.unit_types->types[type_index];
  const unit::Footprint footprint = planned_footprint(type, position, owner);
  Preview out;
  out.taken = adjacency_taken(sim, type, nullptr, owner, footprint, std::nullopt);
  if (!type.adjacency.empty()) {
    for (const Neighbour& near : touching(sim, footprint, std::nullopt)) {
      if (near.owner != owner) continue;
      const unit::Unit& receiver = *sim.slots.units[near.slot];
      const defs::UnitType* receiver_type = type_of(sim, receiver);
      if (receiver_type == nullptr) continue;
      const Bonuses given = bonuses_for(*sim.weapon_types, type.adjacency, *receiver_type, &receiver);
      if (given.kinds != 0) out.given.push_back({receiver.id(), given.kinds});
    }
  }
  return out;
}

}  // namespace zarn_sim::sim::adjacency
