#include "zarn_sim/cob.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_sim/testing/recording_host.hpp"

namespace zarn_sim::cob {
namespace {

namespace op = zarn_sim::testing::op;
using zarn_sim::testing::CobAssembler;
using zarn_sim::testing::RecordingHost;

constexpr auto kWarn = spdlog::level::warn;

std::shared_ptr<const CobProgram> build(const CobAssembler& assembler, std::vector<std::string> model_pieces = {}) {
  return std::make_shared<const CobProgram>(assembler.script(), model_pieces);
}

// Runs a function "main" of the given body once through `call` and answers its returned value.
std::int32_t eval(const std::function<void(CobAssembler&)>& body, RecordingHost* host_out = nullptr) {
  CobAssembler a;
  a.statics(2).pieces({"p0"}).function("main");
  body(a);
  a.emit(op::kReturn);
  CobInstance instance(build(a));
  RecordingHost local;
  RecordingHost& host = host_out != nullptr ? *host_out : local;
  const auto result = instance.call(host, "main", {});
  EXPECT_TRUE(result.has_value());
  return result ? result->ret : INT32_MIN + 12345;
}

TEST(CobProgramTest, NamesAndPieceMap) {
  CobAssembler a;
  a.pieces({"Base", "TURRET", "nowhere"}).function("Create").emit(op::kReturn).function("CREATE").emit(op::kReturn);
  const CobProgram program(a.script(), std::vector<std::string>{"base", "turret", "Turret"});
  EXPECT_EQ(program.function("create"), std::optional<std::uint64_t>(1));
  EXPECT_EQ(program.function("Create"), std::optional<std::uint64_t>(1));
  EXPECT_FALSE(program.function("Killed").has_value());
  EXPECT_EQ(program.piece_map,
            (std::vector<std::optional<std::uint64_t>>{0, 1, std::nullopt}));
}

TEST(CobInterpreterTest, Arithmetic) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> pushes;
    std::uint32_t opcode;
    std::int32_t want;
  };
  const std::vector<Case> cases = {
      {"add wraps", {INT_MAX, 1}, op::kAdd, INT_MIN},
      {"sub", {3, 10}, op::kSub, -7},
      {"sub wraps", {INT_MIN, 1}, op::kSub, INT_MAX},
      {"mul low bits", {65536, 65536}, op::kMul, 0},
      {"mul", {-7, 6}, op::kMul, -42},
      {"div 7 / -2", {7, -2}, op::kDiv, -3},
      {"div -7 / 2", {-7, 2}, op::kDiv, -3},
      {"div by zero", {5, 0}, op::kDiv, 0},
      {"div INT_MIN / -1", {INT_MIN, -1}, op::kDiv, INT_MIN},
      {"and", {12, 10}, op::kAnd, 8},
      {"or", {12, 10}, op::kOr, 14},
      {"xor", {12, 10}, op::kXor, 6},
      {"not", {5}, op::kNot, -6},
      {"not of empty", {}, op::kNot, -1},
      {"lt", {-1, 0}, op::kLt, 1},
      {"le equal", {4, 4}, op::kLe, 1},
      {"gt signed", {-1, 1}, op::kGt, 0},
      {"ge", {2, 3}, op::kGe, 0},
      {"eq", {9, 9}, op::kEq, 1},
      {"ne", {9, 9}, op::kNe, 0},
      {"land", {2, 0}, op::kLand, 0},
      {"land both", {2, -1}, op::kLand, 1},
      {"lor", {0, 5}, op::kLor, 1},
      {"lxor both true", {3, 5}, op::kLxor, 0},
      {"lxor one true", {0, 5}, op::kLxor, 1},
      {"lnot", {7}, op::kLnot, 0},
      {"lnot of empty", {}, op::kLnot, 1},
      {"add of empty", {}, op::kAdd, 0},
      {"sub with one value: 0 - b", {4}, op::kSub, -4},
  };
  for (const Case& c : cases) {
    const std::int32_t got = eval([&](CobAssembler& a) {
      for (const std::int32_t value : c.pushes) a.push(value);
      a.emit(c.opcode);
    });
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(CobInterpreterTest, StackAndVariables) {
  struct Case {
    const char* name;
    std::function<void(CobAssembler&)> body;
    std::int32_t want;
  };
  const std::vector<Case> cases = {
      {"return of empty stack gives 0", [](CobAssembler&) {}, 0},
      {"pop-stack", [](CobAssembler& a) { a.push(1).push(2).emit(op::kPopStack); }, 1},
      {"statics start at 0", [](CobAssembler& a) { a.emit(op::kPushStatic, {1}); }, 0},
      {"pop-static and push-static", [](CobAssembler& a) { a.push(9).emit(op::kPopStatic, {1}).emit(op::kPushStatic, {1}); }, 9},
      {"negative static index becomes 0",
       [](CobAssembler& a) { a.push(4).emit(op::kPopStatic, {-3}).emit(op::kPushStatic, {0}); }, 4},
      {"static beyond the count reads 0",
       [](CobAssembler& a) { a.push(4).emit(op::kPopStatic, {2}).emit(op::kPushStatic, {2}); }, 0},
      {"create-local pushes 0 without pending arguments",
       [](CobAssembler& a) { a.push(5).emit(op::kCreateLocal).emit(op::kPushLocal, {1}); }, 0},
      {"pop-local writes the local",
       [](CobAssembler& a) { a.emit(op::kCreateLocal).push(6).emit(op::kPopLocal, {0}).emit(op::kPushLocal, {0}); }, 6},
      {"pop-local beyond the stack drops the value",
       [](CobAssembler& a) { a.push(6).emit(op::kPopLocal, {3}).emit(op::kPushLocal, {3}); }, 0},
      {"push-local of three locals, operand 5, nothing above", [](CobAssembler& a) {
         a.emit(op::kCreateLocal).emit(op::kCreateLocal).emit(op::kCreateLocal).emit(op::kPushLocal, {5});
       }, 0},
      {"push-local of three locals, operand 5, temporaries above", [](CobAssembler& a) {
         a.emit(op::kCreateLocal).emit(op::kCreateLocal).emit(op::kCreateLocal).push(10).push(11).push(12);
         a.emit(op::kPushLocal, {5});
       }, 12},
      {"negative local is local 0", [](CobAssembler& a) { a.push(8).emit(op::kPushLocal, {-4}); }, 8},
      {"operand beyond the code reads 0", [](CobAssembler& a) { a.push(3); }, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(c.body), c.want) << c.name;
  }
  // A push-const whose operand lies beyond the end of the code pushes 0.
  CobAssembler a;
  a.function("main").push(7).emit(op::kCallScript, {1, 0}).function("tail").emit(op::kPushConst);
  CobInstance instance(build(a));
  RecordingHost host;
  instance.start("main", {}, ThreadTag::Plain, 0);
  instance.run(host);
  EXPECT_TRUE(instance.threads.empty());
}

TEST(CobInterpreterTest, ControlFlowAndCalls) {
  // if (arg == 0) return 10 else return 20, through jump-if-false and jump.
  CobAssembler a;
  a.function("choose").emit(op::kCreateLocal).emit(op::kPushLocal, {0}).push(0).emit(op::kEq);
  const std::int32_t branch = a.here() + 1;
  a.emit(op::kJumpIfFalse, {0}).push(10).emit(op::kReturn);
  a.patch(branch, a.here());
  a.push(20).emit(op::kJump, {a.here() + 4}).push(99).emit(op::kReturn);
  // call-script with two arguments: the callee's first two create-locals claim them, the third
  // pushes 0; its return value is discarded and the stack is back where it was.
  a.function("caller").push(1).push(2).push(3).emit(op::kCallScript, {2, 2}).emit(op::kReturn);
  a.function("callee").emit(op::kCreateLocal).emit(op::kCreateLocal).emit(op::kCreateLocal);
  a.emit(op::kPushLocal, {0}).emit(op::kPushLocal, {1}).emit(op::kAdd).emit(op::kPushLocal, {2}).emit(op::kAdd);
  a.emit(op::kPopStatic, {0}).push(77).emit(op::kReturn);
  a.statics(1);
  // Parameters come back as the result's values.
  a.function("params").emit(op::kCreateLocal).emit(op::kCreateLocal).push(41).emit(op::kPopLocal, {1}).push(5).emit(op::kReturn);
  // call-script of an invalid function drops its arguments.
  a.function("bad_call").push(1).push(2).push(3).emit(op::kCallScript, {99, 2}).emit(op::kReturn);
  CobInstance instance(build(a));
  RecordingHost host;
  EXPECT_EQ(instance.call(host, "choose", {0})->ret, 10);
  EXPECT_EQ(instance.call(host, "choose", {4})->ret, 20);
  EXPECT_EQ(instance.call(host, "caller", {})->ret, 1);
  EXPECT_EQ(instance.statics[0], 5);
  EXPECT_EQ(instance.call(host, "params", {1, 2}), (CallResult{{1, 41}, 5}));
  EXPECT_EQ(instance.call(host, "bad_call", {})->ret, 1);
  EXPECT_FALSE(instance.call(host, "missing", {}).has_value());
  EXPECT_TRUE(instance.threads.empty());
}

TEST(CobInterpreterTest, HostInstructions) {
  RecordingHost host;
  host.random_answer = 4;
  host.value_answer = 17;
  const std::int32_t got = eval(
      [](CobAssembler& a) {
        a.push(1).push(6).emit(op::kRand).emit(op::kPopStack);
        a.push(6).push(1).emit(op::kRand).emit(op::kPopStack);  // high below low: low, no host call
        a.push(5).push(5).emit(op::kRand).emit(op::kPopStack);
        a.push(4).emit(op::kGetUnitValue).emit(op::kPopStack);
        a.push(83).push(1).push(2).push(3).push(4).emit(op::kGet).emit(op::kPopStack);
        a.push(1).push(7).emit(op::kSet);
        a.push(9).emit(op::kExplode, {0}).push(3).emit(op::kEmitSfx, {2}).push(3).emit(op::kEmitSfx, {-1});
        a.emit(op::kPlaySound, {2});
        a.push(12).push(3).push(99).emit(op::kAttachUnit);
        a.push(12).emit(op::kDropUnit);
        a.emit(op::kShade, {0}).emit(op::kDontShade, {0});
        a.push(6).push(1).emit(op::kRand);
      },
      &host);
  EXPECT_EQ(got, 6);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"random(1, 6)", "random(5, 5)", "get_value(4, [0, 0, 0, 0])",
                                                  "get_value(83, [1, 2, 3, 4])", "set_value(1, 7)", "explode(0, 9)",
                                                  "emit_sfx(2, 3)", "play_sound(2)", "attach_unit(12, 3)",
                                                  "drop_unit(12)"}));
}

TEST(CobInterpreterTest, UnknownOpcodeKillsTheThreadWithAWarning) {
  zarn_base::testing::LogCapture log;
  CobAssembler a;
  a.function("main").push(1).emit(0x1000A000).push(2).emit(op::kReturn);
  CobInstance instance(build(a));
  RecordingHost host;
  EXPECT_FALSE(instance.call(host, "main", {}).has_value());
  EXPECT_TRUE(instance.threads.empty());
  EXPECT_EQ(log.texts("zarn_sim::cob", kWarn), std::vector<std::string>{"unknown COB opcode 0x1000a000 at 2; killing thread"});
}

TEST(CobInterpreterTest, RepeatedWarningsAreRateLimited) {
  zarn_base::testing::LogCapture log;
  CobAssembler a;
  a.function("bad").emit(0xDEADBEEF);
  CobInstance instance(build(a));
  RecordingHost host;
  for (int i = 0; i < 20000; ++i) {
    instance.start("bad", {}, ThreadTag::Plain, 0);
    instance.run(host);
  }
  const auto texts = log.texts("zarn_sim::cob", kWarn);
  EXPECT_EQ(texts, (std::vector<std::string>{"unknown COB opcode 0xdeadbeef at 0; killing thread",
                                             "unknown COB opcode 0xdeadbeef at 0; killing thread (10000 times so far)",
                                             "unknown COB opcode 0xdeadbeef at 0; killing thread (20000 times so far)"}));
}

TEST(CobInterpreterTest, ThreadsAndSignals) {
  CobAssembler a;
  // main sets its mask, starts "worker" with two arguments taken off its stack, then signals.
  a.function("main").push(4).emit(op::kSetSignalMask).push(7).push(8).push(9).emit(op::kStartScript, {1, 2});
  a.emit(op::kPopStatic, {0}).push(100).emit(op::kSleep).push(4).emit(op::kSignal).emit(op::kReturn);
  a.function("worker").emit(op::kCreateLocal).emit(op::kCreateLocal).push(1000).emit(op::kSleep).emit(op::kReturn);
  a.function("other").push(1000).emit(op::kSleep).emit(op::kReturn);
  a.statics(1);
  CobInstance instance(build(a));
  RecordingHost host;
  instance.start("other", {}, ThreadTag::Plain, 0);
  instance.threads[0].signal_mask = 2;  // not hit by mask 4
  ASSERT_TRUE(instance.start("main", {}, ThreadTag::Plain, 0).has_value());
  instance.run(host);
  ASSERT_EQ(instance.threads.size(), 3u);
  EXPECT_EQ(instance.statics[0], 7);  // the value below the two arguments
  const Thread& worker = instance.threads[2];
  EXPECT_EQ(worker.stack, (std::vector<std::int32_t>{8, 9}));  // deepest first
  EXPECT_EQ(worker.signal_mask, 4u);  // inherited at the start
  host.now = 100;
  instance.run(host);  // main wakes, signals the worker (not itself, not "other") and returns
  ASSERT_EQ(instance.threads.size(), 1u);
  EXPECT_EQ(instance.threads[0].id, 1u);
  ASSERT_EQ(instance.results.size(), 1u);
}

TEST(CobInterpreterTest, SleepAndWaits) {
  CobAssembler a;
  a.pieces({"arm"});
  a.function("nap").push(0).emit(op::kSleep).emit(op::kReturn);
  a.function("nap_negative").push(-5).emit(op::kSleep).emit(op::kReturn);
  a.function("nap_long").push(250).emit(op::kSleep).emit(op::kReturn);
  a.function("wait_turn").push(30000).push(1000).emit(op::kTurn, {0, 2}).emit(op::kWaitForTurn, {0, 7}).emit(op::kReturn);
  a.function("wait_idle").emit(op::kWaitForMove, {0, 0}).emit(op::kWaitForTurn, {5, 0}).emit(op::kReturn);
  CobInstance instance(build(a));
  RecordingHost host;
  host.now = 1000;
  for (const char* name : {"nap", "nap_negative", "nap_long", "wait_turn", "wait_idle"}) {
    instance.start(name, {}, ThreadTag::Plain, 0);
  }
  instance.run(host);
  ASSERT_EQ(instance.threads.size(), 4u);
  EXPECT_EQ(instance.threads[0].wait, ThreadWait{Asleep{1001}});
  EXPECT_EQ(instance.threads[1].wait, ThreadWait{Asleep{1001}});
  EXPECT_EQ(instance.threads[2].wait, ThreadWait{Asleep{1250}});
  EXPECT_EQ(instance.threads[3].wait, (ThreadWait{AwaitTurn{0, 2}}));  // the axis is clamped
  EXPECT_FALSE(instance.any_ready(1000));
  EXPECT_TRUE(instance.any_ready(1001));
  host.now = 1001;
  instance.run(host);
  EXPECT_EQ(instance.threads.size(), 2u);
  EXPECT_TRUE(instance.waiting_for_turn(ThreadTag::Plain, 0));
  instance.run(host);
  EXPECT_EQ(instance.threads.size(), 2u);
  instance.animate();  // the turn arrives and the waiting thread continues
  instance.run(host);
  EXPECT_EQ(instance.threads.size(), 1u);
  EXPECT_FALSE(instance.waiting_for_turn(ThreadTag::Plain, 0));
}

TEST(CobInterpreterTest, PieceInstructions) {
  CobAssembler a;
  a.pieces({"a", "b"});
  a.function("main");
  a.push(-7).push(100).emit(op::kMove, {0, 0});        // speed -7: Moving{100, 7}
  a.push(0).push(55).emit(op::kMove, {0, 1});          // speed 0: placed at once
  a.push(3).push(70000).emit(op::kTurn, {0, 0});       // target reduced to 4464
  a.push(0).push(-40000).emit(op::kTurn, {0, 1});      // turned at once to 25536
  a.push(INT_MIN).push(1).emit(op::kTurn, {0, 2});     // the most negative speed
  a.push(5).emit(op::kMoveNow, {1, 2});
  a.push(98304).emit(op::kTurnNow, {1, 0});            // -32768
  a.emit(op::kHide, {1}).emit(op::kDontCache, {0});
  a.push(1).push(2).emit(op::kMove, {9, 0});           // invalid piece: pops, no effect
  a.push(1).push(2).emit(op::kMove, {0, 3});           // invalid axis
  a.emit(op::kReturn);
  CobInstance instance(build(a));
  RecordingHost host;
  ASSERT_TRUE(instance.call(host, "main", {}).has_value());
  const PieceState& p = instance.pieces[0];
  EXPECT_EQ(p.move[0], MoveAnim{(Moving{100, 7})});
  EXPECT_EQ(p.move[1], MoveAnim{Idle{}});
  EXPECT_EQ(p.position[1], 55);
  EXPECT_EQ(p.turn[0], TurnAnim{(Turning{4464, 3})});
  EXPECT_EQ(p.angle[1], 25536);
  EXPECT_EQ(p.turn[2], TurnAnim{(Turning{1, INT_MAX})});
  EXPECT_TRUE(p.dont_cache);
  const PieceState& q = instance.pieces[1];
  EXPECT_EQ(q.position[2], 5);
  EXPECT_EQ(q.angle[0], -32768);
  EXPECT_FALSE(q.visible);
  EXPECT_TRUE(instance.animating);

  // cache and dont-cache do not set animating; an invalid piece still does for the others.
  CobAssembler b;
  b.pieces({"a"}).function("cache").emit(op::kCache, {0}).emit(op::kDontCache, {0}).emit(op::kReturn);
  b.function("show_bad").emit(op::kShow, {-1}).emit(op::kReturn);
  CobInstance other(build(b));
  other.call(host, "cache", {});
  EXPECT_FALSE(other.animating);
  other.call(host, "show_bad", {});
  EXPECT_TRUE(other.animating);
}

// Runs a spin (speed, acceleration) on `axis` of piece 0, with the speed written as a literal
// push-const 0 or computed, on a piece prepared by `prepare`.
PieceState spin_on(const PieceState& prepare, int axis, std::int32_t speed, bool literal, std::int32_t acceleration) {
  CobAssembler a;
  a.pieces({"p"}).function("main").push(acceleration);
  if (literal) {
    a.push(speed);
  } else {
    a.push(speed).push(0).emit(op::kAdd);
  }
  a.emit(op::kSpin, {0, axis}).emit(op::kReturn);
  CobInstance instance(build(a));
  instance.pieces[0] = prepare;
  RecordingHost host;
  instance.call(host, "main", {});
  return instance.pieces[0];
}

TEST(CobInterpreterTest, SpinAndBrakeRules) {
  PieceState x_spinning;
  x_spinning.turn[0] = Spinning{100, 100, 10};
  // A literal 0 on an idle axis brakes the piece's spinning axes; the requested axis stays idle.
  PieceState braked = spin_on(x_spinning, 1, 0, true, 25);
  EXPECT_EQ(braked.turn[0], TurnAnim{(Spinning{100, 0, 25})});
  EXPECT_EQ(braked.turn[1], TurnAnim{Idle{}});
  // A computed 0 starts a spin of target 0 on that axis and leaves the others alone.
  PieceState computed = spin_on(x_spinning, 1, 0, false, 25);
  EXPECT_EQ(computed.turn[0], TurnAnim{(Spinning{100, 100, 10})});
  EXPECT_EQ(computed.turn[1], TurnAnim{(Spinning{0, 0, 25})});
  // A literal 0 with nothing spinning starts a spin like rule 2.
  EXPECT_EQ(spin_on(PieceState{}, 2, 0, true, 5).turn[2], TurnAnim{(Spinning{0, 0, 5})});
  // A spinning axis keeps its current speed; so does a stopping one.
  EXPECT_EQ(spin_on(x_spinning, 0, 300, true, 7).turn[0], TurnAnim{(Spinning{100, 300, 7})});
  PieceState stopping;
  stopping.turn[0] = Stopping{60, 5};
  EXPECT_EQ(spin_on(stopping, 0, 300, true, 7).turn[0], TurnAnim{(Spinning{60, 300, 7})});
  // Turning, or a spin at rest with an old target, restarts from speed 0.
  PieceState turning;
  turning.turn[0] = Turning{5, 5};
  EXPECT_EQ(spin_on(turning, 0, 300, true, 7).turn[0], TurnAnim{(Spinning{0, 300, 7})});
  PieceState at_rest;
  at_rest.turn[0] = Spinning{0, 50, 1};
  EXPECT_EQ(spin_on(at_rest, 0, 0, true, 7).turn[0], TurnAnim{(Spinning{0, 0, 7})});
  // Spinning at rest with target 0 and a literal zero brakes the other spinning axes.
  PieceState rest_and_spin;
  rest_and_spin.turn[0] = Spinning{0, 0, 1};
  rest_and_spin.turn[1] = Spinning{0, 90, 1};
  PieceState braked_both = spin_on(rest_and_spin, 0, 0, true, 3);
  EXPECT_EQ(braked_both.turn[0], TurnAnim{(Spinning{0, 0, 3})});
  EXPECT_EQ(braked_both.turn[1], TurnAnim{(Spinning{0, 0, 3})});
}

TEST(CobInterpreterTest, StopSpin) {
  CobAssembler a;
  a.pieces({"p"}).function("main").push(100).emit(op::kStopSpin, {0, 0}).push(0).emit(op::kStopSpin, {0, 1});
  a.push(100).emit(op::kStopSpin, {0, 2}).emit(op::kReturn);
  CobInstance instance(build(a));
  instance.pieces[0].turn = {Spinning{300, 300, 0}, Spinning{300, 300, 0}, Turning{5, 5}};
  RecordingHost host;
  instance.call(host, "main", {});
  EXPECT_EQ(instance.pieces[0].turn[0], TurnAnim{(Stopping{300, 100})});
  EXPECT_EQ(instance.pieces[0].turn[1], TurnAnim{Idle{}});
  EXPECT_EQ(instance.pieces[0].turn[2], TurnAnim{(Turning{5, 5})});
}

TEST(CobSchedulingTest, SliceAndSharedBudget) {
  zarn_base::testing::LogCapture log;
  CobAssembler a;
  a.function("Loop").emit(op::kJump, {0});
  CobInstance instance(build(a));
  RecordingHost host;
  for (int i = 0; i < 6; ++i) instance.start("loop", {}, ThreadTag::Plain, 0);
  host.now = 500;
  instance.run(host);
  // Four threads use their 20,000-instruction slices and sleep; the fifth spends the rest of the
  // shared budget of 100,000 with its slice and stops, ready; the sixth does not run.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(instance.threads[i].wait, ThreadWait{Asleep{501}}) << i;
  EXPECT_EQ(instance.threads[4].wait, ThreadWait{Ready{}});
  EXPECT_EQ(instance.threads[5].wait, ThreadWait{Ready{}});
  EXPECT_EQ(instance.threads[5].pc, 0u);
  EXPECT_EQ(log.texts("zarn_sim::cob", kWarn),
            std::vector<std::string>{"COB thread in Loop exceeded its instruction budget; yielding"});
  // A call stops after 20,000 instructions without a warning and answers ret 0.
  log.clear();
  const auto result = instance.call(host, "loop", {1, 2});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, (CallResult{{1, 2}, 0}));
  EXPECT_EQ(instance.threads.size(), 7u);
  EXPECT_EQ(instance.threads.back().wait, ThreadWait{Ready{}});
  EXPECT_TRUE(log.texts("zarn_sim::cob", kWarn).empty());
}

TEST(CobSchedulingTest, Limits) {
  CobAssembler a;
  a.function("idle").push(1000).emit(op::kSleep).emit(op::kReturn);
  a.function("push_forever");
  const std::int32_t loop = a.here();
  a.push(1).emit(op::kJump, {loop});
  a.function("recurse").emit(op::kPushStatic, {0}).push(1).emit(op::kAdd);
  a.emit(op::kPopStatic, {0}).emit(op::kCallScript, {2, 0}).emit(op::kReturn);
  a.function("finish").emit(op::kCreateLocal).emit(op::kPushLocal, {0}).emit(op::kReturn);
  a.function("run_off_the_end").push(1);
  a.statics(1);
  auto program = build(a);
  RecordingHost host;

  CobInstance threads(program);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(threads.start("idle", {}, ThreadTag::Plain, 0).has_value());
  EXPECT_FALSE(threads.start("idle", {}, ThreadTag::Plain, 0).has_value());
  EXPECT_FALSE(CobInstance(program).spawn(0, std::vector<std::int32_t>(1025, 0), 0, 0, 0).has_value());
  EXPECT_TRUE(CobInstance(program).spawn(0, std::vector<std::int32_t>(1024, 0), 0, 0, 0).has_value());
  EXPECT_FALSE(CobInstance(program).spawn(5, {}, 0, 0, 0).has_value());

  zarn_base::testing::LogCapture log;
  CobInstance stack(program);
  stack.start("push_forever", {}, ThreadTag::Plain, 0);
  stack.run(host);
  EXPECT_TRUE(stack.threads.empty());
  EXPECT_EQ(log.texts("zarn_sim::cob", kWarn), std::vector<std::string>{"COB stack overflow; killing thread"});

  // call-script stops calling at 64 frames; the deepest call returns and unwinds.
  CobInstance frames(program);
  frames.call(host, "recurse", {});
  EXPECT_EQ(frames.statics[0], 64);

  CobInstance ends(program);
  EXPECT_FALSE(ends.call(host, "run_off_the_end", {}).has_value());
  EXPECT_TRUE(ends.results.empty());

  CobInstance results(program);
  for (int i = 0; i < 40; ++i) results.start("finish", {i}, ThreadTag::Aim, 3);
  results.run(host);
  ASSERT_EQ(results.results.size(), 32u);
  EXPECT_EQ(results.results.front().second.ret, 8);
  EXPECT_EQ(results.take_result(ThreadTag::Aim, 3), (CallResult{{39}, 39}));
  EXPECT_TRUE(results.results.empty());
  EXPECT_FALSE(results.take_result(ThreadTag::Aim, 3).has_value());
}

TEST(CobSchedulingTest, StartedThreadsRunInTheSameRunAfterOlderOnes) {
  CobAssembler a;
  a.function("first").emit(op::kStartScript, {2, 0}).push(1).emit(op::kPopStatic, {0}).emit(op::kReturn);
  a.function("second").emit(op::kPushStatic, {0}).push(10).emit(op::kMul).emit(op::kPushStatic, {1}).emit(op::kAdd);
  a.emit(op::kPopStatic, {1}).emit(op::kReturn);
  a.function("third").push(2).emit(op::kPopStatic, {0}).emit(op::kReturn);
  a.statics(2);
  CobInstance instance(build(a));
  RecordingHost host;
  instance.start("first", {}, ThreadTag::Plain, 0);
  instance.start("second", {}, ThreadTag::Plain, 0);
  instance.run(host);
  // first sets 1 and starts third; second runs next (reads 1), third last (sets 2).
  EXPECT_EQ(instance.statics, (std::vector<std::int32_t>{2, 10}));
  EXPECT_TRUE(instance.threads.empty());
}

TEST(CobSchedulingTest, AimsResultsAndTrials) {
  CobAssembler a;
  a.pieces({"gun"});
  a.function("AimPrimary").emit(op::kCreateLocal).push(30000).push(1000).emit(op::kTurn, {0, 1});
  a.emit(op::kWaitForTurn, {0, 1}).push(1).emit(op::kReturn);
  a.function("Query").push(5).emit(op::kPopStatic, {0}).push(3).emit(op::kReturn);
  a.statics(1);
  CobInstance instance(build(a));
  RecordingHost host;
  instance.start("AimPrimary", {100}, ThreadTag::Aim, 0);
  instance.start("AimPrimary", {200}, ThreadTag::Aim, 1);
  instance.run(host);
  EXPECT_TRUE(instance.waiting_for_turn(ThreadTag::Aim, 0));
  EXPECT_FALSE(instance.waiting_for_turn(ThreadTag::Aim, 2));
  instance.results.emplace_back(ThreadTag{ThreadTag::Aim, 0}, CallResult{{}, 9});
  instance.supersede_aims(0);
  EXPECT_FALSE(instance.waiting_for_turn(ThreadTag::Aim, 0));
  EXPECT_TRUE(instance.waiting_for_turn(ThreadTag::SupersededAim, 0));
  EXPECT_TRUE(instance.results.empty());
  for (int tick = 0; tick < 5; ++tick) {
    instance.animate();
    instance.run(host);
  }
  // The superseded aim returned without a result; the other recorded its own.
  EXPECT_TRUE(instance.threads.empty());
  EXPECT_FALSE(instance.take_result(ThreadTag::Aim, 0).has_value());
  EXPECT_EQ(instance.take_result(ThreadTag::Aim, 1), (CallResult{{200}, 1}));

  // A trial answers without touching the instance.
  instance.statics[0] = 1;
  CobInstance trial = instance.trial();
  EXPECT_EQ(trial.next_thread_id, 1u);
  EXPECT_EQ(trial.call(host, "Query", {})->ret, 3);
  EXPECT_EQ(trial.statics[0], 5);
  EXPECT_EQ(instance.statics[0], 1);
  EXPECT_FALSE(trial.animating);
  EXPECT_EQ(trial.pieces, instance.pieces);
}

TEST(CobAnimationTest, Moves) {
  struct Case {
    const char* name;
    std::int32_t target;
    std::int32_t speed;
    std::vector<std::int32_t> positions;  // after each tick; idle after the last
  };
  const std::vector<Case> cases = {
      {"speed 29 steps 1 a tick", 3, 29, {1, 2, 3}},
      {"speed 3000 arrives at once", 100, 3000, {100}},
      {"speed 600 takes five ticks", 100, 600, {20, 40, 60, 80, 100}},
      {"backwards", -45, 600, {-20, -40, -45}},
  };
  for (const Case& c : cases) {
    CobAssembler a;
    a.pieces({"p"}).function("main").push(c.speed).push(c.target).emit(op::kMove, {0, 1}).emit(op::kReturn);
    CobInstance instance(build(a));
    RecordingHost host;
    instance.call(host, "main", {});
    for (std::size_t tick = 0; tick < c.positions.size(); ++tick) {
      EXPECT_TRUE(std::holds_alternative<Moving>(instance.pieces[0].move[1])) << c.name << " tick " << tick;
      instance.animate();
      EXPECT_EQ(instance.pieces[0].position[1], c.positions[tick]) << c.name << " tick " << tick;
    }
    EXPECT_TRUE(std::holds_alternative<Idle>(instance.pieces[0].move[1])) << c.name;
    EXPECT_FALSE(instance.animating) << c.name;
  }
}

TEST(CobAnimationTest, TurnsSpinsAndStops) {
  const auto ticks = [](TurnAnim turn, std::int32_t angle, int count) {
    CobAssembler a;
    a.pieces({"p"}).function("main").emit(op::kReturn);
    CobInstance instance(build(a));
    instance.pieces[0].turn[2] = turn;
    instance.pieces[0].angle[2] = angle;
    instance.animating = true;
    std::vector<std::pair<std::int32_t, TurnAnim>> states;
    for (int i = 0; i < count; ++i) {
      instance.animate();
      states.emplace_back(instance.pieces[0].angle[2], instance.pieces[0].turn[2]);
    }
    return states;
  };
  // The short way round through the half turn: 5536 units at 3000 a tick.
  const auto wrap = ticks(Turning{-30000, 90000}, 30000, 2);
  EXPECT_EQ(wrap[0].first, -32536);
  EXPECT_EQ(wrap[1], (std::pair<std::int32_t, TurnAnim>{-30000, Idle{}}));
  // Exactly half a turn goes the negative way.
  EXPECT_EQ(ticks(Turning{16384, 30}, -16384, 1)[0].first, -16385);
  // Acceleration 0: at the target speed at once.
  EXPECT_EQ(ticks(Spinning{0, 300, 0}, 0, 1)[0], (std::pair<std::int32_t, TurnAnim>{10, Spinning{300, 300, 0}}));
  // Target 450, acceleration 150: speeds 150, 300, 450; the angle grows by 5, 10, 15.
  const auto spin = ticks(Spinning{0, 450, -150}, 0, 3);
  EXPECT_EQ(spin[0], (std::pair<std::int32_t, TurnAnim>{5, Spinning{150, 450, -150}}));
  EXPECT_EQ(spin[1], (std::pair<std::int32_t, TurnAnim>{15, Spinning{300, 450, -150}}));
  EXPECT_EQ(spin[2], (std::pair<std::int32_t, TurnAnim>{30, Spinning{450, 450, -150}}));
  // Below 30 a second the angle stays but the axis keeps spinning.
  EXPECT_EQ(ticks(Spinning{-29, -29, 0}, 7, 1)[0], (std::pair<std::int32_t, TurnAnim>{7, Spinning{-29, -29, 0}}));
  // Saturating acceleration toward a far target.
  EXPECT_EQ(ticks(Spinning{INT_MAX - 5, INT_MAX, INT_MIN}, 0, 1)[0].second, TurnAnim{(Spinning{INT_MAX, INT_MAX, INT_MIN})});
  // A stop from 300 with deceleration 100: 200, 100, 0 and idle after the third tick.
  const auto stop = ticks(Stopping{300, 100}, 0, 3);
  EXPECT_EQ(stop[0], (std::pair<std::int32_t, TurnAnim>{6, Stopping{200, 100}}));
  EXPECT_EQ(stop[1], (std::pair<std::int32_t, TurnAnim>{9, Stopping{100, 100}}));
  EXPECT_EQ(stop[2], (std::pair<std::int32_t, TurnAnim>{9, Idle{}}));
  const auto stop_negative = ticks(Stopping{-60, -50}, 0, 2);
  EXPECT_EQ(stop_negative[0], (std::pair<std::int32_t, TurnAnim>{0, Stopping{-10, -50}}));
  EXPECT_EQ(stop_negative[1], (std::pair<std::int32_t, TurnAnim>{0, Idle{}}));
}

TEST(CobAnimationTest, StillInstancesAreNotScanned) {
  CobAssembler a;
  a.pieces({"p"}).function("main").emit(op::kReturn);
  CobInstance instance(build(a));
  instance.pieces[0].move[0] = Moving{100, 3000};  // set behind the flag's back
  instance.animate();
  EXPECT_EQ(instance.pieces[0].position[0], 0);
  instance.animating = true;
  instance.animate();
  EXPECT_EQ(instance.pieces[0].position[0], 100);
  EXPECT_FALSE(instance.animating);
}

}  // namespace
}  // namespace zarn_sim::cob
