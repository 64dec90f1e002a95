#include "zarn_formats/model3do.hpp"

#include <string>

#include <gtest/gtest.h>

#include "zarn_formats/testing/le_buffer.hpp"
#include "zarn_formats/testing/model3do_writer.hpp"

namespace zarn_formats::model3do {
namespace {

using testing::k3doHeaderBytes;
using testing::patch;
using testing::PieceFixture;
using testing::PrimitiveFixture;
using testing::write_3do;

std::string outcome(const zarn_base::Bytes& bytes) {
  auto model = Model3do::parse(bytes);
  return model ? "ok:" + std::to_string(model->pieces.size()) : model.error().debug();
}

PieceFixture named(std::string name, std::vector<Vec3> vertices = {}, std::vector<PrimitiveFixture> primitives = {}) {
  PieceFixture piece;
  piece.name = std::move(name);
  piece.vertices = std::move(vertices);
  piece.primitives = std::move(primitives);
  return piece;
}

PrimitiveFixture with_indices(std::vector<std::int16_t> indices) {
  PrimitiveFixture primitive;
  primitive.indices = std::move(indices);
  return primitive;
}

std::string invalid(const std::string& detail) { return "Invalid { what: \"3DO\", detail: \"" + detail + "\" }"; }

// A chain of `depth` + 1 pieces, each the only child of the one before.
PieceFixture nested(int depth) {
  PieceFixture piece = named("level" + std::to_string(depth));
  if (depth > 0) {
    piece.children.push_back(nested(depth - 1));
  }
  return piece;
}

TEST(Model3do, ReadsPiecesDepthFirstWithTheirData) {
  PieceFixture barrel = named("barrel", {{1, 2, 3}, {4, 5, 6}, {-1, -2, -3}},
                           {PrimitiveFixture{12, {0, 1, 2}, "gun\xE9"}, PrimitiveFixture{3, {2, 1}, ""}});
  barrel.offset = {0, 5, -7};
  barrel.selection = 1;
  PieceFixture turret = named("turret");
  turret.children = {barrel};
  PieceFixture base = named("base");
  base.offset = {1, 2, 3};
  base.children = {turret, named("flare")};
  const auto bytes = write_3do({base, named("sibling")});

  const auto model = Model3do::parse(bytes).value();
  ASSERT_EQ(model.pieces.size(), 5u);
  std::vector<std::string> names;
  for (const auto& piece : model.pieces) {
    names.push_back(piece.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"base", "turret", "barrel", "flare", "sibling"}));
  EXPECT_EQ(model.pieces[0].parent, std::nullopt);
  EXPECT_EQ(model.pieces[0].children, (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(model.pieces[1].children, (std::vector<std::size_t>{2}));
  EXPECT_EQ(model.pieces[2].parent, 1u);
  EXPECT_EQ(model.pieces[3].parent, 0u);
  EXPECT_EQ(model.pieces[4].parent, std::nullopt);
  EXPECT_EQ(model.pieces[0].offset, (Vec3{1, 2, 3}));

  const Piece& read = model.pieces[2];
  EXPECT_EQ(read.offset, (Vec3{0, 5, -7}));
  EXPECT_EQ(read.vertices, barrel.vertices);
  ASSERT_EQ(read.primitives.size(), 2u);
  EXPECT_EQ(read.primitives[0], (Primitive{12, {0, 1, 2}, "gun\xC3\xA9"}));
  EXPECT_EQ(read.primitives[1], (Primitive{3, {2, 1}, std::nullopt}));  // an empty name is no texture
  EXPECT_EQ(read.selection, 1u);
}

TEST(Model3do, SelectionOnlyWhenItNamesAPrimitive) {
  for (const std::int32_t stored : {-1, 0, 1, 2}) {
    SCOPED_TRACE(stored);
    PieceFixture piece = named("p", {{0, 0, 0}}, {PrimitiveFixture{}, PrimitiveFixture{}});
    piece.selection = stored;
    const auto model = Model3do::parse(write_3do({piece})).value();
    EXPECT_EQ(model.pieces[0].selection,
              stored >= 0 && stored < 2 ? std::optional<std::size_t>(stored) : std::nullopt);
  }
}

TEST(Model3do, NegativeCountsReadAsEmpty) {
  PieceFixture piece = named("p", {{0, 0, 0}}, {with_indices({0})});
  auto bytes = write_3do({piece});
  const auto record = bin::u32_at(bytes, 40).value();
  patch<std::int32_t>(bytes, record + 4, -5);  // index count
  auto model = Model3do::parse(bytes).value();
  EXPECT_TRUE(model.pieces[0].primitives[0].indices.empty());

  patch<std::int32_t>(bytes, 4, -1);  // vertex count
  patch<std::int32_t>(bytes, 8, -1);  // primitive count
  model = Model3do::parse(bytes).value();
  EXPECT_TRUE(model.pieces[0].vertices.empty());
  EXPECT_TRUE(model.pieces[0].primitives.empty());
}

TEST(Model3do, RefusesBadStructure) {
  struct Case {
    std::string name;
    zarn_base::Bytes bytes;
    std::string expected;
  };
  std::vector<Case> cases;

  auto version2 = write_3do({named("root")});
  patch<std::int32_t>(version2, 0, 2);
  cases.push_back({"root version 2", version2, invalid("piece at 0 has version 2")});

  auto second_version = write_3do({named("a"), named("b")});
  patch<std::int32_t>(second_version, k3doHeaderBytes, -3);
  cases.push_back({"sibling version -3", second_version, invalid("piece at 52 has version -3")});

  auto cyclic = write_3do({named("a"), named("b"), named("c")});
  patch<std::int32_t>(cyclic, 2 * k3doHeaderBytes + 44, k3doHeaderBytes);  // c's sibling is b again
  cases.push_back({"sibling back to an earlier piece", cyclic, invalid("too many pieces (cyclic links?)")});

  auto child_loop = write_3do({named("a"), named("b")});
  patch<std::int32_t>(child_loop, k3doHeaderBytes + 48, k3doHeaderBytes);  // b is its own child
  cases.push_back({"piece as its own child", child_loop, invalid("too many pieces (cyclic links?)")});

  PieceFixture with_child = named("a");
  with_child.children = {named("c")};
  auto shared = write_3do({with_child, named("b")});
  patch<std::int32_t>(shared, k3doHeaderBytes + 48, bin::i32_at(shared, 48).value());  // b shares a's child
  cases.push_back({"shared child", shared, invalid("too many pieces (cyclic links?)")});

  auto no_links = write_3do({named("a"), named("b")});
  patch<std::int32_t>(no_links, 44, -52);  // 0 or less: no sibling, and offset 0 is never a link
  cases.push_back({"negative sibling offset", no_links, "ok:1"});

  cases.push_back({"65 levels of children", write_3do({nested(64)}), "ok:65"});
  cases.push_back({"66 levels of children", write_3do({nested(65)}), invalid("piece nesting exceeds 64 levels")});

  std::vector<PieceFixture> many(1024, named("p"));
  cases.push_back({"1024 pieces", write_3do(many), "ok:1024"});
  many.push_back(named("one too many"));
  cases.push_back({"1025 pieces", write_3do(many), invalid("too many pieces (cyclic links?)")});

  const PieceFixture two_vertices = named("hull", {{0, 0, 0}, {1, 1, 1}});
  for (const std::int16_t index : {std::int16_t{2}, std::int16_t{-1}, std::int16_t{-32768}}) {
    PieceFixture piece = two_vertices;
    piece.primitives.push_back(with_indices({0, index}));
    cases.push_back({"vertex index " + std::to_string(index), write_3do({piece}),
                     invalid("vertex index " + std::to_string(index) + " out of range in 'hull'")});
  }

  cases.push_back({"empty input", {}, "Eof { offset: 0, needed: 4 }"});
  auto header_cut = write_3do({named("a")});
  header_cut.resize(20);
  cases.push_back({"header cut in the x offset", header_cut, "Eof { offset: 20, needed: 4 }"});

  auto name_far = write_3do({named("a")});
  patch<std::uint32_t>(name_far, 28, 10000);
  cases.push_back({"name beyond the file", name_far, "Eof { offset: 10000, needed: 1 }"});

  auto vertices_far = write_3do({named("a", {{1, 2, 3}})});
  patch<std::int32_t>(vertices_far, 4, 100);
  cases.push_back({"vertex table beyond the file", vertices_far,
                   "Eof { offset: " + std::to_string(bin::u32_at(vertices_far, 36).value()) + ", needed: 1200 }"});

  auto texture_far = write_3do({named("a", {{0, 0, 0}}, {with_indices({0})})});
  patch<std::int32_t>(texture_far, bin::u32_at(texture_far, 40).value() + 16, 99999);
  cases.push_back({"texture name beyond the file", texture_far, "Eof { offset: 99999, needed: 1 }"});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(c.bytes), c.expected);
  }
}

TEST(Model3do, DecodedContentIsCappedAt128MiB) {
  // Every piece points at the same 65536 vertices, so a small file declares far more than 128 MiB.
  std::vector<PieceFixture> chain(200, named("p"));
  chain[0].vertices.resize(65536);
  auto bytes = write_3do(chain);
  const auto shared_vertices = bin::u32_at(bytes, 36).value();
  for (std::size_t i = 1; i < chain.size(); ++i) {
    patch<std::int32_t>(bytes, i * k3doHeaderBytes + 4, 65536);
    patch<std::uint32_t>(bytes, i * k3doHeaderBytes + 36, shared_vertices);
  }
  EXPECT_EQ(outcome(bytes), invalid("decoded content exceeds resource limit"));

  // 170 pieces of 65536 vertices (12 bytes each) stay within the allowance.
  bytes.resize(bytes.size());
  patch<std::int32_t>(bytes, 169 * k3doHeaderBytes + 44, 0);
  EXPECT_EQ(outcome(bytes), "ok:170");
}

}  // namespace
}  // namespace zarn_formats::model3do
