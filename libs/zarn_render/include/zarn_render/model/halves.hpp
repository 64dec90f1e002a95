// Half shells: many classic models were built as one half (a hull, a wing, a drum) modelled down
// to a straight cut and left open there. `complete` finds, piece by piece, the connected shells
// whose open boundary lies in one plane, measures them and judges whether the missing half may be
// rebuilt. Its per-piece results are also the lists the backs stage adds to. Pure functions: any
// thread; they allocate only their results and scratch lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "zarn_render/model/caps/geometry.hpp"
#include "zarn_render/model/piece_views.hpp"

namespace zarn_render::model::halves {

// A face added to a piece: a rebuilt half's face or a back.
struct NewFace {
  std::vector<glm::vec3> points;  // piece frame, in winding order
  std::size_t source = 0;         // the piece's face whose paint and attributes it takes
  bool back = false;              // a back given to a one-sided face
  friend bool operator==(const NewFace&, const NewFace&) = default;
};

// What became of one examined shell.
enum class Outcome : std::uint8_t {
  Lidded = 0,
  Mirrored = 1,
  Backed = 2,
  NoCut = 3,
  OpenSideNotBelow = 4,
  OutOfProportion = 5,
  NotRebuilt = 6,
  Covered = 7,
};

struct Verdict {
  std::vector<std::size_t> faces;  // the shell's face indices, ascending
  float width = 0.0f;
  float depth = 0.0f;
  float length = 0.0f;
  Outcome outcome = Outcome::NoCut;
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

// One piece's result: its new faces (added after its own, in order) and its verdicts.
struct Halves {
  std::vector<NewFace> faces;
  std::vector<Verdict> verdicts;
};

// An edge used by one face only, its ends in the direction the face runs along it.
struct OpenEdge {
  std::uint32_t face = 0;
  glm::vec3 a{0.0f};
  glm::vec3 b{0.0f};
};

// A piece's welded mesh split into connected shells.
struct Shells {
  caps::Mesh mesh;
  std::vector<caps::EdgeUse> uses;
  std::vector<OpenEdge> open;
  std::vector<std::uint32_t> root;  // per face: its shell's root face
};

// The plane along which a shell was cut, in the piece's frame.
struct Cut {
  glm::vec3 m{0.0f};  // origin on the cut
  glm::vec3 n{0.0f};  // from the shell towards the missing half
  glm::vec3 u{0.0f};  // long axis
  glm::vec3 w{0.0f};  // n x u
  float umin = 0.0f;
  float umax = 0.0f;
  float wmin = 0.0f;
  float wmax = 0.0f;
  float depth = 0.0f;
  float band = 0.0f;
  bool lifted_end = false;  // some end edge lies off the cut plane
};

Shells shells(std::span<const std::vector<glm::vec3>> polygons);

// One mendable face of the model in the model's frame.
struct FaceRecord {
  glm::vec3 normal{0.0f};           // unit Newell normal
  glm::vec3 origin{0.0f};           // its first point
  glm::vec3 along{0.0f};            // two orthonormal vectors spanning its plane
  glm::vec3 across{0.0f};
  std::vector<glm::vec2> outline;   // its points in (along, across) about the origin
  glm::vec3 low{0.0f};              // its bounds
  glm::vec3 high{0.0f};
};

// Every mendable face of a model, indexed model-wide: a piece's face j is number starts[piece] + j.
struct Model {
  std::vector<std::size_t> starts;
  std::vector<caps::Triangle> triangles;            // fan triangles, payload the face's number
  std::vector<std::optional<FaceRecord>> faces;     // absent: mending off, under 3 points, no area

  static Model of(std::span<const PiecePolygons> pieces);
};

// Whether the shell's polygons with the new ones are whole along the cut: every edge used once
// each way, and no open edge left lying along the cut.
bool make_whole(std::span<const std::vector<glm::vec3>> shell, const Cut& cut,
                std::span<const std::vector<glm::vec3>> added);

// The cut of the shell whose faces have this root, or none.
std::optional<Cut> find_cut(const Shells& shells, std::uint32_t root);

// Piece `index` of `pieces` judged shell by shell; accepted shells are lidded or mirrored. `cache`
// holds the model's face index once a piece needed it, for the later pieces of the same model.
Halves complete_piece(std::size_t index, std::span<const PiecePolygons> pieces, std::optional<Model>& cache);

// One result per piece; pieces with mending off get an empty one.
std::vector<Halves> complete(std::span<const PiecePolygons> pieces);

}  // namespace zarn_render::model::halves
