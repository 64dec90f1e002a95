// The texture remaster: redraws one classic palette-indexed texture frame as a 128 x 128 paint in
// true colour and its finish (normal, roughness, metallic), each with eight mip levels, keeping the
// pixel-art character while calming specks, dither lines and banding. Also the brightness evening of
// texture families, the mottle test of camouflage names and the colour calming of GAF sprites for
// the sprite atlas. Pure functions: `build` runs for many layers at once on the data-parallel pool.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_render/model/remaster_kernels.hpp"

namespace zarn_render::model::remaster {

// The side of the remastered paint and finish, and their mip levels (128 down to 1).
inline constexpr std::size_t kSide = 128;
inline constexpr std::size_t kLevels = 8;

// One layer's palette-indexed picture (width x height indices in rows), viewed where it is kept.
struct Source {
  std::span<const std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct RemasterInput {
  std::optional<Source> source;  // none: a white picture
  float gain = 1.0f;
  float roughness = 0.0f;
  float metallic = 0.0f;
  bool plain = false;  // team-coloured, a light or animated: not cleaned, no relief
  bool team = false;
  bool tread = false;
  bool mottled = false;
};

// Level k of each is max(128 >> k, 1) texels a side, rows first, four bytes a texel: the paint as
// sRGB colour with alpha; the finish as normal x, normal y, roughness, metallic.
struct SurfaceMaps {
  std::array<std::vector<std::uint8_t>, kLevels> paint;
  std::array<std::vector<std::uint8_t>, kLevels> finish;
  friend bool operator==(const SurfaceMaps&, const SurfaceMaps&) = default;
};

// The family of a texture name: the name lower-cased (ASCII letters only), less a last a, b, c or d
// that follows a digit (ARM12A and arm12b are arm12).
std::string family(std::string_view texture_name);

// One gain per luminance that brings each towards the group's 75th percentile, clamped to 0.8..2.5;
// all 1 with fewer than two entries.
std::vector<float> family_gains(std::span<const float> luminances);

// Camouflage-like paint whose blotches are damped: the lower-cased name holds "cam" or "noise".
bool mottled(std::string_view texture_name);

// The remastered paint and finish of one layer.
SurfaceMaps build(const RemasterInput& input, const Palette& palette, const LinearTable& table);

// Calms the colours of an RGBA sprite in place (specks take the colour around them, three edge-aware
// smoothing passes); only pixels of alpha 128 or more change and their alpha stays. Does nothing
// when a side is 0 or `rgba` is shorter than width x height x 4 bytes.
void calm_sprite(std::uint32_t width, std::uint32_t height, std::span<std::uint8_t> rgba);

}  // namespace zarn_render::model::remaster
