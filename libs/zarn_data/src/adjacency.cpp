#include "zarn_data/adjacency.hpp"

#include <array>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_data/read.hpp"

namespace zarn_data::adjacency {
namespace {

constexpr std::string_view kLogTarget = "zarn_data::adjacency";

constexpr std::array<std::pair<std::string_view, AdjacencyAffect::Value>, 7> kAffectNames = {{
    {"buildenergy", AdjacencyAffect::BuildEnergy},
    {"buildmetal", AdjacencyAffect::BuildMetal},
    {"energyuse", AdjacencyAffect::EnergyUse},
    {"energypershot", AdjacencyAffect::EnergyPerShot},
    {"reloadtime", AdjacencyAffect::ReloadTime},
    {"energymake", AdjacencyAffect::EnergyMake},
    {"metalmake", AdjacencyAffect::MetalMake},
}};

}  // namespace

std::optional<AdjacencyAffect> AdjacencyAffect::of(std::string_view text) {
  const std::string_view word = read::trim(text);
  for (const auto& [name, value] : kAffectNames) {
    if (zarn_base::ascii_iequals(word, name)) {
      return AdjacencyAffect(value);
    }
  }
  return std::nullopt;
}

AdjacencyDef AdjacencyDef::from_tdf(const zarn_formats::tdf::TdfSection& section) {
  AdjacencyDef bonus;
  bonus.id = std::string(read::trim(section.name));
  bonus.affects = read::text(section, "affects");
  bonus.affect = AdjacencyAffect::of(bonus.affects);
  bonus.add = read::number_or(section, "add", 0.0);
  bonus.size = read::count<std::uint32_t>(section, "Size", 0, 0, UINT32_MAX);
  for (const auto word : read::split_white(section.get("category").value_or(""))) {
    if (!bonus.category.empty()) {
      bonus.category += ' ';
    }
    bonus.category += zarn_base::ascii_upper(word);
  }
  return bonus;
}

std::vector<AdjacencyDef> AdjacencyDef::of_unit(const zarn_formats::tdf::TdfSection& section) {
  const auto* adjacency = read::child(section, "adjacency");
  if (adjacency == nullptr) {
    return {};
  }
  if (adjacency->sections.size() > kMaxAdjacencyBonuses) {
    const auto logger = zarn_base::log::logger(kLogTarget);
    if (logger->should_log(spdlog::level::warn)) {
      logger->warn("{}: more than {} adjacency bonuses; the rest are left out", read::unit_label(section),
                   kMaxAdjacencyBonuses);
    }
  }
  std::vector<AdjacencyDef> bonuses;
  const std::size_t kept = std::min(adjacency->sections.size(), kMaxAdjacencyBonuses);
  bonuses.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    bonuses.push_back(from_tdf(adjacency->sections[i]));
  }
  return bonuses;
}

}  // namespace zarn_data::adjacency
