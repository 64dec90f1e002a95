// The sea as the map paints it: the kind of liquid below the sea level (`Fluid`), the painted sea
// and beach colours measured from the map's art (`PaintedSea::measure`), and every vertex's signed
// distance to the sea-level contour as one byte (`shore_distances`), which the water and terrain
// shaders read for surf, foam and fades. Pure CPU functions: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_formats/image.hpp"
#include "zarn_formats/tnt.hpp"
#include "zarn_render/colour.hpp"
#include "zarn_render/terrain.hpp"

namespace zarn_render::water {

// The liquid below the sea level; one byte in GPU records.
enum class Fluid : uint8_t { Water = 0, Acid = 1, Lava = 2, Void = 3 };

// "Water", "Acid", "Lava" or "Void".
std::string_view name(Fluid fluid);

using colour::Linear;

struct PaintedSea {
  Linear sea{};                 // the mean colour of the painted sea
  std::optional<Linear> shore;  // the painted beach beside it, when clearly distinct
  Fluid fluid = Fluid::Water;   // never Acid: only the water settings choose acid

  // The painted sea of the map's art round the waterline of `terrain`'s raw heights; none when
  // the grid is empty or fewer than 8 samples of painted sea could be taken.
  static std::optional<PaintedSea> measure(const zarn_formats::tnt::TntMap& map,
                                           const zarn_formats::image::Palette& palette,
                                           const terrain::HeightField& terrain);

  friend bool operator==(const PaintedSea&, const PaintedSea&) = default;
};

// The debug form of a measured painted sea, as the water's load line prints it:
// `Some(PaintedSea { sea: [0.1, 0.2, 0.3], shore: None, fluid: Water })`, or `None`.
std::string debug_form(const std::optional<PaintedSea>& painted);

// A vertex's shore distance byte from its signed distance in world units (positive under water):
// round(distance x 4 + 128) clamped to 0..255. The shaders read (byte - 128) / 4.
uint8_t shore_byte(float distance);

// The shore distance bytes of the vertices in `rect` (row-major over it) of a `width` x `height`
// grid of drawn `heights`. Empty when the rectangle is empty or not inside the grid, or when fewer
// than width x height heights are given. A vertex exactly at the sea level is dry.
std::vector<uint8_t> shore_distances(std::span<const float> heights, uint32_t width, uint32_t height,
                                     terrain::CellRect rect, float sea_level);

}  // namespace zarn_render::water
