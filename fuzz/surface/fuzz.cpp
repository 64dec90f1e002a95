// Fuzzes the surface-file reader.
#include <cstddef>
#include <cstdint>

#include "zarn_formats/surface.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = zarn_base::ByteView(reinterpret_cast<const std::byte*>(data), size);
  (void)zarn_formats::surface::Surface::parse(bytes);
  return 0;
}
