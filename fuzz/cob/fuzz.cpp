// Fuzzes the COB unit-script reader.
#include <cstddef>
#include <cstdint>

#include "zarn_formats/cob.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = zarn_base::ByteView(reinterpret_cast<const std::byte*>(data), size);
  (void)zarn_formats::cob::CobScript::parse(bytes);
  return 0;
}
