#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zarn_sim/order_queue.hpp"
#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

namespace {

constexpr std::int64_t kPositionBound = std::int64_t{1} << 36;
constexpr std::size_t kMaxFactoryQueue = 1000;
constexpr std::uint64_t kSelfDestructTicks = 150;
constexpr std::uint64_t kSignalTicks = 2700;
constexpr std::uint64_t kFireRequestTicks = 18;
constexpr std::uint64_t kDirectControlTicks = 90;
constexpr std::uint16_t kMaxSpawn = 100;
constexpr std::int32_t kMaxThrottle = 100;
constexpr std::int32_t kMaxPitch = 16384;

bool in_range(Fx value) { return value.raw() >= -kPositionBound && value.raw() <= kPositionBound; }
bool in_range(const FxVec3& point) { return in_range(point.x) && in_range(point.y) && in_range(point.z); }

// Whether every position an order carries lies in range.
bool order_in_range(const unit::Order& order) { return unit::points_in_range(order); }

// The point of a move, fight or patrol; none for other orders.
std::optional<FxVec3> march_point(const unit::Order& order) {
  if (const auto* move = std::get_if<unit::Order::Move>(&order)) return move->pos;
  if (const auto* fight = std::get_if<unit::Order::Fight>(&order)) return fight->pos;
  if (const auto* patrol = std::get_if<unit::Order::Patrol>(&order)) return patrol->pos;
  return std::nullopt;
}

// The position nearest to `start` (clamped to the last position) at or above `lowest` that
// `matches`, searching outwards with the lower position first at equal distance.
template <typename Matches>
std::optional<std::size_t> nearest_index(std::size_t size, std::size_t start, std::size_t lowest, Matches matches) {
  if (size == 0 || lowest >= size) return std::nullopt;
  const std::size_t s = std::clamp(start, lowest, size - 1);
  for (std::size_t distance = 0; distance < size; ++distance) {
    if (distance <= s - lowest && matches(s - distance)) return s - distance;
    if (distance > 0 && distance < size - s && matches(s + distance)) return s + distance;
  }
  return std::nullopt;
}

std::uint64_t stagger(std::uint64_t frame, std::uint32_t slot) {
  return frame + 20 + (std::uint64_t{slot} * 7) % kSelfDestructTicks;
}

class Applier {
 public:
  Applier(Sim& sim, std::uint8_t player) : sim_(sim), player_(player) {}

  void operator()(const Command::Order& command) {
    if (!order_in_range(command.order) || !type_allowed(command.order)) return;
    if (sim_.auto_formation && command.units.size() >= 2 && march_point(command.order)) {
      if (sim_.seam) sim_.seam->form(sim_, player_, command.units, command.order, command.queue,
                                     formation::Shape{formation::Shape::Rows{}});
      return;
    }
    if (!sim_.seam) return;
    for (const unit::UnitId& id : command.units) sim_.seam->order_unit(sim_, player_, id, command.order, command.queue);
    if (std::holds_alternative<unit::Order::Attack>(command.order)) sim_.fan_out(player_, command.units);
  }

  void operator()(const Command::Produce& command) {
    unit::Unit* factory = mine(command.factory);
    if (factory == nullptr || factory->dead) return;
    const defs::UnitType& type = type_of(*factory);
    if (!type.factory || command.type_id >= sim_.unit_types->types.size()) return;
    if (std::find(type.builds.begin(), type.builds.end(), command.type_id) == type.builds.end()) return;
    if (!allowed(command.type_id)) return;
    std::deque<std::uint64_t>& queue = factory->factory_queue;
    if (command.count >= 0) {
      const std::size_t room = queue.size() >= kMaxFactoryQueue ? 0 : kMaxFactoryQueue - queue.size();
      queue.insert(queue.end(), std::min<std::size_t>(static_cast<std::size_t>(command.count), room), command.type_id);
      return;
    }
    // In 64 bits, so that the most negative count takes its full size.
    const std::int64_t take = -static_cast<std::int64_t>(command.count);
    const auto present = static_cast<std::int64_t>(std::count(queue.begin(), queue.end(), command.type_id));
    const bool front_was_type = !queue.empty() && queue.front() == command.type_id;
    std::int64_t keep = std::max<std::int64_t>(present - take, 0);
    std::erase_if(queue, [&](std::uint64_t entry) {
      if (entry != command.type_id) return false;
      if (keep > 0) {
        --keep;
        return false;
      }
      return true;
    });
    if (present <= take && front_was_type && sim_.seam) sim_.seam->cancel_production(sim_, factory->id());
  }

  void operator()(const Command::SetRally& command) {
    if (!in_range(command.pos)) return;
    if (unit::Unit* factory = mine(command.factory)) factory->rally_orders = {unit::Order{unit::Order::Move{command.pos}}};
  }

  void operator()(const Command::SetActive& command) {
    for (const unit::UnitId& id : command.units) {
      unit::Unit* target = mine(id);
      if (target == nullptr || target->dead || !complete(*target) || !type_of(*target).def.on_offable) continue;
      if (target->active == command.on) continue;
      target->active = command.on;
      if (target->script) sim_.start_script(id.slot, id.generation, command.on ? "Activate" : "Deactivate", {});
    }
  }

  void operator()(const Command::SetCloak& command) {
    for (const unit::UnitId& id : command.units) {
      if (unit::Unit* target = mine(id); target != nullptr && target->cloak_costs(type_of(*target))) {
        target->wants_cloak = command.on;
      }
    }
  }

  void operator()(const Command::SetStates& command) {
    const auto fire = command.fire.transform([](std::uint8_t value) { return std::min<std::uint8_t>(value, 2); });
    const auto movement =
        command.movement.transform([](std::uint8_t value) { return std::min<std::uint8_t>(value, 2); });
    for (const unit::UnitId& id : command.units) {
      unit::Unit* target = mine(id);
      if (target == nullptr) continue;
      if (fire) target->fire_state = *fire;
      if (movement) target->move_state = *movement;
    }
  }

  void operator()(const Command::SelfDestruct& command) {
    if (!player_in(player_)) return;
    std::vector<unit::Unit*> selected;
    for (const unit::UnitId& id : command.units) {
      if (unit::Unit* target = mine(id); target != nullptr && !target->dead) selected.push_back(target);
    }
    const bool all_counting =
        std::all_of(selected.begin(), selected.end(), [](const unit::Unit* target) { return target->self_destruct_at; });
    for (unit::Unit* target : selected) {
      if (all_counting) {
        target->self_destruct_at.reset();
        target->self_destruct_requested = false;
      } else if (!target->self_destruct_at) {
        target->self_destruct_at = sim_.frame + kSelfDestructTicks;
        target->self_destruct_requested = true;
      }
    }
  }

  void operator()(const Command::SetRepeat& command) {
    for (const unit::UnitId& id : command.factories) {
      if (unit::Unit* target = mine(id)) target->repeat = command.on;
    }
  }

  void operator()(const Command::Share& command) {
    if (player_ == command.to || !team_mates(player_, command.to) || !player_in(player_) || !player_in(command.to)) {
      return;
    }
    unit::Economy& giver = sim_.players[player_].economy;
    unit::Economy& receiver = sim_.players[command.to].economy;
    const auto amount = [](Fx requested, Fx stock, Fx storage, Fx theirs) {
      return std::min({std::max(requested, Fx()), stock, std::max(storage - theirs, Fx())});
    };
    const Fx metal = amount(command.metal, giver.metal, receiver.metal_storage, receiver.metal);
    const Fx energy = amount(command.energy, giver.energy, receiver.energy_storage, receiver.energy);
    giver.metal -= metal;
    giver.energy -= energy;
    receiver.metal += metal;
    receiver.energy += energy;
    if (metal > Fx() || energy > Fx()) {
      sim_.events.push_back(events::SimEvent::ResourcesSent{player_, command.to, metal, energy});
    }
  }

  void operator()(const Command::GiveUnits& command) {
    if (player_ == command.to || !team_mates(player_, command.to) || !player_in(player_) || !player_in(command.to) ||
        command.units.empty()) {
      return;
    }
    std::uint32_t total = 0;
    for (const unit::UnitId& id : command.units) {
      const unit::Unit* target = mine(id);
      if (target == nullptr || target->dead || target->carrier || (target->built_by && !complete(*target))) continue;
      if (type_of(*target).def.commander || target->drone_carrier) continue;
      if (!sim_.seam || sim_.seam->carries_commander(sim_, id)) continue;
      const std::uint32_t moving = sim_.seam->transfer_size(sim_, id);
      const std::uint32_t count = sim_.players[command.to].unit_count;
      const std::uint32_t after = count > std::numeric_limits<std::uint32_t>::max() - moving
                                      ? std::numeric_limits<std::uint32_t>::max()
                                      : count + moving;
      if (after > sim_.unit_limit) continue;
      sim_.change_owner(id.slot, id.generation, command.to);
      total = total > std::numeric_limits<std::uint32_t>::max() - moving ? std::numeric_limits<std::uint32_t>::max()
                                                                         : total + moving;
    }
    if (total > 0) sim_.events.push_back(events::SimEvent::UnitsGiven{player_, command.to, total});
  }

  void operator()(const Command::HandOver&) { give_everything(); }

  void operator()(const Command::Resign&) {
    if (!player_in(player_)) return;
    give_everything();
    sim_.players[player_].out = true;
    sim_.events.push_back(events::SimEvent::PlayerDefeated{player_});
    blow_up_units_of(player_);
  }

  void operator()(const Command::QueueFront& command) {
    unit::Unit* factory = mine(command.factory);
    if (factory == nullptr) return;
    std::deque<std::uint64_t>& queue = factory->factory_queue;
    const std::size_t building = factory->work_target ? 1 : 0;
    if (command.index <= building || command.index >= queue.size()) return;
    const std::uint64_t entry = queue[command.index];
    queue.erase(queue.begin() + command.index);
    queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(building), entry);
  }

  void operator()(const Command::Cheat& command) {
    if (const auto* spawn = std::get_if<cheats::Cheat::Spawn>(&command.cheat); spawn && !in_range(spawn->pos)) return;
    if (!sim_.cheats_allowed || !player_in(player_)) return;
    unit::CheatSwitches& switches = sim_.players[player_].cheat_switches;
    switches.flags[3] = true;
    std::visit([&](const auto& cheat) { this->cheat(switches, cheat); },
               static_cast<const cheats::Cheat::Variant&>(command.cheat));
  }

  void operator()(const Command::SetSharing& command) {
    if (player_ < sim_.players.size()) sim_.players[player_].sharing = command.sharing;
  }

  void operator()(const Command::Formation& command) {
    const auto point = march_point(command.order);
    if (!order_in_range(command.order)) return;
    if (const auto* spots = std::get_if<formation::Shape::Spots>(&command.shape);
        spots && !std::all_of(spots->points.begin(), spots->points.end(),
                              [](const FxVec3& spot) { return in_range(spot); })) {
      return;
    }
    if (!point || !sim_.seam) return;
    if (sim_.auto_formation) {
      sim_.seam->form(sim_, player_, command.units, command.order, command.queue, command.shape);
      return;
    }
    const Seam::Plan plan =
        sim_.seam->formation_plan(sim_, player_, command.units, *point, command.shape, command.queue);
    for (const unit::UnitId& id : plan.left_out) sim_.seam->order_unit(sim_, player_, id, command.order, command.queue);
    for (const auto& [id, spot] : plan.planned) {
      unit::Order order{unit::Order::Move{spot}};
      if (std::holds_alternative<unit::Order::Fight>(command.order)) order = unit::Order::Fight{spot};
      if (std::holds_alternative<unit::Order::Patrol>(command.order)) order = unit::Order::Patrol{spot};
      sim_.seam->order_unit(sim_, player_, id, order, command.queue);
    }
  }

  void operator()(const Command::Signal& command) {
    if (!player_in(player_)) return;
    const Fx x = std::clamp(command.at.x, Fx(), Fx::from_int(std::int64_t{sim_.world.width()} * 16));
    const Fx z = std::clamp(command.at.z, Fx(), Fx::from_int(std::int64_t{sim_.world.height()} * 16));
    const std::uint64_t frame = sim_.frame;
    std::erase_if(sim_.signals,
                  [frame](const SignalMark& mark) { return frame >= kSignalTicks && mark.time <= frame - kSignalTicks; });
    if (sim_.signals.size() >= kMaxSignals) {
      const auto oldest = std::min_element(sim_.signals.begin(), sim_.signals.end(),
                                           [](const SignalMark& a, const SignalMark& b) { return a.time < b.time; });
      sim_.signals.erase(oldest);
    }
    const FxVec3 place{x, Fx(), z};
    sim_.signals.push_back(SignalMark{command.kind, place, player_, frame});
    sim_.events.push_back(events::SimEvent::Signal{player_, command.kind, place});
  }

  void operator()(const Command::EditQueue& command) {
    unit::Unit* target = mine(command.unit);
    if (target == nullptr) return;
    if (command.pos) {
      const unit::Order wanted{unit::Order::Build{command.type_id, *command.pos}};
      const std::vector<unit::Order> orders(target->orders.begin(), target->orders.end());
      const auto found = nearest_index(orders.size(), command.index, 0,
                                       [&](std::size_t at) { return orders[at] == wanted; });
      if (!found) return;
      std::vector<unit::Order> list = orders;
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(*found));
      if (command.to_front) list.insert(list.begin(), wanted);
      if (list.empty()) {
        (*this)(Command::Order{player_, {command.unit}, unit::Order{unit::Order::Stop{}}, false});
        return;
      }
      for (std::size_t i = 0; i < list.size(); ++i) (*this)(Command::Order{player_, {command.unit}, list[i], i > 0});
      return;
    }
    std::deque<std::uint64_t>& queue = target->factory_queue;
    const std::size_t building = target->work_target ? 1 : 0;
    const auto found =
        nearest_index(queue.size(), command.index, building, [&](std::size_t at) { return queue[at] == command.type_id; });
    if (!found) return;
    const std::uint64_t entry = queue[*found];
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(*found));
    if (command.to_front) queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(building), entry);
  }

  void operator()(const Command::SetShootAll& command) {
    if (player_ < sim_.players.size()) sim_.players[player_].shoot_all = command.on;
  }

  void operator()(const Command::DropOrder& command) {
    unit::Unit* target = mine(command.unit);
    if (target == nullptr) return;
    const std::deque<unit::Order>& orders = target->orders;
    const auto found =
        nearest_index(orders.size(), command.index, 0, [&](std::size_t at) { return orders[at] == command.order; });
    if (!found) return;
    if (*found > 0) {
      target->orders.erase(target->orders.begin() + static_cast<std::ptrdiff_t>(*found));
      return;
    }
    const unit::UnitId id = command.unit;
    const unit::Unit* held = target->work_target ? sim_.unit(*target->work_target) : nullptr;
    const bool holds_its_work = held != nullptr && !held->dead && held->built_by == id && held->carrier == id;
    if (sim_.seam) {
      if (!holds_its_work) sim_.seam->finish_build_job(sim_, id);
      if (sim_.unit(id)) sim_.seam->drop_current_work(sim_, id);
    }
    if ((target = sim_.unit(id)) == nullptr) return;
    if (!target->orders.empty()) target->orders.pop_front();
    target->wait_since.reset();
    const auto& script = target->script;
    if (!script || !script->program || !script->program->function("StartBuilding")) target->in_build_stance = false;
  }

  void operator()(const Command::DirectControl& command) {
    unit::Unit* target = mine(command.unit);
    if (target == nullptr) return;
    const unit::UnitId id = command.unit;
    if (!command.input) {
      if (target->direct_control && sim_.seam) sim_.seam->let_go(sim_, id);
      return;
    }
    const unit::DirectInput& input = *command.input;
    const std::uint8_t kind = type_of(*target).kind;
    const bool drives = kind == defs::move_kind::kGround || kind == defs::move_kind::kHover ||
                        kind == defs::move_kind::kNaval;
    const auto fits_16 = [](std::int32_t value) { return value >= 0 && value <= 0xFFFF; };
    if (target->dead || !complete(*target) || target->carrier || !drives) return;
    if (input.throttle < -kMaxThrottle || input.throttle > kMaxThrottle || input.steer < -1 || input.steer > 1 ||
        (input.course && !fits_16(*input.course)) || !fits_16(input.look) || input.pitch < -kMaxPitch ||
        input.pitch > kMaxPitch) {
      return;
    }
    const std::uint64_t frame = sim_.frame;
    if (!target->direct_control) {
      if (sim_.seam) sim_.seam->take_over(sim_, player_, id);
      if ((target = sim_.unit(id)) == nullptr) return;
      target->direct_control = unit::DirectControl{};
      if (input.fire) target->direct_control->fire_deadline = frame + kFireRequestTicks;
    } else if (input.fire && !target->direct_control->input.fire) {
      target->direct_control->fire_deadline = frame + kFireRequestTicks;
    }
    target->direct_control->input = input;
    target->direct_control->player = player_;
    target->direct_control->expires = frame + kDirectControlTicks;
  }

  void operator()(const Command::SetToggle& command) {
    for (const unit::UnitId& id : command.units) {
      const unit::Unit* target = mine(id);
      if (target == nullptr || target->toggle == command.on || target->dead || !complete(*target)) continue;
      const defs::UnitType& type = type_of(*target);
      if (!type.toggle_weapons) continue;
      if (sim_.seam) sim_.seam->refit(sim_, id, target->enhancements, command.on);
      if (type.has_set_toggle) sim_.call_script(id.slot, id.generation, "SetToggle", {command.on ? 1 : 0});
      sim_.events.push_back(events::SimEvent::Toggled{static_cast<std::uint8_t>(command.on ? 1 : 0), id});
    }
  }

 private:
  Sim& sim_;
  std::uint8_t player_;

  unit::Unit* mine(unit::UnitId id) {
    unit::Unit* found = sim_.unit(id);
    return found != nullptr && found->owner == player_ ? found : nullptr;
  }
  const defs::UnitType& type_of(const unit::Unit& target) const { return sim_.unit_types->types[target.type_index]; }
  static bool complete(const unit::Unit& target) { return target.build_progress >= Fx::from_int(1); }
  bool player_in(std::uint8_t player) const { return player < sim_.players.size() && !sim_.players[player].out; }
  bool team_mates(std::uint8_t a, std::uint8_t b) const {
    return a < sim_.players.size() && b < sim_.players.size() && sim_.players[a].team == sim_.players[b].team;
  }
  bool allowed(std::uint64_t type) const {
    return !sim_.allowed_types || (type < sim_.allowed_types->size() && (*sim_.allowed_types)[type]);
  }
  bool type_allowed(const unit::Order& order) const {
    const auto* build = std::get_if<unit::Order::Build>(&order);
    return build == nullptr || (build->type_id < sim_.unit_types->types.size() && allowed(build->type_id));
  }
  Fx max_health(const unit::Unit& target) const {
    return target.boost ? target.boost->max_health : type_of(target).max_health;
  }

  // The living units of the issuer go to its first team-mate still in, if any.
  void give_everything() {
    const std::size_t count = std::min(sim_.players.size(), kMaxPlayers);
    for (std::size_t i = 0; i < count; ++i) {
      const auto other = static_cast<std::uint8_t>(i);
      if (other == player_ || !team_mates(other, player_) || sim_.players[i].out) continue;
      std::vector<unit::UnitId> units;
      for (const auto& slot : sim_.slots.units) {
        if (slot && !slot->dead && slot->owner == player_) units.push_back(slot->id());
      }
      (*this)(Command::GiveUnits{player_, std::move(units), other});
      return;
    }
  }

  void blow_up_units_of(std::uint8_t player) {
    for (auto& slot : sim_.slots.units) {
      if (slot && !slot->dead && slot->owner == player) slot->self_destruct_at = stagger(sim_.frame, slot->slot);
    }
  }

  void cheat(unit::CheatSwitches&, const cheats::Cheat::FillStorage&) {
    unit::Economy& economy = sim_.players[player_].economy;
    economy.metal = std::max(economy.metal, economy.metal_storage);
    economy.energy = std::max(economy.energy, economy.energy_storage);
  }
  void cheat(unit::CheatSwitches& switches, const cheats::Cheat::WeaponDamage& cheat) {
    switches.damage = static_cast<std::int8_t>((cheat.level > 0) - (cheat.level < 0));
  }
  void cheat(unit::CheatSwitches& switches, const cheats::Cheat::GodMode& cheat) { switches.flags[0] = cheat.on; }
  void cheat(unit::CheatSwitches& switches, const cheats::Cheat::InstantBuild& cheat) { switches.flags[1] = cheat.on; }
  void cheat(unit::CheatSwitches& switches, const cheats::Cheat::UnlimitedResources& cheat) {
    switches.flags[2] = cheat.on;
  }
  void cheat(unit::CheatSwitches&, const cheats::Cheat::Spawn& cheat) {
    if (cheat.type_id >= sim_.unit_types->types.size() || cheat.owner >= sim_.players.size() || !sim_.seam) return;
    sim_.seam->place_units_bound(sim_, cheat.type_id, cheat.owner, cheat.pos, std::min(cheat.count, kMaxSpawn));
  }
  void cheat(unit::CheatSwitches&, const cheats::Cheat::Destroy& cheat) {
    for (const unit::UnitId& id : cheat.units) {
      unit::Unit* target = sim_.unit(id);
      if (target == nullptr || target->dead) continue;
      target->health = Fx();
      target->last_damage = max_health(*target);
      target->dead = true;
      target->death_record = unit::DeathRecord{};
    }
  }
  void cheat(unit::CheatSwitches&, const cheats::Cheat::Heal& cheat) {
    for (const unit::UnitId& id : cheat.units) {
      unit::Unit* target = sim_.unit(id);
      if (target == nullptr || target->dead) continue;
      const Fx most = max_health(*target);
      target->health = complete(*target)
                           ? most
                           : std::max({target->health, target->build_progress * most, Fx::from_int(1)});
      target->start_frame = 0;
    }
  }
  void cheat(unit::CheatSwitches&, const cheats::Cheat::Promote& cheat) {
    for (const unit::UnitId& id : cheat.units) {
      unit::Unit* target = sim_.unit(id);
      if (target != nullptr && !target->dead) target->experience = std::max(target->experience, Fx::from_int(9));
    }
  }
  void cheat(unit::CheatSwitches&, const cheats::Cheat::UnlockAll&) { sim_.allowed_types.reset(); }
  void cheat(unit::CheatSwitches&, const cheats::Cheat::Surrender&) {
    for (std::size_t i = 0; i < sim_.players.size(); ++i) {
      const auto other = static_cast<std::uint8_t>(i);
      if (other == player_ || team_mates(other, player_) || sim_.players[i].out) continue;
      sim_.players[i].out = true;
      sim_.events.push_back(events::SimEvent::PlayerDefeated{other});
      blow_up_units_of(other);
    }
    if (sim_.mission && sim_.mission->human == player_ &&
        sim_.mission->result == mission::MissionResult::Undecided) {
      sim_.mission->result = mission::MissionResult::Won;
      sim_.events.push_back(events::SimEvent::MissionEnded{1});
    }
  }
};

}  // namespace

void Sim::apply(const Command& command) {
  std::visit(Applier(*this, command.player()), static_cast<const Command::Variant&>(command));
}

}  // namespace zarn_sim::sim
