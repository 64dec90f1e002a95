#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include <tbb/parallel_for.h>

#include "zarn_sim/sim.hpp"

namespace zarn_sim::sim {

std::int64_t Sim::script_now() const noexcept {
  const unsigned __int128 ms = static_cast<unsigned __int128>(frame) * 1000 / 30;
  return ms > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(ms);
}

std::uint64_t Sim::ally_mask(std::uint8_t player) const noexcept {
  const std::size_t bound = std::min(players.size(), kMaxPlayers);
  if (player >= bound) return 0;
  std::uint64_t mask = std::uint64_t{1} << player;
  for (std::size_t other = 0; other < bound; ++other) {
    if (players[other].team == players[player].team) mask |= std::uint64_t{1} << other;
  }
  return mask;
}

host::OtherLookup Sim::live_lookup(std::uint32_t slot) const {
  return [this, slot](std::int32_t number) -> std::optional<host::OtherUnit> {
    if (number <= 0) return std::nullopt;
    const auto other = static_cast<std::uint32_t>(number - 1);
    if (other >= slots.units.size() || other == slot || !slots.units[other]) return std::nullopt;
    const unit::Unit& seen = *slots.units[other];
    if (!unit_types || seen.type_index >= unit_types->types.size()) return std::nullopt;
    return host::other_unit(seen, unit_types->types[seen.type_index]);
  };
}

bool Sim::with_script(unit::UnitId id, const std::function<void(cob::CobInstance&, host::UnitHost&)>& use) {
  unit::Unit* found = unit(id);
  if (!found) return false;
  const std::uint64_t mask = ally_mask(found->owner);
  if (!found->script || !unit_types || found->type_index >= unit_types->types.size()) {
    apply_host_requests();
    return false;
  }
  cob::CobInstance instance = std::move(*found->script);
  found->script.reset();
  const host::OtherLookup live = live_lookup(id.slot);
  {
    host::UnitHost host(*found, deferred_requests, unit_types->types[found->type_index], world, events, live,
                        script_now(), mask, static_cast<std::uint32_t>(slots.units.size()));
    use(instance, host);
  }
  if (unit::Unit* back = unit(id)) back->script = std::move(instance);
  apply_host_requests();
  return true;
}

std::optional<cob::CallResult> Sim::call_script(std::uint32_t slot, std::uint32_t generation, std::string_view name,
                                                std::vector<std::int32_t> arguments) {
  std::optional<cob::CallResult> result;
  with_script({slot, generation}, [&](cob::CobInstance& instance, host::UnitHost& host) {
    result = instance.call(host, name, std::move(arguments));
  });
  return result;
}

std::optional<std::uint32_t> Sim::start_script(std::uint32_t slot, std::uint32_t generation, std::string_view name,
                                               std::vector<std::int32_t> arguments) {
  unit::Unit* found = unit({slot, generation});
  if (!found || !found->script) return std::nullopt;
  return found->script->start(name, std::move(arguments), cob::ThreadTag::Plain, 0);
}

std::optional<std::uint32_t> Sim::start_tagged(std::uint32_t slot, std::uint32_t generation, std::int32_t argument) {
  unit::Unit* found = unit({slot, generation});
  if (!found || !found->script) return std::nullopt;
  return found->script->start("TransportPickup", {argument}, cob::ThreadTag::Transport, 0);
}

bool Sim::transport_script_running(std::uint32_t slot, std::uint32_t generation) const {
  const unit::Unit* found = unit({slot, generation});
  if (!found || !found->script) return false;
  return std::ranges::any_of(found->script->threads, [](const cob::Thread& thread) {
    return !thread.dead && thread.tag.kind == cob::ThreadTag::Transport;
  });
}

std::optional<Sim::Trial> Sim::trial_script(std::uint32_t slot, std::uint32_t generation, std::string_view name,
                                            std::vector<std::int32_t> arguments) const {
  const unit::Unit* found = unit({slot, generation});
  if (!found || !found->script || !unit_types || found->type_index >= unit_types->types.size()) return std::nullopt;
  // The trial's own unit is told apart by its whole id, so a unit number of its slot names nothing.
  const host::OtherLookup others = [this, id = found->id()](std::int32_t number) -> std::optional<host::OtherUnit> {
    if (number <= 0) return std::nullopt;
    const auto other = static_cast<std::uint32_t>(number - 1);
    if (other >= slots.units.size() || !slots.units[other]) return std::nullopt;
    const unit::Unit& seen = *slots.units[other];
    if (seen.id() == id || seen.type_index >= unit_types->types.size()) return std::nullopt;
    return host::other_unit(seen, unit_types->types[seen.type_index]);
  };
  Trial trial{std::nullopt, found->script->trial()};
  host::TrialHost host(*found, unit_types->types[found->type_index], world, others, script_now(),
                       ally_mask(found->owner), static_cast<std::uint32_t>(slots.units.size()));
  trial.result = trial.instance.call(host, name, std::move(arguments));
  return trial;
}

void Sim::apply_host_requests() {
  std::vector<host::HostRequest> taken = std::exchange(deferred_requests, {});
  std::vector<host::HostRequest> transport;
  for (const host::HostRequest& request : taken) {
    if (const auto* activation = std::get_if<host::HostRequest::Activation>(&request)) {
      unit::Unit* found = unit(activation->unit);
      if (!found || found->dead || !found->script) continue;
      const std::string_view name = activation->on ? "Activate" : "Deactivate";
      if (found->script->program && found->script->program->function(name)) found->script->start(name, {}, 0, 0);
    } else if (const auto* yard = std::get_if<host::HostRequest::Yard>(&request)) {
      unit::Unit* found = unit(yard->unit);
      if (!found || found->dead || !found->placement || !unit_types ||
          found->type_index >= unit_types->types.size())
        continue;
      const defs::UnitType& type = unit_types->types[found->type_index];
      world.occupy_yard(found->slot, found->placement->first, found->placement->second,
                        static_cast<std::int32_t>(type.footprint[0]), static_cast<std::int32_t>(type.footprint[1]),
                        type.yard_closed, type.yard_open, yard->open);
    } else {
      transport.push_back(request);  // loading and unloading apply them
    }
  }
  for (host::HostRequest& request : transport) deferred_requests.push_back(std::move(request));
}

void Sim::tell_wind(unit::UnitId id) {
  const unit::Unit* found = unit(id);
  if (!found || !unit_types || found->type_index >= unit_types->types.size()) return;
  const defs::UnitType& type = unit_types->types[found->type_index];
  if (type.has_set_speed) call_script(id.slot, id.generation, "SetSpeed", {wind_speed_argument(wind_speed)});
  if (type.has_set_direction && unit(id)) call_script(id.slot, id.generation, "SetDirection", {wind_heading});
}

void Sim::run_scripts() {
  const std::int64_t now = script_now();
  const std::size_t count = slots.units.size();
  const auto type_of = [this](const unit::Unit& seen) -> const defs::UnitType* {
    if (!unit_types || seen.type_index >= unit_types->types.size()) return nullptr;
    return &unit_types->types[seen.type_index];
  };
  // Other units as they stood before the phase.
  std::vector<std::optional<host::OtherUnit>> snapshot(count);
  for (std::size_t index = 0; index < count; ++index) {
    const auto& entry = slots.units[index];
    if (!entry) continue;
    if (const defs::UnitType* type = type_of(*entry)) snapshot[index] = host::other_unit(*entry, *type);
  }
  std::vector<std::uint64_t> masks(std::min(players.size(), kMaxPlayers));
  for (std::size_t player = 0; player < masks.size(); ++player) masks[player] = ally_mask(static_cast<std::uint8_t>(player));

  struct Yield {
    std::vector<events::SimEvent> events;
    std::vector<host::HostRequest> requests;
  };
  std::vector<Yield> yields(count);
  const auto run_slot = [&](std::size_t index) {
    auto& entry = slots.units[index];
    if (!entry || !entry->script) return;
    unit::Unit& running = *entry;
    if (!running.carrier && frame < running.start_frame) return;
    const defs::UnitType* type = type_of(running);
    if (!type) return;
    running.script->animate();
    if (!running.script->any_ready(now)) return;
    std::optional<cob::CobInstance> instance = std::move(running.script);
    running.script.reset();
    const host::OtherLookup lookup = [&snapshot, index](std::int32_t number) -> std::optional<host::OtherUnit> {
      if (number <= 0) return std::nullopt;
      const auto other = static_cast<std::size_t>(number - 1);
      if (other >= snapshot.size() || other == index) return std::nullopt;
      return snapshot[other];
    };
    const std::uint64_t mask = running.owner < masks.size() ? masks[running.owner] : 0;
    Yield& yield = yields[index];
    {
      host::UnitHost host(running, yield.requests, *type, world, yield.events, lookup, now, mask,
                          static_cast<std::uint32_t>(count));
      instance->run(host);
    }
    running.script = std::move(instance);
  };
  if (parallel && count >= kPooledScriptSlots) {
    // Pieces of 64 slots each; only the last may be smaller.
    const std::size_t pieces = (count + kScriptPiece - 1) / kScriptPiece;
    tbb::parallel_for(std::size_t{0}, pieces, [&](std::size_t piece) {
      const std::size_t end = std::min(count, (piece + 1) * kScriptPiece);
      for (std::size_t index = piece * kScriptPiece; index < end; ++index) run_slot(index);
    });
  } else {
    for (std::size_t index = 0; index < count; ++index) run_slot(index);
  }
  for (Yield& yield : yields) {
    if (yield.events.empty() && yield.requests.empty()) continue;
    std::move(yield.events.begin(), yield.events.end(), std::back_inserter(events));
    std::move(yield.requests.begin(), yield.requests.end(), std::back_inserter(deferred_requests));
    apply_host_requests();
  }
}

}  // namespace zarn_sim::sim

namespace zarn_sim::sim {

void Sim::feed_script(std::uint32_t slot, std::uint32_t generation, bool occupancy, bool nano) {
  const unit::UnitId id{slot, generation};
  if ((!occupancy && !nano) || !unit(id)) return;
  if (occupancy && (frame + slot) % 8 == 0) {
    unit::Unit& fed = *unit(id);
    std::uint8_t code = 0;
    if (!fed.carrier) {
      const Fx depth = world.sea_level() - world.height_at(fed.position.x, fed.position.z);
      code = depth > Fx::from_int(8) ? 2 : depth > Fx() ? 1 : 4;
    }
    if (code != fed.occupancy_code) {
      fed.occupancy_code = code;
      call_script(slot, generation, "SetSFXoccupy", {code});
    }
  }
  if (nano && (frame + slot) % 3 == 0) {
    const unit::Unit* fed = unit(id);
    if (!fed) return;
    if (fed->in_build_stance || fed->work_target) {
      const auto answer = call_script(slot, generation, "QueryNanoPiece", {0});
      unit::Unit* again = unit(id);
      if (!again) return;
      if (answer && !answer->values.empty()) {
        again->nano_piece = static_cast<std::uint32_t>(answer->values[0]);
        again->nano_piece_known = answer->values[0] >= 0 ? 1 : 0;
      } else {
        again->nano_piece_known = 0;
        again->nano_piece = 1;
      }
    } else {
      unit::Unit* again = unit(id);
      again->nano_piece_known = 0;
      again->nano_piece = 0;
    }
  }
}

}  // namespace zarn_sim::sim

namespace zarn_sim::sim {

namespace {

std::optional<std::uint64_t> script_piece_model(const unit::Unit& unit, std::int32_t piece) {
  if (!unit.script || !unit.script->program || piece < 0) return std::nullopt;
  const auto& map = unit.script->program->piece_map;
  if (static_cast<std::uint64_t>(piece) >= map.size()) return std::nullopt;
  return map[static_cast<std::size_t>(piece)];
}

}  // namespace

std::optional<std::int32_t> Sim::cob_piece_heading(const unit::Unit& unit, const defs::UnitType& type,
                                                   std::int32_t piece) {
  std::optional<std::uint64_t> model = script_piece_model(unit, piece);
  if (!model) return std::nullopt;
  std::int32_t heading = unit.heading;
  const std::size_t model_pieces = type.model ? type.model->pieces.size() : 0;
  for (int step = 0; step < 257 && model && *model < model_pieces; ++step) {
    const auto index = static_cast<std::size_t>(*model);
    if (index < type.piece_scripts.size() && type.piece_scripts[index] &&
        *type.piece_scripts[index] < unit.script->pieces.size()) {
      const std::int32_t turn = unit.script->pieces[static_cast<std::size_t>(*type.piece_scripts[index])].angle[1];
      heading = static_cast<std::int16_t>(
          static_cast<std::uint16_t>(static_cast<std::uint32_t>(heading) + static_cast<std::uint32_t>(turn)));
    }
    model = type.model->pieces[index].parent;
  }
  return heading;
}

std::optional<FxVec3> Sim::cob_piece_position(const unit::Unit& unit, const defs::UnitType& type,
                                              std::int32_t piece) {
  const std::optional<std::uint64_t> model = script_piece_model(unit, piece);
  if (!model) return std::nullopt;
  return unit::piece_world_position(unit, type, &*unit.script, *model);
}

std::optional<std::uint64_t> Sim::cob_to_model_piece(std::uint32_t slot, std::uint32_t generation,
                                                     std::int32_t piece) const {
  const unit::Unit* found = unit(unit::UnitId{slot, generation});
  if (!found) return std::nullopt;
  return script_piece_model(*found, piece);
}

}  // namespace zarn_sim::sim
