// Scenes of the model texture library: its layer arrays as the card holds them.
#include <algorithm>
#include <cmath>

#include "scene.hpp"
#include "zarn_render/model_textures.hpp"
#include "zarn_render/testing/scene.hpp"
#include "zarn_render/testing/texture_layers.hpp"

namespace {

namespace model = zarn_render::model;
namespace gaf = zarn_formats::gaf;

constexpr std::uint32_t kCell = 128;

// A palette of ramps: greys, reds, greens, blues, browns and yellows, with index 0 black.
model::remaster::Palette ramp_palette() {
  model::remaster::Palette palette;
  for (std::size_t i = 0; i < 256; ++i) {
    const auto t = static_cast<float>(i % 42) / 41.0f;
    const auto v = static_cast<std::uint8_t>(40 + 215 * t);
    const auto h = static_cast<std::uint8_t>(20 + 100 * t);
    switch (i / 42) {
      case 0: palette.colours[i] = {v, v, v}; break;
      case 1: palette.colours[i] = {v, h, h}; break;
      case 2: palette.colours[i] = {h, v, h}; break;
      case 3: palette.colours[i] = {h, h, v}; break;
      case 4: palette.colours[i] = {v, static_cast<std::uint8_t>(v * 3 / 4), h}; break;
      default: palette.colours[i] = {v, v, h}; break;
    }
  }
  return palette;
}

gaf::GafEntry entry_of(std::string name, std::uint32_t side, std::uint8_t (*pixel)(std::uint32_t, std::uint32_t)) {
  gaf::GafFrame frame;
  frame.image = zarn_formats::image::IndexedImage(side, side, 0);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      frame.image.pixels[std::size_t{y} * side + x] = pixel(x, y);
    }
  }
  return {std::move(name), {std::move(frame)}};
}

// Generated classic textures: plating, stripes, a grille, a gradient and rivets.
gaf::Gaf generated_set() {
  gaf::Gaf set;
  set.entries.push_back(entry_of("plate", 32, [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    return static_cast<std::uint8_t>(x % 16 == 0 || y % 16 == 0 ? 8 : 20 + (x * 7 + y * 3) % 12);
  }));
  set.entries.push_back(entry_of("hazard", 32, [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    return static_cast<std::uint8_t>((x + y) / 6 % 2 == 0 ? 5 * 42 + 38 : 10);
  }));
  set.entries.push_back(entry_of("grille", 16, [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    return static_cast<std::uint8_t>(x % 4 < 2 ? 84 + 30 : 84 + 5 + y % 4);
  }));
  set.entries.push_back(entry_of("glow", 32, [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    const float d = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f);
    return static_cast<std::uint8_t>(126 + std::clamp(41 - static_cast<int>(d * 2.4f), 0, 41));
  }));
  set.entries.push_back(entry_of("rivets", 32, [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    const bool rivet = (x % 8 == 3 || x % 8 == 4) && (y % 8 == 3 || y % 8 == 4);
    return static_cast<std::uint8_t>(rivet ? 42 + 40 : 42 + 14 + (x / 8 + y / 8) % 3 * 4);
  }));
  return set;
}

// Rows: the classic paint (64 texels, shown twice as large), the redrawn paint and the finish;
// one column a layer, the blank layer last.
std::expected<zarn_render::Picture, std::string> render_texture_layers(zarn_shot::Size size) {
  namespace testing = zarn_render::testing;
  const zarn_render::gpu::Gpu& gpu = testing::headless_gpu();
  const gaf::Gaf set = generated_set();
  const auto library = model::TextureLibrary::build(gpu, {&set, 1}, ramp_palette(), nullptr, nullptr, false, nullptr);
  if (library.layers == 0 || !library.classic[0] || !library.solvane[0] || !library.physical[0]) {
    return std::unexpected("the texture library has no arrays");
  }
  const std::uint32_t columns = library.layers;
  const std::uint32_t canvas_w = columns * kCell;
  const std::uint32_t canvas_h = 3 * kCell;
  std::vector<std::uint8_t> canvas(std::size_t{canvas_w} * canvas_h * 4, 255);
  const zarn_render::gpu::Texture* rows[3] = {&library.classic[0], &library.solvane[0], &library.physical[0]};
  for (std::uint32_t row = 0; row < 3; ++row) {
    for (std::uint32_t layer = 0; layer < columns; ++layer) {
      const auto texels = testing::read_layer(gpu, *rows[row], layer, 0, false);
      if (!texels) {
        return std::unexpected(texels.error());
      }
      const std::uint32_t side = wgpuTextureGetWidth(rows[row]->get());
      for (std::uint32_t y = 0; y < kCell; ++y) {
        for (std::uint32_t x = 0; x < kCell; ++x) {
          const std::size_t from = (std::size_t{y * side / kCell} * side + x * side / kCell) * 4;
          const std::size_t to = (std::size_t{row * kCell + y} * canvas_w + layer * kCell + x) * 4;
          std::copy_n(texels->data() + from, 3, canvas.data() + to);
        }
      }
    }
  }
  zarn_render::Picture out{std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 4, 255), size.width,
                           size.height};
  for (std::uint32_t y = 0; y < size.height; ++y) {
    for (std::uint32_t x = 0; x < size.width; ++x) {
      const std::size_t from = (std::size_t{y * canvas_h / size.height} * canvas_w + x * canvas_w / size.width) * 4;
      std::copy_n(canvas.data() + from, 4, out.rgba.data() + (std::size_t{y} * size.width + x) * 4);
    }
  }
  return out;
}

const zarn_shot::Register kTextureLayers{
    "texture-layers", "the classic paint, redrawn paint and finish layers of a generated texture set",
    &render_texture_layers};

}  // namespace
