#include "zarn_sim/mutators.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "zarn_base/log.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::mutators {

namespace {

std::string_view trim(std::string_view text) noexcept {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// An optional "+" and decimal digits, at most 255; none for anything else.
std::optional<std::uint8_t> small_number(std::string_view text) noexcept {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

bool is_missile(const defs::WeaponType& weapon) noexcept {
  const auto& def = weapon.def;
  if (def.interceptor) {
    const std::uint32_t number = def.interceptor_mask;
    if (number <= 1 ? def.stockpile : (number % 2) == 1) return true;
  }
  return def.targetable && (def.targetable_mask <= 1 || (def.targetable_mask % 2) == 1);
}

bool is_long_gun(const defs::WeaponType& weapon) noexcept {
  return !weapon.def.targetable && !weapon.def.interceptor && weapon.range >= fixed::Fx::from_int(3000);
}

// |a - b|, exact.
unsigned __int128 apart(std::int64_t a, std::int64_t b) noexcept {
  const __int128 d = static_cast<__int128>(a) - b;
  return static_cast<unsigned __int128>(d < 0 ? -d : d);
}

constexpr unsigned __int128 kWideMax = ~static_cast<unsigned __int128>(0);

unsigned __int128 square(unsigned __int128 a) noexcept {
  return a >> 64 != 0 ? kWideMax : a * a;  // below 2^64 the square fits
}

unsigned __int128 saturating_sum(unsigned __int128 a, unsigned __int128 b) noexcept {
  return a > kWideMax - b ? kWideMax : a + b;
}

}  // namespace

Mutators Mutators::parse(std::string_view text) {
  Mutators out;
  bool* const bans[] = {&out.no_air, &out.no_naval, &out.no_nukes, &out.no_artillery, &out.no_experimentals};
  constexpr std::string_view kBanKeys[] = {"no_air", "no_naval", "no_nukes", "no_artillery", "no_experimentals"};
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view entry = trim(text.substr(0, comma));
    if (!entry.empty()) {
      const std::size_t equals = entry.find('=');
      const std::string_view key = trim(entry.substr(0, equals));
      const bool valued = equals != std::string_view::npos;
      const std::string_view value = valued ? trim(entry.substr(equals + 1)) : std::string_view{};
      std::uint8_t* number = nullptr;
      if (key == "resources") number = &out.resources;
      if (key == "build_speed") number = &out.build_speed;
      if (key == "toughness") number = &out.toughness;
      if (key == "no_rush" || key == "no_rush_minutes") number = &out.no_rush_minutes;
      const auto ban = std::find(std::begin(kBanKeys), std::end(kBanKeys), key);
      if (number != nullptr) {
        if (const auto read = valued ? small_number(value) : std::nullopt) *number = *read;
      } else if (ban != std::end(kBanKeys)) {
        *bans[ban - std::begin(kBanKeys)] = !(valued && (value == "0" || value == "false"));
      } else {
        zarn_base::log::logger("zarn_sim::mutators")->warn("unknown mutator \"{}\"", key);
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

void set_mutators(sim::Sim& sim, const Mutators& mutators) {
  sim.mutators = mutators;
  if (!mutators.bans()) return;
  const auto& types = sim.unit_types->types;
  const auto& weapons = sim.weapon_types->types;
  const auto any_weapon = [&weapons](const defs::UnitType& type, auto&& test) {
    return std::any_of(type.weapons.begin(), type.weapons.end(), [&](const defs::WeaponSlot& slot) {
      return slot && *slot < weapons.size() && test(weapons[*slot]);
    });
  };
  std::vector<bool> allowed(types.size(), true);
  for (std::size_t i = 0; i < types.size(); ++i) {
    const defs::UnitType& type = types[i];
    const bool structure = type.kind == defs::move_kind::kStructure;
    bool banned = sim.allowed_types && (i >= sim.allowed_types->size() || !(*sim.allowed_types)[i]);
    banned = banned || (mutators.no_air && type.kind == defs::move_kind::kAircraft);
    banned = banned || (mutators.no_naval && type.kind == defs::move_kind::kNaval);
    banned = banned || (mutators.no_nukes && any_weapon(type, is_missile));
    banned = banned || (mutators.no_artillery && structure && any_weapon(type, is_long_gun));
    banned = banned || (mutators.no_experimentals && !structure && !type.def.commander &&
                        type.metal_cost >= fixed::Fx::from_int(10000));
    allowed[i] = !banned;
  }
  // Builders left with nothing mobile to build; a builder banned here counts for later ones.
  const auto mobile = [&types](std::uint64_t option) {
    return option < types.size() && types[option].kind != defs::move_kind::kStructure;
  };
  for (std::size_t i = 0; i < types.size(); ++i) {
    const defs::UnitType& type = types[i];
    if (!type.builder) continue;
    bool any_mobile = false;
    bool all_banned = true;
    for (const std::uint64_t option : type.builds) {
      if (!mobile(option)) continue;
      any_mobile = true;
      all_banned = all_banned && !allowed[option];
    }
    if (any_mobile && all_banned) allowed[i] = false;
  }
  sim.allowed_types = std::move(allowed);
}

bool ceasefire_bars(const sim::Sim& sim, std::uint8_t player, const fixed::FxVec3& point) {
  if (player >= sim.players.size()) return false;
  if (sim.frame >= std::uint64_t{sim.mutators.no_rush_minutes} * 1800) return false;
  const unit::Player& me = sim.players[player];
  const fixed::Fx limit = fixed::Fx::from_int(1000);
  for (std::size_t i = 0; i < sim.players.size(); ++i) {
    const unit::Player& other = sim.players[i];
    if (i == player || other.team == me.team || other.out) continue;
    const std::int64_t d = fixed::FxVec3::distance_xz(me.start, other.start).raw();
    const fixed::Fx radius =
        d > std::numeric_limits<std::int64_t>::max() / 2 ? limit : std::min(fixed::Fx::from_raw(2 * d / 5), limit);
    const unsigned __int128 dx = apart(point.x.raw(), other.start.x.raw());
    const unsigned __int128 dz = apart(point.z.raw(), other.start.z.raw());
    const unsigned __int128 squared = saturating_sum(square(dx), square(dz));
    if (squared <= square(apart(radius.raw(), 0))) return true;
  }
  return false;
}

}  // namespace zarn_sim::mutators
