// Sides and movement classes: the side data gathered from "gamedata/sidedata.tdf" and its mod
// add-ons, and the classes of "gamedata/moveinfo.tdf".
#include <algorithm>
#include <string>

#include "zarn_base/text.hpp"
#include "zarn_data/game_data.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data {
namespace {

constexpr std::string_view kSideDataPath = "gamedata/sidedata.tdf";
constexpr std::string_view kAddOnPrefix = "sidedata_";
constexpr std::uint8_t kDefaultEnergyColor = 208;
constexpr std::uint8_t kDefaultMetalColor = 224;

std::optional<std::vector<TdfSection>> read_sections(const zarn_vfs::Vfs& vfs, std::string_view path) {
  auto bytes = vfs.read_opt(path);
  if (!bytes) {
    return std::nullopt;
  }
  return zarn_formats::tdf::parse_bytes(*bytes).sections;
}

bool is_side_section(const TdfSection& section) {
  return zarn_base::ascii_upper(section.name).starts_with("SIDE");
}

std::string trimmed_name(const TdfSection& section) {
  return std::string(read::trim(section.get("name").value_or("")));
}

// A colour byte: the whole number limited to the 32-bit range, then to 0..255.
std::uint8_t colour(const TdfSection& section, std::string_view key, std::uint8_t fallback) {
  return read::count<std::uint8_t>(section, key, fallback, 0, 255);
}

void merge_add_on_section(std::vector<TdfSection>& list, TdfSection section) {
  if (is_side_section(section)) {
    const std::string name = trimmed_name(section);
    if (name.empty()) {
      return;
    }
    std::size_t sides = 0;
    for (const auto& existing : list) {
      if (!is_side_section(existing)) {
        continue;
      }
      if (zarn_base::ascii_iequals(trimmed_name(existing), name)) {
        return;
      }
      ++sides;
    }
    section.name = "SIDE" + std::to_string(sides);
    list.push_back(std::move(section));
    return;
  }
  if (zarn_base::ascii_iequals(section.name, "CANBUILD")) {
    const auto canbuild = std::find_if(list.begin(), list.end(), [](const TdfSection& existing) {
      return zarn_base::ascii_iequals(existing.name, "CANBUILD");
    });
    if (canbuild == list.end()) {
      list.push_back(std::move(section));
      return;
    }
    for (auto& child : section.sections) {
      canbuild->sections.push_back(std::move(child));
    }
  }
}

}  // namespace

std::optional<MoveClass> MoveClass::from_tdf(const TdfSection& section) {
  if (section.entries.empty()) {
    return std::nullopt;
  }
  const auto name = section.get("name");
  if (!name) {
    return std::nullopt;
  }
  MoveClass move_class;
  move_class.name = zarn_base::ascii_upper(read::trim(*name));
  move_class.footprint_x = unit::read_footprint(section, "FootprintX");
  move_class.footprint_z = unit::read_footprint(section, "FootprintZ");
  move_class.max_water_depth = read::number_or(section, "maxwaterdepth", move_class.max_water_depth);
  move_class.min_water_depth = read::number_or(section, "minwaterdepth", move_class.min_water_depth);
  move_class.max_slope = read::number_or(section, "maxslope", move_class.max_slope);
  move_class.max_water_slope = read::number_or(section, "maxwaterslope", move_class.max_water_slope);
  return move_class;
}

SideDef SideDef::from_tdf(const TdfSection& section) {
  const auto raw = [&](std::string_view key) { return std::string(section.get(key).value_or("")); };
  SideDef side;
  side.name = zarn_base::ascii_upper(raw("name"));
  side.name_prefix = zarn_base::ascii_upper(raw("nameprefix"));
  side.commander = zarn_base::ascii_upper(raw("commander"));
  side.int_gaf = raw("intgaf");
  side.energy_color = colour(section, "energycolor", kDefaultEnergyColor);
  side.metal_color = colour(section, "metalcolor", kDefaultMetalColor);
  side.logo_gaf = read::text(section, "logogaf");
  side.logo = read::text(section, "logo");
  side.alerts = read::text(section, "alerts");
  return side;
}

std::pair<std::string, std::string> SideDef::emblem() const {
  std::string file(read::trim(logo_gaf));
  if (file.empty()) {
    file = "logos";
  }
  std::string entry(read::trim(logo));
  if (entry.empty()) {
    entry = std::string(read::trim(name)) + "32Lt";
  }
  return {std::move(file), std::move(entry)};
}

std::vector<std::string> side_add_ons(const zarn_vfs::Vfs& vfs) {
  std::vector<std::string> kept;
  for (auto& path : vfs.list("gamedata", "tdf", false)) {
    const auto slash = path.rfind('/');
    const std::string file_name = zarn_base::ascii_lower(slash == std::string::npos ? path : path.substr(slash + 1));
    if (file_name.size() > kAddOnPrefix.size() - 1 && file_name.starts_with(kAddOnPrefix)) {
      kept.push_back(std::move(path));
    }
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

std::optional<std::vector<TdfSection>> side_data(const zarn_vfs::Vfs& vfs) {
  auto list = read_sections(vfs, kSideDataPath);
  for (const auto& path : side_add_ons(vfs)) {
    auto add_on = read_sections(vfs, path);
    if (!add_on) {
      continue;
    }
    if (!list) {
      list.emplace();
    }
    for (auto& section : *add_on) {
      merge_add_on_section(*list, std::move(section));
    }
  }
  return list;
}

}  // namespace zarn_data
