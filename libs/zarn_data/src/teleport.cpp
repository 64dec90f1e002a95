#include "zarn_data/teleport.hpp"

#include <cmath>

#include "zarn_data/read.hpp"

namespace zarn_data::teleport {
namespace {

// One part of a pair: unreadable, infinite and negative values count as 0.
double amount(std::string_view part) {
  const auto value = read::parse_decimal(read::trim(part));
  if (!value || !std::isfinite(*value) || *value < 0) {
    return 0.0;
  }
  return *value;
}

}  // namespace

std::optional<Pair> pair(const zarn_formats::tdf::TdfSection& section, std::string_view key) {
  const auto value = section.get(key);
  if (!value) {
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  for (const auto part : read::split(*value, read::kListSeparators)) {
    if (!read::trim(part).empty()) {
      parts.push_back(part);
    }
  }
  Pair result{0.0, 0.0};
  if (!parts.empty()) {
    result.first = amount(parts[0]);
  }
  if (parts.size() > 1) {
    result.second = amount(parts[1]);
  }
  return result;
}

std::optional<Teleport> of(const zarn_formats::tdf::TdfSection& section) {
  if (!read::switch_on(section, "CanTeleport")) {
    return std::nullopt;
  }
  Teleport teleport;
  if (const auto energy = pair(section, "TeleportEnergy")) {
    teleport.energy = *energy;
  }
  if (const auto time = pair(section, "TeleportTime")) {
    teleport.time = *time;
  }
  return teleport;
}

}  // namespace zarn_data::teleport
