// The model library's data model: every model the renderer can draw as CPU geometry in one shared
// vertex list and one shared index list, with a record per model and per piece, and the face
// record the model build keeps while it works. The build and its operations fill these records;
// the model renderer uploads and draws them. Adding models needs exclusive access; reading is safe
// from several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "zarn_formats/image.hpp"
#include "zarn_formats/model3do.hpp"
#include "zarn_render/model/switches.hpp"
#include "zarn_render/model/texture_info.hpp"
#include "zarn_render/model/vertex.hpp"
#include "zarn_render/occlusion.hpp"

namespace zarn_render::camera {
struct Camera;
}
namespace zarn_render::model::connectors {
struct Connectors;
}
namespace zarn_render::model::kit {
struct Kit;
}

namespace zarn_render::model {

// A model is known by its dense id: the index of its ModelInfo, handed out in order of addition.
using ModelId = std::uint32_t;

struct PieceInfo {
  std::optional<std::size_t> parent;  // as the 3DO file links the piece; always an earlier piece
  std::string name;
  glm::vec3 offset{0.0f};             // from the parent, in model units (the 3DO z negated)
  std::uint32_t first_index = 0;      // the piece's own triangles in the library's index list
  std::uint32_t index_count = 0;
};

// One model.
struct ModelInfo {
  std::string name;                   // the 3DO object name it was built from
  std::vector<PieceInfo> pieces;      // in the 3DO file's piece order, parents first
  occlusion::Footprint footprint;     // top-down, at rest, for contact occlusion
  std::uint32_t first_index = 0;      // first entry of the model's triangles in `indices`
  std::uint32_t index_count = 0;      // three entries a triangle
  std::uint32_t base_vertex = 0;      // the model's index entries are relative to it
  float radius = 0.0f;                // largest horizontal distance of a vertex from the vertical axis, at rest
  float height = 0.0f;                // largest vertex height at rest

  // Each piece's placement in the model at rest: the translations of its offset and of its
  // ancestors' offsets, column-major. A parent that does not come before its piece counts as none.
  std::vector<glm::mat4> rest_pose() const;
};

// The figures of one built model.
struct UnitStats {
  std::uint64_t triangles = 0;
  std::uint64_t triangles_with_detail = 0;  // the detail variant's, or `triangles` without one
  std::uint64_t plates = 0;
  std::uint64_t bolts = 0;
  std::uint64_t wheels = 0;
  std::uint64_t rounded = 0;
  float largest_rounding = 0.0f;
};

// Running totals over every build.
struct BuildCounters {
  std::uint64_t halves_made_whole = 0;
  std::uint64_t sheets_given_backs = 0;
  std::uint64_t faces_mirrored = 0;
  std::uint64_t holes_closed = 0;
  std::uint64_t caps = 0;
  std::uint64_t cap_triangles = 0;
  std::uint64_t faces_turned = 0;
  friend bool operator==(const BuildCounters&, const BuildCounters&) = default;
};

// Where a face of the build came from and how its texture is laid.
struct FaceSource {
  std::optional<std::size_t> origin;                        // the drawn primitive it was made from; none for caps and supports
  std::optional<std::vector<glm::vec2>> given_uvs;          // a turned face's coordinates, one per corner, turned with it
  std::optional<std::vector<glm::vec3>> source_polygon;     // the primitive's polygon a halves or backs face was made from
  std::optional<std::string> texture_name;                  // none: painted in a palette colour
};

struct Face {
  std::uint32_t palette_index = 0;
  bool plain = false;   // made by mending, drawn in the plain grey finish
  bool back = false;    // the back given to a one-sided sheet
  bool added = false;   // not part of the classic model's own surface
  std::vector<glm::vec3> points;  // corners in the piece's space, in order
  glm::vec3 normal{0.0f, -1.0f, 0.0f};
};

// The build keeps each face with its source.
struct FacePair {
  FaceSource source;
  Face face;
};

struct TextureView;
struct SkinBuild;

// Which build a model gets: a unit for a side's skin, every other classic model, or a model whose
// own surface file cannot be used (no mending, no detail).
enum class Flavour : std::uint8_t { Skinned, Plain, Unmended };

// What a drawn instance asked for last frame: its own model, its far variant, nothing yet.
inline constexpr std::uint8_t kChoseModel = 0;
inline constexpr std::uint8_t kChoseFar = 1;
inline constexpr std::uint8_t kChoseNone = 2;

// The contact-occlusion footprint of a model's polygons (model space) hanging from `pivot`.
using FootprintMaker = occlusion::Footprint (*)(std::span<const std::vector<occlusion::Point>> polygons,
                                                occlusion::Point pivot);

struct ModelLibrary {
  std::vector<ModelInfo> models;                               // one per model id
  std::vector<ModelVertex> vertices;                           // all models' vertices, model after model
  std::vector<std::uint32_t> indices;                          // three a triangle, relative to the model's base vertex
  std::unordered_map<std::string, ModelId> by_name;            // lower-cased keys
  std::unordered_map<ModelId, ModelId> detail_variants;        // base model -> its detail variant
  std::unordered_map<ModelId, ModelId> detail_bases;           // detail variant -> its base model
  std::unordered_map<ModelId, UnitStats> unit_stats;
  std::unordered_map<ModelId, ModelId> far_variants;           // surfaced model -> its far variant
  std::vector<std::uint8_t> kinds;                             // per model: 0 none, 1 has a far variant, 2 is one
  std::unordered_map<ModelId, std::vector<std::uint32_t>> materials;  // surfaced model -> its slot words, sorted
  BuildCounters counters;
  std::chrono::nanoseconds build_time{0};
  bool dirty = false;                                          // set by every addition, cleared by the upload
  std::optional<bool> forms;                                   // none: follow ZARN_FORMS
  std::optional<bool> rounded;                                 // none: follow ZARN_ROUNDED
  // Makes each built model's footprint. The renderer, which links the contact occlusion, sets it to
  // occlusion::Footprint::of; unset (tools and tests of this library alone), a model's footprint is
  // empty, hanging from its first piece.
  FootprintMaker footprint_of = nullptr;

  // The unit's model as the given side's skin wants it: the plain model when the skin does not
  // touch the unit, else a skinned build under its own key.
  ModelId add_unit_for_side(std::string_view unit, std::string_view object, const zarn_formats::model3do::Model3do& model,
                            const TextureView& textures, const zarn_formats::image::Palette& palette, bool second_side,
                            switches::BuildSwitches build = switches::BuildSwitches::current());

  // Builds one model under `key` (or returns the id stored under it). `skin` is read by the skinned
  // flavour only.
  ModelId add_cpu_scoped(std::string_view key, std::string_view object, const zarn_formats::model3do::Model3do& model,
                         const TextureView& textures, const zarn_formats::image::Palette& palette, Flavour flavour,
                         const SkinBuild* skin = nullptr,
                         switches::BuildSwitches build = switches::BuildSwitches::current());

  // Appends the detail variant of model `base`: its pieces carrying their kits, then the
  // connectors. Returns the variant's id.
  ModelId append_surface_variant(ModelId base, std::vector<kit::Kit> kits, const connectors::Connectors& connectors);

  // The id of the model of that name, ASCII letters compared without regard to case; none when no
  // model of that name is built.
  std::optional<ModelId> id(std::string_view name) const;

  // One more than the largest vertex index (relative to the model's base vertex) the piece's own
  // triangles use; 0 for an unknown model or piece, a piece without triangles, or a range past the
  // index list.
  std::uint32_t piece_vertex_count(ModelId model, std::uint32_t piece) const;

  // Logs a unit model's build figures at debug level; nothing for an id without figures.
  void register_unit(std::string_view object, ModelId id) const;

  // The model to draw for an instance of `id` at `instance` (column-major): the model, its far
  // variant or its detail variant, by the size it covers on the screen. `detail_switch` is
  // ZARN_SOLVANE_DETAIL.
  ModelId detail_for(ModelId id, const glm::mat4& instance, const camera::Camera* camera, bool want_detail,
                     std::uint8_t previous, bool detail_switch = switches::solvane_detail()) const;
};

// The classic model under its object name, built in the plain flavour (or the id stored already).
ModelId add_plain(ModelLibrary& library, std::string_view object, const zarn_formats::model3do::Model3do& model,
                  const TextureView& textures, const zarn_formats::image::Palette& palette,
                  switches::BuildSwitches build = switches::BuildSwitches::current());

// Whether a side's skin may replace a texture (the name in any case, its library entry).
bool skin_eligible(std::string_view texture_name, const TextureInfo& entry);

}  // namespace zarn_render::model
