// Compiled definitions: the forms in which the simulation uses the game data. Category words become
// numbered bit sets, models become piece lists with a height and radius, yard maps become blocking
// masks, shields and weapons become fixed-point values and whole ticks. All of it is computed once
// (weapon types per battle, the rest per load of the game's assets) and shared read-only; every
// conversion of a real is a fixed sequence of IEEE-754 double operations (the tree builds with
// -ffp-contract=off) followed by one checked conversion, so every peer compiles the same bits.
// Pure functions of their arguments: any thread. Warnings go to the target "zarn_sim::defs".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_data/game_data.hpp"
#include "zarn_data/shield.hpp"
#include "zarn_data/unit.hpp"
#include "zarn_data/weapon.hpp"
#include "zarn_formats/model3do.hpp"
#include "zarn_sim/fixed.hpp"

namespace zarn_sim::defs {

using fixed::Fx;

// ---- Categories and tags ----------------------------------------------------------------------

// Category words (ASCII letters upper-cased) numbered 0, 1, 2, ... in order of first appearance.
using CategoryNumbers = std::map<std::string, std::uint64_t, std::less<>>;

// A set of category numbers below 256: number n is bit n % 64 of word n / 64.
struct TokenSet {
  static constexpr std::uint64_t kCapacity = 256;
  std::array<std::uint64_t, 4> words{};

  bool contains(std::uint64_t number) const noexcept {
    return number < kCapacity && ((words[number / 64] >> (number % 64)) & 1u) != 0;
  }
  // Numbers of 256 and above have no place in a set and are ignored.
  void insert(std::uint64_t number) noexcept {
    if (number < kCapacity) words[number / 64] |= std::uint64_t{1} << (number % 64);
  }
  bool intersects(const TokenSet& other) const noexcept {
    return ((words[0] & other.words[0]) | (words[1] & other.words[1]) | (words[2] & other.words[2]) |
            (words[3] & other.words[3])) != 0;
  }
  bool empty() const noexcept { return (words[0] | words[1] | words[2] | words[3]) == 0; }
  friend bool operator==(const TokenSet&, const TokenSet&) = default;
};

// The maximal runs of a text without Unicode white space (the text is UTF-8; a byte that starts
// no valid sequence counts as a character of its own).
std::vector<std::string_view> split_tokens(std::string_view text);

// Numbers every distinct word of the units' "category" texts, in load order.
CategoryNumbers category_numbers(std::span<const zarn_data::unit::UnitDef> units);

// The set of the text's words that `numbers` knows; unknown words and numbers of 256 and above
// are left out silently.
TokenSet token_set(const CategoryNumbers& numbers, std::string_view text);

// The bad-target text to use for a unit: "NOTAIR" in place of a bare "VTOL" of the two classic
// anti-air units whose data says otherwise, else the text unchanged.
std::string target_tags(std::string_view unit_name, std::string_view text);

// ---- Models ---------------------------------------------------------------------------------

struct PieceDef {
  std::optional<std::uint64_t> parent;
  std::string name;
  std::array<std::int64_t, 3> offset{};  // raw Fx from the parent; the model's z negated
  std::int64_t top = 0;                  // largest y of the piece's own vertices, 0 without any
  friend bool operator==(const PieceDef&, const PieceDef&) = default;
};

struct ModelDef {
  std::vector<PieceDef> pieces;  // parents before children
  Fx height;                     // highest vertex above the origin, never below 0
  Fx radius;                     // farthest vertex from the vertical axis

  // The model's coordinates are raw Fx: 65536 is one unit of length.
  static ModelDef from_3do(const zarn_formats::model3do::Model3do& model);
  friend bool operator==(const ModelDef&, const ModelDef&) = default;
};

// ---- Yards, shields, toggles --------------------------------------------------------------------

// Which footprint cells block movement (1) or are free (0), row after row: 'c' blocks while the
// yard is closed, 'i' while it is open, 'y' never, anything else and cells beyond a short text
// always. White space in the text is skipped; a longer text is cut. Callers keep width and depth
// within 1 ... 256.
std::vector<std::uint8_t> yard_blocking(std::string_view text, std::uint32_t width, std::uint32_t depth, bool open);

struct Shield {
  Fx health;
  Fx regen_per_tick;
  std::uint64_t regen_delay_ticks = 0;
  std::uint64_t recharge_ticks = 1;
  Fx radius;  // 0: a shield without a bubble
  Fx height;
  Fx energy_per_tick;

  // None without a definition or with a health not above 0.
  static std::optional<Shield> of(const std::optional<zarn_data::shield::ShieldDef>& def);
  friend bool operator==(const Shield&, const Shield&) = default;
};

inline constexpr std::size_t kWeaponSlots = 8;
// A weapon slot of a unit: no weapon, or a weapon type index.
using WeaponSlot = std::optional<std::uint64_t>;
using WeaponSlots = std::array<WeaponSlot, kWeaponSlots>;

// A unit's alternative weapon set: per slot no override (none), or an override with a weapon or
// with no weapon (a present `WeaponSlot`).
struct Toggle {
  std::array<std::optional<WeaponSlot>, kWeaponSlots> weapons;

  // Lays the overrides over the slots; slots without an override stay.
  void apply(WeaponSlots& slots) const;
  friend bool operator==(const Toggle&, const Toggle&) = default;
};

// ---- Weapon types -------------------------------------------------------------------------------

enum class Trajectory : std::uint8_t { Straight = 0, Ballistic = 1, Guided = 2, Dropped = 3 };

// The stun of a weapon that is not a paralyzer.
struct Stun {
  std::optional<Fx> radius;
  std::uint64_t ticks = 1;
  TokenSet exempt;  // categories it spares
  bool on_fire = false;
  friend bool operator==(const Stun&, const Stun&) = default;
};

struct WeaponType {
  std::optional<Stun> stun;
  std::string name;  // the definition's upper-case section name
  zarn_data::weapon::WeaponDef def;
  std::map<std::uint64_t, Fx> damage;  // by unit type index
  std::uint64_t index = 0;
  Fx range;
  Fx speed;  // per tick
  Fx start_speed;
  Fx acceleration;  // per tick per tick
  Fx blast_radius;
  Fx edge_effect;
  Fx default_damage;
  Fx energy_per_shot;
  Fx metal_per_shot;
  Fx min_range;
  std::uint32_t reload_ticks = 1;
  std::int32_t turn_per_tick = 0;  // 16-bit angle units
  std::uint32_t burst = 1;
  std::uint32_t burst_ticks = 1;
  std::uint32_t tolerance = 0;  // angle units
  std::uint32_t spread = 0;     // angle units
  std::uint32_t lifetime_ticks = 5;
  std::uint32_t launch_ticks = 0;
  std::uint32_t interceptor_mask = 0;  // which targetable projectiles it may shoot down
  std::uint32_t targetable_mask = 1;
  bool anti_air = false;
  bool hits_air = false;
  bool hits_surface = false;
  bool water_weapon = false;
  bool underwater_only = false;
  bool command_fire = false;
  bool no_explode = false;
  bool vertical_launch = false;
  bool paralyzer = false;
  bool line_of_sight = false;
  Trajectory trajectory = Trajectory::Straight;

  // Damage against a unit type: its own entry, else `default_damage`.
  Fx damage_to(std::uint64_t unit_type) const;
  // The radius inside which the weapon intercepts projectiles; 0 for weapons that do not.
  Fx interceptor_coverage() const;
  friend bool operator==(const WeaponType&, const WeaponType&) = default;
};

struct WeaponTypes {
  std::vector<WeaponType> types;  // in the game data's weapon order: the weapon index selects here
  std::map<std::string, std::uint64_t, std::less<>> names;  // first definition of a name wins

  // One weapon type per weapon definition, in order, from the game data's weapon and unit
  // definitions (the units name the categories and resolve the damage entries). Never fails.
  static WeaponTypes compile(std::span<const zarn_data::weapon::WeaponDef> weapons,
                             std::span<const zarn_data::unit::UnitDef> units);
  static WeaponTypes compile(const zarn_data::GameData& data) { return compile(data.weapons, data.units); }

  // The weapon type whose name has exactly these bytes (callers pass upper case); none otherwise.
  const WeaponType* by_name(std::string_view name) const;
};

}  // namespace zarn_sim::defs
