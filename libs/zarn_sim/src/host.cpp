#include "zarn_sim/host.hpp"

#include <algorithm>
#include <limits>

namespace zarn_sim::host {

namespace {

using fixed::Fx;
using fixed::FxVec3;

constexpr std::int64_t kMaxI32 = std::numeric_limits<std::int32_t>::max();

std::int32_t clamp_i32(std::int64_t value) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), kMaxI32));
}

// Whole x in the upper 16 bits, whole z in the lower 16 bits.
std::int32_t pack_xz(Fx x, Fx z) noexcept {
  const auto high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(x.floor()) & 0xFFFF);
  const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(z.floor()) & 0xFFFF);
  return static_cast<std::int32_t>((high << 16) | low);
}

std::int64_t upper_half(std::int32_t packed) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(packed) >> 16));
}
std::int64_t lower_half(std::int32_t packed) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(packed) & 0xFFFF));
}

// `whole` + the 16-bit difference from it to `half`, sign-extended: the value nearest `whole` whose
// low 16 bits are `half`.
std::int64_t unwrap(std::int64_t whole, std::uint32_t half) noexcept {
  const auto difference = static_cast<std::uint16_t>((half - static_cast<std::uint64_t>(whole)) & 0xFFFF);
  return whole + static_cast<std::int16_t>(difference);
}

std::int32_t angle16(std::int64_t angle) noexcept { return static_cast<std::int32_t>(angle & 0xFFFF); }

std::optional<std::uint64_t> mapped_piece(const cob::CobInstance& instance, std::int32_t piece) noexcept {
  if (piece < 0 || !instance.program) return std::nullopt;
  const auto& map = instance.program->piece_map;
  if (static_cast<std::uint64_t>(piece) >= map.size()) return std::nullopt;
  return map[static_cast<std::size_t>(piece)];
}

Fx model_height(const defs::UnitType& type) noexcept { return type.model ? type.model->height : Fx(); }

}  // namespace

std::uint32_t percent_left(const unit::Unit& unit) noexcept {
  const Fx progress = std::min(unit.build_progress, Fx::from_int(1));
  const std::int64_t left = ((Fx::from_int(1) - progress) * std::int64_t{100}).floor();
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(left, 0, 100));
}

OtherUnit other_unit(const unit::Unit& unit, const defs::UnitType& type) noexcept {
  return OtherUnit{true,          unit.position.x,     unit.position.y - type.waterline, unit.position.z,
                   model_height(type), percent_left(unit), unit.owner};
}

std::int32_t draw_between(sim::Pcg32& rng, std::int32_t low, std::int32_t high) noexcept {
  if (high <= low) return low;
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low + 1);
  const std::uint32_t out = rng.next_u32();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(low) + static_cast<std::uint32_t>(out % span));
}

std::int32_t Asked::get_value(const cob::CobInstance& instance, std::int32_t number, std::int32_t a1,
                              std::int32_t a2) const {
  const std::int64_t own_number = std::int64_t{unit.slot} + 1;
  // Own-or-other values name the unit in a1.
  const auto subject = [&]() -> std::optional<OtherUnit> {
    if (a1 == 0 || a1 == own_number) return other_unit(unit, type);
    if (!others) return std::nullopt;
    auto other = others(a1);
    if (other && !other->present) return std::nullopt;
    return other;
  };
  const auto piece_position = [&]() -> std::optional<FxVec3> {
    const auto piece = mapped_piece(instance, a1);
    if (!piece) return std::nullopt;
    return unit::piece_world_position(unit, type, &instance, *piece);
  };
  switch (number) {
    case 1:
      return unit.active ? 1 : 0;
    case 2:
      return unit.move_state;
    case 3:
      return unit.fire_state;
    case 4: {
      const Fx most = unit.boost ? unit.boost->max_health : type.max_health;
      if (most == Fx()) return 100;
      return static_cast<std::int32_t>(std::clamp<std::int64_t>((unit.health * std::int64_t{100} / most).floor(), 0, 100));
    }
    case 5:
      return unit.in_build_stance ? 1 : 0;
    case 6:
      return unit.busy ? 1 : 0;
    case 7: {
      const auto at = piece_position();
      return at ? pack_xz(at->x, at->z) : 0;
    }
    case 8: {
      const auto at = piece_position();
      return at ? clamp_i32(at->y.raw()) : 0;
    }
    case 9: {
      const auto who = subject();
      return who ? pack_xz(who->x, who->z) : 0;
    }
    case 10: {
      const auto who = subject();
      return who ? clamp_i32(who->y.raw()) : 0;
    }
    case 11: {
      const auto who = subject();
      return who ? clamp_i32(who->height.raw()) : 0;
    }
    case 12: {
      const Fx x = Fx::from_int(upper_half(a1));
      const Fx z = Fx::from_int(lower_half(a1));
      return angle16(std::int64_t{fixed::atan2(-x, -z)} - unit.heading);
    }
    case 13: {
      const FxVec3 offset{Fx::from_int(upper_half(a1)), Fx(), Fx::from_int(lower_half(a1))};
      return static_cast<std::int32_t>(std::min(offset.length_xz().raw(), kMaxI32));
    }
    case 14:
      return angle16(fixed::atan2(Fx::from_raw(a1), Fx::from_raw(a2)));
    case 15: {
      const auto squares = static_cast<unsigned __int128>(static_cast<__int128>(a1) * a1) +
                           static_cast<unsigned __int128>(static_cast<__int128>(a2) * a2);
      return static_cast<std::int32_t>(std::min<std::uint64_t>(fixed::isqrt(squares), kMaxI32));
    }
    case 16: {
      const auto packed = static_cast<std::uint32_t>(a1);
      const std::int64_t x = unwrap(unit.position.x.floor(), packed >> 16);
      const std::int64_t z = unwrap(unit.position.z.floor(), packed & 0xFFFF);
      return clamp_i32(world.height_at(Fx::from_int(x), Fx::from_int(z)).raw());
    }
    case 17:
      return static_cast<std::int32_t>(percent_left(unit));
    case 18:
      return unit.yard_open ? 1 : 0;
    case 20:
      return unit.armoured ? 1 : 0;
    case 32:
      return unit.kills > static_cast<std::uint64_t>(kMaxI32 / 100) ? static_cast<std::int32_t>(kMaxI32)
                                                                     : static_cast<std::int32_t>(unit.kills * 100);
    case 69:
      return 1;
    case 70:
      return clamp_i32(slot_count);
    case 71:
      return clamp_i32(own_number);
    case 72: {
      const auto who = subject();
      return who ? who->owner : 0;
    }
    case 73: {
      const auto who = subject();
      return who ? static_cast<std::int32_t>(who->percent_left) : 0;
    }
    case 74: {
      const auto who = subject();
      if (!who) return 0;
      return (ally_mask >> std::min<std::uint32_t>(who->owner, 63)) & 1 ? 1 : 0;
    }
    case 75:
      return subject() ? 1 : 0;
    case 83: {
      if (a1 < 1 || a1 > static_cast<std::int32_t>(unit::kWeaponSlots)) return -4;
      const auto& target = unit.weapons[static_cast<std::size_t>(a1 - 1)].target;
      if (!target) return -1;
      if (std::holds_alternative<unit::Target::Projectile>(*target)) return -3;
      if (const auto* aimed = std::get_if<unit::Target::Unit>(&*target)) return clamp_i32(std::int64_t{aimed->unit.slot} + 1);
      return -2;
    }
    case 111:
      return unit.wants_cloak ? 1 : 0;
    case 200:
      return unit.hold_still ? 1 : 0;
    default:
      return 0;
  }
}

std::int32_t UnitHost::get_value(const cob::CobInstance& instance, std::int32_t number,
                                 std::array<std::int32_t, 4> arguments) {
  return Asked{unit_, type_, world_, others_, ally_mask_, slot_count_}.get_value(instance, number, arguments[0],
                                                                                arguments[1]);
}

void UnitHost::set_value(std::int32_t number, std::int32_t value) {
  const bool on = value != 0;
  switch (number) {
    case 1:
      if (unit_.active != on) {
        unit_.active = on;
        requests_.push_back(HostRequest::Activation{on, unit_.id()});
      }
      break;
    case 2:
      unit_.move_state = static_cast<std::uint8_t>(std::clamp(value, 0, 2));
      break;
    case 3:
      unit_.fire_state = static_cast<std::uint8_t>(std::clamp(value, 0, 2));
      break;
    case 5:
      unit_.in_build_stance = on;
      break;
    case 6:
      unit_.busy = on;
      break;
    case 18:
      if (unit_.yard_open != on) {
        unit_.yard_open = on;
        requests_.push_back(HostRequest::Yard{on, unit_.id()});
      }
      break;
    case 20:
      unit_.armoured = on;
      break;
    case 111:
      unit_.wants_cloak = on;
      break;
    case 200:
      unit_.hold_still = on;
      break;
    default:
      break;
  }
}

void UnitHost::explode(const cob::CobInstance& instance, std::int32_t piece, std::int32_t flags) {
  const auto model_piece = mapped_piece(instance, piece);
  if (!model_piece) return;
  events_.push_back(events::SimEvent::PieceExplosion{
      static_cast<std::uint32_t>(unit_.heading) & 0xFFFF, flags, unit_.id(), unit_.type_index, *model_piece,
      unit::piece_world_position(unit_, type_, &instance, *model_piece)});
}

void UnitHost::emit_sfx(const cob::CobInstance& instance, std::int32_t piece, std::int32_t kind) {
  const auto model_piece = mapped_piece(instance, piece);
  if (!model_piece) return;
  events_.push_back(events::SimEvent::Effect{kind, unit_.id(),
                                             unit::piece_world_position(unit_, type_, &instance, *model_piece)});
}

void UnitHost::play_sound(std::int32_t sound) { events_.push_back(events::SimEvent::Sound{sound, unit_.id()}); }

void UnitHost::attach_unit(std::int32_t unit, std::int32_t piece) {
  requests_.push_back(HostRequest::Attach{unit, piece, unit_.id()});
}

void UnitHost::drop_unit(std::int32_t unit) { requests_.push_back(HostRequest::Drop{unit, unit_.id()}); }

}  // namespace zarn_sim::host
