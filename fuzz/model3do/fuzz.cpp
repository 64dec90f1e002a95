// Fuzzes the 3DO model reader.
#include <cstddef>
#include <cstdint>

#include "zarn_formats/model3do.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = zarn_base::ByteView(reinterpret_cast<const std::byte*>(data), size);
  (void)zarn_formats::model3do::Model3do::parse(bytes);
  return 0;
}
