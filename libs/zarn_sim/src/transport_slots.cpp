#include <algorithm>
#include <limits>

#include "unit_type_extensions.hpp"
#include "zarn_base/log.hpp"
#include "zarn_sim/transport_slots.hpp"
#include "zarn_sim/unit_types.hpp"

namespace zarn_sim::sim::transport {

namespace {

constexpr std::string_view kLogTarget = "zarn_sim::sim::transport";

using fixed::Fx;
using fixed::FxVec3;

// Every piece's position in model space: its offset plus its parent's position (each sum
// saturating), for a parent listed before it.
std::vector<FxVec3> piece_positions(const defs::ModelDef& model) {
  std::vector<FxVec3> positions(model.pieces.size());
  for (std::size_t i = 0; i < model.pieces.size(); ++i) {
    const auto& piece = model.pieces[i];
    const FxVec3 offset{Fx::from_raw(piece.offset[0]), Fx::from_raw(piece.offset[1]), Fx::from_raw(piece.offset[2])};
    positions[i] = piece.parent && *piece.parent < i ? positions[*piece.parent] + offset : offset;
  }
  return positions;
}

// The exact squared distance: per-axis differences saturate, their squares sum in 128 bits
// (three squares of at most 2^126 each would overflow a signed sum, so unsigned).
unsigned __int128 squared_distance(const FxVec3& a, const FxVec3& b) {
  const FxVec3 d = a - b;
  unsigned __int128 sum = 0;
  for (const Fx axis : {d.x, d.y, d.z}) {
    const __int128 v = axis.raw();
    sum += static_cast<unsigned __int128>(v * v);
  }
  return sum;
}

void link(std::vector<std::uint8_t>& conflicts, std::uint8_t slot) {
  if (std::find(conflicts.begin(), conflicts.end(), slot) == conflicts.end()) conflicts.push_back(slot);
}

}  // namespace

std::vector<Slot> compile_slots(const zarn_data::unit::UnitDef& def, const defs::ModelDef& model, std::uint8_t kind) {
  std::vector<Slot> slots;
  if (kind != defs::move_kind::kAircraft || def.transport_slots.empty()) return slots;
  const std::vector<FxVec3> positions = piece_positions(model);
  for (const auto& slot_def : def.transport_slots) {
    const auto piece = defs::piece_named(model, slot_def.piece);
    if (!piece) {
      zarn_base::log::logger(kLogTarget)
          ->warn("{}: its transport slot names piece {}, which its model has not; left out", def.unit_name,
                 slot_def.piece);
      continue;
    }
    slots.push_back({{}, *piece, positions[*piece], slot_def.size});
  }
  // The data layer keeps at most 64 slots, so every slot number fits in a byte.
  for (std::size_t j = 0; j < slots.size(); ++j) {
    std::vector<std::int32_t> larger;
    for (const Slot& other : slots) {
      if (other.size > slots[j].size) larger.push_back(other.size);
    }
    std::sort(larger.begin(), larger.end());
    larger.erase(std::unique(larger.begin(), larger.end()), larger.end());
    for (const std::int32_t size : larger) {
      std::size_t nearest = slots.size();
      unsigned __int128 nearest_distance = std::numeric_limits<unsigned __int128>::max();
      for (std::size_t k = 0; k < slots.size(); ++k) {
        if (slots[k].size != size) continue;
        const unsigned __int128 distance = squared_distance(slots[j].position, slots[k].position);
        if (nearest == slots.size() || distance < nearest_distance) {
          nearest = k;
          nearest_distance = distance;
        }
      }
      link(slots[j].conflicts, static_cast<std::uint8_t>(nearest));
      link(slots[nearest].conflicts, static_cast<std::uint8_t>(j));
    }
  }
  for (Slot& slot : slots) std::sort(slot.conflicts.begin(), slot.conflicts.end());
  return slots;
}

std::optional<std::uint8_t> slot_for(std::span<const Slot> slots, std::span<const std::uint8_t> occupied,
                                     std::uint32_t size) {
  const auto taken = [&](std::uint8_t number) {
    return std::find(occupied.begin(), occupied.end(), number) != occupied.end();
  };
  std::optional<std::uint8_t> best;
  for (std::size_t i = 0; i < slots.size() && i <= UINT8_MAX; ++i) {
    const Slot& slot = slots[i];
    const auto number = static_cast<std::uint8_t>(i);
    if (slot.size < 0 || static_cast<std::uint32_t>(slot.size) < size || taken(number)) continue;
    if (std::any_of(slot.conflicts.begin(), slot.conflicts.end(), taken)) continue;
    if (!best || slot.size < slots[*best].size) best = number;
  }
  return best;
}

}  // namespace zarn_sim::sim::transport

namespace zarn_sim::defs {

bool UnitType::fits(std::span<const std::uint32_t> passenger_sizes) const {
  if (slots.empty()) return passenger_sizes.size() <= capacity;
  std::vector<std::uint8_t> occupied;
  for (const std::uint32_t size : passenger_sizes) {
    const auto slot = sim::transport::slot_for(slots, occupied, size);
    if (!slot) return false;
    occupied.push_back(*slot);
  }
  return true;
}

}  // namespace zarn_sim::defs
