#include "zarn_sim/command.hpp"

namespace zarn_sim::sim {

namespace commands {

void write(binary::Encoder& encoder, const DirectControl& command) {
  encoder.u8(command.player);
  binary::write(encoder, command.unit);
  unit::input_layout::serialize(command.input, encoder);
}

void read(binary::Decoder& decoder, DirectControl& command) {
  command.player = decoder.u8();
  binary::read(decoder, command.unit);
  command.input = unit::input_layout::deserialize(decoder);
}

}  // namespace commands

void write(binary::Encoder& encoder, const Command& command) { binary::write<Command>(encoder, command); }

void read(binary::Decoder& decoder, Command& command) { binary::read<Command>(decoder, command); }

}  // namespace zarn_sim::sim
