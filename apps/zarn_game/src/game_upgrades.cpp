// Orders that change what a unit is (an upgrade into its next tier, an enhancement installed or
// removed) and the commands that edit queued orders.
#include <algorithm>
#include <utility>

#include "zarn_game/game.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::sim::Command;
using zarn_sim::sim::EnhancementFit;
using zarn_sim::unit::Order;

// The type's upgrade target when it exists and the battle allows building it.
std::optional<std::uint64_t> allowed_upgrade(const zarn_sim::sim::Sim& sim, std::uint64_t type_index) {
  const auto& types = sim.unit_types->types;
  if (type_index >= types.size()) return std::nullopt;
  const auto target = types[type_index].upgrades_to;
  if (!target || *target >= types.size()) return std::nullopt;
  if (sim.allowed_types && (*target >= sim.allowed_types->size() || !(*sim.allowed_types)[*target])) {
    return std::nullopt;
  }
  return target;
}

}  // namespace

std::optional<std::uint64_t> Game::upgrade_step(UnitId id, bool queued) const {
  const auto* unit = sim.unit(id);
  if (!unit || spectating || unit->owner != local || unit->build_progress < Fx::from_int(1) || unit->dead) {
    return std::nullopt;
  }
  std::uint64_t base = unit->type_index;
  if (queued) {
    for (auto it = unit->orders.rbegin(); it != unit->orders.rend(); ++it) {
      if (const auto* upgrade = std::get_if<Order::Upgrade>(&*it)) {
        base = upgrade->type_id;
        break;
      }
    }
  }
  return allowed_upgrade(sim, base);
}

std::optional<std::pair<std::uint64_t, std::size_t>> Game::upgrade_offer() const {
  std::optional<std::uint64_t> first;
  std::size_t count = 0;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    if (!unit || spectating || unit->owner != local || unit->build_progress < Fx::from_int(1) || unit->dead) continue;
    const auto target = allowed_upgrade(sim, unit->type_index);
    if (!target) continue;
    if (!first) first = target;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return std::pair{*first, count};
}

void Game::upgrade_selection(bool queued) {
  std::vector<std::pair<std::uint64_t, std::vector<UnitId>>> groups;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    if (!unit) continue;
    const auto target = upgrade_step(id, queued);
    if (!target) continue;
    if (!queued && !unit->orders.empty()) {
      const auto* head = std::get_if<Order::Upgrade>(&unit->orders.front());
      if (head && head->type_id == *target) continue;
    }
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& each) { return each.first == *target; });
    if (group == groups.end()) group = groups.insert(groups.end(), {*target, {}});
    group->second.push_back(id);
  }
  if (groups.empty()) return;
  cues.push_back("ADDBUILD");
  for (auto& [target, units] : groups) issue(Command::Order{local, std::move(units), Order::Upgrade{target}, queued});
}

void Game::enhance_selection(std::uint64_t type_index, std::uint16_t slot, bool remove, bool queued) {
  if (spectating) return;
  struct Plan {
    UnitId unit;
    std::vector<Order> orders;
    bool queue = false;
  };
  std::vector<Plan> plans;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    const auto* type = unit ? unit_type(sim, *unit) : nullptr;
    if (!type || unit->owner != local || unit->type_index != type_index || slot >= type->enhancements.size()) continue;
    const auto installed = [&](std::uint16_t index) {
      return std::find(unit->enhancements.begin(), unit->enhancements.end(), index) != unit->enhancements.end();
    };
    if (remove) {
      if (installed(slot)) plans.push_back({id, {Order::Enhance{slot, true}}, queued});
      continue;
    }
    const EnhancementFit fit = sim.enhancement_fit(id, slot);
    if (fit.kind == EnhancementFit::Kind::Fits || fit.kind == EnhancementFit::Kind::Replaces) {
      plans.push_back({id, {Order::Enhance{slot, false}}, queued});
    } else if (fit.kind == EnhancementFit::Kind::NeedsFirst) {
      const std::uint16_t first = fit.index;
      if (installed(first) || type->enhancements[slot].needs != first) continue;
      const Order wanted_first = Order::Enhance{first, false};
      if (std::find(unit->orders.begin(), unit->orders.end(), wanted_first) != unit->orders.end()) {
        plans.push_back({id, {Order::Enhance{slot, false}}, true});
      } else {
        plans.push_back({id, {wanted_first, Order::Enhance{slot, false}}, queued});
      }
    }
  }
  if (plans.empty()) return;
  cues.push_back("ADDBUILD");
  for (const Plan& plan : plans) {
    for (std::size_t i = 0; i < plan.orders.size(); ++i) {
      issue(Command::Order{local, {plan.unit}, plan.orders[i], i == 0 ? plan.queue : true});
    }
  }
}

void Game::edit_builder_queue(UnitId id, std::size_t index, bool to_front) {
  const auto* unit = sim.unit(id);
  if (!unit || unit->owner != local || index >= unit->orders.size()) return;
  const auto* build = std::get_if<Order::Build>(&unit->orders[index]);
  if (!build) return;
  issue(Command::EditQueue{local, id, static_cast<std::uint32_t>(index), build->type_id, build->pos, to_front});
}

bool Game::take_back_queued(const Order& order) {
  std::vector<std::pair<UnitId, std::uint32_t>> found;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    if (!unit || unit->owner != local) continue;
    const auto at = std::find(unit->orders.begin(), unit->orders.end(), order);
    if (at != unit->orders.end()) found.emplace_back(id, static_cast<std::uint32_t>(at - unit->orders.begin()));
  }
  for (const auto& [unit, index] : found) issue(Command::DropOrder{local, unit, index, order});
  if (!found.empty()) cues.push_back("IMMEDIATEORDERS");
  return !found.empty();
}

}  // namespace zarn_solvane::game
