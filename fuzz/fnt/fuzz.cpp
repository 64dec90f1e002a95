// FNT fonts from outside data: any input gives a font or an error, never a crash, and every glyph
// holds height x width pixels.
#include <cstdlib>

#include "zarn_formats/fnt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_formats;
  const auto font = fnt::Font::parse({reinterpret_cast<const std::byte*>(data), size});
  if (!font) {
    (void)font.error().message();
    return 0;
  }
  for (const auto& glyph : font->glyphs) {
    if (glyph && glyph->pixels.size() != std::size_t{font->height} * glyph->width) {
      std::abort();
    }
  }
  (void)font->width("Zarn \xC3\xA9\xE2\x82\xAC");
  return 0;
}
