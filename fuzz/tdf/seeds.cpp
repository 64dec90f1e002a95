#include "seeds.hpp"
#include "zarn_base/bytes.hpp"
#include "zarn_formats/testing/map_font_writers.hpp"

ZARN_FUZZ_SEEDS(tdf) {
  using namespace zarn_formats::testing;
  return {
      {"unit", zarn_base::to_bytes(sample_fbi(1))},
      {"map", zarn_base::to_bytes("[GlobalHeader]\r\n{\r\nmissionname=Test;\r\n[Schema 0]\r\n{\r\nType=Network 1;\r\n"
                                  "url=http://x.invalid/a; // note\r\n/* block */}\r\n}\r\n")},
      {"marked", zarn_base::to_bytes("\xEF\xBB\xBF[\xE2\x82\xAC]{k=\xC3\xA9;{[n]{x=1}}}")},
  };
}
