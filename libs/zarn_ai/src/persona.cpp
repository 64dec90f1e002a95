#include "zarn_ai/persona.hpp"

#include <algorithm>
#include <array>

#include "zarn_base/text.hpp"
#include "zarn_base/unicode.hpp"

namespace zarn_ai {

namespace {

constexpr std::array<std::string_view, kPersonaCount> kKeys{"balanced", "rush", "turtle", "tech",
                                                            "air",      "naval", "random"};
constexpr std::array<std::string_view, kPersonaCount> kNames{"Balanced", "Rush", "Turtle", "Tech",
                                                             "Air",      "Naval", "Random"};
constexpr std::array<std::string_view, kDifficultyCount> kDifficultyNames{"Easy", "Normal", "Hard"};

constexpr std::uint64_t add(std::uint64_t value, std::uint64_t more) noexcept {
  return value > kNever - more ? kNever : value + more;
}

// A minute threshold moved earlier: never stays never, and it stops at 0.
constexpr std::uint64_t earlier(std::uint64_t minute, std::uint64_t by) noexcept {
  if (minute == kNever) return kNever;
  return minute > by ? minute - by : 0;
}

// The difficulty's own values (also `Balanced`'s, but for `tactical`).
Tuning base_tuning(Difficulty difficulty) noexcept {
  const auto d = static_cast<std::size_t>(difficulty);
  auto pick = [d](std::uint64_t easy, std::uint64_t normal, std::uint64_t hard) {
    return std::array<std::uint64_t, 3>{easy, normal, hard}[d];
  };
  Tuning t;
  t.tech_minute = pick(14, 7, 7);
  t.tech_income = pick(10, 7, 7);
  t.builders_base = pick(2, 3, 3);
  t.builder_minutes = pick(4, 2, 2);
  t.builders_cap = pick(4, 8, 8);
  t.advanced_builders_cap = pick(1, 3, 3);
  t.reach_pct = pick(80, 105, 105);
  t.wave_base = pick(600, 1600, 1600);
  t.wave_growth = pick(150, 400, 400);
  t.wave_cooldown = pick(2700, 1500, 1500);
  t.max_factories = pick(1, 5, 5);
  t.max_makers = pick(6, 40, 60);
  t.nuke_minute = pick(kNever, 24, 24);
  t.anti_nukes = pick(1, 1, 2);
  t.silos = pick(0, 1, 2);
  t.strike_group = pick(5, 4, 4);
  t.army_cap = pick(25, 120, 160);
  t.hold_ticks = pick(1350, 0, 0);
  t.army_ratio = pick(0, 60, 60);
  t.expanders = pick(1, 2, 3);
  t.upgrades = pick(0, 1, 2);
  t.power_plants = pick(1, 1, 2);
  t.extra_towers = pick(0, 0, 1);
  t.transports = pick(2, 8, 12);
  t.tactical = pick(0, 1, 1);
  t.tactical_minute = pick(kNever, 18, 15);
  t.tactical_covers = pick(1, 2, 3);
  t.save_share = pick(0, 34, 34);
  t.anti_minute = pick(kNever, 22, 18);
  t.long_guns = pick(0, 1, 2);
  t.long_gun_minute = pick(kNever, 22, 18);
  t.experimentals = pick(0, 1, 2);
  t.experimental_minute = pick(kNever, 28, 24);
  t.heavy_towers = pick(0, 2, 3);
  t.heavy_minute = pick(kNever, 18, 15);
  t.top_tier = pick(25, 60, 75);
  t.air_bias = 0;
  t.naval_bias = 0;
  t.tower_minutes = 5;
  t.tower_cap = 8;
  t.mex_upgrade_minute = 4;
  t.towers = difficulty != Difficulty::Easy;
  t.choose_best = difficulty != Difficulty::Easy;
  t.efficient = difficulty == Difficulty::Hard;
  t.micro = difficulty == Difficulty::Hard;
  t.air_doctrine = difficulty == Difficulty::Hard;
  t.clear_way = true;
  return t;
}

}  // namespace

std::string_view persona_key(Persona persona) noexcept {
  const auto index = static_cast<std::size_t>(persona);
  return index < kKeys.size() ? kKeys[index] : std::string_view{};
}

std::optional<Persona> persona_from_key(std::string_view text) noexcept {
  const std::string_view trimmed = zarn_base::unicode_trim(text);
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (zarn_base::ascii_iequals(trimmed, kKeys[i])) return static_cast<Persona>(i);
  }
  return std::nullopt;
}

std::string_view persona_name(Persona persona) noexcept {
  const auto index = static_cast<std::size_t>(persona);
  return index < kNames.size() ? kNames[index] : std::string_view{};
}

std::string_view debug_name(Difficulty difficulty) noexcept {
  const auto index = static_cast<std::size_t>(difficulty);
  return index < kDifficultyNames.size() ? kDifficultyNames[index] : std::string_view{};
}

Persona draw_persona(std::uint64_t seed, std::uint8_t player) noexcept {
  std::uint64_t x = seed ^ 0x9e3779b97f4a7c15ULL ^ (std::uint64_t{player} * 0xbf58476d1ce4e5b9ULL);
  x ^= x >> 31;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 29;
  return static_cast<Persona>(x % 6);
}

void write(zarn_sim::binary::Encoder& encoder, Persona persona) { encoder.u32(static_cast<std::uint32_t>(persona)); }

void read(zarn_sim::binary::Decoder& decoder, Persona& persona) {
  const std::uint32_t index = decoder.variant_index(kPersonaCount);
  if (decoder.ok()) persona = static_cast<Persona>(index);
}

void write(zarn_sim::binary::Encoder& encoder, Difficulty difficulty) {
  encoder.u32(static_cast<std::uint32_t>(difficulty));
}

void read(zarn_sim::binary::Decoder& decoder, Difficulty& difficulty) {
  const std::uint32_t index = decoder.variant_index(kDifficultyCount);
  if (decoder.ok()) difficulty = static_cast<Difficulty>(index);
}

Tuning tuning_for(Difficulty difficulty, Persona persona) noexcept {
  const Tuning base = base_tuning(difficulty);
  const bool easy = difficulty == Difficulty::Easy;
  Tuning t = base;
  switch (persona) {
    case Persona::Rush:
      t.tech_minute = add(base.tech_minute, 6);
      t.wave_base = std::max<std::uint64_t>(base.wave_base * 26216 / 65536, 250);
      t.wave_growth = base.wave_growth / 2;
      t.wave_cooldown = base.wave_cooldown * 43692 / 65536;
      t.max_factories = add(base.max_factories, 1);
      t.nuke_minute = add(base.nuke_minute, 10);
      t.army_ratio = 90;
      t.extra_towers = 0;
      t.tactical_minute = add(base.tactical_minute, 10);
      t.save_share = std::min<std::uint64_t>(base.save_share, 15);
      t.anti_minute = add(base.anti_minute, 10);
      t.long_guns = 0;
      t.experimental_minute = add(base.experimental_minute, 8);
      t.heavy_towers = base.tactical;
      t.top_tier = base.top_tier * 86 / 256;
      t.mex_upgrade_minute = 10;
      break;
    case Persona::Turtle:
      t.wave_base = add(base.wave_base, base.wave_base / 2);
      t.wave_growth = add(base.wave_growth, base.wave_growth / 2);
      t.wave_cooldown = add(base.wave_cooldown, base.wave_cooldown / 2);
      t.anti_nukes = add(base.anti_nukes, easy ? 0 : 1);
      t.army_ratio = std::min<std::uint64_t>(base.army_ratio, 30);
      t.extra_towers = add(base.extra_towers, easy ? 1 : 4);
      t.tactical = add(base.upgrades, easy ? 0 : 1);
      t.tactical_minute = earlier(base.tactical_minute, 4);
      t.tactical_covers = add(base.tactical_covers, easy ? 0 : 1);
      t.anti_minute = earlier(base.anti_minute, 6);
      t.long_guns = add(base.upgrades, easy ? 0 : 1);
      t.long_gun_minute = earlier(base.long_gun_minute, 4);
      t.heavy_towers = add(base.heavy_towers, easy ? 0 : 3);
      t.heavy_minute = earlier(base.heavy_minute, 5);
      t.tower_minutes = easy ? base.tower_minutes : 3;
      t.tower_cap = easy ? 10 : 14;
      t.towers = true;
      t.front_towers = easy ? base.front_towers : true;
      t.defence_first = true;
      break;
    case Persona::Tech:
      t.tech_minute = earlier(base.tech_minute, 3);
      t.tech_income = earlier(base.tech_income, 2);
      t.advanced_builders_cap = add(base.advanced_builders_cap, 2);
      t.wave_base = add(base.wave_base, base.wave_base / 4);
      t.nuke_minute = earlier(base.nuke_minute, 4);
      t.silos = add(base.silos, easy ? 0 : 1);
      t.tactical = add(base.upgrades, easy ? 0 : 1);
      t.tactical_minute = earlier(base.tactical_minute, 4);
      t.save_share = easy ? base.save_share : 50;
      t.experimentals = add(base.experimentals, easy ? 0 : 1);
      t.experimental_minute = earlier(base.experimental_minute, 8);
      t.top_tier = std::min<std::uint64_t>(base.top_tier, 65) + 30;
      t.mex_upgrade_minute = 3;
      t.tech_first = true;
      break;
    case Persona::Air:
      t.strike_group = earlier(base.strike_group, 1);
      t.air_bias = easy ? 4 : 16;
      t.air_first = true;
      t.tactical = base.upgrades;
      break;
    case Persona::Naval:
      t.naval_bias = easy ? 2 : 12;
      t.naval_first = true;
      t.tactical = base.upgrades;
      break;
    case Persona::Balanced:
    case Persona::Random:
      t.tactical = base.upgrades;
      break;
  }
  return t;
}

}  // namespace zarn_ai
