// PCX pictures from outside data: any input gives a picture or an error, never a crash, and a
// picture's buffers match its size.
#include <cstdlib>

#include "zarn_formats/pcx.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_formats;
  const auto picture = pcx::PcxImage::parse({reinterpret_cast<const std::byte*>(data), size});
  if (!picture) {
    (void)picture.error().message();
    return 0;
  }
  const std::size_t pixels = std::size_t{picture->width} * picture->height;
  if (picture->to_rgba().size() != pixels * 4) {
    std::abort();
  }
  return 0;
}
