// Mod theme pictures from outside: any input decodes within the limits or gives an error text,
// never a crash or an allocation beyond the decoder's limit.
#include "zarn_data/presentation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small limits keep each run fast while exercising the same checks as the real ones.
  constexpr std::uint32_t kFuzzMaxSide = 512;
  constexpr std::uint64_t kFuzzMaxAllocBytes = 4 * 1024 * 1024;
  const auto picture =
      zarn_data::presentation::decode({reinterpret_cast<const std::byte*>(data), size}, kFuzzMaxSide, kFuzzMaxAllocBytes);
  if (picture) {
    (void)picture->to_rgba();
  }
  return 0;
}
