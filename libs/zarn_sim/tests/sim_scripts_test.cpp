#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zarn_sim/cob.hpp"
#include "zarn_sim/sim.hpp"
#include "zarn_sim/testing/ascii_map.hpp"
#include "zarn_sim/testing/battle.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_sim/testing/recording_seam.hpp"
#include "zarn_sim/testing/unit_data.hpp"

namespace {

using zarn_sim::fixed::Fx;
using zarn_sim::sim::Sim;
using zarn_sim::unit::UnitId;
namespace op = zarn_sim::testing::op;

Sim battle() {
  zarn_sim::testing::UnitData data;
  data.unit("unitname=tank; canmove=1; maxvelocity=2; maxdamage=50; footprintx=1; footprintz=1;");
  return zarn_sim::testing::small_battle(data, zarn_sim::testing::flat_map(8, 8), 2);
}

// "SwitchOn" switches the unit on, keeps its argument in static 0 and answers 5; "Activate" and
// "Deactivate" exist.
std::shared_ptr<const zarn_sim::cob::CobProgram> program() {
  zarn_sim::testing::CobAssembler assembler;
  assembler.statics(1)
      .function("SwitchOn").push(1).push(1).emit(op::kSet).emit(op::kPushLocal, {0}).emit(op::kPopStatic, {0})
      .push(5).emit(op::kReturn)
      .function("Activate").emit(op::kReturn)
      .function("Deactivate").emit(op::kReturn);
  return std::make_shared<const zarn_sim::cob::CobProgram>(assembler.script(), std::vector<std::string>{});
}

TEST(SimScriptsTest, CallRunsAtOnceAndAppliesWhatTheScriptAsked) {
  Sim sim = battle();
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, {Fx::from_int(8), Fx(), Fx::from_int(8)});
  tank.script.emplace(program());
  const UnitId id = tank.id();
  const auto result = sim.call_script(id.slot, id.generation, "SwitchOn", {42});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->ret, 5);
  const auto& after = *sim.unit(id);
  ASSERT_TRUE(after.script.has_value());  // put back
  EXPECT_EQ(after.script->statics, std::vector<std::int32_t>{42});
  EXPECT_TRUE(after.active);
  // The switch was applied: "Activate" started, the request list is empty again.
  ASSERT_EQ(after.script->threads.size(), 1u);
  EXPECT_EQ(after.script->threads[0].frames.at(0).function, *after.script->program->function("Activate"));
  EXPECT_TRUE(sim.deferred_requests.empty());

  EXPECT_EQ(sim.call_script(id.slot, id.generation + 1, "SwitchOn", {}), std::nullopt);  // stale
  EXPECT_EQ(sim.call_script(99, 0, "SwitchOn", {}), std::nullopt);
  EXPECT_EQ(sim.call_script(id.slot, id.generation, "Missing", {}), std::nullopt);
  auto& bare = zarn_sim::testing::place_unit(sim, 0, 1, {Fx::from_int(24), Fx(), Fx::from_int(8)});
  EXPECT_EQ(sim.call_script(bare.slot, bare.generation, "SwitchOn", {}), std::nullopt);
}

TEST(SimScriptsTest, RequestsOfUnitsGoneOrDeadAreDroppedAndTransportsWait) {
  Sim sim = battle();
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, {Fx::from_int(8), Fx(), Fx::from_int(8)});
  tank.script.emplace(program());
  const UnitId id = tank.id();
  using zarn_sim::host::HostRequest;
  sim.deferred_requests = {HostRequest::Activation{true, {id.slot, id.generation + 1}},
                           HostRequest::Attach{2, 0, id}, HostRequest::Activation{false, id}};
  sim.apply_host_requests();
  ASSERT_EQ(sim.unit(id)->script->threads.size(), 1u);  // only the live unit's "Deactivate"
  EXPECT_EQ(sim.deferred_requests, (std::vector<HostRequest>{HostRequest::Attach{2, 0, id}}));
  sim.unit(id)->dead = true;
  sim.deferred_requests = {HostRequest::Activation{true, id}};
  sim.apply_host_requests();
  EXPECT_EQ(sim.unit(id)->script->threads.size(), 1u);
  EXPECT_TRUE(sim.deferred_requests.empty());
}

TEST(SimScriptsTest, ScriptTimeAndAllyMasks) {
  Sim sim = battle();
  struct Case {
    std::uint64_t frame;
    std::int64_t ms;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 33}, Case{2, 66}, Case{3, 100}, Case{UINT64_MAX, INT64_MAX}}) {
    sim.frame = c.frame;
    EXPECT_EQ(sim.script_now(), c.ms) << c.frame;
  }
  ASSERT_GE(sim.players.size(), 2u);
  sim.players[0].team = 0;
  sim.players[1].team = 0;
  EXPECT_EQ(sim.ally_mask(0), 0b11u);
  sim.players[1].team = 1;
  EXPECT_EQ(sim.ally_mask(1), 0b10u);
  EXPECT_EQ(sim.ally_mask(200), 0u);
}

TEST(SimScriptsTest, PooledScriptPhaseEqualsSerial) {
  Sim serial = battle();
  const zarn_sim::testing::CobAssembler assembler = zarn_sim::testing::busy_script();
  auto looping = std::make_shared<const zarn_sim::cob::CobProgram>(assembler.script(), std::vector<std::string>{});
  for (std::int64_t n = 0; n < 1600; ++n) {
    auto& tank = zarn_sim::testing::place_unit(serial, 0, static_cast<std::uint8_t>(n % 2),
                                               {Fx::from_int(8 + n % 100), Fx(), Fx::from_int(8 + n / 100)});
    tank.script.emplace(looping);
    tank.script->start("Create", {}, 0, 0);
  }
  serial.release_slot(7);  // an empty slot in the middle
  serial.slots.units[9]->start_frame = 3;  // waits until frame 3
  Sim pooled = serial.clone();
  serial.parallel = false;
  pooled.parallel = true;
  for (int tick = 0; tick < 5; ++tick) {
    serial.run_scripts();
    pooled.run_scripts();
    ++serial.frame;
    ++pooled.frame;
  }
  ASSERT_EQ(serial.slots.units.size(), pooled.slots.units.size());
  for (std::size_t slot = 0; slot < serial.slots.units.size(); ++slot) {
    ASSERT_EQ(serial.slots.units[slot].has_value(), pooled.slots.units[slot].has_value());
    if (!serial.slots.units[slot]) continue;
    const auto& a = *serial.slots.units[slot];
    const auto& b = *pooled.slots.units[slot];
    EXPECT_EQ(a.script->statics, b.script->statics) << slot;
    EXPECT_EQ(a.script->threads, b.script->threads) << slot;
    EXPECT_EQ(a.active, b.active) << slot;
    EXPECT_EQ(a.rng, b.rng) << slot;
  }
  EXPECT_EQ(serial.events, pooled.events);
  EXPECT_EQ(serial.deferred_requests, pooled.deferred_requests);
  EXPECT_FALSE(serial.events.empty());
}

}  // namespace

namespace {

// "SetSFXoccupy" keeps its argument in static 0 and counts its calls in static 1; "QueryNanoPiece"
// answers 3 in its parameter.
TEST(SimScriptsTest, FeedingOccupancyAndTheNanoPiece) {
  Sim sim = battle();
  zarn_sim::testing::CobAssembler assembler;
  assembler.statics(2)
      .function("SetSFXoccupy").emit(op::kPushLocal, {0}).emit(op::kPopStatic, {0})
      .emit(op::kPushStatic, {1}).push(1).emit(op::kAdd).emit(op::kPopStatic, {1}).emit(op::kReturn)
      .function("QueryNanoPiece").push(3).emit(op::kPopLocal, {0}).push(0).emit(op::kReturn);
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, {Fx::from_int(8), Fx(), Fx::from_int(8)});
  tank.script.emplace(std::make_shared<const zarn_sim::cob::CobProgram>(assembler.script(), std::vector<std::string>{}));
  const UnitId id = tank.id();
  sim.frame = 24 - id.slot;  // a multiple of both 8 and 3 with the slot
  sim.feed_script(id.slot, id.generation, true, true);
  const auto& fed = *sim.unit(id);
  EXPECT_EQ(fed.occupancy_code, 4);  // dry ground
  EXPECT_EQ(fed.script->statics, (std::vector<std::int32_t>{4, 1}));
  EXPECT_EQ(fed.nano_piece_known, 0u);  // neither building nor working
  sim.feed_script(id.slot, id.generation, true, false);  // unchanged: no second call
  EXPECT_EQ(sim.unit(id)->script->statics[1], 1);

  sim.unit(id)->in_build_stance = true;
  sim.feed_script(id.slot, id.generation, false, true);
  EXPECT_EQ(sim.unit(id)->nano_piece, 3u);
  EXPECT_EQ(sim.unit(id)->nano_piece_known, 1u);
  sim.unit(id)->script.reset();  // no answer
  sim.feed_script(id.slot, id.generation, false, true);
  EXPECT_EQ(sim.unit(id)->nano_piece, 1u);
  EXPECT_EQ(sim.unit(id)->nano_piece_known, 0u);
}

}  // namespace

namespace {

// A model "base" with an "arm" on it; the script turns both about y.
TEST(SimScriptsTest, ScriptPieceHeadingPositionAndModelPiece) {
  Sim sim = battle();
  auto types = std::make_shared<zarn_sim::defs::UnitTypes>(*sim.unit_types);
  auto model = std::make_shared<zarn_sim::defs::ModelDef>();
  model->pieces = {{std::nullopt, "base", {}, 0}, {0, "arm", {0, 0, 0x50000}, 0}};
  types->types[0].model = model;
  types->types[0].piece_scripts = {0, 1};
  sim.unit_types = types;
  zarn_sim::testing::CobAssembler assembler;
  assembler.pieces({"base", "arm", "flag"}).function("Create").push(0).emit(op::kReturn);
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, {Fx::from_int(8), Fx(), Fx::from_int(8)});
  tank.script.emplace(std::make_shared<const zarn_sim::cob::CobProgram>(assembler.script(),
                                                                        std::vector<std::string>{"base", "arm"}));
  tank.heading = 100;
  tank.script->pieces[0].angle[1] = 32767;
  tank.script->pieces[1].angle[1] = 1000;
  const auto& type = sim.unit_types->types[0];
  EXPECT_EQ(Sim::cob_piece_heading(tank, type, 1), static_cast<std::int16_t>(100 + 1000 + 32767));  // wraps
  EXPECT_EQ(Sim::cob_piece_heading(tank, type, 0), static_cast<std::int16_t>(100 + 32767));
  for (const std::int32_t bad : {-1, 2, 3}) {  // "flag" maps to no model piece
    EXPECT_EQ(Sim::cob_piece_heading(tank, type, bad), std::nullopt) << bad;
    EXPECT_EQ(Sim::cob_piece_position(tank, type, bad), std::nullopt) << bad;
    EXPECT_EQ(sim.cob_to_model_piece(tank.slot, tank.generation, bad), std::nullopt) << bad;
  }
  EXPECT_EQ(Sim::cob_piece_position(tank, type, 1),
            zarn_sim::unit::piece_world_position(tank, type, &*tank.script, 1));
  EXPECT_EQ(sim.cob_to_model_piece(tank.slot, tank.generation, 1), 1u);
  EXPECT_EQ(sim.cob_to_model_piece(tank.slot, tank.generation + 1, 1), std::nullopt);

  // Parents in a ring: the walk ends after 257 steps, 129 of them on the arm.
  model->pieces[0].parent = 1;
  tank.script->pieces[0].angle[1] = 0;
  EXPECT_EQ(Sim::cob_piece_heading(tank, type, 1), static_cast<std::int16_t>(100 + 129 * 1000));
  tank.script.reset();
  EXPECT_EQ(Sim::cob_piece_heading(tank, type, 1), std::nullopt);
}

// "TransportPickup" plays sound 0 and ends; "Draw" keeps a draw of 1 ... 1000 in static 0, moves
// piece 0 up 5.0 at once and answers whether the unit numbered by its argument exists.
std::shared_ptr<const zarn_sim::cob::CobProgram> carrier_program() {
  zarn_sim::testing::CobAssembler assembler;
  assembler.statics(1).pieces({"hook"})
      .function("TransportPickup").emit(op::kPlaySound, {0}).emit(op::kReturn)
      .function("Draw").push(1).push(1000).emit(op::kRand).emit(op::kPopStatic, {0})
      .push(5 << 16).emit(op::kMoveNow, {0, 1})
      .push(75).emit(op::kPushLocal, {0}).push(0).push(0).push(0).emit(op::kGet).emit(op::kReturn);
  return std::make_shared<const zarn_sim::cob::CobProgram>(assembler.script(), std::vector<std::string>{});
}

TEST(SimScriptsTest, StartedThreadsAndTransportThreads) {
  Sim sim = battle();
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, {Fx::from_int(8), Fx(), Fx::from_int(8)});
  tank.script.emplace(carrier_program());
  const UnitId id = tank.id();
  EXPECT_FALSE(sim.transport_script_running(id.slot, id.generation));
  const auto started = sim.start_tagged(id.slot, id.generation, 7);
  ASSERT_TRUE(started.has_value());
  const auto& thread = sim.unit(id)->script->threads.back();
  EXPECT_EQ(thread.tag.kind, zarn_sim::cob::ThreadTag::Transport);
  EXPECT_EQ(thread.stack, std::vector<std::int32_t>{7});
  EXPECT_TRUE(sim.transport_script_running(id.slot, id.generation));
  const auto plain = sim.start_script(id.slot, id.generation, "Draw", {1});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(sim.unit(id)->script->threads.back().tag.kind, zarn_sim::cob::ThreadTag::Plain);
  EXPECT_NE(*plain, *started);

  EXPECT_EQ(sim.start_script(id.slot, id.generation, "Missing", {}), std::nullopt);
  EXPECT_EQ(sim.start_script(id.slot, id.generation + 1, "Draw", {}), std::nullopt);
  EXPECT_EQ(sim.start_tagged(id.slot + 1, 1, 0), std::nullopt);
  EXPECT_FALSE(sim.transport_script_running(id.slot, id.generation + 1));

  // The stand-in tick runs the scripts: the pick-up thread plays its sound and ends.
  zarn_sim::testing::RecordingSeam seam;
  zarn_sim::testing::fake_tick(sim, seam);
  EXPECT_NE(std::ranges::find(sim.events, zarn_sim::events::SimEvent{zarn_sim::events::SimEvent::Sound{0, id}}),
            sim.events.end());
  EXPECT_FALSE(sim.transport_script_running(id.slot, id.generation));
}

TEST(SimScriptsTest, TrialRunsLeaveTheUnitAsItWas) {
  Sim sim = battle();
  auto& tank = zarn_sim::testing::place_unit(sim, 0, 0, {Fx::from_int(8), Fx(), Fx::from_int(8)});
  tank.script.emplace(carrier_program());
  const UnitId id = tank.id();
  const UnitId other = zarn_sim::testing::place_unit(sim, 0, 1, {Fx::from_int(24), Fx(), Fx::from_int(8)}).id();
  const auto before = *sim.unit(id);
  const auto trial = sim.trial_script(id.slot, id.generation, "Draw", {static_cast<std::int32_t>(other.slot + 1)});
  ASSERT_TRUE(trial.has_value());
  ASSERT_TRUE(trial->result.has_value());
  EXPECT_EQ(trial->result->ret, 1);  // the other unit exists
  EXPECT_EQ(trial->instance.pieces[0].position[1], 5 << 16);  // moved at once
  EXPECT_NE(trial->instance.statics[0], 0);
  const auto& after = *sim.unit(id);
  EXPECT_EQ(after.script->statics, before.script->statics);
  EXPECT_EQ(after.script->pieces, before.script->pieces);
  EXPECT_EQ(after.rng, before.rng);  // drawn from a copy
  // An empty slot names no unit; gone units and units without scripts give no trial.
  EXPECT_EQ(sim.trial_script(id.slot, id.generation, "Draw", {9})->result->ret, 0);
  EXPECT_EQ(sim.trial_script(other.slot, other.generation, "Draw", {}), std::nullopt);
  EXPECT_EQ(sim.trial_script(id.slot, id.generation + 1, "Draw", {}), std::nullopt);
}

}  // namespace
