// Surface textures: the engine's own `.surface` files that lie beside 3DO models and describe their
// surfacing (materials, and per model piece fixed vertex records). Read faithfully here; the scene
// loads them and the model library gives the fields their meaning. Pure: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zarn_base/bytes.hpp"
#include "zarn_formats/error.hpp"

namespace zarn_formats::surface {

struct Material {
  std::array<std::string, 4> texts;
  std::array<std::uint8_t, 3> bytes{};
  friend bool operator==(const Material&, const Material&) = default;
};

// The first 14 bytes of a 16-byte vertex record, unchanged.
struct VertexRecord {
  std::array<std::uint32_t, 2> words{};
  std::array<std::uint16_t, 3> halves{};
  friend bool operator==(const VertexRecord&, const VertexRecord&) = default;
};

// The vertex records of one model piece (not the 3DO piece of model3do).
struct Piece {
  std::vector<VertexRecord> vertices;
  friend bool operator==(const Piece&, const Piece&) = default;
};

inline constexpr std::uint32_t kMaxMaterials = 1 << 20;
inline constexpr std::uint32_t kMaxPieces = 1 << 20;
inline constexpr std::uint32_t kMaxPieceVertices = 1 << 20;

struct Surface {
  std::string header_text;
  std::vector<Material> materials;
  std::vector<Piece> pieces;  // one per model piece, in file order

  // Reads a whole `.surface` file. Fails with Eof for any field, text or record beyond the file and
  // with Invalid "surface" for a wrong magic or version, too many materials, pieces or vertices,
  // or a text not in UTF-8. Never partial.
  static std::expected<Surface, FormatError> parse(zarn_base::ByteView bytes);

  friend bool operator==(const Surface&, const Surface&) = default;
};

// A cursor over a surface file's bytes.
class Reader {
 public:
  Reader(zarn_base::ByteView bytes, std::uint64_t position) : bytes_(bytes), position_(position) {}

  // A little-endian u32, or Eof {position, 4}; advances by 4.
  std::expected<std::uint32_t, FormatError> u32();
  // A text: a u16 length, then that many bytes of UTF-8. Eof {position, 2} or {position + 2, length}
  // when it does not fit; Invalid "a name not in UTF-8" (after moving past it) for bad bytes.
  std::expected<std::string, FormatError> string();
  // `count` raw bytes, or Eof {position, count}; advances past them.
  std::expected<zarn_base::ByteView, FormatError> bytes(std::uint64_t count);

  std::uint64_t position() const { return position_; }
  std::uint64_t left() const { return bytes_.size() - position_; }

 private:
  zarn_base::ByteView bytes_;
  std::uint64_t position_;
};

}  // namespace zarn_formats::surface
