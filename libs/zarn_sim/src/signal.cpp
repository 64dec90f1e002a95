#include "zarn_sim/signal.hpp"

namespace zarn_sim::signal {

void write(binary::Encoder& encoder, SignalKind kind) { encoder.u32(static_cast<std::uint32_t>(kind)); }

void read(binary::Decoder& decoder, SignalKind& kind) {
  const std::uint32_t index = decoder.variant_index(kSignalKindCount);
  if (decoder.ok()) kind = static_cast<SignalKind>(index);
}

}  // namespace zarn_sim::signal
