// The local player's selection: idle constructors and factories, cycling through them, selecting
// by category or by type on screen, narrowing by a filter, the ten control groups, and two
// questions about the selection.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "zarn_base/text.hpp"
#include "zarn_game/game.hpp"
#include "zarn_ui/i18n.hpp"

namespace zarn_solvane::game {
namespace {

using zarn_sim::defs::UnitType;
using zarn_sim::fixed::Fx;
using zarn_sim::unit::Unit;

constexpr auto kRecallAgain = std::chrono::milliseconds(350);

bool complete(const Unit& unit) { return unit.build_progress >= Fx::from_int(1); }
bool moves(const UnitType& type) { return type.kind != zarn_sim::defs::move_kind::kStructure; }

WorldPoint world(const zarn_sim::fixed::FxVec3& p) { return {fx_float(p.x), fx_float(p.y), fx_float(p.z)}; }

bool patrols_by_default(const UnitType& type) {
  const std::string_view mission = type.def.default_mission_type;
  return zarn_base::ascii_iequals(mission, "RepairPatrol") || zarn_base::ascii_iequals(mission, "AssistPatrol");
}

}  // namespace

std::optional<WorldPoint> Game::drawn_position(UnitId id) const {
  if (id.slot >= scene.drawn.size() || !scene.drawn[id.slot] || scene.drawn[id.slot]->unit != id) {
    return std::nullopt;
  }
  const float fraction = std::clamp(tick_clock * 30.0F, 0.0F, 1.0F);
  const auto at = picking::blend(*scene.drawn[id.slot], fraction);
  return WorldPoint{at[0], at[1], at[2]};
}

IdleUnits Game::idle_units() const {
  const std::lock_guard guard(idle_cache->lock);
  auto& cached = idle_cache->units;
  if (cached && cached->frame == sim.frame && cached->generation == sim_generation && cached->local == local &&
      cached->spectating == spectating) {
    return *cached;
  }
  IdleUnits idle{.frame = sim.frame, .generation = sim_generation, .local = local, .spectating = spectating};
  const auto on_duty = [&](UnitId id) { return duty && duty->duties().contains(id); };
  for (const auto& unit : sim.slots.units) {
    if (spectating || !unit || unit->owner != local || !complete(*unit) || unit->dead) continue;
    const UnitType* type = unit_type(sim, *unit);
    if (!type || unit->work_target) continue;
    if (type->builder && !type->factory) {
      if (unit->orders.empty() && !unit->carrier && !on_duty(unit->id()) && !patrols_by_default(*type)) {
        idle.builders.push_back(unit->id());
      }
    } else if (type->factory && unit->factory_queue.empty() && !unit->self_work &&
               (unit->orders.empty() || !std::holds_alternative<zarn_sim::unit::Order::Upgrade>(unit->orders.front())) &&
               std::any_of(type->builds.begin(), type->builds.end(), [&](std::uint64_t built) {
                 return built < sim.unit_types->types.size() && moves(sim.unit_types->types[built]);
               })) {
      idle.factories.push_back(unit->id());
    }
  }
  cached = idle;
  return idle;
}

std::vector<UnitId> Game::idle_builders() const { return idle_units().builders; }
std::vector<UnitId> Game::idle_factories() const { return idle_units().factories; }

void Game::select_next_of(const std::vector<UnitId>& candidates, std::string_view text) {
  if (candidates.empty()) {
    message(std::string(zarn_ui::i18n::t(text)));
    return;
  }
  auto next = candidates.begin();
  if (last_cycled) {
    const auto at = std::find(candidates.begin(), candidates.end(), *last_cycled);
    if (at != candidates.end() && std::next(at) != candidates.end()) next = std::next(at);
  }
  last_cycled = *next;
  selection = {*next};
  if (const auto at = drawn_position(*next)) look_at = *at;
  replies.push_back({*next, "select", 0});
}

void Game::select_and_look(UnitId id) {
  if (!sim.unit(id)) return;
  selection = {id};
  if (const auto at = drawn_position(id)) look_at = *at;
  replies.push_back({id, "select", 0});
}

void Game::select_category(std::string_view category, bool add) {
  std::vector<UnitId> found;
  for (const auto& unit : sim.slots.units) {
    if (!unit || unit->owner != local || !complete(*unit) || unit->carrier) continue;
    const UnitType* type = unit_type(sim, *unit);
    if (type && has_category(type->def.category, category)) found.push_back(unit->id());
  }
  if (found.empty()) {
    message(std::string(zarn_ui::i18n::t("You have none of those")));
    return;
  }
  if (!add) selection.clear();
  add_to_selection(found);
  if (!selection.empty()) replies.push_back({selection.front(), "select", 0});
}

void Game::select_type_on_screen(UnitId id, const picking::Screen& camera, bool add) {
  std::vector<UnitId> found;
  const auto* picked = sim.unit(id);
  for (const auto& unit : sim.slots.units) {
    if (!picked || !unit || unit->owner != local || unit->type_index != picked->type_index || !complete(*unit) ||
        unit->carrier) {
      continue;
    }
    const WorldPoint at = drawn_position(unit->id()).value_or(world(unit->position));
    const auto screen = picking::to_screen(camera, {at.x, at.y, at.z});
    if (!screen) continue;
    const auto [x, y] = *screen;
    if (x >= 0.0F && x <= camera.width && y >= 0.0F && y <= camera.height) found.push_back(unit->id());
  }
  if (!add) selection.clear();
  add_to_selection(found);
  if (!selection.empty()) replies.push_back({selection.front(), "select", 0});
}

void Game::add_to_selection(std::span<const UnitId> units) {
  for (const UnitId id : units) {
    if (std::find(selection.begin(), selection.end(), id) == selection.end()) selection.push_back(id);
  }
}

void Game::filter_selection(SelectionFilter kind) {
  std::vector<UnitId> kept;
  for (const UnitId id : selection) {
    const auto* unit = sim.unit(id);
    const UnitType* type = unit ? unit_type(sim, *unit) : nullptr;
    if (!type) continue;
    bool passes = false;
    switch (kind) {
      case SelectionFilter::Combat:
        passes = !type->builder && std::any_of(type->weapons.begin(), type->weapons.end(),
                                               [](const auto& slot) { return slot.has_value(); });
        break;
      case SelectionFilter::Builders:
        passes = type->builder && !type->factory;
        break;
      case SelectionFilter::Damaged:
        passes = unit->health < type->max_health;
        break;
      case SelectionFilter::Idle:
        passes = unit->orders.empty() && !unit->work_target && !(duty && duty->duties().contains(id));
        break;
    }
    if (passes) kept.push_back(id);
  }
  if (kept.empty()) {
    post_on(notices, history, sim.frame, std::string(zarn_ui::i18n::t("No such units in the selection")), kPlain,
            std::nullopt, 0, 2.0F);
    return;
  }
  selection = std::move(kept);
}

void Game::assign_group(std::size_t group) {
  if (group >= groups.size()) return;
  if (!selection.empty()) cues.push_back("CREATESQUAD");
  groups[group] = selection;
  message(zarn_ui::i18n::tf("Group {g}: {n} units",
                   {{"g", std::to_string(group)}, {"n", std::to_string(selection.size())}}));
}

void Game::recall_group(std::size_t group, bool add, bool look) {
  if (group >= groups.size()) return;
  auto& members = groups[group];
  if (!members.empty()) {
    cues.push_back("SELECTSQUAD");
    std::erase_if(members, [&](UnitId id) {
      const auto* unit = sim.unit(id);
      return !unit || unit->owner != local || unit->dead;
    });
  }
  if (members.empty()) return;
  if (add) {
    add_to_selection(members);
    return;
  }
  selection = members;
  const auto now = clock();
  const bool again = last_recall && last_recall->first == group && now - last_recall->second < kRecallAgain;
  if (look || again) {
    WorldPoint sum;
    std::size_t drawn = 0;
    for (const UnitId id : members) {
      if (const auto at = drawn_position(id)) {
        sum = {sum.x + at->x, sum.y + at->y, sum.z + at->z};
        ++drawn;
      }
    }
    if (drawn > 0) {
      const auto n = static_cast<float>(drawn);
      look_at = WorldPoint{sum.x / n, sum.y / n, sum.z / n};
    }
  }
  last_recall = {group, now};
}

bool Game::selection_armed() const {
  return std::any_of(selection.begin(), selection.end(), [&](UnitId id) {
    const auto* unit = sim.unit(id);
    const UnitType* type = unit ? unit_type(sim, *unit) : nullptr;
    return type && unit->owner == local && fires_on_attack(*sim.weapon_types, *type);
  });
}

std::optional<WorldPoint> Game::builders_start(std::span<const UnitId> units, bool queued) const {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  std::size_t count = 0;
  for (const UnitId id : units) {
    const auto* unit = sim.unit(id);
    if (!unit) continue;
    WorldPoint at = world(unit->position);
    if (queued) {
      for (auto order = unit->orders.rbegin(); order != unit->orders.rend(); ++order) {
        const auto* place = std::visit(
            [](const auto& o) -> const zarn_sim::fixed::FxVec3* {
              using O = std::decay_t<decltype(o)>;
              if constexpr (std::is_same_v<O, zarn_sim::unit::Order::Move> ||
                            std::is_same_v<O, zarn_sim::unit::Order::Fight> ||
                            std::is_same_v<O, zarn_sim::unit::Order::Patrol> ||
                            std::is_same_v<O, zarn_sim::unit::Order::Unload> ||
                            std::is_same_v<O, zarn_sim::unit::Order::Build>) {
                return &o.pos;
              } else {
                return nullptr;
              }
            },
            static_cast<const zarn_sim::unit::Order::Variant&>(*order));
        if (place) {
          at = world(*place);
          break;
        }
      }
    }
    x += at.x;
    y += at.y;
    z += at.z;
    ++count;
  }
  if (count == 0) return std::nullopt;
  const auto n = static_cast<double>(count);
  return WorldPoint{static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)};
}

}  // namespace zarn_solvane::game
