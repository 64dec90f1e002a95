// Starting the placement of a building, the reasons a building cannot stand somewhere, the choice
// of the best metal extractor and the search for free metal sites.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "zarn_base/numeric.hpp"
#include "zarn_game/game.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::fixed::Fx;

constexpr std::int64_t kCell = 16;
constexpr std::size_t kCommanderSites = 40;
constexpr float kCommanderSiteRadius = 1200.0F;

constexpr std::array<std::string_view, 9> kCannotBuild = {
    "Cannot build there: it is off the map",
    "Cannot build there: something is in the way",
    "Cannot build there: rocks or trees are in the way (reclaim them first)",
    "Cannot build there: the water is too deep",
    "Cannot build there: it is built on water",
    "Cannot build there: the ground is too steep",
    "Cannot build there: a geothermal plant goes on a vent",
    "Cannot build there: an extractor goes on a metal deposit",
    "Cannot build there",
};

// A footprint in cells, right and bottom exclusive.
struct Rect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
  bool overlaps(const Rect& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// A whole number of cells, kept far beyond any map but within 64 bits.
std::int64_t cells(double whole) {
  constexpr double kFar = 1099511627776.0;  // 2^40
  return zarn_base::saturate_cast<std::int64_t>(std::clamp(whole, -kFar, kFar));
}

struct Site {
  Fx yield;
  WorldPoint place;
  Rect footprint;
};


}  // namespace

void Game::begin_placement(std::uint64_t unit_type) {
  command_mode = kNoCommandMode;
  placement = Placement{};
  placement->unit_type = unit_type;
}

std::string Game::cannot_build(std::uint64_t unit_type, std::optional<WorldPoint> spot) const {
  std::size_t verdict = kCannotBuild.size() - 1;
  if (spot) {
    if (const auto error = sim.placement_error(unit_type, fx_vec(spot->x, spot->y, spot->z))) {
      verdict = static_cast<std::size_t>(*error);
    }
  }
  return std::string(zarn_ui::i18n::t(kCannotBuild[std::min(verdict, kCannotBuild.size() - 1)]));
}

std::optional<std::uint64_t> Game::best_extractor(std::span<const zarn_sim::unit::Unit* const> units) const {
  const auto& types = sim.unit_types->types;
  std::optional<std::uint64_t> best;
  for (const auto* unit : units) {
    if (unit->type_index >= types.size()) continue;
    for (const std::uint64_t option : types[unit->type_index].builds) {
      if (option >= types.size() || types[option].extraction <= Fx()) continue;
      if (sim.allowed_types && (option >= sim.allowed_types->size() || !(*sim.allowed_types)[option])) continue;
      if (!best || types[option].extraction > types[*best].extraction ||
          (types[option].extraction == types[*best].extraction && option < *best)) {
        best = option;
      }
    }
  }
  return best;
}

std::optional<std::uint64_t> Game::area_extractor_type() const {
  std::vector<const zarn_sim::unit::Unit*> units;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    if (unit && !unit->dead && unit->owner == local) units.push_back(unit);
  }
  return best_extractor(units);
}

std::vector<WorldPoint> Game::extractor_sites(std::uint64_t unit_type, std::size_t max_count, float centre_x,
                                              float centre_z, float radius) const {
  const auto& types = sim.unit_types->types;
  if (unit_type >= types.size() || max_count == 0 || !(radius >= 0.0F) || !std::isfinite(radius) ||
      !std::isfinite(centre_x) || !std::isfinite(centre_z)) {
    return {};
  }
  const auto& type = types[unit_type];
  const std::int64_t width = type.footprint[0];
  const std::int64_t height = type.footprint[1];

  std::vector<Rect> reserved;
  for (const auto& slot : sim.slots.units) {
    if (!slot || slot->dead || slot->owner != local) continue;
    for (std::size_t at = 0; at < slot->orders.size(); ++at) {
      const auto* build = std::get_if<zarn_sim::unit::Order::Build>(&slot->orders[at]);
      if (!build || build->type_id >= types.size() || (at == 0 && slot->work_target)) continue;
      const auto& planned = types[build->type_id];
      const auto corner = zarn_sim::sim::footprint_cell(build->pos.x, build->pos.z, planned.footprint[0],
                                                        planned.footprint[1]);
      reserved.push_back({corner.x, corner.z, std::int64_t{corner.x} + planned.footprint[0],
                          std::int64_t{corner.z} + planned.footprint[1]});
    }
  }

  const auto& world = sim.world;
  const auto rule = sim.placement_rule(unit_type);
  const std::int32_t slope_limit = sim.slope_limit(unit_type);
  const double reach = static_cast<double>(radius);
  const std::int64_t h = cells(std::ceil(reach / kCell)) + 1;
  const std::int64_t cz = cells(std::trunc(static_cast<double>(centre_z) / kCell));
  const std::int64_t cx = cells(std::trunc(static_cast<double>(centre_x) / kCell));
  // Cells whose footprint lies wholly off the map hold no metal, so the scan keeps near the map.
  const std::int64_t first_row = std::max(cz - h, -height);
  const std::int64_t last_row = std::min(cz + h, std::int64_t{world.height()} + height);
  const std::int64_t first_column = std::max(cx - h, -width);
  const std::int64_t last_column = std::min(cx + h, std::int64_t{world.width()} + width);
  std::vector<Site> sites;
  for (std::int64_t row = first_row; row <= last_row; ++row) {
    for (std::int64_t column = first_column; column <= last_column; ++column) {
      const double x = static_cast<double>(column * kCell + 8);
      const double z = static_cast<double>(row * kCell + 8);
      const double dx = x - centre_x;
      const double dz = z - centre_z;
      if (dx * dx + dz * dz > reach * reach) continue;
      const auto left = static_cast<std::int64_t>(std::floor(std::floor(x - 8.0 * width + 0.5) / kCell));
      const auto top = static_cast<std::int64_t>(std::floor(std::floor(z - 8.0 * height + 0.5) / kCell));
      const Rect footprint{left, top, left + width, top + height};
      std::int64_t ore = 0;
      for (std::int64_t oz = top; oz < top + height; ++oz) {
        for (std::int64_t ox = left; ox < left + width; ++ox) {
          if (world.in_map(ox, oz) && world.index(ox, oz) < world.ore.size()) ore += world.ore[world.index(ox, oz)];
        }
      }
      const Fx yield = Fx::from_int(ore) * type.extraction;
      if (yield <= Fx()) continue;
      const zarn_sim::world::Cell corner{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top)};
      if (world.placement_error(rule, slope_limit, corner)) continue;
      if (std::any_of(reserved.begin(), reserved.end(), [&](const Rect& r) { return r.overlaps(footprint); })) {
        continue;
      }
      const Fx y = world.footprint_top(corner.x, corner.z, static_cast<std::int32_t>(width),
                                       static_cast<std::int32_t>(height));
      sites.push_back({yield,
                       {static_cast<float>(left * kCell + 8 * width), fx_float(y),
                        static_cast<float>(top * kCell + 8 * height)},
                       footprint});
    }
  }
  std::stable_sort(sites.begin(), sites.end(), [](const Site& a, const Site& b) {
    if (a.yield != b.yield) return a.yield > b.yield;
    if (a.place.x != b.place.x) return a.place.x < b.place.x;
    return a.place.z < b.place.z;
  });
  std::vector<const Site*> chosen;
  for (const Site& site : sites) {
    if (chosen.size() >= max_count || site.yield * 4 < sites.front().yield) break;
    if (std::any_of(chosen.begin(), chosen.end(),
                    [&](const Site* taken) { return taken->footprint.overlaps(site.footprint); })) {
      continue;
    }
    chosen.push_back(&site);
  }
  std::vector<WorldPoint> places;
  places.reserve(chosen.size());
  for (const Site* site : chosen) places.push_back(site->place);
  return places;
}

std::optional<WorldPoint> Game::free_metal_near_commander() const {
  const zarn_sim::unit::Unit* commander = nullptr;
  for (const auto& slot : sim.slots.units) {
    if (slot && !slot->dead && slot->owner == local && slot->type_index < sim.unit_types->types.size() &&
        sim.unit_types->types[slot->type_index].def.commander) {
      commander = &*slot;
      break;
    }
  }
  if (!commander) return std::nullopt;
  const std::array<const zarn_sim::unit::Unit*, 1> only{commander};
  const auto extractor = best_extractor(only);
  if (!extractor) return std::nullopt;
  const WorldPoint at{fx_float(commander->position.x), fx_float(commander->position.y),
                      fx_float(commander->position.z)};
  const auto sites = extractor_sites(*extractor, kCommanderSites, at.x, at.z, kCommanderSiteRadius);
  std::optional<WorldPoint> nearest;
  float best = 0.0F;
  for (const WorldPoint& site : sites) {
    const float dx = site.x - at.x;
    const float dy = site.y - at.y;
    const float dz = site.z - at.z;
    const float squared = dx * dx + dy * dy + dz * dz;
    if (!nearest || squared < best) {
      nearest = site;
      best = squared;
    }
  }
  return nearest;
}

}  // namespace zarn_solvane::game
