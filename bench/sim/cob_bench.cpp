// Unit-script instructions per second on one core: the scripts of hundreds of units run every
// tick, so the interpreter's speed bounds how many units a battle can hold. Each iteration is one
// `run` of an instance whose five looping threads spend the whole shared budget of 100,000
// instructions (arithmetic, statics, locals, a host read and a jump).
#include <benchmark/benchmark.h>

#include <memory>

#include "zarn_base/log.hpp"
#include "zarn_sim/cob.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"
#include "zarn_sim/testing/recording_host.hpp"

namespace {

namespace op = zarn_sim::testing::op;

void BM_CobInstructions(benchmark::State& state) {
  zarn_base::log::set_level(spdlog::level::err);  // the looping threads warn once per slice
  zarn_sim::testing::CobAssembler a;
  a.statics(1).pieces({"base"}).function("Loop").emit(op::kCreateLocal);
  const std::int32_t loop = a.here();
  a.emit(op::kPushStatic, {0}).push(3).emit(op::kMul).emit(op::kPushLocal, {0}).emit(op::kAdd);
  a.emit(op::kPopStatic, {0}).push(4).emit(op::kGetUnitValue).emit(op::kPopLocal, {0});
  a.push(1).emit(op::kJumpIfFalse, {0}).emit(op::kJump, {loop});
  auto program = std::make_shared<const zarn_sim::cob::CobProgram>(a.script(), std::vector<std::string>{"base"});
  zarn_sim::cob::CobInstance instance(program);
  for (int i = 0; i < 5; ++i) instance.start("Loop", {i}, zarn_sim::cob::ThreadTag::Plain, 0);
  zarn_sim::testing::RecordingHost host;
  host.record = false;
  for (auto _ : state) {
    host.now += 1;  // wakes the threads that used up their slices
    instance.run(host);
    benchmark::DoNotOptimize(instance.statics.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * zarn_sim::cob::kRunBudget);
  zarn_base::log::set_level(spdlog::level::info);
}
BENCHMARK(BM_CobInstructions)->Unit(benchmark::kMillisecond);

}  // namespace
