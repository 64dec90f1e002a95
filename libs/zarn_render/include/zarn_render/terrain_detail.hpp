// Ground detail materials by world, the CPU side: the ten detail materials and their tables, the
// keyword tables that choose a world's ground look, material weights, colour grade, strand clean-up
// and wall values from its name, the 144-byte `DetailWorld` uniform with the grade the renderer hands
// to the frame, and the detail texture's layers built from the ten pictures. The GPU side is
// terrain_detail_gpu.hpp. Pure functions: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_render/terrain.hpp"

namespace zarn_render::terrain_detail {

inline constexpr uint32_t kMaterials = 10;
// The detail pictures' side in texels, and the levels of the texture's mip chain (512 down to 1).
inline constexpr uint32_t kPictureSide = 512;
inline constexpr uint32_t kLevels = 10;
inline constexpr std::size_t kLayerBytes = std::size_t{kPictureSide} * kPictureSide * 4;

using Rgb = std::array<float, 3>;
using Vec4 = std::array<float, 4>;

// One detail material's row. Indices are fixed: 0 sand, 1 soil, 2 grass, 3 rock, 4 gravel, 5 snow,
// 6 ice, 7 volcanic, 8 metal, 9 regolith.
struct Material {
  std::string_view name;
  float tile = 0.0F;  // world units per repetition of its picture
  float grain = 0.0F;
  float relief = 0.0F;
  float smooth = 0.0F;
  float roughness = 0.0F;
  Rgb tint{};
  Rgb check{};
};
const std::array<Material, kMaterials>& materials();

// The world's broad look: dry, dark and shore tones, their strengths, and the grade (desaturation,
// value swing, patch size, region size).
using WorldLook = std::array<Vec4, 5>;

struct WorldWeights {
  std::array<float, kMaterials> weights{};
  bool metal = false;  // metal plating walls
  friend bool operator==(const WorldWeights&, const WorldWeights&) = default;
};

struct WorldGradeParams {
  float key = 0.0F;
  float gain_power = 0.0F;
  Rgb balance_target{};
  float balance_power = 0.0F;
  float contrast = 1.0F;
  float saturation = 1.0F;
  Rgb shade_tint{};
  Rgb light_tint{};
  float tint_strength = 0.0F;
  friend bool operator==(const WorldGradeParams&, const WorldGradeParams&) = default;
};

// The grade as the frame uniform carries it: (gain, contrast, saturation, key after the gain),
// (shade tint, 1), (light tint, graded flag).
using WorldGrade = std::array<Vec4, 3>;

// The keyword tables. Each takes the world name as given and matches on an ASCII lower-cased copy.
WorldLook world_look(std::string_view world);
WorldWeights world_weights(std::string_view world);
WorldGradeParams world_grade(std::string_view world);
bool world_strands(std::string_view world);
float world_wall_lift(std::string_view world);
float world_wall_colour(std::string_view world);
// Whether a name already lower-cased names a world in space.
bool space_world(std::string_view lower_world);

// The "terrain detail world" uniform, 144 bytes, laid out as the terrain shader declares it.
struct DetailWorld {
  std::array<Vec4, 3> weights{};  // material i at weights[i / 4][i % 4]
  Vec4 flags{};                   // metal walls, check view, wall colour kept, wall lift
  WorldLook look{};
};
inline constexpr std::size_t kDetailWorldBytes = 144;
static_assert(sizeof(DetailWorld) == kDetailWorldBytes);
static_assert(offsetof(DetailWorld, flags) == 48);
static_assert(offsetof(DetailWorld, look) == 64);
std::array<std::byte, kDetailWorldBytes> detail_world_bytes(const DetailWorld& world);

// The material tables as WGSL constants for the terrain shader, one array per column in material
// order: MATERIAL_TILE, MATERIAL_GRAIN, MATERIAL_RELIEF, MATERIAL_SMOOTH, MATERIAL_ROUGHNESS (f32) and
// MATERIAL_TINT, MATERIAL_CHECK (vec3).
std::string material_tables_wgsl();

// The four environment switches, read on every world change.
struct DetailSwitches {
  bool detail = true;  // ZARN_GROUND_DETAIL: off only for exactly "0"
  bool debug = false;  // ZARN_GROUND_DEBUG: on only for exactly "1"
  bool macro = true;   // ZARN_GROUND_MACRO: off only for exactly "0"
  bool grade = true;   // ZARN_WORLD_GRADE: off only for exactly "0"
  static DetailSwitches read();
};

// What a world change gives the renderer: the uniform to write, and the fifteen values handed back
// (the three balance gains, then the `WorldGrade`).
struct GroundWorld {
  DetailWorld uniform{};
  Rgb balance_gains{1.0F, 1.0F, 1.0F};
  WorldGrade grade{};
};

// The world's uniform and grade from its name and the loaded map's land measures. Logs the world's
// ground look at info level. Non-finite or non-positive measures give the neutral gains.
GroundWorld ground_world(std::string_view world, Rgb balance, float land_key, const DetailSwitches& switches);

// ---- The detail texture ----

// The ten built-in pictures (PNG files made at build time by our own generator), in material order.
std::span<const std::span<const uint8_t>> builtin_pictures();

// A picture as 8-bit grey and alpha, two bytes per texel.
struct GreyAlpha {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> texels;
};
// Decodes a PNG of any colour type into grey and alpha, refusing pictures over 4096 texels a side;
// else the decoder's message.
std::expected<GreyAlpha, std::string> decode_picture(std::span<const uint8_t> png);

// The material's layer at full size, 512 x 512 texels of (grain, x slope, y slope, height), slopes
// wrapping round the picture's edges. A picture that cannot be decoded or has another size gives a
// flat layer (every byte 128) and the warning "terrain detail {name}: {why}".
std::vector<uint8_t> detail_layer(uint32_t material, std::span<const uint8_t> png);

// The layer's ten levels: its byte mips with the coarse levels faded to neutral (levels 0-3 as they
// are, level 9 all 128). A layer of another size than 512 x 512 x 4 bytes gives flat levels.
std::vector<terrain::ByteLevel> layer_levels(std::span<const uint8_t> layer);

}  // namespace zarn_render::terrain_detail
