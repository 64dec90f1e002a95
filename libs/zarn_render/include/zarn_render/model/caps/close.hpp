// Closing one open loop of a piece: proposes caps for the loop (a planar patch, planar parts of a
// bent loop, an outline bridged to its islands, a slit's own triangles, the smallest-area
// triangles), judges each against the model (does it lie on an existing face, would a player see
// it from above, does it face inwards, does it cut through the piece) and keeps the first that is
// not refused as a whole. Runs on the thread that mends the piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/caps/flat.hpp"
#include "zarn_render/model/caps/geometry.hpp"
#include "zarn_render/model/piece_views.hpp"

namespace zarn_render::model::caps {

// Per piece, per polygon: its flat in the model's frame, or none.
using FlatTable = std::vector<std::vector<std::optional<Flat>>>;

// One boundary loop of a piece's welded mesh.
struct Loop {
  std::vector<std::uint32_t> vertices;  // the end vertex of each open edge, in walking order
  std::vector<std::uint32_t> faces;     // the polygon owning each of those edges
};

// A part of a cap proposal.
struct Patch {
  std::vector<glm::vec3> points;                       // piece frame
  std::vector<std::optional<std::uint32_t>> sources;   // per outline edge k -> k + 1: its polygon, none for a new edge
  std::vector<TriangleIndices> triangles;
  bool planar = false;                                 // made from a planar outline
};

// One accepted patch.
struct Cap {
  std::vector<glm::vec3> points;
  std::vector<TriangleIndices> triangles;
  std::vector<std::uint32_t> borders;  // the polygons along its edges, in edge order
  glm::vec3 normal{0.0f};
  bool convex = false;                 // a planar patch turning the same way at every corner
  bool underside = false;              // made for the downward rim of a thin plate
  bool upward = false;                 // faces upwards and the loop was no slit
};

// Why a loop got no cap (0: it got one).
inline constexpr std::uint8_t kClosed = 0;
inline constexpr std::uint8_t kSeenFromAbove = 1;  // an upward cap would be seen from above (or mending is off)
inline constexpr std::uint8_t kOnOwnFace = 2;  // it would lie on another face of the piece
inline constexpr std::uint8_t kOnOtherPiece = 3;  // it would lie on a face of another piece facing the same way
inline constexpr std::uint8_t kFlatSheet = 4;  // the rim of a flat sheet; or an underside cap on the piece's own faces
inline constexpr std::uint8_t kIsland = 5;  // an island of a larger loop, or islands that cannot be bridged
inline constexpr std::uint8_t kBentRefused = 6;  // no acceptable cap for a bent loop
inline constexpr std::uint8_t kPlanarRefused = 7;  // no acceptable cap for a planar loop
inline constexpr std::uint8_t kFacingInwards = 8;  // the faces along its edges lie mostly in front of it
inline constexpr std::uint8_t kFaceBehind = 9;  // close behind it lies a face of the piece pointing the same way
inline constexpr std::uint8_t kCutsThrough = 10;  // it would cut through the piece's own faces
inline constexpr std::uint8_t kUnusable = 11;  // too short, too long or degenerate; or accepted without a cap

struct CloseResult {
  std::vector<Cap> caps;
  std::uint8_t outcome = kUnusable;
  bool backed = false;  // a cap lies mostly against a face of another piece facing the other way
};

// A sample of a patch: a point and the normal there.
struct Sample {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
};

// A flat near a patch, with its key: 1 of this piece, 0 of another.
struct NearbyFlat {
  const Flat* flat = nullptr;
  int key = 0;
};

// Which flats `Piece::judge` counts.
enum class Facing { kOpposite = 0, kSame = 1, kEither = 2 };

// What closing a loop knows of its piece; made once per piece by the mending pass.
struct Piece {
  std::vector<std::uint32_t> shells;     // per polygon: the representative polygon of its shell
  std::vector<glm::vec3> centres;        // per input polygon: the mean of its points
  std::vector<glm::vec3> normals;        // per input polygon: its plane normal
  std::vector<Triangle> triangles;       // fans of the polygons that survived welding
  std::span<const PiecePolygons> pieces; // the whole model
  const FlatTable* flats = nullptr;
  const Mesh* mesh = nullptr;
  std::size_t index = 0;                 // this piece's number
  bool mend_on = false;
  std::optional<std::vector<Triangle>> occluders;  // the model's triangles, made on first use

  // The caps of one loop, its outcome and whether a cap is backed. Never fails.
  CloseResult close(const Loop& loop, std::span<const Loop> islands);

  // The samples that lie on a nearby flat of the key whose normal faces as asked.
  static std::size_t judge(std::span<const Sample> samples, std::span<const NearbyFlat> nearby, glm::vec3 offset,
                           int key, Facing facing);

  // The model's occluder triangles (every polygon's fan, model frame), made once.
  std::span<const Triangle> model_occluders();
};

// Every polygon of at least three points of every piece as fan triangles moved into the model's
// frame, with the polygon's plane normal and number.
std::vector<Triangle> model_triangles(std::span<const PiecePolygons> pieces);

}  // namespace zarn_render::model::caps
