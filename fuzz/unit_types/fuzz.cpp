// Fuzzes the unit-type compile with the model and the script it reads: the input is a 4-byte
// little-endian length, that many bytes of 3DO model, then the COB script. The units use the
// model's pieces for transport slots, a build piece, drones and the script's piece map.
#include <cstddef>
#include <cstdint>

#include "zarn_sim/testing/unit_data.hpp"
#include "zarn_sim/unit_types.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t declared = data[0] | (data[1] << 8) | (data[2] << 16) | (std::size_t{data[3]} << 24);
  const std::size_t model_size = declared < size - 4 ? declared : size - 4;
  const auto* bytes = reinterpret_cast<const std::byte*>(data) + 4;
  zarn_sim::testing::UnitData units;
  units.unit("unitname=lifter; objectname=body; canfly=1; transportcapacity=4; transportslots=base:1 arm:2 pad:3;");
  units.unit("unitname=carrier; objectname=body; canmove=1; maxvelocity=1; workertime=10; mobilefactory=1;"
             "buildpiece=pad; [drones]{[d]{unit=lifter; piece=arm;}}",
             {"lifter"});
  units.file("objects3d/body.3do", zarn_base::Bytes(bytes, bytes + model_size));
  units.file("scripts/body.cob", zarn_base::Bytes(bytes + model_size, bytes + (size - 4)));
  (void)units.compile();
  return 0;
}
