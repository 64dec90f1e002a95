// 3DO models: the classic game's unit and feature models, a tree of named pieces with their own
// vertices and polygons. Read by the model library, the simulation's unit types, the scene, the
// model-mending tools, the map editor and the showroom. Values are kept exactly as stored; scaling,
// axes and triangulation are the users' business. Pure functions: any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/bin.hpp"
#include "zarn_formats/error.hpp"

namespace zarn_formats::model3do {

// Three signed 32-bit coordinates, as stored.
struct Vec3 {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// One polygon of a piece: textured (by texture name) or flat-coloured (by palette index).
struct Primitive {
  std::uint32_t colour = 0;             // the record's first word: the palette index of an untextured face
  std::vector<std::uint16_t> indices;   // into the piece's own vertices, each below their count
  std::optional<std::string> texture;   // absent when the record names none (or an empty name)
  friend bool operator==(const Primitive&, const Primitive&) = default;
};

struct Piece {
  std::string name;
  std::optional<std::size_t> parent;    // index in Model3do::pieces; absent for the root chain
  std::vector<std::size_t> children;    // indices in Model3do::pieces, in sibling order
  Vec3 offset;                          // position relative to the parent
  std::vector<Vec3> vertices;
  std::vector<Primitive> primitives;
  std::optional<std::size_t> selection; // the selection primitive, when the stored index names one
  friend bool operator==(const Piece&, const Piece&) = default;
};

// The most pieces a model may have, and the deepest nesting of children below the root chain.
inline constexpr std::size_t kMaxPieces = 1024;
inline constexpr std::uint32_t kMaxDepth = 64;
// What one model may decode: 12 bytes a vertex, 56 a primitive, 2 an index, a texture name's length.
inline constexpr std::uint64_t kBudgetBytes = 128ull << 20;

struct Model3do {
  // Depth-first pre-order: a piece, its children's subtrees in sibling order, then its next
  // sibling. pieces[0] is the object at file offset 0; never empty.
  std::vector<Piece> pieces;

  // Reads a whole 3DO file. Fails with Eof for anything beyond the file and with Invalid "3DO" for
  // a bad version, an out-of-range vertex index, cyclic or shared links, more than 1024 pieces,
  // more than 64 levels of children or more than 128 MiB of decoded content. Never partial.
  static std::expected<Model3do, FormatError> parse(zarn_base::ByteView bytes);

  friend bool operator==(const Model3do&, const Model3do&) = default;
};

// Appends the sibling chain whose first object header lies at `offset`, with every descendant, to
// `pieces` (children get depth + 1). `visited` holds the object offsets already read, so a link
// back to any of them is refused. Used by Model3do::parse.
std::expected<void, FormatError> parse_siblings(zarn_base::ByteView bytes, std::uint64_t offset,
                                                std::optional<std::size_t> parent, std::uint32_t depth,
                                                std::vector<Piece>& pieces,
                                                std::unordered_set<std::uint64_t>& visited, bin::Budget& budget);

}  // namespace zarn_formats::model3do
