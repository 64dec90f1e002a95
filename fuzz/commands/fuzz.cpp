// Reads arbitrary bytes as a run of commands, as network messages and battle records carry them,
// after match rules when the first byte has bit 1 set. Bit 0 of the first byte picks the driver's-input
// layout (set: the older one). Every command that reads
// must write back to the very bytes it was read from (in the older layout, whose throttle keeps
// only a sign, writing again must read back equal and write the same bytes once more), and its
// counted size must be its written size.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "zarn_sim/command.hpp"
#include "zarn_sim/game_rules.hpp"

namespace {

using zarn_base::Bytes;
using zarn_base::ByteView;
using zarn_sim::sim::Command;

void check(bool older, ByteView consumed, const Command& command) {
  const Bytes again = zarn_sim::binary::encode(command);
  const auto counted = zarn_sim::binary::encoded_size(command);
  if (!counted || *counted != again.size()) __builtin_trap();
  if (!older) {
    if (again.size() != consumed.size() || !std::equal(again.begin(), again.end(), consumed.begin())) {
      __builtin_trap();
    }
    return;
  }
  const auto reread = zarn_sim::binary::decode<Command>(again);
  if (!reread || !(*reread == command)) __builtin_trap();
  if (zarn_sim::binary::encode(*reread) != again) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool older = (data[0] & 1) != 0;
  const bool rules_first = (data[0] & 2) != 0;
  const ByteView input(reinterpret_cast<const std::byte*>(data) + 1, size - 1);
  zarn_sim::unit::with_inputs_before_course(older, [&] {
    zarn_sim::binary::Decoder decoder(input);
    if (rules_first) {
      zarn_sim::unit::GameRules rules;
      read(decoder, rules);
      if (!decoder.ok()) return;
      const Bytes again = zarn_sim::binary::encode(rules);
      if (!std::equal(again.begin(), again.end(), input.begin(), input.begin() + decoder.position())) {
        __builtin_trap();
      }
    }
    while (decoder.remaining() > 0) {
      const std::size_t start = decoder.position();
      Command command;
      read(decoder, command);
      if (!decoder.ok()) break;
      check(older, input.subspan(start, decoder.position() - start), command);
    }
  });
  return 0;
}
