// The game data: every definition the engine plays with (units, weapons, features, particle
// effects, sides, movement classes, builders' build lists and the game palette), loaded once from
// the mounted file system on the loading worker, then shared read-only by the simulation, the AI,
// the renderer and every page. Each battle takes its map's view with `GameData::for_map`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn_data/effect.hpp"
#include "zarn_data/feature.hpp"
#include "zarn_data/unit.hpp"
#include "zarn_data/weapon.hpp"
#include "zarn_formats/image.hpp"
#include "zarn_formats/tdf.hpp"
#include "zarn_vfs/vfs.hpp"

namespace zarn_data {

using zarn_formats::tdf::TdfSection;

// The terrain a kind of mover can cross, from one section of "gamedata/moveinfo.tdf".
struct MoveClass {
  std::string name;  // trimmed, upper case; may be empty
  double max_water_depth = 10000.0;
  double min_water_depth = -10000.0;
  double max_slope = 255.0;
  double max_water_slope = 255.0;
  std::uint32_t footprint_x = 1;
  std::uint32_t footprint_z = 1;

  // The class of one section; nothing for a section without pairs or without a "name" key. Logs
  // the footprint warning of `unit::read_footprint`. Any thread.
  static std::optional<MoveClass> from_tdf(const TdfSection& section);

  friend bool operator==(const MoveClass&, const MoveClass&) = default;
};

// One faction a player can play, from a SIDE section of the side data.
struct SideDef {
  std::string name;         // upper case, not trimmed
  std::string name_prefix;  // upper case, not trimmed
  std::string commander;    // upper case, not trimmed
  std::string int_gaf;      // as written
  std::uint8_t energy_color = 208;
  std::uint8_t metal_color = 224;
  std::string logo_gaf;  // trimmed
  std::string logo;      // trimmed
  std::string alerts;    // trimmed

  static SideDef from_tdf(const TdfSection& section);

  // The GAF file that holds the side's emblem and the emblem's entry name in it.
  std::pair<std::string, std::string> emblem() const;

  friend bool operator==(const SideDef&, const SideDef&) = default;
};

// The side add-on files of mods: "gamedata/sidedata_*.tdf", in ascending path order. Any thread.
std::vector<std::string> side_add_ons(const zarn_vfs::Vfs& vfs);

// The sections of "gamedata/sidedata.tdf" with the add-ons' sides (renumbered SIDE<n>, a name
// already present dropped) and CANBUILD children merged in; nothing when neither the base file nor
// any add-on reads and parses. Any thread.
std::optional<std::vector<TdfSection>> side_data(const zarn_vfs::Vfs& vfs);

struct GameData {
  using NameMap = std::unordered_map<std::string, std::size_t>;

  std::vector<unit::UnitDef> units;
  std::vector<weapon::WeaponDef> weapons;
  std::vector<feature::FeatureDef> features;  // base features first, then map features
  std::vector<MoveClass> move_classes;
  std::vector<SideDef> sides;
  std::vector<effect::EffectDef> effects;
  NameMap unit_ids;        // upper-case unit name
  NameMap weapon_ids;      // upper-case weapon name
  NameMap feature_ids;     // lower-case feature name
  NameMap move_class_ids;  // upper-case class name, the last class of a name
  NameMap effect_ids;      // trimmed upper-case effect name
  zarn_formats::image::Palette palette;
  std::uint64_t base_feature_count = 0;

  // Loads everything from the file system. Never fails: missing, unreadable or malformed files are
  // skipped (some with a warning, target "zarn_data"). Unit files are read on the data-parallel pool
  // (oneTBB) and joined in listing order, so the result does not depend on the number of threads.
  // Ends with the information line "game data: ... units, ...". Any one thread (the loading worker).
  static GameData load(const zarn_vfs::Vfs& vfs);

  // The data as a battle on `map` sees it: the base features plus the map's own features file.
  // Returns `shared` itself when the map has no features file and no map features are loaded, else
  // a deep copy. Never changes `shared`. Any thread.
  static std::shared_ptr<const GameData> for_map(const std::shared_ptr<const GameData>& shared,
                                                 const zarn_vfs::Vfs& vfs, std::string_view map);

  // Appends the features of a map's features file; a name already known (base or map) is dropped.
  void add_map_features(const std::vector<TdfSection>& sections);

  // Fills `build_options` and `build_options_extra` of the builders from their build-menu pages, the
  // side data's CANBUILD section and the menu entries in "download".
  void build_menus(const zarn_vfs::Vfs& vfs, const std::optional<std::vector<TdfSection>>& gathered_sides);

  // Lookups: read-only, any thread. Unit names match in upper case, weapon names in upper case,
  // feature names in lower case (none of them trimmed); effect names are trimmed, then upper-cased.
  const unit::UnitDef* unit(std::string_view name) const;
  std::optional<std::size_t> unit_id(std::string_view name) const;
  std::optional<std::size_t> weapon_id(std::string_view name) const;
  const feature::FeatureDef* feature(std::string_view name) const;
  std::optional<std::size_t> feature_id(std::string_view name) const;
  std::optional<std::size_t> effect_id(std::string_view name) const;

  friend bool operator==(const GameData&, const GameData&) = default;
};

}  // namespace zarn_data
