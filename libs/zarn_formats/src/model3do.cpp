#include "zarn_formats/model3do.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace zarn_formats::model3do {
namespace {

constexpr std::string_view kWhat = "3DO";
constexpr std::uint64_t kVertexBytes = 12;
constexpr std::uint64_t kPrimitiveBytes = 32;
// What one primitive costs in the budget before its indices and texture name.
constexpr std::uint64_t kPrimitiveCharge = 56;

FormatError invalid(std::string detail) { return FormatError::invalid(kWhat, std::move(detail)); }

// Object header fields, relative to the header's offset.
struct HeaderField {
  enum : std::uint64_t {
    kVersion = 0,
    kVertexCount = 4,
    kPrimitiveCount = 8,
    kSelection = 12,
    kX = 16,
    kY = 20,
    kZ = 24,
    kNameOffset = 28,
    kVertexOffset = 36,
    kPrimitiveOffset = 40,
    kSibling = 44,
    kChild = 48,
  };
};

// Primitive record fields.
struct PrimitiveField {
  enum : std::uint64_t { kColour = 0, kIndexCount = 4, kIndexOffset = 12, kTextureOffset = 16 };
};

std::uint64_t count_or_zero(std::int32_t stored) { return stored < 0 ? 0 : static_cast<std::uint64_t>(stored); }

std::expected<Primitive, FormatError> read_primitive(zarn_base::ByteView bytes, const std::byte* record,
                                                     std::uint64_t vertex_count, const std::string& piece_name,
                                                     bin::Budget& budget) {
  Primitive primitive;
  primitive.colour = bin::load_le<std::uint32_t>(record + PrimitiveField::kColour);
  const auto index_count = count_or_zero(bin::load_le<std::int32_t>(record + PrimitiveField::kIndexCount));
  const auto index_offset = bin::load_le<std::uint32_t>(record + PrimitiveField::kIndexOffset);
  const auto texture_offset = bin::load_le<std::int32_t>(record + PrimitiveField::kTextureOffset);

  auto index_table = bin::table(bytes, index_offset, index_count, 2);
  if (!index_table) {
    return std::unexpected(index_table.error());
  }
  if (auto charged = budget.take(2 * index_count, kWhat); !charged) {
    return std::unexpected(charged.error());
  }
  primitive.indices.reserve(index_count);
  for (std::uint64_t i = 0; i < index_count; ++i) {
    const auto index = bin::load_le<std::int16_t>(index_table->data() + 2 * i);
    if (index < 0 || static_cast<std::uint64_t>(index) >= vertex_count) {
      return std::unexpected(invalid(fmt::format("vertex index {} out of range in '{}'", index, piece_name)));
    }
    primitive.indices.push_back(static_cast<std::uint16_t>(index));
  }

  if (texture_offset > 0) {
    auto texture = bin::cstr_at(bytes, static_cast<std::uint64_t>(texture_offset));
    if (!texture) {
      return std::unexpected(texture.error());
    }
    if (!texture->empty()) {
      primitive.texture = std::move(*texture);
    }
  }
  // The name's length as decoded: what the piece will hold.
  if (auto charged = budget.take(primitive.texture ? primitive.texture->size() : 0, kWhat); !charged) {
    return std::unexpected(charged.error());
  }
  return primitive;
}

}  // namespace

std::expected<void, FormatError> parse_siblings(zarn_base::ByteView bytes, std::uint64_t offset,
                                                std::optional<std::size_t> parent, std::uint32_t depth,
                                                std::vector<Piece>& pieces,
                                                std::unordered_set<std::uint64_t>& visited, bin::Budget& budget) {
  if (depth > kMaxDepth) {
    return std::unexpected(invalid("piece nesting exceeds 64 levels"));
  }
  std::uint64_t at = offset;
  while (true) {
    if (pieces.size() >= kMaxPieces || !visited.insert(at).second) {
      return std::unexpected(invalid("too many pieces (cyclic links?)"));
    }
    const auto version = bin::i32_at(bytes, at + HeaderField::kVersion);
    if (!version) {
      return std::unexpected(version.error());
    }
    if (*version != 1) {
      return std::unexpected(invalid(fmt::format("piece at {} has version {}", at, *version)));
    }

    // The header's fields, read in file order so the first one missing is the one reported.
    std::int32_t fields[13] = {};
    auto read_field = [&](std::uint64_t field) -> std::expected<void, FormatError> {
      auto value = bin::i32_at(bytes, at + field);
      if (!value) {
        return std::unexpected(value.error());
      }
      fields[field / 4] = *value;
      return {};
    };
    for (const std::uint64_t field : {HeaderField::kVertexCount, HeaderField::kPrimitiveCount, HeaderField::kSelection,
                                      HeaderField::kX, HeaderField::kY, HeaderField::kZ, HeaderField::kNameOffset}) {
      if (auto read = read_field(field); !read) {
        return std::unexpected(read.error());
      }
    }
    auto field_u32 = [&](std::uint64_t field) { return static_cast<std::uint32_t>(fields[field / 4]); };

    Piece piece;
    auto name = bin::cstr_at(bytes, field_u32(HeaderField::kNameOffset));
    if (!name) {
      return std::unexpected(name.error());
    }
    piece.name = std::move(*name);

    for (const std::uint64_t field :
         {HeaderField::kVertexOffset, HeaderField::kPrimitiveOffset, HeaderField::kSibling, HeaderField::kChild}) {
      if (auto read = read_field(field); !read) {
        return std::unexpected(read.error());
      }
    }

    const auto vertex_count = count_or_zero(fields[HeaderField::kVertexCount / 4]);
    const auto primitive_count = count_or_zero(fields[HeaderField::kPrimitiveCount / 4]);
    auto vertex_table = bin::table(bytes, field_u32(HeaderField::kVertexOffset), vertex_count, kVertexBytes);
    if (!vertex_table) {
      return std::unexpected(vertex_table.error());
    }
    auto primitive_table =
        bin::table(bytes, field_u32(HeaderField::kPrimitiveOffset), primitive_count, kPrimitiveBytes);
    if (!primitive_table) {
      return std::unexpected(primitive_table.error());
    }
    if (auto charged = budget.take(kVertexBytes * vertex_count + kPrimitiveCharge * primitive_count, kWhat);
        !charged) {
      return std::unexpected(charged.error());
    }

    piece.offset = {fields[HeaderField::kX / 4], fields[HeaderField::kY / 4], fields[HeaderField::kZ / 4]};
    piece.vertices.reserve(vertex_count);
    for (std::uint64_t i = 0; i < vertex_count; ++i) {
      const std::byte* record = vertex_table->data() + kVertexBytes * i;
      piece.vertices.push_back({bin::load_le<std::int32_t>(record), bin::load_le<std::int32_t>(record + 4),
                                bin::load_le<std::int32_t>(record + 8)});
    }
    piece.primitives.reserve(primitive_count);
    for (std::uint64_t i = 0; i < primitive_count; ++i) {
      auto primitive =
          read_primitive(bytes, primitive_table->data() + kPrimitiveBytes * i, vertex_count, piece.name, budget);
      if (!primitive) {
        return std::unexpected(primitive.error());
      }
      piece.primitives.push_back(std::move(*primitive));
    }

    const auto selection = fields[HeaderField::kSelection / 4];
    if (selection >= 0 && static_cast<std::uint64_t>(selection) < primitive_count) {
      piece.selection = static_cast<std::size_t>(selection);
    }
    piece.parent = parent;
    const std::size_t index = pieces.size();
    pieces.push_back(std::move(piece));
    if (parent) {
      pieces[*parent].children.push_back(index);
    }

    const auto child = fields[HeaderField::kChild / 4];
    if (child > 0) {
      if (auto children = parse_siblings(bytes, static_cast<std::uint64_t>(child), index, depth + 1, pieces, visited,
                                         budget);
          !children) {
        return children;
      }
    }
    const auto sibling = fields[HeaderField::kSibling / 4];
    if (sibling <= 0) {
      return {};
    }
    at = static_cast<std::uint64_t>(sibling);
  }
}

std::expected<Model3do, FormatError> Model3do::parse(zarn_base::ByteView bytes) {
  Model3do model;
  std::unordered_set<std::uint64_t> visited;
  bin::Budget budget(kBudgetBytes);
  if (auto read = parse_siblings(bytes, 0, std::nullopt, 0, model.pieces, visited, budget); !read) {
    return std::unexpected(read.error());
  }
  if (model.pieces.empty()) {
    return std::unexpected(invalid("no pieces"));
  }
  return model;
}

}  // namespace zarn_formats::model3do
