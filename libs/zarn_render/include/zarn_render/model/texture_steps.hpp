// The small steps of the model texture library that run inside its build: the grey map of a texture
// (the lightness that kit parts paint to match), the brightness list of a texture family, the
// remaster of each layer on the data-parallel pool, and the name table that texture lookups read.
// Pure functions and a value type: the name table is read by the thread that owns the library.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn_render/model/kit/paint_map.hpp"
#include "zarn_render/model/remaster.hpp"
#include "zarn_render/model/texture_info.hpp"

namespace zarn_render::model {

// The lightness map of a palette picture: each texel's cube root of the luminance of its palette
// colour in linear light. None when a side is 0 or the pixel count is not width x height.
std::optional<kit::PaintMap> grey_map(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                      const remaster::Palette& palette, const remaster::LinearTable& table);

// One texture's record in its family: the family (`remaster::family` of its name), its frames, its
// first layer and the luminance of its mean linear colour (its brightness value).
struct FamilyRecord {
  std::string family;
  std::uint32_t frames = 0;
  std::uint32_t first_layer = 0;
  float brightness = 0.0f;
};

// The brightness values of the textures `members` (indices into `records`) of one family, in the
// family's order; indices past the records are skipped.
std::vector<float> family_brightness(std::span<const FamilyRecord> records, std::span<const std::uint32_t> members);

// What the texture library knows of a layer's texture when it remasters the layer.
struct LayerMaterial {
  float roughness = 0.0f;
  float metallic = 0.0f;
  bool team = false;      // exactly ten frames
  bool emissive = false;  // a light
  bool animated = false;  // more than one frame
  bool tread = false;
  bool mottled = false;
};

// The remaster's input for one layer: its picture (none for the blank layer, which is white), its
// family gain, and its material's finish and flags (`plain` for a team, light or animated texture).
remaster::RemasterInput remaster_request(std::optional<remaster::Source> source, const LayerMaterial& material,
                                         float gain);

// Every layer remastered on the data-parallel pool, results in the inputs' order.
std::vector<remaster::SurfaceMaps> remaster_layers(std::span<const remaster::RemasterInput> inputs,
                                                   const remaster::Palette& palette,
                                                   const remaster::LinearTable& table);

// The table from lower-cased texture name (ASCII letters only) to the texture's entry.
class TextureNames {
 public:
  // Adds a name unless it is known already (the first entry of a name wins): whether it was added.
  bool add(std::string_view name, const TextureInfo& info);
  // The entry of a name in any letter case; none when no texture has that name.
  std::optional<TextureInfo> get(std::string_view name) const;
  std::size_t size() const { return by_name_.size(); }

 private:
  std::unordered_map<std::string, TextureInfo> by_name_;
};

}  // namespace zarn_render::model
