#include "zarn_ui/icon.hpp"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "zarn_base/log.hpp"
#include "zarn_image/lanczos.hpp"
#include "zarn_image/png.hpp"
#include "embed.hpp"

// The built-in placeholder pictures, written at build time (the folder is given by CMake).
ZARN_UI_EMBED(zarn_ui_emblem_16, ZARN_UI_EMBLEM_DIR "/emblem-16.png");
ZARN_UI_EMBED(zarn_ui_emblem_20, ZARN_UI_EMBLEM_DIR "/emblem-20.png");
ZARN_UI_EMBED(zarn_ui_emblem_24, ZARN_UI_EMBLEM_DIR "/emblem-24.png");
ZARN_UI_EMBED(zarn_ui_emblem_32, ZARN_UI_EMBLEM_DIR "/emblem-32.png");
ZARN_UI_EMBED(zarn_ui_emblem_40, ZARN_UI_EMBLEM_DIR "/emblem-40.png");
ZARN_UI_EMBED(zarn_ui_emblem_48, ZARN_UI_EMBLEM_DIR "/emblem-48.png");
ZARN_UI_EMBED(zarn_ui_emblem_64, ZARN_UI_EMBLEM_DIR "/emblem-64.png");
ZARN_UI_EMBED(zarn_ui_emblem_96, ZARN_UI_EMBLEM_DIR "/emblem-96.png");
ZARN_UI_EMBED(zarn_ui_emblem_128, ZARN_UI_EMBLEM_DIR "/emblem-128.png");
ZARN_UI_EMBED(zarn_ui_emblem_256, ZARN_UI_EMBLEM_DIR "/emblem-256.png");
ZARN_UI_EMBED(zarn_ui_emblem_512, ZARN_UI_EMBLEM_DIR "/emblem-512.png");

namespace zarn_ui::icon {
namespace {

#define ZARN_UI_PICTURE(side) zarn_ui::detail::embedded(zarn_ui_emblem_##side, zarn_ui_emblem_##side##_end)
zarn_base::ByteView picture(size_t index) {
  static const std::array<zarn_base::ByteView, kEmblemSides.size()> pictures{
      ZARN_UI_PICTURE(16), ZARN_UI_PICTURE(20), ZARN_UI_PICTURE(24),  ZARN_UI_PICTURE(32),
      ZARN_UI_PICTURE(40), ZARN_UI_PICTURE(48), ZARN_UI_PICTURE(64),  ZARN_UI_PICTURE(96),
      ZARN_UI_PICTURE(128), ZARN_UI_PICTURE(256), ZARN_UI_PICTURE(512)};
  return pictures[index];
}
#undef ZARN_UI_PICTURE

[[noreturn]] void broken_build() {
  zarn_base::log::logger("zarn_ui")->critical("the emblem's pictures are PNGs");
  std::abort();
}

}  // namespace

std::vector<uint8_t> emblem_rgba(uint32_t size) {
  const uint32_t wanted = std::max(size, 1U);
  const auto* it = std::lower_bound(kEmblemSides.begin(), kEmblemSides.end(), wanted);
  const size_t index = it == kEmblemSides.end() ? kEmblemSides.size() - 1 : static_cast<size_t>(it - kEmblemSides.begin());
  const uint32_t side = kEmblemSides[index];
  // Only the built-in pictures are ever decoded here.
  const zarn_image::PngLimits limits{.max_width = side, .max_height = side, .max_memory_bytes = 16U << 20U};
  auto pixels = zarn_image::png_rgba(picture(index), limits);
  if (!pixels || pixels->size() != static_cast<size_t>(side) * side * 4) broken_build();
  if (wanted == side) return std::move(*pixels);
  auto resized = zarn_image::resize_rgba(*pixels, side, side, wanted, wanted);
  if (!resized) broken_build();
  return std::move(*resized);
}

}  // namespace zarn_ui::icon
