#include "zarn_formats/testing/model3do_writer.hpp"

#include "zarn_formats/testing/le_buffer.hpp"

namespace zarn_formats::testing {
namespace {

// Writes a sibling chain's headers, then each piece's data and children; returns the first header.
std::uint32_t write_chain(LeBuffer& out, const std::vector<PieceFixture>& chain) {
  const auto first = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < chain.size(); ++i) {
    for (std::size_t word = 0; word < k3doHeaderBytes / 4; ++word) {
      out.u32(0);
    }
  }
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const PieceFixture& piece = chain[i];
    const std::size_t header = first + i * k3doHeaderBytes;
    out.put_at<std::int32_t>(header + 0, 1);
    out.put_at<std::int32_t>(header + 4, static_cast<std::int32_t>(piece.vertices.size()));
    out.put_at<std::int32_t>(header + 8, static_cast<std::int32_t>(piece.primitives.size()));
    out.put_at<std::int32_t>(header + 12, piece.selection);
    out.put_at<std::int32_t>(header + 16, piece.offset.x);
    out.put_at<std::int32_t>(header + 20, piece.offset.y);
    out.put_at<std::int32_t>(header + 24, piece.offset.z);
    out.put_at<std::uint32_t>(header + 28, static_cast<std::uint32_t>(out.size()));
    out.cstr(piece.name);

    out.put_at<std::uint32_t>(header + 36, static_cast<std::uint32_t>(out.size()));
    for (const auto& vertex : piece.vertices) {
      out.i32(vertex.x);
      out.i32(vertex.y);
      out.i32(vertex.z);
    }
    const std::size_t records = out.size();
    out.put_at<std::uint32_t>(header + 40, static_cast<std::uint32_t>(records));
    for (std::size_t p = 0; p < piece.primitives.size(); ++p) {
      for (int word = 0; word < 8; ++word) {
        out.u32(0);
      }
    }
    for (std::size_t p = 0; p < piece.primitives.size(); ++p) {
      const PrimitiveFixture& primitive = piece.primitives[p];
      const std::size_t record = records + 32 * p;
      out.put_at<std::uint32_t>(record + 0, primitive.colour);
      out.put_at<std::int32_t>(record + 4, static_cast<std::int32_t>(primitive.indices.size()));
      out.put_at<std::uint32_t>(record + 12, static_cast<std::uint32_t>(out.size()));
      for (const auto index : primitive.indices) {
        out.put(index);
      }
      if (primitive.texture) {
        out.put_at<std::int32_t>(record + 16, static_cast<std::int32_t>(out.size()));
        out.cstr(*primitive.texture);
      }
    }
    if (i + 1 < chain.size()) {
      out.put_at<std::int32_t>(header + 44, static_cast<std::int32_t>(header + k3doHeaderBytes));
    }
    if (!piece.children.empty()) {
      const auto child = write_chain(out, piece.children);
      out.put_at<std::int32_t>(header + 48, static_cast<std::int32_t>(child));
    }
  }
  return first;
}

}  // namespace

zarn_base::Bytes write_3do(const std::vector<PieceFixture>& root_chain) {
  LeBuffer out;
  write_chain(out, root_chain);
  return out.take();
}

}  // namespace zarn_formats::testing
