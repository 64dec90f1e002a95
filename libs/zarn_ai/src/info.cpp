#include "zarn_ai/info.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "zarn_ai/checked.hpp"

namespace zarn_ai::info {

namespace {

namespace move_kind = zarn_sim::defs::move_kind;
using zarn_sim::defs::Trajectory;
using zarn_sim::defs::UnitType;
using zarn_sim::defs::WeaponType;
using zarn_sim::fixed::Fx;
using zarn_sim::sim::Sim;

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// A 128-bit value saturated into [0, i64 max].
std::uint64_t clamp_u(__int128 value) noexcept {
  if (value <= 0) return 0;
  return value > kI64Max ? static_cast<std::uint64_t>(kI64Max) : static_cast<std::uint64_t>(value);
}

std::int64_t clamp_i(__int128 value) noexcept {
  if (value > kI64Max) return kI64Max;
  if (value < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// An Fx value shifted down to whole units, negative as 0.
std::uint64_t whole(Fx value) noexcept { return value.raw() < 0 ? 0 : static_cast<std::uint64_t>(value.raw() >> 16); }

// A type that builds in the field, as constructors do (not from a yard of its own).
bool field_builder(const UnitType& type) noexcept { return type.builder && !type.factory; }
bool mobile(const UnitType& type) noexcept { return type.kind != move_kind::kStructure; }
// A minimum water depth of at most 0 (NaN counting as 0).
bool placeable_on_land(const UnitType& type) noexcept { return Fx::from_real(type.def.min_water_depth).raw() <= 0; }

bool stockpiles(const WeaponType& w) noexcept { return w.def.stockpile; }
bool intercepts(const WeaponType& w) noexcept { return w.def.interceptor; }
bool targetable(const WeaponType& w) noexcept { return w.def.targetable; }
std::uint32_t interceptor_level(const WeaponType& w) noexcept { return w.def.interceptor_mask; }
std::uint32_t targetable_level(const WeaponType& w) noexcept { return w.def.targetable_mask; }

bool ground_weapon(const WeaponType& w) noexcept {
  return w.hits_surface && !stockpiles(w) && !intercepts(w) && !w.paralyzer && w.default_damage.raw() > 0 &&
         (!w.command_fire || w.trajectory == Trajectory::Dropped);
}
bool air_weapon(const WeaponType& w) noexcept {
  return w.hits_air && !stockpiles(w) && !intercepts(w) && !w.paralyzer && w.default_damage.raw() > 0;
}
bool missile_defence(const WeaponType& w) noexcept {
  return intercepts(w) && (interceptor_level(w) > 1 || stockpiles(w));
}
bool silo_weapon(const WeaponType& w) noexcept { return stockpiles(w) && w.command_fire && targetable(w); }

// Damage per 300 ticks.
std::uint64_t rate(const WeaponType& w) noexcept {
  const __int128 reload = std::max<std::uint32_t>(w.reload_ticks, 1);
  return clamp_u(static_cast<__int128>(whole(w.default_damage)) * 300 * std::max<std::uint32_t>(w.burst, 1) / reload);
}

std::vector<const WeaponType*> weapons_of(const Sim& sim, const UnitType& type) {
  std::vector<const WeaponType*> list;
  for (const auto& slot : type.weapons) {
    if (slot) list.push_back(&checked(sim.weapon_types->types, *slot, "weapon type"));
  }
  return list;
}

template <class Pred>
bool any_weapon(const std::vector<const WeaponType*>& weapons, Pred pred) {
  return std::any_of(weapons.begin(), weapons.end(), [&](const WeaponType* w) { return pred(*w); });
}

// metal + energy / 60 in Fx, saturating.
Fx raw_cost(const UnitType& type) noexcept { return type.metal_cost + Fx::from_raw(type.energy_cost.raw() / 60); }

const UnitType& type_at(const Sim& sim, std::uint64_t index) {
  return checked(sim.unit_types->types, index, "unit type");
}

const UnitInfo& info_at(const std::vector<UnitInfo>& list, std::uint64_t index) {
  return checked(list, index, "unit info");
}

// Whether the word is LEVEL or LEV, then an optional plus, then 1 ... 3 decimal digits of a byte;
// the number when so.
std::optional<std::uint32_t> level_word(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string_view rest = upper;
  if (rest.starts_with("LEVEL")) {
    rest.remove_prefix(5);
  } else if (rest.starts_with("LEV")) {
    rest.remove_prefix(3);
  } else {
    return std::nullopt;
  }
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint32_t n = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
    if (n > 255) return std::nullopt;
  }
  return n;
}

std::optional<std::uint64_t> notair_bit(const Sim& sim) {
  const auto& numbers = sim.unit_types->category_numbers;
  const auto found = numbers.find("NOTAIR");
  if (found == numbers.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::uint8_t tech_level(const UnitType& type) {
  std::uint32_t tier = 0;
  for (const std::string_view word : zarn_sim::defs::split_tokens(type.def.category)) {
    const auto n = level_word(word);
    if (n && *n >= 1 && *n <= 5) tier = std::max(tier, std::min<std::uint32_t>(*n, 3));
  }
  return static_cast<std::uint8_t>(tier == 0 ? 1 : tier);
}

bool prefers_air(const Sim& sim, const UnitType& type) {
  const auto bit = notair_bit(sim);
  return bit && type.bad_targets.contains(*bit);
}

Role basic_role(const Sim& sim, const UnitType& type) {
  const auto weapons = weapons_of(sim, type);
  const bool ground = any_weapon(weapons, ground_weapon);
  const bool air = any_weapon(weapons, air_weapon);
  if (mobile(type)) {
    if (field_builder(type)) return Role::Constructor;
    if (type.def.commander || type.def.kamikaze || type.capacity > 0 || weapons.empty()) return Role::Other;
    if (air) return prefers_air(sim, type) || !ground ? Role::AntiAir : Role::Combat;
    return ground ? Role::Combat : Role::Other;
  }
  const bool plant = type.factory;
  if (plant && std::any_of(type.builds.begin(), type.builds.end(),
                           [&](std::uint64_t option) { return mobile(type_at(sim, option)); })) {
    return Role::Factory;
  }
  if (type.extraction.raw() > 0) return Role::Extractor;
  if (type.metal_maker.raw() > 0) return Role::MetalMaker;
  if (type.wind_make.raw() > 0 || type.tidal_make.raw() > 0 ||
      (type.radar_range.raw() <= 0 && type.energy_make > type.energy_use)) {
    return Role::Generator;
  }
  if (plant) return sim.unit_types->makes_units(type) ? Role::Factory : Role::Other;
  if (any_weapon(weapons, silo_weapon)) return Role::Silo;
  if (any_weapon(weapons, missile_defence)) return Role::AntiMissile;
  if (air && (prefers_air(sim, type) || !ground)) return Role::AirDefence;
  if (ground) return Role::Defence;
  if (type.metal_storage.raw() > 0 || type.energy_storage.raw() > 0) return Role::Storage;
  return Role::Other;
}

std::vector<UnitInfo> classify(const Sim& sim) {
  const auto& types = sim.unit_types->types;
  std::vector<Role> roles;
  roles.reserve(types.size());
  for (const UnitType& type : types) roles.push_back(basic_role(sim, type));

  std::vector<UnitInfo> list;
  list.reserve(types.size());
  for (const UnitType& type : types) {
    UnitInfo info;
    info.role = roles[type.index];
    const auto weapons = weapons_of(sim, type);

    // 1. Weapon figures.
    bool long_range = false;
    std::optional<std::uint64_t> min_range;
    for (const WeaponType* w : weapons) {
      if (ground_weapon(*w)) {
        info.ground_rate = clamp_u(static_cast<__int128>(info.ground_rate) + rate(*w));
        info.ground_range = std::max(info.ground_range, whole(w->range));
        min_range = std::min(min_range.value_or(whole(w->min_range)), whole(w->min_range));
        if (!w->command_fire && (w->trajectory == Trajectory::Ballistic || w->trajectory == Trajectory::Guided) &&
            w->range >= Fx::from_int(600)) {
          long_range = true;
        }
      }
      if (air_weapon(*w)) {
        info.air_rate = clamp_u(static_cast<__int128>(info.air_rate) + rate(*w));
        info.air_range = std::max(info.air_range, whole(w->range));
      }
    }
    info.min_range = min_range.value_or(0);

    // 2. Cost, durability, shield.
    info.cost = std::max<std::uint64_t>(1, whole(raw_cost(type)));
    std::uint64_t durability = whole(type.max_health);
    if (type.shield) {
      info.shield_power = whole(type.shield->health);
      info.shield_radius = whole(type.shield->radius);
      info.shield_upkeep = whole(type.shield->energy_per_tick * 30);
      if (type.shield->radius.raw() == 0) durability = clamp_u(static_cast<__int128>(durability) + info.shield_power);
    }
    info.durability = std::max<std::uint64_t>(1, durability);

    // 3. Attack value.
    const __int128 f = static_cast<__int128>(std::min<std::uint64_t>(info.ground_range, 1200)) + 300;
    if (info.ground_rate > 0) {
      const __int128 rate_health = static_cast<__int128>(info.ground_rate) * info.durability;
      info.threat = clamp_u(clamp_u(rate_health / info.cost) * f / 300);
      const auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(info.cost)));
      std::uint64_t r = root;
      while (r > 0 && static_cast<__int128>(r) * r > info.cost) --r;
      while (static_cast<__int128>(r + 1) * (r + 1) <= info.cost) ++r;
      const __int128 divisor = static_cast<__int128>(info.cost) * std::max<std::uint64_t>(1, r);
      const __int128 speed = std::clamp<std::int64_t>(type.max_speed.raw(), 1, 78643);
      const std::uint64_t per_cost = clamp_u(rate_health * 100 / divisor);
      info.efficiency = clamp_u(clamp_u(static_cast<__int128>(per_cost) * f / 300) * speed / 78643);
    }

    // 4. Strength.
    info.strength = info.cost;
    if (type.def.commander && info.ground_rate > 0) {
      const std::uint64_t value =
          clamp_u(f * info.ground_rate * static_cast<__int128>(info.durability) / 900000);
      info.strength = std::min(info.cost, std::max<std::uint64_t>(100, value));
    }

    // 5. Movement class.
    if (type.kind >= move_kind::kGround && type.kind <= move_kind::kNaval) {
      info.move_key = type.index < sim.move_specs.size()
                          ? sim.move_specs[type.index]
                          : zarn_sim::world::MoveSpec::for_type(type, sim.data->move_classes);
    }

    // 6. Domain.
    info.domain = static_cast<Domain>(std::min<std::uint8_t>(type.kind, 4));
    if (info.role == Role::Factory) {
      std::array<std::uint64_t, 5> counts{};
      for (const std::uint64_t option : type.builds) ++counts[std::min<std::uint8_t>(type_at(sim, option).kind, 4)];
      std::size_t best = 0;
      for (std::size_t k = 1; k < counts.size(); ++k) {
        if (counts[k] > counts[best]) best = k;
      }
      info.domain = static_cast<Domain>(best);
    }

    // 7. Aircraft.
    const bool aircraft = type.kind == move_kind::kAircraft;
    info.bomber = aircraft && any_weapon(weapons, [](const WeaponType& w) {
                    return ground_weapon(w) && w.trajectory == Trajectory::Dropped;
                  });
    info.gunship = aircraft && type.hover_attack && info.ground_rate > 0;
    info.notair_plane = aircraft && !type.hover_attack && !weapons.empty() && !info.bomber && prefers_air(sim, type);

    // 8. Missile defence.
    for (const WeaponType* w : weapons) {
      if (missile_defence(*w)) {
        const Fx cover = w->def.coverage > 0 ? Fx::from_real(w->def.coverage)
                                              : std::min(w->range, Fx::from_int(2000));
        info.missile_cover = info.missile_cover ? std::max(*info.missile_cover, cover) : cover;
      }
      if (intercepts(*w)) {
        if (interceptor_level(*w) > 1) {
          info.intercepts |= interceptor_level(*w);
        } else if (stockpiles(*w)) {
          info.intercepts |= 1;
        }
        if (interceptor_level(*w) > 1 && !stockpiles(*w)) info.ready_interceptor = true;
      }
      if (info.role == Role::Silo && silo_weapon(*w)) info.silo_kind |= std::max<std::uint32_t>(1, targetable_level(*w));
    }

    // 9. Missiles and the energy of firing.
    bool first_missile = true;
    for (const WeaponType* w : weapons) {
      const std::uint64_t shot_energy = whole(w->energy_per_shot);
      const std::uint32_t reload = std::max<std::uint32_t>(w->reload_ticks, 1);
      if (stockpiles(*w) && w->command_fire) {
        info.missile_range = std::max(info.missile_range, whole(w->range));
        if (first_missile) {
          info.missile_metal = whole(w->metal_per_shot);
          info.missile_energy = shot_energy;
          first_missile = false;
        }
      }
      if (stockpiles(*w)) {
        info.stockpile_rate = clamp_u(info.stockpile_rate + static_cast<__int128>(shot_energy) * 30 / reload);
      } else {
        info.firing_energy = clamp_u(info.firing_energy +
                                     static_cast<__int128>(shot_energy) * std::max<std::uint32_t>(w->burst, 1) * 30 /
                                         reload);
      }
    }

    // 10. Economy.
    info.energy_net = clamp_i(static_cast<__int128>((type.energy_make - type.energy_use).raw()) * 30);
    if (info.role == Role::MetalMaker) {
      info.metal_made = clamp_i(static_cast<__int128>(type.metal_maker.raw()) * 30);
      info.energy_drawn = clamp_i(static_cast<__int128>(type.energy_use.raw()) * 30);
    }
    info.build_power = clamp_i(static_cast<__int128>(type.work_per_tick.raw()) * 30);
    info.speed = type.max_speed.raw();
    info.capacity = mobile(type) && !field_builder(type) ? type.capacity : 0;

    // 11. Builder marks.
    if (field_builder(type)) {
      for (const std::uint64_t option : type.builds) {
        const UnitType& built = type_at(sim, option);
        if (!placeable_on_land(built)) continue;
        const Role role = checked(roles, option, "unit type");
        info.builds_extractors = info.builds_extractors || role == Role::Extractor;
        info.builds_generators = info.builds_generators || role == Role::Generator;
        info.builds_factories = info.builds_factories || role == Role::Factory;
      }
    }

    // 12. Experimental.
    info.experimental =
        whole(raw_cost(type)) >= 5000 && clamp_u(static_cast<__int128>(info.ground_rate) + info.air_rate) >= 1 &&
        mobile(type) && !type.def.commander &&
        (!field_builder(type) || std::all_of(type.builds.begin(), type.builds.end(), [&](std::uint64_t option) {
          return mobile(type_at(sim, option));
        }));

    // 13. The rest.
    info.artillery = info.role == Role::Combat &&
                     (type.kind == move_kind::kGround || type.kind == move_kind::kHover) && long_range;
    info.long_gun = info.role == Role::Defence && info.ground_range >= 2000;
    info.land_placeable = placeable_on_land(type);
    info.commander = type.def.commander;
    info.producer = type.mobile_factory;
    info.tier = tech_level(type);
    list.push_back(info);
  }

  // Factories whose combat output is all experimental.
  for (UnitInfo& info : list) {
    if (info.role != Role::Factory) continue;
    const UnitType& type = types[static_cast<std::size_t>(&info - list.data())];
    bool some = false;
    bool all = true;
    for (const std::uint64_t option : type.builds) {
      const Role role = info_at(list, option).role;
      if (role != Role::Combat && role != Role::AntiAir) continue;
      some = true;
      const UnitType& built = type_at(sim, option);
      const bool armed = std::any_of(built.weapons.begin(), built.weapons.end(), [](const auto& w) { return w.has_value(); });
      all = all && armed && mobile(built) && !built.def.commander && raw_cost(built) >= Fx::from_int(5000);
    }
    info.project = some && all;
  }
  return list;
}

void mark_constructors(const Sim& sim, std::vector<UnitInfo>& list) {
  const auto& types = sim.unit_types->types;
  const auto eco = [](const UnitInfo& i) {
    return i.role == Role::Constructor && (i.builds_extractors || i.builds_generators) && !i.commander &&
           !i.experimental;
  };
  std::vector<std::size_t> advanced;
  for (std::size_t t = 0; t < list.size() && t < types.size(); ++t) {
    if (eco(list[t]) && list[t].tier >= 3 && !types[t].builds.empty()) advanced.push_back(t);
  }
  for (std::size_t t = 0; t < list.size() && t < types.size(); ++t) {
    if (!eco(list[t]) || list[t].tier != 1) continue;
    const auto& own = types[t].builds;
    const bool covers = std::any_of(advanced.begin(), advanced.end(), [&](std::size_t a) {
      return std::all_of(types[a].builds.begin(), types[a].builds.end(), [&](std::uint64_t option) {
        return std::find(own.begin(), own.end(), option) != own.end();
      });
    });
    if (covers) list[t].tier = 3;
  }
  for (std::size_t t = 0; t < list.size() && t < types.size(); ++t) {
    if (list[t].role != Role::Constructor) continue;
    list[t].builds_strategic_silo = std::any_of(types[t].builds.begin(), types[t].builds.end(), [&](std::uint64_t o) {
      const UnitInfo& built = info_at(list, o);
      return built.role == Role::Silo && (built.silo_kind & 1u) != 0;
    });
  }
}

void mark_experimental_tree(const Sim& sim, std::vector<UnitInfo>& list) {
  const auto& types = sim.unit_types->types;
  const auto eco = [](const UnitInfo& i) {
    return i.role == Role::Constructor && (i.builds_extractors || i.builds_generators) && !i.experimental;
  };
  const auto any_option = [&](std::size_t t, auto pred) {
    return std::any_of(types[t].builds.begin(), types[t].builds.end(),
                       [&](std::uint64_t o) { return pred(info_at(list, o), o); });
  };
  const std::size_t n = std::min(list.size(), types.size());
  for (std::size_t t = 0; t < n; ++t) {
    if (eco(list[t])) {
      list[t].builds_experimentals =
          any_option(t, [](const UnitInfo& i, std::uint64_t) { return i.experimental || i.project; });
    }
  }
  for (std::size_t t = 0; t < n; ++t) {
    if (list[t].role == Role::Factory) {
      list[t].makes_experimental_builders =
          any_option(t, [](const UnitInfo& i, std::uint64_t) { return i.builds_experimentals; });
    }
  }
  for (std::size_t t = 0; t < n; ++t) {
    if (!eco(list[t])) continue;
    list[t].toward_experimentals = any_option(t, [&](const UnitInfo& plant, std::uint64_t o) {
      if (plant.role != Role::Factory || !plant.makes_experimental_builders) return false;
      return any_option(static_cast<std::size_t>(o), [&](const UnitInfo& b, std::uint64_t) {
        return b.role == Role::Constructor && b.tier >= 2 && (b.builds_extractors || b.builds_generators);
      });
    });
  }
}

}  // namespace zarn_ai::info
