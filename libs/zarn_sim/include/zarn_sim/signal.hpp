// Map signals between team-mates (a ping, "attack here", "needs metal"), as the `Signal` command
// carries them. Plain values: any thread.
#pragma once

#include <cstdint>

#include "zarn_sim/binary.hpp"

namespace zarn_sim::signal {

// The binary form is the variant index alone, as a u32.
enum class SignalKind : std::uint32_t {
  Ping = 0,
  AttackHere = 1,
  DefendHere = 2,
  OnMyWay = 3,
  NeedMetal = 4,
  NeedEnergy = 5,
};

inline constexpr std::uint32_t kSignalKindCount = 6;

void write(binary::Encoder& encoder, SignalKind kind);
// An index of 6 or more fails with "variant index 0 <= i < 6".
void read(binary::Decoder& decoder, SignalKind& kind);

}  // namespace zarn_sim::signal
