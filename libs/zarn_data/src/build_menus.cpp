// Builders' build lists: the build-menu pages in "guis", the side data's CANBUILD section and the
// menu entries in "download", merged into `build_options` and `build_options_extra`.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>

#include "zarn_base/text.hpp"
#include "zarn_data/game_data.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data {
namespace {

constexpr std::uint32_t kMaxMenuPages = 16;
constexpr std::int32_t kBuildButtonBit = 32;
constexpr std::int32_t kNotBuildButtonBit = 16;
constexpr std::int32_t kCommonBuildButtonBit = 4;

struct Entry {
  std::uint32_t page = 0;
  std::uint32_t position = 0;
  std::string name;
};

using EntryMap = std::unordered_map<std::string, std::vector<Entry>>;

void record_entry(EntryMap& map, std::string_view builder, std::uint32_t page, std::uint32_t position,
                  std::string_view unit_name) {
  auto& list = map[zarn_base::ascii_upper(builder)];
  std::string name = zarn_base::ascii_upper(read::trim(unit_name));
  if (std::any_of(list.begin(), list.end(), [&](const Entry& entry) { return entry.name == name; })) {
    return;
  }
  list.push_back({page, position, std::move(name)});
}

std::optional<std::int32_t> whole_i32(const TdfSection& section, std::string_view key) {
  const auto value = section.get_i64(key);
  if (!value) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(*value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

bool is_build_button(const TdfSection& common) {
  const std::int32_t attribs = whole_i32(common, "attribs").value_or(0);
  if ((attribs & kBuildButtonBit) != 0) {
    return true;
  }
  if ((attribs & kNotBuildButtonBit) != 0) {
    return false;
  }
  const auto common_attribs = whole_i32(common, "commonattribs");
  return !common_attribs || (*common_attribs & kCommonBuildButtonBit) != 0;
}

void read_menu_page(const GameData& data, const std::string& owner, std::uint32_t page,
                    const zarn_formats::tdf::TdfDocument& document, EntryMap& menu) {
  std::uint32_t position = 0;
  for (const auto& control : document.sections) {
    const TdfSection* common = read::child(control, "common");
    if (common == nullptr || common->get_i64("id") != std::optional<std::int64_t>(1) || !is_build_button(*common)) {
      continue;
    }
    const auto name = read::trim(common->get("name").value_or(""));
    if (!data.unit_ids.contains(zarn_base::ascii_upper(name))) {
      continue;
    }
    record_entry(menu, owner, page, position, name);
    ++position;
  }
}

void read_menu_pages(const GameData& data, const zarn_vfs::Vfs& vfs, EntryMap& menu) {
  for (const auto& unit : data.units) {
    if (!unit.builder && !(unit.worker_time > 0)) {
      continue;
    }
    const std::string lower_name = zarn_base::ascii_lower(unit.unit_name);
    for (std::uint32_t page = 1; page <= kMaxMenuPages; ++page) {
      const auto bytes = vfs.read_opt("guis/" + lower_name + std::to_string(page) + ".gui");
      if (!bytes) {
        if (page == 1) {
          continue;
        }
        break;
      }
      read_menu_page(data, unit.unit_name, page, zarn_formats::tdf::parse_bytes(*bytes), menu);
    }
  }
}

void read_side_entries(const std::optional<std::vector<TdfSection>>& gathered_sides, EntryMap& side) {
  if (!gathered_sides) {
    return;
  }
  const auto canbuild = std::find_if(gathered_sides->begin(), gathered_sides->end(), [](const TdfSection& section) {
    return zarn_base::ascii_iequals(section.name, "CANBUILD");
  });
  if (canbuild == gathered_sides->end()) {
    return;
  }
  for (const auto& builder : canbuild->sections) {
    std::uint32_t number = 0;
    for (const auto& [key, value] : builder.entries) {
      record_entry(side, builder.name, 0, number, value);
      ++number;
    }
  }
}

void read_download_entries(const zarn_vfs::Vfs& vfs, EntryMap& menu) {
  for (const auto& path : vfs.list("download", "tdf", false)) {
    const auto bytes = vfs.read_opt(path);
    if (!bytes) {
      continue;
    }
    for (const auto& section : zarn_formats::tdf::parse_bytes(*bytes).sections) {
      const auto builder = section.get("unitmenu");
      const auto unit_name = section.get("unitname");
      if (!builder || !unit_name) {
        continue;
      }
      const std::int32_t page = std::max(whole_i32(section, "MENU").value_or(1), 1);
      const std::int32_t position = std::max(whole_i32(section, "BUTTON").value_or(0), 0);
      record_entry(menu, *builder, static_cast<std::uint32_t>(page), static_cast<std::uint32_t>(position), *unit_name);
    }
  }
}

}  // namespace

void GameData::build_menus(const zarn_vfs::Vfs& vfs, const std::optional<std::vector<TdfSection>>& gathered_sides) {
  EntryMap menu;
  EntryMap side;
  read_menu_pages(*this, vfs, menu);
  read_side_entries(gathered_sides, side);
  read_download_entries(vfs, menu);

  std::set<std::string> builders;
  for (const auto& [name, entries] : menu) {
    builders.insert(name);
  }
  for (const auto& [name, entries] : side) {
    builders.insert(name);
  }
  for (const auto& builder : builders) {
    const auto index = unit_ids.find(builder);
    if (index == unit_ids.end() || !(units[index->second].worker_time > 0)) {
      continue;
    }
    std::vector<Entry> entries;
    if (const auto found = menu.find(builder); found != menu.end()) {
      entries = found->second;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.page != b.page ? a.page < b.page : a.position < b.position;
    });
    std::vector<std::string> options;
    for (auto& entry : entries) {
      if (unit_ids.contains(entry.name)) {
        options.push_back(std::move(entry.name));
      }
    }
    std::vector<std::string> extra;
    if (const auto found = side.find(builder); found != side.end()) {
      for (const auto& entry : found->second) {
        if (unit_ids.contains(entry.name) && std::find(options.begin(), options.end(), entry.name) == options.end()) {
          extra.push_back(entry.name);
        }
      }
    }
    auto& unit = units[index->second];
    unit.build_options = std::move(options);
    unit.build_options_extra = std::move(extra);
  }
}

}  // namespace zarn_data
