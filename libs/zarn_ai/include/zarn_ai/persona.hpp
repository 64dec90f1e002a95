// How a computer player plays: its `Difficulty` (how well) and its `Persona` (what it builds and
// when it attacks), their keys and stored form, the draw of a `Random` persona, and the `Tuning`
// values that a difficulty and a persona give. Pure values and functions: any thread.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "zarn_sim/binary.hpp"

namespace zarn_ai {

enum class Difficulty : std::uint8_t { Easy = 0, Normal = 1, Hard = 2 };

enum class Persona : std::uint8_t { Balanced = 0, Rush = 1, Turtle = 2, Tech = 3, Air = 4, Naval = 5, Random = 6 };

inline constexpr std::uint32_t kDifficultyCount = 3;
inline constexpr std::uint32_t kPersonaCount = 7;

// A minute threshold holding this is never reached.
inline constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// The key of a persona ("balanced" ... "random").
std::string_view persona_key(Persona persona) noexcept;
// The persona of a key: white space (any Unicode white space) trimmed from both ends, then equal to
// a key byte for byte after folding A-Z to a-z; none otherwise.
std::optional<Persona> persona_from_key(std::string_view text) noexcept;
// The name shown in the battle set-up ("Balanced" ... "Random").
std::string_view persona_name(Persona persona) noexcept;
// "Easy", "Normal" or "Hard".
std::string_view debug_name(Difficulty difficulty) noexcept;

// The persona a `Random` slot plays, drawn from the battle's seed and the player index alone, so
// every peer and replay draws the same one; never `Random`.
Persona draw_persona(std::uint64_t seed, std::uint8_t player) noexcept;

// The stored form: the variant index as a little-endian u32. Reading refuses a persona index of 7 or
// more and a difficulty index of 3 or more with "variant index 0 <= i < N".
void write(zarn_sim::binary::Encoder& encoder, Persona persona);
void read(zarn_sim::binary::Decoder& decoder, Persona& persona);
void write(zarn_sim::binary::Encoder& encoder, Difficulty difficulty);
void read(zarn_sim::binary::Decoder& decoder, Difficulty& difficulty);

// Every tuning value of a computer player. Counts, minutes, tick spans and percentages are u64
// (`kNever` for a minute never reached); the rest are flags.
struct Tuning {
  std::uint64_t tech_minute = 0;
  std::uint64_t tech_income = 0;
  std::uint64_t builders_base = 0;
  std::uint64_t builder_minutes = 0;
  std::uint64_t builders_cap = 0;
  std::uint64_t advanced_builders_cap = 0;
  std::uint64_t reach_pct = 0;
  std::uint64_t wave_base = 0;
  std::uint64_t wave_growth = 0;
  std::uint64_t wave_cooldown = 0;
  std::uint64_t max_factories = 0;
  std::uint64_t max_makers = 0;
  std::uint64_t nuke_minute = 0;
  std::uint64_t anti_nukes = 0;
  std::uint64_t silos = 0;
  std::uint64_t strike_group = 0;
  std::uint64_t army_cap = 0;
  std::uint64_t hold_ticks = 0;
  std::uint64_t army_ratio = 0;
  std::uint64_t expanders = 0;
  std::uint64_t upgrades = 0;
  std::uint64_t power_plants = 0;
  std::uint64_t extra_towers = 0;
  std::uint64_t transports = 0;
  std::uint64_t tactical = 0;
  std::uint64_t tactical_minute = 0;
  std::uint64_t tactical_covers = 0;
  std::uint64_t save_share = 0;
  std::uint64_t anti_minute = 0;
  std::uint64_t long_guns = 0;
  std::uint64_t long_gun_minute = 0;
  std::uint64_t experimentals = 0;
  std::uint64_t experimental_minute = 0;
  std::uint64_t heavy_towers = 0;
  std::uint64_t heavy_minute = 0;
  std::uint64_t top_tier = 0;
  std::uint64_t air_bias = 0;
  std::uint64_t naval_bias = 0;
  std::uint64_t tower_minutes = 0;
  std::uint64_t tower_cap = 0;
  std::uint64_t mex_upgrade_minute = 0;
  bool towers = false;
  bool choose_best = false;
  bool efficient = false;
  bool micro = false;
  bool air_doctrine = false;
  bool air_first = false;
  bool naval_first = false;
  bool front_towers = false;
  bool defence_first = false;
  bool tech_first = false;
  bool clear_way = false;
  friend bool operator==(const Tuning&, const Tuning&) = default;
};

// The difficulty's values with the persona's adjustments; `Random` (never stored in a record) gets
// the `Balanced` values.
Tuning tuning_for(Difficulty difficulty, Persona persona) noexcept;

}  // namespace zarn_ai

// A difficulty formats as its debug name.
template <>
struct fmt::formatter<zarn_ai::Difficulty> : fmt::formatter<std::string_view> {
  auto format(zarn_ai::Difficulty difficulty, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(zarn_ai::debug_name(difficulty), context);
  }
};
