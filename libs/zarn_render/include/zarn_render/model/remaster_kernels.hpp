// The per-pixel kernels of the texture remaster, in the order the remaster reaches them: the palette
// lookup and the Oklab transform, the cleanup filters and the debanding at the source's size, the
// structure tensor and the edge-following resampling to the paint's side, the Gaussian blur, the
// grading of bluish-grey and mottled paint, the finish (normal, roughness, metallic) and the packing
// into texels. Each kernel is a pure function of its input grids (every pixel reads only those), so
// any thread may run any of them; results never depend on the order pixels are computed in.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "zarn_formats/image.hpp"

namespace zarn_render::model::remaster {

// A width x height array of cells in rows (index x + width * y). Reads through `at` clamp both
// coordinates to the grid, so every neighbourhood repeats the border cells. An empty grid is never
// read.
template <typename T>
struct Grid {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<T> cells;

  Grid() = default;
  Grid(std::size_t grid_width, std::size_t grid_height, T fill = T{})
      : width(grid_width), height(grid_height), cells(grid_width * grid_height, fill) {}

  const T& at(std::int64_t x, std::int64_t y) const {
    const auto cx = static_cast<std::size_t>(std::clamp<std::int64_t>(x, 0, static_cast<std::int64_t>(width) - 1));
    const auto cy = static_cast<std::size_t>(std::clamp<std::int64_t>(y, 0, static_cast<std::int64_t>(height) - 1));
    return cells[cx + width * cy];
  }
  T& operator()(std::size_t x, std::size_t y) { return cells[x + width * y]; }
  const T& operator()(std::size_t x, std::size_t y) const { return cells[x + width * y]; }
  friend bool operator==(const Grid&, const Grid&) = default;
};

// The eight neighbours of (x, y), clamped, in the order (x-1, y-1), (x, y-1), (x+1, y-1), (x-1, y),
// (x+1, y), (x-1, y+1), (x, y+1), (x+1, y+1).
template <typename T>
std::array<T, 8> around(const Grid<T>& grid, std::int64_t x, std::int64_t y) {
  return {grid.at(x - 1, y - 1), grid.at(x, y - 1), grid.at(x + 1, y - 1), grid.at(x - 1, y),
          grid.at(x + 1, y),     grid.at(x - 1, y + 1), grid.at(x, y + 1), grid.at(x + 1, y + 1)};
}

// Linear RGB (r, g, b) or Oklab (L, a, b) per cell.
using ColourGrid = Grid<glm::vec3>;
using Palette = zarn_formats::image::Palette;
// Byte value to linear light.
using LinearTable = std::array<float, 256>;

// The sRGB decoding of every byte value v: x = v / 255; x / 12.92 up to 0.04045, else
// ((x + 0.055) / 1.055)^2.4.
LinearTable linear_table();

// Oklab of a linear sRGB colour (cone responses clamped at zero before the cube root), and back
// (unclamped).
glm::vec3 to_oklab(glm::vec3 linear);
glm::vec3 from_oklab(glm::vec3 lab);
ColourGrid to_oklab(const ColourGrid& linear);
// The linear colour of an Oklab colour with each channel clamped to 0..1.
glm::vec3 oklab_to_clamped_linear(glm::vec3 lab);

// The sRGB encoding of a linear value (12.92 v up to 0.0031308, else 1.055 max(v, 0)^(1/2.4) - 0.055).
float srgb_encode(float linear);
// smoothstep of t clamped to 0..1.
float smoothstep(float t);
// exp(exponent) for the weights of the smoothing filters; exponents below -104, whose exp is 0 in
// floats, skip the call.
float weight_of(float exponent);
// The chroma of an Oklab colour (the length of (a, b)), and the distance of two colours over a and b.
float chroma(glm::vec3 lab);
float chroma_distance(glm::vec3 p, glm::vec3 q);

// ---- Colour and cleanup ----

// Each palette index's colour in linear light through `table`, times `gain`, each channel capped at
// 1; with `compress`, luminance above 0.5 rises at 0.42 of its rate.
ColourGrid palette_colour(const Grid<std::uint8_t>& indices, const Palette& palette, const LinearTable& table,
                          float gain, bool compress);

// The mean of each block of a grid onto 128 x 128: output column x covers source columns
// [x W / 128, max(that + 1, ceil((x + 1) W / 128))) limited to W; rows likewise.
ColourGrid box_down(const ColourGrid& source);

// Grey specks in coloured areas take the colour (a, b) around them.
ColourGrid chroma_fill(const ColourGrid& lab);
// Single odd pixels become the median of their plus and cross neighbourhoods when that is near.
ColourGrid lone_pixels(const ColourGrid& lab);
// A pixel standing out between two neighbours that agree is pulled towards them (dither lines).
ColourGrid soften_spikes(const ColourGrid& lab);
// Per pixel the lightness tolerance of the bilateral filter: 0.06 in grey areas, 0.032 in
// strongly coloured ones.
Grid<float> tone_tolerance(const ColourGrid& lab);
// One pass of the 3 x 3 bilateral filter with the given tolerances.
ColourGrid bilateral(const ColourGrid& lab, const Grid<float>& tolerance);

struct DebandTest {
  bool smooth = false;
  bool ramp = false;
  friend bool operator==(const DebandTest&, const DebandTest&) = default;
};
// Whether the lightness along the nine cells through (x, y) in direction (dx, dy) is a smooth run,
// and a ramp.
DebandTest deband(const ColourGrid& lab, std::int64_t x, std::int64_t y, int dx, int dy);

struct DebandMasks {
  Grid<std::uint8_t> flat;  // 1: smooth both ways and nearly grey
  Grid<std::uint8_t> ramp;  // 1: flat and a ramp one way or the other
};
DebandMasks deband_masks(const ColourGrid& lab);
// 1 for a flat pixel with a ramp pixel in its 5 x 5 window, else 0.
Grid<float> deband_weight(const DebandMasks& masks);
// Pixels of weight above 0 become the mean of their 5 x 5 window.
ColourGrid deband_smooth(const ColourGrid& lab, const Grid<float>& weight);

// ---- Resampling ----

struct Tensor {
  float xx = 0.0f;
  float xy = 0.0f;
  float yy = 0.0f;
  friend bool operator==(const Tensor&, const Tensor&) = default;
};
using TensorGrid = Grid<Tensor>;

// The Sobel structure tensor summed over the three channels.
TensorGrid structure_tensor(const ColourGrid& lab);
// One [1 2 1] / 4 pass along the step (dx, dy).
TensorGrid tensor_blur(const TensorGrid& tensor, int dx, int dy);

// The Catmull-Rom spline over the 4 x 4 cells around (x, y), cell centres at whole coordinates.
glm::vec3 bicubic(const ColourGrid& grid, float x, float y);
// The bicubic sample at (x, y), smoothed along the local edge where the tensor shows one.
glm::vec3 along_edges(const ColourGrid& lab, const TensorGrid& tensor, float x, float y);
// The source enlarged (or reduced) to side x side linear colours, each texel pulled to the source
// colours around it unless the deband weight there is above 0.
ColourGrid resample(const ColourGrid& lab, const TensorGrid& tensor, const Grid<float>& weight, std::size_t side);

// ---- Grading ----

// The Gaussian blur radius ceil(2.5 sigma).
int gaussian_radius(float sigma);
// A side x side grid of values blurred with a separable Gaussian of `sigma`, rows first, clamped
// at the borders. Values that are not side x side (or a side of 0) come back unchanged.
std::vector<float> gaussian(std::span<const float> values, std::size_t side, float sigma);

// How strongly a picture has a cool, nearly neutral cast: clamp(mean b / -0.012, 0, 1) x
// (1 - clamp((mean chroma - 0.04) / 0.03, 0, 1)); 0 for none.
float cool_strength(const ColourGrid& lab);
// Dims the lighter-than-average patches and takes out the blue of a cool picture of strength
// `strength`, given its lightness blurred and its mean lightness: linear colours, clamped.
ColourGrid calm_blue(const ColourGrid& lab, std::span<const float> blurred_lightness, float mean_lightness,
                     float strength);

// Per channel (L, a, b) the plane blurred with sigma side / 48 (fine) and side / 10 (coarse).
struct Bands {
  std::array<std::vector<float>, 3> fine;
  std::array<std::vector<float>, 3> coarse;
};
Bands band_split(const ColourGrid& lab);
// Cuts the blotches between the fine and the coarse blur to 35 % in lightness and 15 % in colour:
// linear colours, clamped. A channel without planes counts as 0.
ColourGrid flatten_mottle(const ColourGrid& lab, const Bands& bands);

// ---- Surface maps and packing ----

// The Oklab L of each linear colour (alpha ignored).
Grid<float> lightness(const Grid<glm::vec4>& linear);
// The 3 x 3 binomial blur, clamped reads.
Grid<float> binomial3(const Grid<float>& values);
// The finish texels (normal x, normal y, roughness, metallic) of a height grid with relief strength
// `strength`, base roughness and metallic.
Grid<glm::vec4> surface_texels(const Grid<float>& height, float strength, float roughness, float metallic);

// Linear RGBA to sRGB bytes with alpha.
std::vector<std::uint8_t> to_srgb8(std::span<const glm::vec4> linear);
// Finish texels to bytes (x 0.5 + 0.5, y 0.5 + 0.5, roughness, metallic).
std::vector<std::uint8_t> pack_surface(std::span<const glm::vec4> finish);

// The Oklab colour of each RGBA byte pixel (alpha ignored) through `table`.
std::vector<glm::vec3> sprite_to_oklab(std::span<const std::uint8_t> rgba, const LinearTable& table);

}  // namespace zarn_render::model::remaster
