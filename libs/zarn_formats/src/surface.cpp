#include "zarn_formats/surface.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zarn_base/text.hpp"
#include "zarn_formats/bin.hpp"

namespace zarn_formats::surface {
namespace {

constexpr std::string_view kWhat = "surface";
constexpr std::string_view kMagic{"ZNSURF\0\0", 8};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kVersionOffset = 8;
constexpr std::uint64_t kMaterialCountOffset = 12;
constexpr std::uint64_t kPieceCountOffset = 16;
constexpr std::uint64_t kHeaderTextOffset = 20;
constexpr std::uint64_t kMaterialTailBytes = 4;
constexpr std::uint64_t kVertexRecordBytes = 16;
// Room reserved up front; the lists grow as entries are actually read.
constexpr std::uint32_t kReserved = 1024;

FormatError invalid(std::string detail) { return FormatError::invalid(kWhat, std::move(detail)); }

std::expected<Material, FormatError> read_material(Reader& reader) {
  Material material;
  for (auto& text : material.texts) {
    auto read = reader.string();
    if (!read) {
      return std::unexpected(read.error());
    }
    text = std::move(*read);
  }
  auto tail = reader.bytes(kMaterialTailBytes);
  if (!tail) {
    return std::unexpected(tail.error());
  }
  for (std::size_t i = 0; i < material.bytes.size(); ++i) {
    material.bytes[i] = std::to_integer<std::uint8_t>((*tail)[i]);
  }
  return material;
}

std::expected<Piece, FormatError> read_piece(Reader& reader) {
  const auto vertex_count = reader.u32();
  if (!vertex_count) {
    return std::unexpected(vertex_count.error());
  }
  if (*vertex_count > kMaxPieceVertices || kVertexRecordBytes * *vertex_count > reader.left()) {
    return std::unexpected(invalid(fmt::format("a piece of {} vertices", *vertex_count)));
  }
  Piece piece;
  piece.vertices.reserve(*vertex_count);
  for (std::uint32_t i = 0; i < *vertex_count; ++i) {
    auto record = reader.bytes(kVertexRecordBytes);
    if (!record) {
      return std::unexpected(record.error());
    }
    VertexRecord vertex;
    vertex.words = {bin::load_le<std::uint32_t>(record->data()), bin::load_le<std::uint32_t>(record->data() + 4)};
    vertex.halves = {bin::load_le<std::uint16_t>(record->data() + 8), bin::load_le<std::uint16_t>(record->data() + 10),
                     bin::load_le<std::uint16_t>(record->data() + 12)};
    piece.vertices.push_back(vertex);
  }
  return piece;
}

}  // namespace

std::expected<std::uint32_t, FormatError> Reader::u32() {
  auto value = bin::u32_at(bytes_, position_);
  if (value) {
    position_ += 4;
  }
  return value;
}

std::expected<zarn_base::ByteView, FormatError> Reader::bytes(std::uint64_t count) {
  auto range = bin::table(bytes_, position_, count, 1);
  if (!range) {
    return std::unexpected(FormatError::eof(position_, count));
  }
  position_ += count;
  return range;
}

std::expected<std::string, FormatError> Reader::string() {
  const auto length = bin::u16_at(bytes_, position_);
  if (!length) {
    return std::unexpected(length.error());
  }
  position_ += 2;
  auto text = bytes(*length);
  if (!text) {
    return std::unexpected(text.error());
  }
  if (!zarn_base::is_utf8(zarn_base::as_chars(*text))) {
    return std::unexpected(invalid("a name not in UTF-8"));
  }
  return std::string(zarn_base::as_chars(*text));
}

std::expected<Surface, FormatError> Surface::parse(zarn_base::ByteView bytes) {
  if (bytes.size() < kMagic.size()) {
    return std::unexpected(FormatError::eof(0, kMagic.size()));
  }
  if (zarn_base::as_chars(bytes.first(kMagic.size())) != kMagic) {
    return std::unexpected(invalid("not a surface"));
  }
  const auto version = bin::u32_at(bytes, kVersionOffset);
  if (!version) {
    return std::unexpected(version.error());
  }
  if (*version != kVersion) {
    return std::unexpected(invalid(fmt::format("version {} ({} is read)", *version, kVersion)));
  }
  const auto material_count = bin::u32_at(bytes, kMaterialCountOffset);
  if (!material_count) {
    return std::unexpected(material_count.error());
  }
  const auto piece_count = bin::u32_at(bytes, kPieceCountOffset);
  if (!piece_count) {
    return std::unexpected(piece_count.error());
  }
  if (*material_count > kMaxMaterials || *piece_count > kMaxPieces) {
    return std::unexpected(invalid(fmt::format("{} materials, {} pieces", *material_count, *piece_count)));
  }

  Surface surface;
  Reader reader(bytes, kHeaderTextOffset);
  auto header_text = reader.string();
  if (!header_text) {
    return std::unexpected(header_text.error());
  }
  surface.header_text = std::move(*header_text);

  surface.materials.reserve(std::min(*material_count, kReserved));
  for (std::uint32_t i = 0; i < *material_count; ++i) {
    auto material = read_material(reader);
    if (!material) {
      return std::unexpected(material.error());
    }
    surface.materials.push_back(std::move(*material));
  }
  surface.pieces.reserve(std::min(*piece_count, kReserved));
  for (std::uint32_t i = 0; i < *piece_count; ++i) {
    auto piece = read_piece(reader);
    if (!piece) {
      return std::unexpected(piece.error());
    }
    surface.pieces.push_back(std::move(*piece));
  }
  return surface;
}

}  // namespace zarn_formats::surface
