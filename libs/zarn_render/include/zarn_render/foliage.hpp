// The foliage library: the engine's own 3D map features (trees, bushes, rocks, crystals and a few
// man-made things) read from the built-in "features.glb", with its 19 layer pictures. The foliage
// renderer turns it into GPU buffers; the map-feature view lists variants and reads their sizes;
// the space scene welds models into plain meshes and reads the rock picture.
//
// Headless: needs no GPU. Pure functions over their arguments and the built-in data; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_render::foliage {

// The layers, in texture-array order: 0 to 6 are leaves (drawn cut out by their picture's alpha),
// 7 to 18 solid surfaces drawn opaque.
inline constexpr std::size_t kLayers = 19;
inline constexpr std::array<std::string_view, kLayers> LAYER_NAMES = {
    "broadleaf", "needles", "jungle", "tropical", "smallleaf", "twigs",  "clump",
    "bark",      "bark_smooth", "rock", "gasbag", "crystal",   "tendril", "hull",
    "metal",     "barrier", "trim",  "snow",   "festive"};
inline constexpr uint32_t kFirstOpaqueLayer = 7;
// The layer pictures' side in texels.
inline constexpr uint32_t kPictureSide = 512;
inline constexpr uint32_t kLevels = 3;

// One vertex of the shared vertex buffer (32 bytes, the renderer's vertex buffer 0).
struct FoliageVertex {
  std::array<float, 3> position{};
  std::array<int8_t, 4> normal{};  // unit normal x 127, w 0
  std::array<float, 2> uv{};
  std::array<uint8_t, 4> colour{};  // COLOR_0 x 255
  uint32_t layer = 0;
  friend bool operator==(const FoliageVertex&, const FoliageVertex&) = default;
};
static_assert(sizeof(FoliageVertex) == 32);
static_assert(offsetof(FoliageVertex, normal) == 12);
static_assert(offsetof(FoliageVertex, uv) == 16);
static_assert(offsetof(FoliageVertex, colour) == 24);
static_assert(offsetof(FoliageVertex, layer) == 28);

// One level of detail: index ranges [start, end) into the shared index list and the base vertex its
// indices are relative to. A range is empty when start equals end.
struct FoliageLevel {
  uint32_t opaque_start = 0;
  uint32_t opaque_end = 0;
  uint32_t cutout_start = 0;
  uint32_t cutout_end = 0;
  uint32_t base_vertex = 0;
  bool empty() const { return opaque_start == opaque_end && cutout_start == cutout_end; }
  friend bool operator==(const FoliageLevel&, const FoliageLevel&) = default;
};

using Rgb = std::array<float, 3>;

// A look the model keeps whatever painting it stands in for.
struct OwnLook {
  std::optional<uint32_t> bark;  // layer index
  std::optional<Rgb> leaf;
  Rgb light{};
  float snow = 0.0F;
  friend bool operator==(const OwnLook&, const OwnLook&) = default;
};

struct FoliageModel {
  std::optional<OwnLook> own;
  std::string name;
  // Every third vertex of each primitive of level 1, in the model's space.
  std::vector<std::array<float, 3>> outline;
  std::array<float, 4> crown{0.0F, 0.5F, 0.0F, 0.5F};
  float height = 1.0F;
  float width = 1.0F;
  float contact = 0.0F;
  float length = 0.0F;
  float breadth = 0.0F;
  std::array<FoliageLevel, kLevels> levels{};
};

struct FoliageLibrary {
  std::vector<FoliageModel> models;
  std::vector<FoliageVertex> vertices;
  std::vector<uint32_t> indices;

  // The models whose names begin with `prefix` (byte-wise), sorted by name.
  std::vector<uint16_t> variants(std::string_view prefix) const;
};

// The most models a library holds: instances name a model with 16 bits.
inline constexpr std::size_t kMaxModels = 65536;

// Reads a library from the bytes of a GLB file. Errors are texts, the failing model's name first
// ("oak: no height"); the GLB reader's errors as it words them.
std::expected<FoliageLibrary, std::string> parse_file(zarn_base::ByteView file);
// Reads the built-in "features.glb" afresh.
std::expected<FoliageLibrary, std::string> parse();

// A model's positions welded within 1/1000 unit, and its triangles over them.
struct WeldedMesh {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<uint32_t, 3>> triangles;
};
// Level 0 of a model of a library, welded; none when the library has no model of that name.
std::optional<WeldedMesh> weld_model(const FoliageLibrary& library, std::string_view name);
// Level 0 of a built-in model, welded: "features.glb: ..." when the file cannot be read,
// "features.glb has no {name}" when it has no such model.
std::expected<WeldedMesh, std::string> model_mesh(std::string_view name);

// A layer picture (PNG, JPEG or GIF, told by its bytes) as 512 x 512 RGBA8 texels, row by row:
// "{w}x{h}, not 512x512" for another size, else the decoder's message.
std::expected<std::vector<uint8_t>, std::string> texels(zarn_base::ByteView picture);
// The alpha-weighted mean linear colour of RGBA8 sRGB texels (0 when all are transparent).
Rgb mean_colour(std::span<const uint8_t> rgba);

// The built-in files: "features.glb" and the layer pictures in `LAYER_NAMES` order (placeholder art
// made at build time by zarn-foliage-art).
zarn_base::ByteView builtin_features();
std::span<const zarn_base::ByteView> builtin_layer_pictures();

}  // namespace zarn_render::foliage
