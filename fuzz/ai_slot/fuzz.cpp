// Reads arbitrary bytes as a run of computer-player slots, a difficulty followed by a persona, as
// battle set-ups and records store them. Every pair read must write back to the very bytes it was
// read from, and a failed read must leave the values it was given alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "zarn_ai/persona.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zarn_base::ByteView input(reinterpret_cast<const std::byte*>(data), size);
  zarn_sim::binary::Decoder decoder(input);
  while (decoder.ok() && decoder.remaining() > 0) {
    const std::size_t start = decoder.position();
    auto difficulty = zarn_ai::Difficulty::Normal;
    auto persona = zarn_ai::Persona::Balanced;
    zarn_ai::read(decoder, difficulty);
    zarn_ai::read(decoder, persona);
    if (!decoder.ok()) {
      if (persona != zarn_ai::Persona::Balanced) __builtin_trap();
      break;
    }
    zarn_base::Bytes again;
    zarn_sim::binary::Encoder encoder(again);
    zarn_ai::write(encoder, difficulty);
    zarn_ai::write(encoder, persona);
    if (again.size() != decoder.position() - start ||
        !std::equal(again.begin(), again.end(), input.begin() + static_cast<std::ptrdiff_t>(start))) {
      __builtin_trap();
    }
  }
  return 0;
}
