// Fuzzes the unit-script machine with scripts from arbitrary COB files: every function is started,
// called and run for a few ticks with animation. Scripts come from mods, so no code word may make
// the machine misbehave.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zarn_formats/cob.hpp"
#include "zarn_sim/cob.hpp"
#include "zarn_sim/testing/recording_host.hpp"

namespace {
constexpr std::size_t kMaxFunctionsStarted = 8;
constexpr int kTicks = 4;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = zarn_base::ByteView(reinterpret_cast<const std::byte*>(data), size);
  auto script = zarn_formats::cob::CobScript::parse(bytes);
  if (!script) return 0;
  const std::vector<std::string> model_pieces = {"base", "turret"};
  auto program = std::make_shared<const zarn_sim::cob::CobProgram>(std::move(*script), model_pieces);
  zarn_sim::cob::CobInstance instance(program);
  zarn_sim::testing::RecordingHost host;
  host.record = false;
  host.random_answer = 3;
  for (std::size_t f = 0; f < program->functions.size() && f < kMaxFunctionsStarted; ++f) {
    instance.spawn(f, {1, -1}, 0, static_cast<std::uint16_t>(f % 3), 0);
  }
  if (!program->functions.empty()) {
    (void)instance.call(host, program->functions.front().name, {7});
  }
  for (int tick = 0; tick < kTicks; ++tick) {
    host.now += 33;
    instance.animate();
    instance.run(host);
    (void)instance.take_result(1, 0);
  }
  instance.supersede_aims(0);
  (void)instance.trial();
  return 0;
}
