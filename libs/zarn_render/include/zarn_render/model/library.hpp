// The model library's data model: every model the renderer can draw as CPU geometry in one shared
// vertex list and one shared index list, with a record per model and per piece, and the face
// record the model build keeps while it works. The build and its operations fill these records;
// the model renderer uploads and draws them. Adding models needs exclusive access; reading is safe
// from several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "zarn_render/model/vertex.hpp"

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

// One model. Its contact-occlusion footprint joins this record together with the footprint type.
struct ModelInfo {
  std::string name;                   // the 3DO object name it was built from
  std::vector<PieceInfo> pieces;      // in the 3DO file's piece order, parents first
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
  BuildCounters counters;
  std::chrono::nanoseconds build_time{0};
  bool dirty = false;                                          // set by every addition, cleared by the upload
  std::optional<bool> forms;                                   // none: follow ZARN_FORMS
  std::optional<bool> rounded;                                 // none: follow ZARN_ROUNDED
};

}  // namespace zarn_render::model
