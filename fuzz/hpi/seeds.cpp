#include <string>

#include "seeds.hpp"
#include "zarn_formats/testing/hpi_writer.hpp"

ZARN_FUZZ_SEEDS(hpi) {
  using zarn_formats::testing::HpiWriter;
  std::vector<zarn_fuzz::Seed> seeds;
  const std::string text = "[UNITINFO]\r\n{\r\n\tName=Commander;\r\n\tSide=ARM;\r\n}\r\naaaaaaaaaaaaaaaaaaaa\r\n";
  for (const std::uint32_t key : {0u, 0x7A3F1C2Bu}) {
    HpiWriter writer;
    writer.header_key = key;
    writer.add("units/armcom.fbi", text, 0);
    writer.add("units/lz.fbi", text, 1);
    writer.add("gamedata/zlib.tdf", text, 2);
    writer.add("empty.bin", "", 2);
    HpiWriter::File scrambled{.content = zarn_base::to_bytes(text), .compression = 1};
    scrambled.chunks = {HpiWriter::Chunk{.method = 1, .scramble = true}};
    writer.add_file_entry(0, "scrambled.bin", scrambled);
    seeds.emplace_back("archive-key-" + std::to_string(key), writer.build());
  }
  HpiWriter nested;
  nested.add("a/b/c/d/e.txt", "deep", 1);
  seeds.emplace_back("nested", nested.build());
  return seeds;
}
