// Mod theme fonts from outside: the metrics reader and the font check read nothing beyond the data.
#include "zarn_data/font.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zarn_base::ByteView bytes{reinterpret_cast<const std::byte*>(data), size};
  for (std::uint32_t index = 0; index < 3; ++index) {
    (void)zarn_data::font::vmetrics(bytes, index);
  }
  (void)zarn_data::font::reads(bytes);
  return 0;
}
