// Face assembly: one face of a model build turned into its 52-byte vertices: its texture found in
// the texture library (or a side's skin), its paint classed for the livery and the kit parts, its
// tread, colour and finish chosen, its livery bits, texture coordinates and worn-edge distances
// packed. Beside the vertices it gives the smoothing record and the face's paint. Pure functions of
// their arguments: the model build calls them on its own thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_formats/image.hpp"
#include "zarn_render/model/edges.hpp"
#include "zarn_render/model/kit/paint_map.hpp"
#include "zarn_render/model/library.hpp"
#include "zarn_render/model/skin_paint.hpp"
#include "zarn_render/model/smooth.hpp"
#include "zarn_render/model/texture_info.hpp"
#include "zarn_render/model/texture_plan.hpp"
#include "zarn_render/model/texture_steps.hpp"
#include "zarn_skins/skins.hpp"

namespace zarn_render::model {

// One side's skin as the model build reads it: its manifest (none without a skin) and the layer and
// mean colour of each of its pictures by name.
struct SkinSide {
  const zarn_skins::Manifest* manifest = nullptr;
  const std::map<std::string, skin::ImageSlot>* images = nullptr;

  // The slot of a picture; none when the side does not hold it.
  std::optional<skin::ImageSlot> image(std::string_view name) const;
};

// What the model build reads of the texture library: the name table, the paint maps by layer, the
// skin of each side and whether every unit takes the skinned build (the launcher's skin preview).
// Views only: the texture library outlives every build that reads it.
struct TextureView {
  const TextureNames* names = nullptr;
  std::span<const std::optional<kit::PaintMap>> paint_maps;
  SkinSide own;
  std::optional<SkinSide> enemy;
  bool always_skinned = false;

  // The CPU half of a texture library: its plan and each side's skin paint (null: no skin side).
  static TextureView of(const TexturePlan& plan, const skin::Paint* own, const skin::Paint* enemy,
                        bool always_skinned);

  std::optional<TextureInfo> get(std::string_view name) const;
  // The paint map of a layer word; none when the word is no layer with a map.
  const kit::PaintMap* paint_map(std::uint32_t layer_word) const;
};

// Paint classes: how the livery and the kit parts may treat a face.
inline constexpr std::uint8_t kClassClassic = 0;  // classic paint a livery recolours
inline constexpr std::uint8_t kClassOwn = 1;      // untextured, skin-painted or a few named textures
inline constexpr std::uint8_t kClassTrackSide = 2;
inline constexpr std::uint8_t kClassKeep = 3;     // never repainted

// The paint of a face as later stages read it.
struct FacePaint {
  std::uint8_t team = 0;  // 1: a team-colour texture
  std::uint8_t paint_class = kClassKeep;
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint32_t textured = 0;  // 1 when the face has a texture entry
  std::uint32_t layer = 0;     // the entry's layer word when textured
  friend bool operator==(const FacePaint&, const FacePaint&) = default;
};

// The skinned build's side: its skin, the unit, whether the livery paints and what untextured faces
// wear.
struct SkinBuild {
  SkinSide side;
  std::string unit;  // lower-cased
  bool livery_on = false;
  std::uint32_t enemy_bit = 0;             // 0 or the enemy-bank bit
  std::optional<TextureInfo> untextured;   // the "_untextured" paint, when the skin gives one
  bool keep_classic_shapes = false;        // the livery's `original`: no kit parts
};

// sRGB byte to linear light, one entry a byte value.
using LinearTable = std::array<float, 256>;

// Where the face lies and what the build knows.
struct AssemblyContext {
  std::uint16_t piece = 0;
  glm::vec3 rest_offset{0.0f};
  bool effect_piece = false;
  const zarn_formats::image::Palette* palette = nullptr;
  const LinearTable* linear = nullptr;
  const TextureView* textures = nullptr;
  const SkinBuild* skin = nullptr;  // the skinned build only
};

struct AssembledFace {
  std::vector<ModelVertex> vertices;  // one per corner
  smooth::SourceFace source;          // for smoothing
  FacePaint paint;
};

// The paint class of a face from its entry and its lower-cased texture name (empty when untextured).
std::uint8_t paint_class(bool plain, const std::optional<TextureInfo>& entry, std::string_view name);

// Whether a lower-cased texture name is one of the three stripe panels laid along their streak.
bool brushed_name(std::string_view name);

// The grey of a team-colour texture of the given mean colour, measured against the first player
// colour (48, 92, 220).
std::uint8_t team_grey(std::array<std::uint8_t, 3> mean, const LinearTable& linear);

// The palette colour of an index (only the low byte names a colour).
zarn_formats::image::Rgb palette_colour(const zarn_formats::image::Palette& palette, std::uint32_t index);

// The vertices, smoothing record and paint of one face with its worn edges (at most four used).
AssembledFace assemble_face(const FacePair& pair, std::span<const WornEdge> worn, const AssemblyContext& context);

}  // namespace zarn_render::model
