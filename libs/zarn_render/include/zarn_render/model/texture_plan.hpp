// The CPU half of the model texture library: every frame of the classic texture sprite sets made
// into an array layer (its pink border bleed mended, small frames enlarged by Scale2x, a 64 x 64
// grid of linear colours), the name table with each texture's material, the bank split, the family
// gains, the paint maps and the remastered paint and finish of every layer. The GPU half uploads
// what this makes; it needs no device. Runs on the thread that prepares the renderer (the remaster
// step on the data-parallel pool).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_formats/gaf.hpp"
#include "zarn_render/model/kit/paint_map.hpp"
#include "zarn_render/model/remaster.hpp"
#include "zarn_render/model/texture_steps.hpp"

namespace zarn_render::model {

inline constexpr std::uint32_t kGridSide = 64;
inline constexpr std::uint32_t kClassicLevels = 7;
// Frames of more than this many frames never get layers.
inline constexpr std::uint32_t kMaxFrames = 255;

// A palette picture: width x height indices in rows (a frame from a mod may hold fewer).
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool whole() const {
    return width > 0 && height > 0 && pixels.size() / width == height && pixels.size() % width == 0;
  }
};

// Whether a palette colour is the magenta-pink of border bleed: G + 25 below both R and B.
bool is_pink(const zarn_formats::image::Rgb& colour);

// The frame with its pink borders mended (top, bottom, left, right, each judged and mended from the
// frame as it was), or none when no border needed it or the frame is smaller than 4 x 4 or not whole.
std::optional<std::vector<std::uint8_t>> mend_pink_edges(const Picture& frame, const remaster::Palette& palette);

// One Scale2x (EPX) step: twice the width and height. A picture that is not whole comes back as it is.
Picture scale2x(const Picture& picture);

// The frame enlarged by Scale2x as long as it is smaller than 64 in a direction and no larger than
// 64 in either (32 x 16 becomes 128 x 64).
Picture enlarged(const Picture& frame);

// The 64 x 64 grid of linear colours of a frame (rows first): Scale2x while the frame is smaller
// than 64 in a direction and no larger than 64 in either, then each cell the mean of the pixels it
// covers. A frame that is not whole gives white.
std::vector<glm::vec3> colour_grid(const Picture& frame, const remaster::Palette& palette,
                                   const remaster::LinearTable& table);

// A linear value clamped to 0..1, sRGB-encoded, as a byte (times 255, plus 0.5, truncated).
std::uint8_t srgb_byte(float linear);

// The seven levels (64 down to 1) of a layer's classic paint as sRGB RGBA bytes, alpha 255; each
// level's cell the linear mean of the 2 x 2 cells of the level before.
std::array<std::vector<std::uint8_t>, kClassicLevels> classic_levels(std::span<const glm::vec3> grid);

// The bank size (the switch's count when it is below the device's array-layer limit, else the
// limit) and the layer budget, twice that (saturating).
struct Banking {
  std::uint32_t bank_size = 0;
  std::uint32_t budget = 0;
};
Banking banking(std::uint32_t device_layer_limit, std::optional<std::uint32_t> bank_switch);

struct TexturePlan {
  TextureNames by_name;
  std::vector<std::optional<kit::PaintMap>> paint_maps;  // per layer; none for the blank layer
  std::vector<std::vector<glm::vec3>> grids;             // per layer, 64 x 64
  std::vector<std::optional<Picture>> sources;           // per layer; none for the blank layer
  std::vector<LayerMaterial> materials;                  // per layer
  std::vector<float> gains;                              // per layer
  std::vector<remaster::SurfaceMaps> remastered;         // per layer
  std::uint32_t layers = 0;       // the blank layer included (the last)
  std::uint32_t second_bank = 0;  // first layer of the second bank; 0 with one bank
  Banking banking;
  std::uint32_t fallbacks = 0;
  std::uint32_t left_out = 0;  // entries no model names
  std::uint32_t mended = 0;    // frames with a pink border mended

  // Layers per bank: one entry, or two when the layers pass the bank size.
  std::vector<std::uint32_t> bank_layers() const;
  std::uint32_t blank_layer() const { return layers - 1; }
};

// Plans the library from the sprite sets in order (the first entry of a name wins). `used`, when
// given, leaves out textures no model names. Never fails: what does not fit falls back to the blank
// layer with a warning. `remaster` off skips the remaster step (its results stay empty).
TexturePlan plan_textures(std::span<const zarn_formats::gaf::Gaf> sets, const remaster::Palette& palette,
                          const std::set<std::string>* used, Banking banking, bool remaster = true);

}  // namespace zarn_render::model
