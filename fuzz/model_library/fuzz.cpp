// Fuzzes the whole model build on any 3DO model that reads, with every mending stage, the kit
// parts and rounding on: a mod's model reaches it unchecked beyond the reader's own limits.
#include <cstddef>
#include <cstdint>

#include "zarn_formats/model3do.hpp"
#include "zarn_render/model/face_assembly.hpp"
#include "zarn_render/model/library.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = zarn_base::ByteView(reinterpret_cast<const std::byte*>(data), size);
  const auto model = zarn_formats::model3do::Model3do::parse(bytes);
  if (!model) {
    return 0;
  }
  static const zarn_render::model::TextureNames names = [] {
    zarn_render::model::TextureNames table;
    table.add("arm1", {0, 1, 0.5f, 0.2f, {120, 110, 100}, false});
    table.add("armteam", {1, 10, 0.5f, 0.2f, {48, 92, 220}, false});
    return table;
  }();
  zarn_formats::image::Palette palette;
  for (std::size_t i = 0; i < palette.colours.size(); ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    palette.colours[i] = {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)};
  }
  zarn_render::model::ModelLibrary library;
  const zarn_render::model::TextureView textures{&names, {}, {}, std::nullopt, false};
  (void)zarn_render::model::add_plain(library, "fuzzed", *model, textures, palette, {true, true, true});
  return 0;
}
