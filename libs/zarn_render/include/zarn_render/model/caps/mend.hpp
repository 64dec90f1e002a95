// The closing of open pieces, run once per model while the model library builds it: each piece's
// loose polygons are welded, T-junctions repaired, isolated wrongly wound faces that nobody sees
// from above turned round, and the boundary loops of the remaining openings walked and closed with
// caps where a cap belongs. Never fails: a piece it cannot handle gets an empty result. Runs on the
// thread that builds the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "zarn_render/model/caps/close.hpp"
#include "zarn_render/model/piece_views.hpp"

namespace zarn_render::model::caps {

// One boundary loop of a piece and what became of it.
struct Hole {
  std::vector<glm::vec3> points;      // piece frame
  std::vector<std::uint32_t> faces;   // the polygon along each edge
  std::uint64_t caps = 0;             // cap records made for it
  std::uint8_t flag = 0;              // 1: its cap is backed by another piece's face
  std::uint8_t outcome = kUnusable;   // 0 closed, else why not (kIsland for an island of a larger loop)
};

// What mending did to one piece.
struct Mending {
  std::vector<std::uint32_t> turned;  // polygons whose winding was reversed, ascending
  std::vector<Hole> holes;            // one per loop, in loop order
  std::vector<Cap> caps;              // every loop's caps, in loop order
  std::uint64_t clashing = 0;         // edges of two polygons that both run the same way
  std::uint64_t stranded = 0;         // open edges in no loop
};

// The most polygons of a piece that mending takes on.
inline constexpr std::size_t kMostMendedPolygons = 4096;

// One result per piece, in piece order; pieces whose `mend` flag is off get an empty one.
// `mend_on`: the model's full mending stages run (upward caps are made only then).
std::vector<Mending> mend(std::span<const PiecePolygons> pieces, bool mend_on);

// The flats of every polygon of the pieces being mended, in the model's frame.
FlatTable flat_table(std::span<const PiecePolygons> pieces);

// The mending of piece `index`.
Mending mend_piece(std::size_t index, std::span<const PiecePolygons> pieces, const FlatTable& flats, bool mend_on);

}  // namespace zarn_render::model::caps
