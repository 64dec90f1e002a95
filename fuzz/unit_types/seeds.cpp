#include "seeds.hpp"
#include "zarn_formats/testing/model3do_writer.hpp"
#include "zarn_sim/testing/cob_assembler.hpp"

ZARN_FUZZ_SEEDS(unit_types) {
  using zarn_formats::testing::PieceFixture;
  PieceFixture pad{.name = "pad", .offset = {0, 65536, 0}, .vertices = {{65536, 0, 0}}};
  PieceFixture arm{.name = "arm", .offset = {5 * 65536, 0, 0}, .children = {pad}};
  const zarn_base::Bytes model = zarn_formats::testing::write_3do({{.name = "base", .children = {arm}}});
  zarn_sim::testing::CobAssembler script;
  script.pieces({"pad", "base", "nowhere"}).function("AimWeapon1").emit(zarn_sim::testing::op::kReturn);
  const zarn_base::Bytes code = script.bytes();
  zarn_base::Bytes seed;
  for (int shift = 0; shift < 32; shift += 8) seed.push_back(static_cast<std::byte>((model.size() >> shift) & 0xFF));
  seed.insert(seed.end(), model.begin(), model.end());
  seed.insert(seed.end(), code.begin(), code.end());
  return {{"unit.bin", seed}};
}
