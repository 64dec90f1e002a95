#include "seeds.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"

ZARN_FUZZ_SEEDS(cob_machine) {
  namespace op = zarn_sim::testing::op;
  zarn_sim::testing::CobAssembler a;
  a.pieces({"base", "turret", "flare"}).statics(2).sounds({"cannon"});
  a.function("Create").push(0).push(1000).emit(op::kSpin, {1, 1}).push(200).emit(op::kSleep);
  a.push(0).emit(op::kSpin, {1, 1}).emit(op::kStartScript, {1, 0}).emit(op::kReturn);
  a.function("AimPrimary").emit(op::kCreateLocal).emit(op::kCreateLocal).push(3000).emit(op::kPushLocal, {0});
  a.emit(op::kTurn, {1, 1}).emit(op::kWaitForTurn, {1, 1}).push(1).emit(op::kReturn);
  a.function("Loop").push(1).emit(op::kPopStatic, {0}).emit(op::kPushStatic, {0}).push(4).emit(op::kGet);
  a.emit(op::kCallScript, {1, 2}).emit(op::kJump, {0});
  zarn_sim::testing::CobAssembler bad;
  bad.function("Broken").push(7).emit(0x1000A000).emit(op::kDiv);
  return {{"script.cob", a.bytes()}, {"broken.cob", bad.bytes()}};
}
