// Fuzzes the DDS reader: the header, decoding a level chosen by the input and the BC3 chain of a
// small side (which transcodes, decodes, resamples and encodes).
#include <cstddef>
#include <cstdint>

#include "zarn_formats/dds.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  // The first byte picks the level and the side; the rest is the file.
  const std::uint8_t choice = data[0];
  const auto bytes = zarn_base::ByteView(reinterpret_cast<const std::byte*>(data + 1), size - 1);
  if (!zarn_formats::dds::Header::parse(bytes)) {
    return 0;
  }
  (void)zarn_formats::dds::decode(bytes, choice & 0x0F);
  (void)zarn_formats::dds::to_bc3_levels(bytes, 1u << ((choice >> 4) % 6));
  return 0;
}
