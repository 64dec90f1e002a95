// Fonts from outside (a mod's battle font) as the interface layer takes them: opened with variation
// settings, first in a family, text laid out and wrapped through it and its glyphs rasterised.
#include <cstdint>
#include <memory>
#include <vector>

#include "zarn_gui/fonts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarn_gui;
  FontDefinitions definitions = FontDefinitions::defaults();
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  definitions.font_data["outside"] = FontData{bytes, 0, {{"wght", 700.0F}, {"wdth", 75.0F}}, {1.2F, 0.1F}};
  definitions.families["battle"] = {"outside", "DejaVuSans"};
  auto fonts = Fonts::create(std::move(definitions), 1.5F);
  if (!fonts) return 0;
  TextFormat format;
  format.family = "battle";
  format.size = 13.0F;
  format.letter_spacing = 0.5F;
  LayoutJob job = LayoutJob::simple("Zarn 0123 ÄÖß αβγ жук\u00A0…\nwrapped row of text", format, 60.0F);
  job.wrap.max_rows = 3;
  (void)(*fonts)->layout(std::move(job));
  return 0;
}
