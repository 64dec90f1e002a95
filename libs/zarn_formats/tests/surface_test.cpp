#include "zarn_formats/surface.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "zarn_formats/testing/anims_writer.hpp"
#include "zarn_formats/testing/le_buffer.hpp"

namespace zarn_formats::surface {
namespace {

using testing::patch;
using testing::write_surface;

Surface sample() {
  Surface surface;
  surface.header_text = "armcom_lod";
  surface.materials.push_back(Material{{"armcom", "tex/armcom.dds", "", "tex/armcom_n.dds"}, {10, 20, 30}});
  surface.materials.push_back(Material{{"", "", "", "gl\xC3\xBC"}, {255, 0, 7}});
  surface.pieces.push_back(Piece{{VertexRecord{{1, 0xFFFFFFFF}, {2, 3, 0xFFFF}}, VertexRecord{{4, 5}, {6, 7, 8}}}});
  surface.pieces.push_back(Piece{});
  return surface;
}

std::string invalid(const std::string& detail) { return "Invalid { what: \"surface\", detail: \"" + detail + "\" }"; }

TEST(Surface, ReadsEveryFieldAndIgnoresPadding) {
  EXPECT_EQ(Surface::parse(write_surface(sample(), 0xAB)).value(), sample());
  const auto empty = write_surface(Surface{});
  EXPECT_EQ(empty.size(), 22u);
  EXPECT_EQ(Surface::parse(empty).value(), Surface{});
}

TEST(Surface, RefusesBadFiles) {
  // Offsets in the sample: header text at 20, materials at 32 and 80, pieces at 96 and 132.
  constexpr std::size_t kFirstPiece = 96;
  struct Case {
    std::string name;
    std::function<void(zarn_base::Bytes&)> damage;
    std::string expected;
  };
  const Case cases[] = {
      {"seven bytes", [](auto& b) { b.resize(7); }, "Eof { offset: 0, needed: 8 }"},
      {"wrong magic", [](auto& b) { b[7] = std::byte{1}; }, invalid("not a surface")},
      {"no version", [](auto& b) { b.resize(11); }, "Eof { offset: 8, needed: 4 }"},
      {"version 0", [](auto& b) { patch<std::uint32_t>(b, 8, 0); }, invalid("version 0 (1 is read)")},
      {"no piece count", [](auto& b) { b.resize(18); }, "Eof { offset: 16, needed: 4 }"},
      {"too many materials", [](auto& b) { patch<std::uint32_t>(b, 12, 1048577); },
       invalid("1048577 materials, 2 pieces")},
      {"too many pieces", [](auto& b) { patch<std::uint32_t>(b, 16, 1048577); },
       invalid("2 materials, 1048577 pieces")},
      {"header text length cut", [](auto& b) { b.resize(21); }, "Eof { offset: 20, needed: 2 }"},
      {"header text cut", [](auto& b) { b.resize(25); }, "Eof { offset: 22, needed: 10 }"},
      {"header text not UTF-8", [](auto& b) { b[22] = std::byte{0xC3}; }, invalid("a name not in UTF-8")},
      {"material bytes cut", [](auto& b) { b.resize(78); }, "Eof { offset: 76, needed: 4 }"},
      {"no pieces written", [](auto& b) { b.resize(kFirstPiece); }, "Eof { offset: 96, needed: 4 }"},
      {"vertex count beyond the file", [](auto& b) { patch<std::uint32_t>(b, kFirstPiece, 3); },
       invalid("a piece of 3 vertices")},
      {"vertex count beyond its limit", [](auto& b) { patch<std::uint32_t>(b, kFirstPiece, 1048577); },
       invalid("a piece of 1048577 vertices")},
      {"a record cut", [](auto& b) { b.resize(kFirstPiece + 4 + 20); }, invalid("a piece of 2 vertices")},
      {"more pieces than written", [](auto& b) { patch<std::uint32_t>(b, 16, 3); }, "Eof { offset: 136, needed: 4 }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = write_surface(sample());
    c.damage(bytes);
    auto surface = Surface::parse(bytes);
    EXPECT_EQ(surface ? "ok" : surface.error().debug(), c.expected);
  }
}

TEST(SurfaceReader, MovesPastARefusedText) {
  const std::string data("\x02\x00\xFF\xFE\x01\x00x", 7);
  Reader reader(zarn_base::as_bytes(data), 0);
  EXPECT_EQ(reader.string().error().debug(), invalid("a name not in UTF-8"));
  EXPECT_EQ(reader.position(), 4u);
  EXPECT_EQ(reader.string().value(), "x");
  EXPECT_EQ(reader.u32().error().debug(), "Eof { offset: 7, needed: 4 }");
}

}  // namespace
}  // namespace zarn_formats::surface
