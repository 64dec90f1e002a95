// GAF files from outside data: any input gives sprites or an error, never a crash, and every
// frame's buffers match its size.
#include <cstdlib>

#include "zarn_formats/gaf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_formats;
  const auto gaf = gaf::Gaf::parse({reinterpret_cast<const std::byte*>(data), size});
  if (!gaf) {
    (void)gaf.error().message();
    return 0;
  }
  for (const auto& entry : gaf->entries) {
    for (const auto& frame : entry.frames) {
      const std::size_t pixels = std::size_t{frame.image.width} * frame.image.height;
      if (frame.image.pixels.size() != pixels || frame.image.opaque.size() != pixels) std::abort();
    }
  }
  return 0;
}
