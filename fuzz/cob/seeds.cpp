#include "seeds.hpp"
#include "zarn_formats/testing/cob_writer.hpp"

ZARN_FUZZ_SEEDS(cob) {
  zarn_formats::testing::CobFixture fixture;
  fixture.functions = {{"Create", 0}, {"Killed", 3}};
  fixture.pieces = {"base", "turret"};
  fixture.code = {0x10021001, 1, 0x10006000, 0x10064000};
  fixture.static_count = 2;
  fixture.sounds = {"cannon"};
  auto v4 = fixture;
  v4.version = 4;
  return {{"v6.cob", zarn_formats::testing::write_cob(fixture)}, {"v4.cob", zarn_formats::testing::write_cob(v4)}};
}
