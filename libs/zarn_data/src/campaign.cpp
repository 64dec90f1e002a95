#include <algorithm>
#include <tuple>

#include "ota_text.hpp"
#include "zarn_base/text.hpp"
#include "zarn_data/mission.hpp"

namespace zarn_data::mission {
namespace {

using zarn_formats::tdf::TdfSection;

constexpr std::string_view kCampaignFolder = "camps";
constexpr std::string_view kEnding = ".tdf";
constexpr std::string_view kMissionPrefix = "mission";

std::string id_of(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  while (name.ends_with(kEnding)) {
    name.remove_suffix(kEnding.size());
  }
  return std::string(name);
}

// Every word's first character in upper case; words are split at spaces only, so runs of spaces stay.
std::string title_of(std::string_view id) {
  std::string_view rest = detail::trim(id);
  std::string title;
  for (;;) {
    const auto space = rest.find(' ');
    title += detail::upper_first(rest.substr(0, space));
    if (space == std::string_view::npos) {
      return title;
    }
    title += ' ';
    rest.remove_prefix(space + 1);
  }
}

// The classic game's own campaigns first, then two families of add-on campaigns, then the rest.
int rank_of(std::string_view id) {
  const std::string lower = zarn_base::ascii_lower(id);
  if (lower == "rez evuverar" || lower == "core campaign") {
    return 0;
  }
  if (lower.find("veldrane") != std::string::npos) {
    return 1;
  }
  if (lower.find("zirivev") != std::string::npos) {
    return 2;
  }
  return 3;
}

std::vector<CampaignEntry> missions_of(const std::vector<TdfSection>& sections) {
  std::vector<std::pair<std::uint32_t, CampaignEntry>> numbered;
  for (const auto& section : sections) {
    if (!detail::starts_with_ascii_ci(section.name, kMissionPrefix)) {
      continue;
    }
    const auto number = detail::parse_whole_u32(std::string_view(section.name).substr(kMissionPrefix.size()));
    const auto file = section.get("missionfile");
    if (!number || !file || file->empty()) {
      continue;
    }
    numbered.push_back({*number, {std::string(*file), std::string(section.get("missionname").value_or(""))}});
  }
  std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CampaignEntry> missions;
  missions.reserve(numbered.size());
  for (auto& [number, entry] : numbered) {
    missions.push_back(std::move(entry));
  }
  return missions;
}

}  // namespace

std::vector<Campaign> campaigns(const zarn_vfs::Vfs& vfs) {
  std::vector<Campaign> found;
  for (const auto& path : vfs.list(kCampaignFolder, "tdf", false)) {
    std::string id = id_of(path);
    if (zarn_base::ascii_iequals(id, "example")) {
      continue;
    }
    const auto bytes = vfs.read_opt(path);
    if (!bytes) {
      continue;
    }
    const auto document = zarn_formats::tdf::parse_bytes(*bytes);
    std::string side;
    for (const auto& section : document.sections) {
      if (zarn_base::ascii_iequals(section.name, "HEADER")) {
        side = std::string(section.get("campaignside").value_or(""));
        break;
      }
    }
    std::string title = title_of(id);
    found.push_back({std::move(id), std::move(title), std::move(side), missions_of(document.sections)});
  }
  std::stable_sort(found.begin(), found.end(), [](const Campaign& a, const Campaign& b) {
    return std::tuple(rank_of(a.id), std::string_view(a.id)) < std::tuple(rank_of(b.id), std::string_view(b.id));
  });
  return found;
}

}  // namespace zarn_data::mission
