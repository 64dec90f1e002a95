// Palette files from outside data: any input gives a palette or an error, never a crash.
#include "zarn_formats/image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto palette = zarn_formats::image::Palette::parse({reinterpret_cast<const std::byte*>(data), size});
  if (palette) {
    (void)zarn_formats::image::IndexedImage(16, 16, 3).to_rgba(*palette);
  } else {
    (void)palette.error().message();
  }
  return 0;
}
