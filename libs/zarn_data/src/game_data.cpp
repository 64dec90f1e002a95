// Loading the game data from the mounted file system, the map features of a battle and the name
// lookups.
#include "zarn_data/game_data.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <string>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data {
namespace {

constexpr std::string_view kLogTarget = "zarn_data";
constexpr std::string_view kPalettePath = "palettes/palette.pal";
constexpr std::string_view kMoveInfoPath = "gamedata/moveinfo.tdf";
constexpr std::string_view kAllWorlds = "all";

std::optional<zarn_formats::tdf::TdfDocument> read_document(const zarn_vfs::Vfs& vfs, std::string_view path) {
  auto bytes = vfs.read_opt(path);
  if (!bytes) {
    return std::nullopt;
  }
  return zarn_formats::tdf::parse_bytes(*bytes);
}

zarn_formats::image::Palette grey_ramp() {
  zarn_formats::image::Palette palette;
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    palette.colours[i] = {level, level, level};
  }
  return palette;
}

zarn_formats::image::Palette load_palette(const zarn_vfs::Vfs& vfs) {
  if (auto bytes = vfs.read_opt(kPalettePath)) {
    if (auto palette = zarn_formats::image::Palette::parse(*bytes)) {
      return *palette;
    }
  }
  return grey_ramp();
}

// A later definition of a known key replaces the earlier one at its index; a new key is appended.
template <class Def>
void keep_last(std::vector<Def>& list, GameData::NameMap& ids, std::string key, Def def) {
  const auto [slot, inserted] = ids.try_emplace(std::move(key), list.size());
  if (inserted) {
    list.push_back(std::move(def));
  } else {
    list[slot->second] = std::move(def);
  }
}

std::optional<unit::UnitDef> read_unit_file(const zarn_vfs::Vfs& vfs, const std::string& path) {
  const auto document = read_document(vfs, path);
  if (!document) {
    return std::nullopt;
  }
  const auto info = std::find_if(document->sections.begin(), document->sections.end(), [](const TdfSection& section) {
    return zarn_base::ascii_iequals(section.name, "UNITINFO");
  });
  if (info == document->sections.end()) {
    return std::nullopt;
  }
  auto def = unit::UnitDef::from_tdf(*info);
  if (!def) {
    zarn_base::log::logger(kLogTarget)->warn("{}: missing UnitName", path);
  }
  return def;
}

void load_units(GameData& data, const zarn_vfs::Vfs& vfs) {
  const auto paths = vfs.list("units", "fbi", false);
  std::vector<std::optional<unit::UnitDef>> results(paths.size());
  tbb::parallel_for(std::size_t{0}, paths.size(), [&](std::size_t i) {
    // A task must not throw into the pool: a unit that cannot be read is left out like a missing file.
    try {
      results[i] = read_unit_file(vfs, paths[i]);
    } catch (const std::exception& error) {
      zarn_base::log::logger(kLogTarget)->warn("{}: {}", paths[i], error.what());
    }
  });
  // Reserved up front: growing the list would copy every unit read so far.
  data.units.reserve(results.size());
  for (auto& result : results) {
    if (result) {
      std::string key = result->unit_name;
      keep_last(data.units, data.unit_ids, std::move(key), std::move(*result));
    }
  }
}

void load_weapons(GameData& data, const zarn_vfs::Vfs& vfs) {
  for (const auto& path : vfs.list("weapons", "tdf", false)) {
    const auto document = read_document(vfs, path);
    if (!document) {
      continue;
    }
    for (const auto& section : document->sections) {
      auto def = weapon::WeaponDef::from_tdf(section);
      std::string key = def.name;
      keep_last(data.weapons, data.weapon_ids, std::move(key), std::move(def));
    }
  }
}

// The first folder below "features" for a file in a sub-folder, else "all".
std::string feature_world(std::string_view path) {
  const auto first = path.find('/');
  const auto second = first == std::string_view::npos ? first : path.find('/', first + 1);
  if (second == std::string_view::npos) {
    return std::string(kAllWorlds);
  }
  return std::string(path.substr(first + 1, second - first - 1));
}

void load_features(GameData& data, const zarn_vfs::Vfs& vfs) {
  for (const auto& path : vfs.list("features", "tdf", true)) {
    const auto document = read_document(vfs, path);
    if (!document) {
      continue;
    }
    const std::string world = feature_world(path);
    for (const auto& section : document->sections) {
      auto def = feature::FeatureDef::from_tdf(section, world);
      std::string key = zarn_base::ascii_lower(def.name);
      keep_last(data.features, data.feature_ids, std::move(key), std::move(def));
    }
  }
  data.base_feature_count = data.features.size();
}

void load_move_classes(GameData& data, const zarn_vfs::Vfs& vfs) {
  const auto document = read_document(vfs, kMoveInfoPath);
  if (!document) {
    return;
  }
  for (const auto& section : document->sections) {
    auto move_class = MoveClass::from_tdf(section);
    if (!move_class) {
      continue;
    }
    data.move_class_ids.insert_or_assign(move_class->name, data.move_classes.size());
    data.move_classes.push_back(std::move(*move_class));
  }
}

void load_sides(GameData& data, const std::optional<std::vector<TdfSection>>& gathered) {
  if (!gathered) {
    return;
  }
  for (const auto& section : *gathered) {
    if (section.name.size() >= 4 && zarn_base::ascii_upper(section.name).starts_with("SIDE")) {
      data.sides.push_back(SideDef::from_tdf(section));
    }
  }
}

void load_effects(GameData& data, const zarn_vfs::Vfs& vfs) {
  for (const auto& path : vfs.list("effects", "tdf", false)) {
    const auto document = read_document(vfs, path);
    if (!document) {
      continue;
    }
    for (const auto& section : document->sections) {
      auto [def, problems] = effect::EffectDef::from_tdf(section);
      if (!problems.empty()) {
        zarn_base::log::logger(kLogTarget)->warn("{}: [{}]: {}", path, def.name, effect::debug(problems));
      }
      std::string key = def.name;
      keep_last(data.effects, data.effect_ids, std::move(key), std::move(def));
    }
  }
}

void load_map_features(GameData& data, const zarn_vfs::Vfs& vfs) {
  for (const auto& path : vfs.list("maps", "features", false)) {
    if (const auto document = read_document(vfs, path)) {
      data.add_map_features(document->sections);
    }
  }
}

std::optional<std::size_t> find(const GameData::NameMap& ids, const std::string& key) {
  if (ids.empty()) {
    return std::nullopt;
  }
  const auto found = ids.find(key);
  if (found == ids.end()) {
    return std::nullopt;
  }
  return found->second;
}

}  // namespace

GameData GameData::load(const zarn_vfs::Vfs& vfs) {
  GameData data;
  data.palette = load_palette(vfs);
  load_units(data, vfs);
  load_weapons(data, vfs);
  load_features(data, vfs);
  load_move_classes(data, vfs);
  const auto gathered_sides = side_data(vfs);
  load_sides(data, gathered_sides);
  load_effects(data, vfs);
  load_map_features(data, vfs);
  data.build_menus(vfs, gathered_sides);
  zarn_base::log::logger(kLogTarget)
      ->info("game data: {} units, {} weapons, {} features, {} movement classes, {} sides, {} effects",
             data.units.size(), data.weapons.size(), data.features.size(), data.move_classes.size(),
             data.sides.size(), data.effects.size());
  return data;
}

void GameData::add_map_features(const std::vector<TdfSection>& sections) {
  for (const auto& section : sections) {
    const auto world_value = section.get("solvaneworld");
    const std::string world =
        world_value ? zarn_base::ascii_lower(read::trim(*world_value)) : std::string(kAllWorlds);
    auto def = feature::FeatureDef::from_tdf(section, world);
    const auto [slot, inserted] = feature_ids.try_emplace(zarn_base::ascii_lower(def.name), features.size());
    if (inserted) {
      features.push_back(std::move(def));
    }
  }
}

std::shared_ptr<const GameData> GameData::for_map(const std::shared_ptr<const GameData>& shared,
                                                  const zarn_vfs::Vfs& vfs, std::string_view map) {
  const auto document = read_document(vfs, "maps/" + std::string(map) + ".features");
  if (!document && shared->features.size() == shared->base_feature_count) {
    return shared;
  }
  auto copy = std::make_shared<GameData>(*shared);
  const auto base = static_cast<std::size_t>(copy->base_feature_count);
  copy->features.resize(std::min(base, copy->features.size()));
  std::erase_if(copy->feature_ids, [base](const auto& entry) { return entry.second >= base; });
  if (document) {
    copy->add_map_features(document->sections);
  }
  return copy;
}

const unit::UnitDef* GameData::unit(std::string_view name) const {
  const auto index = unit_id(name);
  return index ? &units[*index] : nullptr;
}

std::optional<std::size_t> GameData::unit_id(std::string_view name) const {
  return find(unit_ids, zarn_base::ascii_upper(name));
}

std::optional<std::size_t> GameData::weapon_id(std::string_view name) const {
  return find(weapon_ids, zarn_base::ascii_upper(name));
}

const feature::FeatureDef* GameData::feature(std::string_view name) const {
  const auto index = feature_id(name);
  return index ? &features[*index] : nullptr;
}

std::optional<std::size_t> GameData::feature_id(std::string_view name) const {
  return find(feature_ids, zarn_base::ascii_lower(name));
}

std::optional<std::size_t> GameData::effect_id(std::string_view name) const {
  const auto trimmed = read::trim(name);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  return find(effect_ids, zarn_base::ascii_upper(trimmed));
}

}  // namespace zarn_data
