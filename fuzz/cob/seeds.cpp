#include "seeds.hpp"
#include "zarn_formats/testing/cob_writer.hpp"

ZARN_FUZZ_SEEDS(cob) {
  zarn_formats::testing::CobSpec spec;
  spec.functions = {{"Create", 0}, {"Killed", 3}};
  spec.pieces = {"base", "turret"};
  spec.code = {0x10021001, 1, 0x10006000, 0x10064000};
  spec.static_count = 2;
  spec.sounds = {"cannon"};
  auto v4 = spec;
  v4.version = 4;
  return {{"v6.cob", zarn_formats::testing::write_cob(spec)}, {"v4.cob", zarn_formats::testing::write_cob(v4)}};
}
